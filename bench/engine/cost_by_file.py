#!/usr/bin/env python3
"""Where a joined benchmark file costs the most: cuts it into the files it was made of
(corpus_files.txt), counts the instructions of converting each to HTML with mdconvert (options
0x20872), cmark and md4c (reported as missing when it cannot run) under callgrind, less each program's count for an empty
input, and prints the cost per input byte by file and by kind of document, with the constructs
each kind holds most.

  bench/engine/cost_by_file.py [--mdconvert build/bin/mdconvert] [--md4c build/bin/md4c_html]
                               [--file mix.md] [--jobs 3] [--top 25] [--opts 0x20872]

Kinds are told apart by what a file holds: package READMEs (badges, install commands),
contributor and project guides (their headings name contributing, releases, governance,
conduct...), licence notices (a heading naming a licence and little else), API references
(YAML history comments, "Class:" headings, stability notes) and the rest. The construct columns
are per 1,000 lines: HTML block lines, badges, reference definitions, nested list items, table
rows, inline links.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_outputs import shared_folder, shared_pieces  # noqa: E402
import peers  # noqa: E402


def instructions(command):
    out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    m = re.search(r"Collected : (\d+)", out)
    if not m:
        raise SystemExit("callgrind gave no count for %s:\n%s" % (" ".join(command), out[-2000:]))
    return int(m.group(1))


def kind_of(text):
    head = text[:4000]
    headings = " ".join(re.findall(r"(?m)^#{1,3} (.*)$", text)[:12]).lower()
    if re.search(r"<!-- YAML|^> Stability:|^## Class: |^### `", text, re.M):
        return "API reference"
    if re.search(r"contribut|code of conduct|governance|release|pull request|collaborator|triage|maintain|"
                 r"security polic|onboarding|working group|backport|style guide|commit", headings):
        return "contributor/project guide"
    if re.search(r"\[!\[|npm (i|install) |yarn add |pip install |^## Install", head, re.M):
        return "package README"
    if re.search(r"licen[cs]e|copyright|notice", headings) and len(text) < 40000:
        return "licence notice"
    return "other documentation"


def constructs(text):
    lines = text.split("\n")
    n = max(len(lines), 1)
    per = lambda k: 1000.0 * k / n
    html = sum(1 for l in lines if re.match(r" {0,3}<[A-Za-z/!]", l))
    badges = len(re.findall(r"\[!\[", text))
    refs = sum(1 for l in lines if re.match(r" {0,3}\[[^\]]+\]:", l))
    nested = sum(1 for l in lines if re.match(r" {2,}([-*+]|\d+[.)]) ", l))
    rows = sum(1 for l in lines if l.lstrip().startswith("|"))
    links = len(re.findall(r"\]\(", text))
    return [per(html), per(badges), per(refs), per(nested), per(rows), per(links)]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--mdconvert", default="build/bin/mdconvert")
    ap.add_argument("--md4c", default="build/bin/md4c_html")
    ap.add_argument("--file", default="mix.md", help="a file of shared/bench that corpus_files.txt describes")
    ap.add_argument("--opts", default="0x20872")
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--top", type=int, default=25)
    args = ap.parse_args()

    pieces = [(name, data) for name, data in shared_pieces(args.file) if "#" in name]
    if not pieces:
        raise SystemExit("no %s in %s" % (args.file, shared_folder()))
    programs = {"mdconvert": [args.mdconvert, "--opts", args.opts], "cmark": ["cmark"]}
    found, missing = peers.find(["md4c"], args.md4c)
    programs.update(found)
    peers.report(missing)
    folder = tempfile.mkdtemp(prefix="cost_by_file.")
    empty = os.path.join(folder, "empty.md")
    open(empty, "wb").close()
    paths = []
    for k, (_, data) in enumerate(pieces):
        paths.append(os.path.join(folder, "%03d.md" % k))
        open(paths[-1], "wb").write(data)

    jobs = [(p, name) for p in [empty] + paths for name in programs]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        counts = dict(zip(jobs, pool.map(lambda j: instructions(programs[j[1]] + [j[0]]), jobs)))
    base = {name: counts[(empty, name)] for name in programs}

    rows = []
    for path, (name, data) in zip(paths, pieces):
        text = data.decode("utf-8", errors="replace")
        cost = {p: counts[(path, p)] - base[p] for p in programs}
        first = next((l for l in text.split("\n") if l.strip()), "")[:48]
        rows.append((name, len(data), kind_of(text), cost, constructs(text), first))

    names = list(programs)
    header = "%-8s %8s %s %s  %s" % ("file", "bytes", " ".join("%9s" % ("%s/B" % p[:6]) for p in names),
                                     "ours/cmark", "html badge  refs  nest  rows links  first line")
    print("Costliest files by instructions per byte over cmark's (empty runs subtracted: %s)" %
          ", ".join("%s %d" % (p, base[p]) for p in names))
    print(header)
    for name, size, kind, cost, cons, first in sorted(rows, key=lambda r: -r[3]["mdconvert"] / max(r[3]["cmark"], 1))[
            :args.top]:
        print("%-8s %8d %s %10.2f  %s  %s" % (name.split("#")[1], size, " ".join("%9.1f" % (cost[p] / size)
                                                                                  for p in names),
                                               cost["mdconvert"] / max(cost["cmark"], 1),
                                               " ".join("%5.0f" % c for c in cons), first))
    print()
    print("%-26s %5s %9s %s %s %s  %s" % ("kind", "files", "bytes", " ".join("%9s" % ("%s/B" % p[:6]) for p in names),
                                         "ours/cmark", "ours/md4c" if "md4c" in programs else "",
                                         "html badge  refs  nest  rows links"))
    kinds = sorted(set(r[2] for r in rows)) + ["all"]
    for kind in kinds:
        sel = [r for r in rows if kind == "all" or r[2] == kind]
        size = sum(r[1] for r in sel)
        total = {p: sum(r[3][p] for r in sel) for p in names}
        cons = [sum(r[4][i] * r[1] for r in sel) / size for i in range(6)]
        print("%-26s %5d %9d %s %10.2f %9s  %s" % (
            kind, len(sel), size, " ".join("%9.1f" % (total[p] / size) for p in names),
            total["mdconvert"] / total["cmark"],
            "%.2f" % (total["mdconvert"] / total["md4c"]) if "md4c" in total else "",
            " ".join("%5.0f" % c for c in cons)))


if __name__ == "__main__":
    main()
