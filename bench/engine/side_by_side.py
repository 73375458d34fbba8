#!/usr/bin/env python3
"""mdconvert beside the reference programs, in one run: for each input, the instructions of a whole
process (callgrind), CPU time (user + system of the process, rounds interleaved so that load on
the machine falls on every program alike: median, quartiles, minimum), and the peak resident
size, also as bytes per input byte above each program's run on an empty file.

  bench/engine/side_by_side.py [--mdconvert build/bin/mdconvert] [--opts 0x20872] [--rounds 15]
                               [--sizes 1M,4M,16M] [--no-callgrind] [--programs ...] FILE...

Programs: mdconvert (HTML with --opts), cmark (Debian package cmark), md4c (bench's md4c_html
driver, built when Debian's libmd4c-html0-dev and libmd4c-dev are installed) and discount (its
`markdown`, Debian package discount); one that cannot run is reported as missing, with the
reason, before the tables and in a row of each. `--ref OTHER_MDCONVERT` adds a second
mdconvert (a "before" binary) to every table. `--sizes` makes larger inputs of each FILE by
repeating it and cutting at a line end (never generated text), under /tmp.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import peers  # noqa: E402


def size_of(text):
    m = re.fullmatch(r"(\d+(?:\.\d+)?)([KMG]?)", text.upper())
    if not m:
        raise SystemExit("not a size: %s" % text)
    return int(float(m.group(1)) * {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30}[m.group(2)])


def repeated(path, size, folder):
    data = open(path, "rb").read()
    out = bytearray()
    while len(out) < size:
        out += data if data.endswith(b"\n") else data + b"\n"
    cut = out.rfind(b"\n", 0, size)
    target = os.path.join(folder, "%s.%dM" % (os.path.basename(path), size >> 20))
    open(target, "wb").write(out[:cut + 1])
    return target


def cpu_time(command):
    """CPU seconds (user + system) of one run, output discarded."""
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(command, stdout=null, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        raise SystemExit("%s failed (status %d)" % (" ".join(command), status))
    return usage.ru_utime + usage.ru_stime


def peak_kb(command, runs=3):
    """Peak resident KB of a run, the largest of a few: measured by /usr/bin/time, since a child's
    peak counts the process it was forked from until it runs the program."""
    best = 0
    for _ in range(runs):
        with tempfile.NamedTemporaryFile("r") as report:
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)
            best = max(best, int(report.read().split()[-1]))
    return best


def instructions(command):
    err = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    m = re.search(r"Collected : (\d+)", err)
    return int(m.group(1)) if m else None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("files", nargs="+")
    ap.add_argument("--mdconvert", default=os.path.join(PROJECT, "build/bin/mdconvert"))
    ap.add_argument("--ref", help="a second mdconvert, shown as mdconvert-ref")
    ap.add_argument("--md4c", default=os.path.join(PROJECT, "build/bin/md4c_html"))
    ap.add_argument("--opts", default="0x20872")
    ap.add_argument("--rounds", type=int, default=15)
    ap.add_argument("--sizes", default="", help="also the inputs repeated to these sizes, e.g. 16M,64M")
    ap.add_argument("--no-callgrind", action="store_true")
    ap.add_argument("--programs", default="mdconvert,mdconvert-ref,cmark,md4c,discount")
    args = ap.parse_args()

    programs = {}
    wanted = args.programs.split(",")
    if "mdconvert" in wanted:
        programs["mdconvert"] = [args.mdconvert, "--opts", args.opts]
    if args.ref and "mdconvert-ref" in wanted:
        programs["mdconvert-ref"] = [args.ref, "--opts", args.opts]
    found, missing = peers.find(wanted, args.md4c)
    programs.update(found)
    peers.report(missing)

    folder = tempfile.mkdtemp(prefix="side_by_side.")
    empty = os.path.join(folder, "empty.md")
    open(empty, "wb").write(b"\n")
    inputs = list(args.files)
    for size in [size_of(s) for s in args.sizes.split(",") if s]:
        inputs += [repeated(f, size, folder) for f in args.files]

    base_kb = {name: peak_kb(cmd + [empty]) for name, cmd in programs.items()}
    print("options %s; %d interleaved rounds per input; load average at start %.1f" %
          (args.opts, args.rounds, os.getloadavg()[0]))
    for path in inputs:
        size = os.path.getsize(path)
        times = {name: [] for name in programs}
        for _ in range(args.rounds):
            for name, cmd in programs.items():
                times[name].append(cpu_time(cmd + [path]))
        peak = {name: peak_kb(cmd + [path]) for name, cmd in programs.items()}
        counts = {} if args.no_callgrind else {name: instructions(cmd + [path]) for name, cmd in programs.items()}
        med = {name: statistics.median(v) for name, v in times.items()}
        print("\n%s (%.2f MB), load average %.1f" % (os.path.basename(path), size / 1e6, os.getloadavg()[0]))
        print("| program | instructions | / cmark | CPU median ms (quartiles; min) | / cmark | peak MB | "
              "B/byte above empty |")
        print("|---|---|---|---|---|---|---|")
        for name in programs:
            v = sorted(times[name])
            q = statistics.quantiles(v, n=4) if len(v) > 1 else [v[0]] * 3
            ins = counts.get(name)
            ratio_ins = ("%.2f" % (ins / counts["cmark"])) if ins and counts.get("cmark") else "–"
            ratio_t = ("%.2f" % (med[name] / med["cmark"])) if "cmark" in med and med["cmark"] else "–"
            print("| %s | %s | %s | %.1f (%.1f–%.1f; %.1f) | %s | %.1f | %.1f |" % (
                name, "{:,}".format(ins) if ins else "–", ratio_ins, med[name] * 1e3, q[0] * 1e3, q[2] * 1e3,
                v[0] * 1e3, ratio_t, peak[name] / 1024, (peak[name] - base_kb[name]) * 1024 / size))
        for name, reason in missing.items():
            print("| %s | missing: %s | | | | | |" % (name, reason))
    shutil.rmtree(folder)


if __name__ == "__main__":
    main()
