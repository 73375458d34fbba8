"""The reference programs the engine benchmarks run beside mdconvert: cmark (Debian package
cmark), md4c (bench's md4c_html driver, built when Debian's libmd4c-html0-dev and libmd4c-dev
are installed; scripts/setup installs them) and discount (its `markdown`, Debian package
discount). A program that is wanted but cannot run is named with the reason, never left out
without a word."""
import os
import shutil
import subprocess
import sys
import tempfile

HOW = {
    "cmark": "not installed (Debian package cmark)",
    "md4c": "not built: install libmd4c-html0-dev and libmd4c-dev (scripts/setup does), then build",
    "discount": "its markdown program is not installed (Debian package discount)",
}


def why_not(command):
    """None when the command converts a one-line file, else what went wrong."""
    with tempfile.NamedTemporaryFile(suffix=".md") as probe:
        probe.write(b"Words.\n")
        probe.flush()
        try:
            done = subprocess.run(command + [probe.name], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  timeout=60)
        except OSError as error:
            return str(error)
        except subprocess.TimeoutExpired:
            return "no answer within a minute"
    if done.returncode != 0:
        said = done.stderr.decode("utf-8", errors="replace").strip().splitlines()
        return "exits with status %d%s" % (done.returncode, (": " + said[0][:200]) if said else "")
    return None


def find(wanted, md4c_path):
    """The commands of the wanted peers that run, and the reasons of those that cannot."""
    paths = {
        "cmark": shutil.which("cmark"),
        "md4c": md4c_path if os.access(md4c_path, os.X_OK) else None,
        "discount": shutil.which("markdown"),
    }
    programs, missing = {}, {}
    for name in wanted:
        if name not in paths:
            continue
        if not paths[name]:
            missing[name] = HOW[name] + (" (%s)" % md4c_path if name == "md4c" else "")
            continue
        reason = why_not([paths[name]])
        if reason:
            missing[name] = reason
        else:
            programs[name] = [paths[name]]
    return programs, missing


def report(missing, out=sys.stdout):
    for name, reason in missing.items():
        print("missing: %s: %s" % (name, reason), file=out)
