#!/usr/bin/env python3
"""Compares the output of two mdconvert binaries on one document set, in every output format and a
set of option bits; prints IDENTICAL for each combination, or the first documents that differ.

  bench/engine/compare_outputs.py --ref REF_MDCONVERT [--new build/bin/mdconvert] [--jobs 3]
                                  [--formats 1-13] [--opts 0,0x20872,...] [--generated 400]
                                  [--no-shared] [--keep DIR] [--show 5]
  bench/engine/compare_outputs.py --ref-rev REV ...   builds REF_MDCONVERT from git revision REV
                                                      (a scratch worktree under /tmp, mdconvert only)

The documents: the inputs of tests/engine/corpus/*.case, the fuzz seeds and regressions of
tests/engine/fuzz (their source, after the four bytes that pick options and format), the shared
benchmark files node-api.md and mix.md whole and cut into the files they were made of
(corpus_files.txt), and deterministic generated mixtures of tables, HTML, dashes, spans, captions,
lists, notes, abbreviations, tables of contents, transclusion markers, metadata and CriticMarkup.
Standard output, standard error and the exit status of both binaries must be the same. Exits 1
when any combination differs; the differing outputs are written under --keep (default a folder
in /tmp, named in the report).
"""
import argparse
import concurrent.futures
import hashlib
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(os.path.dirname(HERE))


def shared_folder():
    """shared/bench beside the project, or beside a folder above it (a worktree's checkout)."""
    folder = PROJECT
    while os.path.dirname(folder) != folder:
        folder = os.path.dirname(folder)
        if os.path.isdir(os.path.join(folder, "shared", "bench")):
            return os.path.join(folder, "shared", "bench")
    return os.path.join(os.path.dirname(PROJECT), "shared", "bench")


# 0: plain; 0x20872: the editor's preview and exports; 0x20832: the same for a source holding
# "{{TOC}}" (heading ids on); then smart quotes, notes, CriticMarkup marks, accept, reject and both
# (highlight), compatibility mode, heading sections with Markdown in HTML and snippets, and the
# filters with emphasis and strong emphasis off.
DEFAULT_OPTS = ["0", "0x20872", "0x20832", "0x10", "0x20", "0x1030", "0x2030", "0x4030", "0x6032", "0x1", "0x10204",
                "0xC0980"]


def parse_range(text):
    values = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            values.extend(range(int(a), int(b) + 1))
        elif part:
            values.append(int(part, 0))
    return values


# --- documents ---------------------------------------------------------------------------------


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "\\" or i + 1 == len(text):
            out.append(c)
            i += 1
            continue
        e = text[i + 1]
        i += 2
        if e == "n": out.append("\n")
        elif e == "t": out.append("\t")
        elif e == "r": out.append("\r")
        elif e == "\\": out.append("\\")
        elif e == "x" and i + 2 <= len(text):
            out.append(chr(int(text[i:i + 2], 16)))
            i += 2
        else:
            out.append("\\" + e)
    return "".join(out)


KEYWORDS = ("name:", "options:", "format:", "input:", "expect:", "input~:", "expect~:", "contains:", "absent:",
            "%%%%")


def case_inputs(path):
    """The inputs of one case file (the syntax of tests/engine/case_file.hpp)."""
    lines = open(path, encoding="utf-8", errors="surrogateescape").read().split("\n")
    inputs, i = [], 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("input~:"):
            rest = line[len("input~:"):]
            inputs.append(unescape(rest[1:] if rest.startswith(" ") else rest))
        elif line == "input:":
            text = []
            while i + 1 < len(lines) and not lines[i + 1].startswith(KEYWORDS):
                i += 1
                text.append(lines[i] + "\n")
            inputs.append("".join(text))
        i += 1
    return [s.encode("utf-8", errors="surrogateescape") for s in inputs]


def shared_pieces(name, args_shared=None):
    """A shared benchmark file whole and cut at the starts of the files it joins."""
    path = os.path.join(args_shared or shared_folder(), name)
    if not os.path.exists(path):
        return []
    data = open(path, "rb").read()
    pieces = [(name, data)]
    for line in open(os.path.join(HERE, "corpus_files.txt")):
        fields = line.split()
        if not fields or fields[0].startswith("#") or fields[0] != name:
            continue
        size, digest, starts = int(fields[1]), fields[2], [int(s) for s in fields[3:]]
        if size != len(data) or hashlib.sha256(data).hexdigest()[:16] != digest:
            print("note: %s is not the file corpus_files.txt describes; cut at level-one headings" % name,
                  file=sys.stderr)
            starts = [0] + [m.start() + 1 for m in re.finditer(rb"\n# ", data)]
        for k, (a, b) in enumerate(zip(starts, starts[1:] + [len(data)])):
            pieces.append(("%s#%d" % (name, k), data[a:b]))
    return pieces


WORDS = ["alpha", "beta", "gamma", "delta", "HTML", "CSS", "W3C", "NASA", "node", "text", "word", "x", "é", "naïve",
         "don't", "it's", "a", "the", "of"]


def generated(count, seed=20261213):
    """Deterministic mixtures of the constructs whose handling is most intricate."""
    rng = random.Random(seed)
    w = lambda: rng.choice(WORDS)

    def words(n):
        return " ".join(w() for _ in range(n))

    def span():
        k = rng.randrange(22)
        t = words(rng.randint(1, 3))
        return [t, "*%s*" % t, "**%s**" % t, "_%s_" % t, "`%s`" % t, "[%s](http://x.org/%s \"t\")" % (t, w()),
                "[%s][r%d]" % (t, rng.randrange(4)), "[%s]" % t, "![%s](p.png)" % t, "<span>%s</span>" % t,
                "%s -- %s --- %s" % (t, w(), w()), "'%s' \"%s\"" % (t, w()), "%s..." % t, "[^n%d]" % rng.randrange(4),
                "[#c%d]" % rng.randrange(3), "{++%s++}" % t, "{--%s--}" % t, "{~~%s~>%s~~}" % (t, w()),
                "{==%s==}{>>%s<<}" % (t, w()), "$x^2$ \\\\(y\\\\)", "<!-- %s -->" % t, "[%%%s]" % rng.choice(
                    ["title", "author", "nokey"])][k]

    def line():
        return " ".join(span() for _ in range(rng.randint(1, 5)))

    def table():
        cols = rng.randint(1, 5)
        out = []
        if rng.random() < 0.4:
            out.append("[%s]%s" % (line(), "[tab%d]" % rng.randrange(3) if rng.random() < 0.5 else ""))
        if rng.random() < 0.7:
            out.append("| " + " | ".join(line() for _ in range(cols)) + " |")
        out.append("|" + "|".join(rng.choice(["---", ":--", ":-:", "--:", "===", "-+", ":=:", "--+:"])
                                  for _ in range(cols)) + "|")
        for _ in range(rng.randint(1, 4)):
            cells = [rng.choice([line(), "", "*[[a]]*", "**[%s** [" % w(), "`|`"]) for _ in range(cols)]
            out.append(("|" if rng.random() < 0.8 else "") + " | ".join(cells) + rng.choice(["|", "||", " |", ""]))
        if rng.random() < 0.3:
            out.append("")
            out.append("| " + " | ".join(line() for _ in range(cols)) + " |")
        if rng.random() < 0.4:
            out.append("[%s]" % line())
        return "\n".join(out)

    def html():
        tag = rng.choice(["div", "table", "p", "pre", "section", "blockquote", "span", "script", "style"])
        attr = rng.choice(["", ' class="c"', ' markdown="1"', " markdown=1", " id='i'"])
        inner = rng.choice([line(), "\n" + line() + "\n", "\n\n" + line() + "\n\n", "<%s>%s</%s>" % (tag, w(), tag)])
        close = "" if rng.random() < 0.15 else "</%s>" % tag
        return "<%s%s>%s%s" % (tag, attr, inner, close)

    def items(depth=0):
        out = []
        marker = rng.choice(["-", "*", "+", "1.", "2)"])
        for _ in range(rng.randint(1, 4)):
            out.append("    " * depth + "%s %s" % (marker, line()))
            if rng.random() < 0.3:
                out.append("")
            if depth < 3 and rng.random() < 0.3:
                out.append(items(depth + 1))
            if rng.random() < 0.2:
                out.append("    " * (depth + 1) + line())
        return "\n".join(out)

    def block():
        k = rng.randrange(20)
        if k == 0: return "%s %s%s" % ("#" * rng.randint(1, 6), line(), " [h%d]" % rng.randrange(3) if rng.random() < 0.3 else "")
        if k == 1: return "%s\n%s" % (line(), rng.choice(["===", "---"]))
        if k == 2: return table()
        if k == 3: return html()
        if k == 4: return items()
        if k == 5: return "[^n%d]: %s\n\n    %s" % (rng.randrange(4), line(), line())
        if k == 6: return "[#c%d]: %s" % (rng.randrange(3), line())
        if k == 7: return "[^g%d]: glossary: %s (%s)\n    %s" % (rng.randrange(2), w(), w(), line())
        if k == 8: return "[r%d]: http://example.com/%s \"%s\"%s" % (rng.randrange(4), w(), w(),
                                                                     ' width=20 class="x"' if rng.random() < 0.3 else "")
        if k == 9: return "*[%s]: %s" % (rng.choice([w(), words(2), " " + w(), "*%s*" % w(), w() + " "]), words(3))
        if k == 10: return "{{TOC}}"
        if k == 11: return "{{%s}}" % rng.choice(["file.md", "chapter.*", "TOC", "a/b.txt"])
        if k == 12: return "%s\n: %s\n: %s" % (line(), line(), line())
        if k == 13: return "> " + line() + "\n> > " + line()
        if k == 14: return "```%s\n%s\n```" % (rng.choice(["", "js", "{.x}"]), line())
        if k == 15: return "    " + line()
        if k == 16: return "$$\n%s\n$$" % words(3)
        if k == 17: return "* * *"
        if k == 18: return "{++%s\n\n%s++}" % (line(), line())
        return "\n".join(line() for _ in range(rng.randint(1, 3)))

    docs = []
    for i in range(count):
        parts = []
        if rng.random() < 0.3:
            parts.append("Title: %s\nAuthor: %s\nCSS: s.css\n%s" % (line(), w(), rng.choice(
                ["", "LaTeX Mode: memoir\n", "LaTeX Mode: beamer\n", "Base Header Level: 2\n", "Quotes Language: german\n"])))
        for _ in range(rng.randint(2, 14)):
            parts.append(block())
        text = "\n\n".join(parts) + "\n"
        if rng.random() < 0.1:
            text = text.replace("\n", "\r\n")
        if rng.random() < 0.1:
            text = text.replace("    ", "\t")
        docs.append(("generated#%d" % i, text.encode("utf-8")))
    return docs


def documents(args):
    docs = []
    for name in sorted(os.listdir(os.path.join(PROJECT, "tests/engine/corpus"))):
        if name.endswith(".case"):
            for k, text in enumerate(case_inputs(os.path.join(PROJECT, "tests/engine/corpus", name))):
                docs.append(("%s#%d" % (name, k), text))
    for folder in ("seeds", "regressions"):
        root = os.path.join(PROJECT, "tests/engine/fuzz", folder)
        for dirpath, _, files in sorted(os.walk(root)):
            for name in sorted(files):
                if name == "README.md":
                    continue
                data = open(os.path.join(dirpath, name), "rb").read()
                docs.append((os.path.relpath(os.path.join(dirpath, name), PROJECT), data[4:]))
    if not args.no_shared:
        for name in ("node-api.md", "mix.md"):
            docs.extend(shared_pieces(name, args.shared))
    docs.extend(generated(args.generated))
    return docs


# --- comparison --------------------------------------------------------------------------------


def build_revision(rev):
    """mdconvert built from a git revision in a scratch worktree; the path of the binary."""
    sha = subprocess.run(["git", "-C", PROJECT, "rev-parse", "--short", rev], check=True, capture_output=True,
                         text=True).stdout.strip()
    tree = "/tmp/quillo-ref-%s" % sha
    binary = os.path.join(tree, "build", "bin", "mdconvert")
    if not os.path.exists(tree):
        subprocess.run(["git", "-C", PROJECT, "worktree", "add", "--detach", tree, sha], check=True)
    if not os.path.exists(binary):
        launcher = ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
        subprocess.run(["cmake", "-S", tree, "-B", os.path.join(tree, "build"), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release"] + launcher, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", os.path.join(tree, "build"), "--target", "mdconvert", "--parallel", "3"],
                       check=True, stdout=subprocess.DEVNULL)
    return binary


def run(binary, path, opts, fmt):
    done = subprocess.run([binary, "--opts", opts, "--format", str(fmt), path], capture_output=True, timeout=600)
    return done.returncode, done.stdout, done.stderr


def compare_one(args, path, opts, fmt):
    a = run(args.ref, path, opts, fmt)
    b = run(args.new, path, opts, fmt)
    return None if a == b else (a, b)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ref", help="the mdconvert to compare against")
    parser.add_argument("--ref-rev", help="build the reference mdconvert from this git revision")
    parser.add_argument("--new", default=os.path.join(PROJECT, "build/bin/mdconvert"))
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--formats", default="1-13")
    parser.add_argument("--opts", default=",".join(DEFAULT_OPTS))
    parser.add_argument("--generated", type=int, default=400, help="generated mixtures")
    parser.add_argument("--no-shared", action="store_true", help="leave out node-api.md and mix.md")
    parser.add_argument("--shared", help="folder of node-api.md and mix.md (default: shared/bench above the project)")
    parser.add_argument("--keep", help="folder for the outputs of differing documents")
    parser.add_argument("--show", type=int, default=5, help="differing documents named per combination")
    args = parser.parse_args()
    if args.ref_rev:
        args.ref = build_revision(args.ref_rev)
    if not args.ref:
        parser.error("give --ref or --ref-rev")
    formats = parse_range(args.formats)
    options = [o for o in args.opts.split(",") if o]

    docs = documents(args)
    total_bytes = sum(len(d) for _, d in docs)
    print("%d documents (%d bytes), %d formats, %d option sets: %s against %s" % (
        len(docs), total_bytes, len(formats), len(options), args.new, args.ref), flush=True)
    keep = args.keep or tempfile.mkdtemp(prefix="compare-outputs-")
    os.makedirs(keep, exist_ok=True)
    differing_total = 0
    with tempfile.TemporaryDirectory() as work:
        paths = []
        for i, (_, data) in enumerate(docs):
            path = os.path.join(work, "%05d.md" % i)
            with open(path, "wb") as f:
                f.write(data)
            paths.append(path)
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for opts in options:
                for fmt in formats:
                    futures = [pool.submit(compare_one, args, p, opts, fmt) for p in paths]
                    differing = []
                    for i, future in enumerate(futures):
                        result = future.result()
                        if result is None:
                            continue
                        differing.append(i)
                        stem = os.path.join(keep, "%s-f%d-%05d" % (opts, fmt, i))
                        with open(stem + ".md", "wb") as f:
                            f.write(docs[i][1])
                        for side, (code, out, err) in zip(("ref", "new"), result):
                            with open("%s.%s" % (stem, side), "wb") as f:
                                f.write(out + b"\n--- stderr, exit %d ---\n" % code + err)
                    if differing:
                        differing_total += len(differing)
                        named = ", ".join(docs[i][0] for i in differing[:args.show])
                        print("options %-8s format %2d: %d DIFFER (%s%s) -> %s" % (
                            opts, fmt, len(differing), named, ", ..." if len(differing) > args.show else "", keep),
                              flush=True)
                    else:
                        print("options %-8s format %2d: IDENTICAL" % (opts, fmt), flush=True)
    print("IDENTICAL" if not differing_total else "%d conversions differ" % differing_total)
    return 1 if differing_total else 0


if __name__ == "__main__":
    sys.exit(main())
