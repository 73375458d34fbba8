#!/usr/bin/env python3
"""What each output format costs against HTML, in one run: for each input and size, the
instructions of a whole mdconvert process (callgrind), its CPU time (user + system) and wall time
(median of interleaved rounds, so that load on the machine falls on every format alike), and its
peak resident size; then each format's figures divided by HTML's.

  bench/engine/format_costs.py [--mdconvert build/bin/mdconvert] [--opts 0x20872] [--rounds 7]
                               [--sizes 16M] [--formats html,text,...] [--no-callgrind] [--jobs 3] FILE...

`--sizes` adds larger inputs of each FILE, made by repeating it and cutting at a line end (never
generated text), under /tmp; the file's own size is always measured. Instruction counts do not
move with the machine's load; times do, which is why the rounds are interleaved.
"""
import argparse
import concurrent.futures
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from side_by_side import cpu_time, instructions, peak_kb, repeated, size_of  # noqa: E402

FORMATS = ["html", "text", "latex", "memoir", "beamer", "opml", "odf", "rtf", "critic-accept", "critic-reject",
           "critic-highlight", "lyx", "toc"]


def wall_and_cpu(command):
    start = time.perf_counter()
    cpu = cpu_time(command)
    return time.perf_counter() - start, cpu


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--mdconvert", default=os.path.join(PROJECT, "build/bin/mdconvert"))
    ap.add_argument("--opts", default="0x20872")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--sizes", default="", help="larger inputs made of each file, e.g. 16M")
    ap.add_argument("--formats", default=",".join(FORMATS))
    ap.add_argument("--no-callgrind", action="store_true")
    ap.add_argument("--jobs", type=int, default=3, help="callgrind runs at the same time")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    formats = args.formats.split(",")
    if "html" not in formats:
        formats.insert(0, "html")
    with tempfile.TemporaryDirectory() as folder:
        inputs = []
        for path in args.files:
            inputs.append(path)
            for size in filter(None, args.sizes.split(",")):
                inputs.append(repeated(path, size_of(size), folder))
        for path in inputs:
            command = lambda fmt: [args.mdconvert, "--opts", args.opts, "--format", fmt, path]
            counts = {}
            if not args.no_callgrind:
                with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
                    counts = dict(zip(formats, pool.map(lambda fmt: instructions(command(fmt)), formats)))
            walls = {fmt: [] for fmt in formats}
            cpus = {fmt: [] for fmt in formats}
            for _ in range(args.rounds):
                for fmt in formats:
                    wall, cpu = wall_and_cpu(command(fmt))
                    walls[fmt].append(wall)
                    cpus[fmt].append(cpu)
            peaks = {fmt: peak_kb(command(fmt)) for fmt in formats}
            size = os.path.getsize(path)
            print("\n%s (%d bytes), options %s, %d rounds" % (os.path.basename(path), size, args.opts, args.rounds))
            print("| format | instructions | / HTML | CPU ms (median; min) | / HTML | wall ms (median) | / HTML | peak MB |")
            print("|---|---|---|---|---|---|---|---|")
            base_count = counts.get("html")
            base_cpu = statistics.median(cpus["html"])
            base_wall = statistics.median(walls["html"])
            for fmt in formats:
                count = counts.get(fmt)
                cpu = statistics.median(cpus[fmt])
                wall = statistics.median(walls[fmt])
                print("| %s | %s | %s | %.0f; %.0f | %.2f | %.0f | %.2f | %.1f |" % (
                    fmt, "{:,}".format(count) if count else "", "%.2f" % (count / base_count) if count else "",
                    cpu * 1000, min(cpus[fmt]) * 1000, cpu / base_cpu, wall * 1000, wall / base_wall,
                    peaks[fmt] / 1024), flush=True)


if __name__ == "__main__":
    main()
