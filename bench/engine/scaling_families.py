#!/usr/bin/env python3
"""Scaling of mdconvert on hostile inputs: each family at n, 2n, 4n and 8n bytes.

For every size it counts the instructions of one conversion with callgrind (the count does not
move with the machine's load) and the peak resident size with /usr/bin/time; it prints the
instruction ratio of each size to the one before (linear work gives 2.0), the peak resident
size above that of converting an empty file, per input byte, and marks a family that misses the
goals (ratio above 2.5, or peak memory above 10 times the input plus that of an empty file).

  bench/engine/scaling_families.py [--mdconvert build/bin/mdconvert] [--largest 4M]
                                   [--format html|html,latex,...|all] [--opts 0x20872]
                                   [--no-callgrind | --memory-only] [--jobs N] [FILTER...]

With several formats it ends with a table of every family: its ratios and its bytes per input
byte at the largest size in each format.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile


def repeat(piece, size):
    return piece * max(1, size // len(piece))


def nested_list(size):
    lines, total, i = [], 0, 0
    while total < size:
        line = " " * (4 * (i % 64)) + "- x\n"
        lines.append(line)
        total += len(line)
        i += 1
    return "".join(lines)


def growing_backtick_groups(size):
    out, k = [], 1
    total = 0
    while total < size:
        out.append("`" * k + " ")
        total += k + 1
        k += 1
    return "".join(out)


def growing_unclosed_code(size):
    # Code spans opened by ever longer runs that nothing closes, then text.
    out, k, total = [], 1, 0
    while total < size:
        piece = "`" * (k % 64 + 1) + "a "
        out.append(piece)
        total += len(piece)
        k += 1
    return "".join(out)


def reference_definitions(size):
    out, i, total = [], 0, 0
    while total < size:
        line = "[r%d]: http://example.com/%d \"t\"\n" % (i, i)
        out.append(line)
        total += len(line)
        i += 1
    return "".join(out) + "\n[r0] [r1]\n"


def table_cells(size):
    row = "| a " * 64 + "|\n"
    head = "| h " * 64 + "|\n" + "|---" * 64 + "|\n"
    return head + repeat(row, size)


def defined_then_used(define, use, size, share):
    """Definitions define(i) filling 1/share of the text, then uses use(k, definitions) up to size."""
    defs, total, i = [], 0, 0
    while total < size // share:
        line = define(i)
        defs.append(line)
        total += len(line)
        i += 1
    uses, k = [], 0
    while total < size:
        piece = use(k, i)
        uses.append(piece)
        total += len(piece)
        k += 1
    return "".join(defs) + "\n" + "".join(uses) + "\n"


def abbreviations_used(size):
    # Definitions (a fifth of the text), then words that are mostly their terms.
    return defined_then_used(lambda i: "*[A%d]: expansion %d\n" % (i, i),
                             lambda k, n: "A%d " % ((k * 7919) % n) if k % 4 else "word ", size, 5)


def abbreviation_definitions(size):
    lines, total, i = [], 0, 0
    while total < size:
        line = "*[A%d]: e\n" % i
        lines.append(line)
        total += len(line)
        i += 1
    return "".join(lines) + "\nA1 A2\n"


def abbreviations_sharing_a_first_word(size):
    # Terms of two words that all start with the same word, and text of them.
    return defined_then_used(lambda i: "*[the A%d]: x\n" % i, lambda k, n: "the A%d " % ((k * 7919) % n), size, 5)


def metadata_used_as_variables(size):
    # Keys (a third of the text), then a variable naming each of them in turn.
    return defined_then_used(lambda i: "key%d: value %d\n" % (i, i), lambda k, n: "[%%key%d] " % ((k * 7919) % n),
                             size, 3)


def nested_lists_with_tables(size):
    # List items nested up to 16 deep, each holding a small table.
    out, total, i = [], 0, 0
    while total < size:
        pad = "    " * (i % 16)
        piece = "%s- item %d\n\n%s    | a | *b* |\n%s    |---|---|\n%s    | [c] | d |\n\n" % (pad, i, pad, pad, pad)
        out.append(piece)
        total += len(piece)
        i += 1
    return "".join(out)


def long_labels(size):
    # Reference definitions with labels of many words, and a use of each.
    words = " ".join("word%d" % w for w in range(12))
    count = max(1, size // (2 * len(words) + 40))
    return ("".join("[%s %d]: /u%d\n" % (words, i, i) for i in range(count)) + "\n" +
            "".join("[%s %d] " % (words, i) for i in range(count)) + "\n")


def headings_and_links_to_them(size):
    count = max(1, size // 40)
    return ("".join("# Heading %d\n\n" % i for i in range(count)) +
            "".join("[x](#heading%d) [Heading %d][] " % (i, i) for i in range(count)) + "\n")


def numbered(line, size, start=""):
    out, total, i = [start], len(start), 0
    while total < size:
        piece = line(i)
        out.append(piece)
        total += len(piece)
        i += 1
    return "".join(out)


def table_of(cell, columns=64):
    head = "| h " * columns + "|\n" + "|---" * columns + "|\n"
    return lambda s: head + repeat(("| " + cell + " ") * columns + "|\n", s) + "\n"


def references_before_notes(size):
    count = max(1, size // 20)
    return "".join("a[^n%d] " % i for i in range(count)) + "\n\n" + "".join("[^n%d]: N.\n" % i for i in range(count))


# name -> (generator of about `size` bytes)
FAMILIES = [
    ("backtick groups of growing length", growing_backtick_groups),
    ("unclosed code spans", growing_unclosed_code),
    ("runs of [", lambda s: repeat("[", s) + "x\n"),
    ("runs of [a", lambda s: repeat("[a ", s) + "\n"),
    ("runs of ![[", lambda s: repeat("![[", s) + "\n"),
    ('runs of [a](b "', lambda s: repeat('[a](b "', s) + "\n"),
    ("runs of <", lambda s: repeat("<", s) + "\n"),
    ("runs of <a ", lambda s: repeat("<a ", s) + "\n"),
    ("runs of <a b=", lambda s: repeat("<a b=", s) + "\n"),
    ("runs of {++", lambda s: repeat("{++", s) + "\n"),
    ("runs of $", lambda s: repeat("$", s) + "\n"),
    ("runs of $a", lambda s: repeat("$a ", s) + "\n"),
    ("> nesting", lambda s: repeat("> ", s) + "x\n"),
    ("list nesting", nested_list),
    ("emphasis runs *a**b*", lambda s: repeat("*a**b* ", s) + "\n"),
    ("emphasis openers **a _b", lambda s: repeat("**a _b ", s) + "\n"),
    ("runs of *", lambda s: repeat("*", s) + "\n"),
    ("runs of _a", lambda s: repeat("_a ", s) + "\n"),
    ("table cells", table_cells),
    ("reference definitions", reference_definitions),
    ('unclosed definition attributes', lambda s: repeat('[a]: b c="\n\n', s)),
    ("note references [^", lambda s: repeat("[^a ", s) + "\n"),
    ("smart quotes 'a \"b", lambda s: repeat("'a \"b ", s) + "\n"),
    ("unclosed <!--", lambda s: repeat("<!-- a\n\n", s)),
    ("unclosed <div> blocks", lambda s: repeat("<div>\n\n", s)),
    ("long paragraph", lambda s: repeat("word word word\n", s)),
    ("abbreviations defined and used", abbreviations_used),
    ("abbreviation definitions", abbreviation_definitions),
    ("abbreviations sharing a first word", abbreviations_sharing_a_first_word),
    ("long paragraph, an abbreviation defined", lambda s: "*[x]: y\n\n" + repeat("word word word\n", s)),
    ("{{TOC}} over many headings", lambda s: numbered(lambda i: "# Heading %d\n" % i, s, "{{TOC}}\n\n")),
    ("{{TOC}} over nested headings", lambda s: numbered(lambda i: "%s Heading %d\n" % ("#" * (1 + i % 6), i), s,
                                                         "{{TOC}}\n\n")),
    ("{{TOC}} markers", lambda s: "# H\n\n" + repeat("{{TOC}}\n\n", s)),
    ("table cells of emphasis around [[[[", table_of("*[[[[*")),
    ("table cells of emphasis around [[a]]", table_of("*[[a]]*")),
    ("emphasis around references *[a]*", lambda s: repeat("*[a]* ", s) + "\n"),
    ("headings with ids", lambda s: numbered(lambda i: "# Heading %d\n" % i, s)),
    ("short headings", lambda s: repeat("# a\n", s)),
    ("headings with the same label", lambda s: repeat("# A [lab]\n\n", s)),
    ("footnotes", lambda s: numbered(lambda i: "Text[^n%d].\n\n[^n%d]: Note %d.\n\n" % (i, i, i), s)),
    ("footnote references before their notes", references_before_notes),
    ("citations", lambda s: numbered(lambda i: "See [#c%d].\n\n[#c%d]: Source %d.\n\n" % (i, i, i), s)),
    ("glossary entries", lambda s: numbered(lambda i: "Use [^g%d].\n\n[^g%d]: glossary: term%d\n    Def.\n\n" % (i, i, i), s)),
    ("inline notes", lambda s: repeat("a[^b] ", s) + "\n"),
    ("short list items", lambda s: repeat("- a\n", s)),
    ("short loose list items", lambda s: repeat("- a\n\n", s)),
    ("lists in block quotes", lambda s: repeat("> - a\n>     - b\n", s)),
    ("definition terms", lambda s: repeat("Term\n", s) + ": def\n"),
    ("hard line breaks", lambda s: repeat("a  \n", s)),
    ("e-mail autolinks", lambda s: repeat("<a@b.c> ", s) + "\n"),
    ("unclosed e-mail autolinks", lambda s: repeat("<a@b.c ", s) + "\n"),
    ("unclosed web autolinks", lambda s: repeat("<http://a ", s) + "\n"),
    ("unclosed mailto autolinks", lambda s: repeat("<mailto:a@b ", s) + "\n"),
    ("math spans", lambda s: repeat("$x^2$ ", s) + "\n"),
    ("CriticMarkup across blocks", lambda s: "{++" + repeat("a\n\n", s) + "++}\n"),
    ("metadata lines", lambda s: numbered(lambda i: "key%d: value %d\n" % (i, i), s) + "\nBody\n"),
    ("tables with many columns", lambda s: (lambda c: "|" + "a|" * c + "\n|" + "-|" * c + "\n|" + "b|" * c + "\n")(s // 6)),
    ("reference links used", lambda s: (lambda n: "".join("[r%d]: /u%d\n" % (i, i) for i in range(n)) + "\n" +
                                                   "".join("[x][r%d] " % i for i in range(n)) + "\n")(s // 25)),
    ("metadata keys used as variables", metadata_used_as_variables),
    ("variables without metadata", lambda s: repeat("[%a]\n\n", s)),
    ("variables of one key", lambda s: "Title: x\n\n" + repeat("[%title] ", s) + "\n"),
    ("reference definitions with long labels", long_labels),
    ("headings and links to them", headings_and_links_to_them),
    ("table captions", lambda s: numbered(lambda i: "| a | b |\n|---|---|\n| c | d |\n[Caption %d]\n\n" % i, s)),
    ("CriticMarkup deletions", lambda s: repeat("{--a--} ", s) + "\n"),
    ("CriticMarkup substitutions", lambda s: repeat("{~~a~>b~~} ", s) + "\n"),
    ("CriticMarkup highlights and comments", lambda s: repeat("{==a==}{>>b<<} ", s) + "\n"),
    ("unclosed CriticMarkup of each kind", lambda s: repeat("{--a {~~b~> {==c {>>d ", s) + "\n"),
    ("HTML blocks with markdown=1", lambda s: repeat('<div markdown="1">\n*a* [b]\n</div>\n\n', s)),
    ("unclosed HTML blocks with markdown=1", lambda s: repeat('<div markdown="1">\n\na\n\n', s)),
    ("display math", lambda s: repeat("$$x^2$$\n\n\\\\[y\\\\]\n\n", s)),
    ("math in parentheses", lambda s: repeat("\\\\(x\\\\) ", s) + "\n"),
    ("a long line of mixed inline marks", lambda s: repeat(
        "*a* **b** `c` [d](e) <f> $g$ ^h^ ~i~ {++j++} 'k' \"l\" -- &amp; \\* <span>m</span> ", s) + "\n"),
    ("nested lists with tables", nested_lists_with_tables),
    ("fenced code blocks", lambda s: repeat("```\ncode\n```\n\n", s)),
    ("setext headings", lambda s: repeat("Heading\n=======\n\n", s)),
    ("definition lists", lambda s: numbered(lambda i: "Term %d\n: def\n\n" % i, s)),
    ("footnotes naming the next", lambda s: numbered(lambda i: "A[^n%d].\n\n[^n%d]: See [^n%d].\n\n" % (i, i, i + 1), s)),
    ("one citation cited many times", lambda s: "[#c]: Source.\n\n" + repeat("See [#c]. ", s) + "\n"),
    ("unclosed emphasis across lines", lambda s: repeat("*a\n", s) + "\n"),
    ("apostrophes in words", lambda s: repeat("don't ", s) + "\n"),
    ("entities and escapes", lambda s: repeat("&amp; &#1234; \\* ", s) + "\n"),
    ("headings with explicit ids", lambda s: numbered(lambda i: "# H [id%d]\n" % i, s)),
    ("superscripts and subscripts", lambda s: repeat("a^b c~d e^(f) ", s) + "\n"),
    # Brackets, links, pictures and emphasis openers together: openers inside
    # labels that a span's scan passes whole, labels and spans holding one
    # another, and keys that look for their "]".
    ("labels opening strong emphasis [**a]", lambda s: repeat("[**a] ", s) + "\n"),
    ("links whose labels open strong emphasis [**a](u)", lambda s: repeat("[**a](u) ", s) + "\n"),
    ("links whose labels open emphasis [*a](u)", lambda s: repeat("[*a](u) ", s) + "\n"),
    ("pictures whose labels open strong emphasis ![**a]", lambda s: repeat("![**a] ", s) + "\n"),
    ("labels opening emphasis of _ [_a]", lambda s: repeat("[_a] ", s) + "\n"),
    ("labels opening *** [***a]", lambda s: repeat("[***a] ", s) + "\n"),
    ("labels opening strong emphasis, link targets unclosed [**a](", lambda s: repeat("[**a](", s) + "\n"),
    ("labels in unclosed brackets [[**a]", lambda s: repeat("[[**a]", s) + "\n"),
    ("links holding strong emphasis [a **b](c)", lambda s: repeat("[a **b](c)", s) + "\n"),
    ("strong emphasis opened before labels **[a *b]", lambda s: repeat("**[a *b] ", s) + "\n"),
    ("reference links of emphasised labels [**a][*b]", lambda s: repeat("[**a][*b] ", s) + "\n"),
    ("unclosed citation keys [#a", lambda s: repeat("[#a ", s) + "\n"),
    ("unclosed variables [%a", lambda s: repeat("[%a ", s) + "\n"),
    ("emphasis openers between code marks `***", lambda s: repeat("`***", s) + "\n"),
    ("openers of both marks ***__", lambda s: repeat("***__", s) + "\n"),
    ("labels holding *** spans that hold the next label [**[a******u)***[]",
     lambda s: repeat("[**[a******u)***[]", s) + "\n"),
]


def instructions(mdconvert, options, fmt, path):
    run = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", mdconvert, "--opts", options,
         "--format", fmt, path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = re.search(r"Collected : (\d+)", run.stderr)
    return int(found.group(1)) if found else None


def peak_kb(mdconvert, options, fmt, path):
    run = subprocess.run(["/usr/bin/time", "-f", "%M %e", mdconvert, "--opts", options, "--format", fmt, path],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    kb, seconds = run.stderr.strip().splitlines()[-1].split()
    return int(kb), float(seconds)


def size_arg(text):
    scale = {"K": 1 << 10, "M": 1 << 20}.get(text[-1:].upper(), 1)
    return int(float(text.rstrip("kKmM")) * scale)


def measure(name, make, sizes, base_kb, args, work, fmt):
    """The lines of one family in one format, whether it misses a goal, its ratios and its
    bytes per input byte at the largest size."""
    lines, previous, missed, ratios, per_byte = [], None, False, [], 0.0
    path = os.path.join(work, "%d-%s.md" % (abs(hash(name)), fmt))
    for size in sizes:
        with open(path, "w") as f:
            f.write(make(size))
        length = os.path.getsize(path)
        kb, seconds = peak_kb(args.mdconvert, args.opts, fmt, path)
        if args.memory_only:
            cost = None
        else:
            cost = seconds if args.no_callgrind else instructions(args.mdconvert, args.opts, fmt, path)
        ratio = cost / previous if previous and cost is not None else None
        if ratio is not None:
            ratios.append(ratio)
        per_byte = max(0, kb - base_kb) * 1024 / length
        bad = (ratio is not None and ratio > 2.5) or per_byte > 10
        missed |= bad
        lines.append("%-36s %9d %16s %6s %9d %7.1f %8.2f%s" % (
            name, length, cost, "%.2f" % ratio if ratio else "", kb, per_byte, seconds, "  <-- misses" if bad else ""))
        previous = cost
    os.remove(path)
    return lines, missed, ratios, per_byte


FORMATS = ["html", "text", "latex", "memoir", "beamer", "opml", "odf", "rtf", "critic-accept", "critic-reject",
           "critic-highlight", "lyx", "toc"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mdconvert", default="build/bin/mdconvert")
    parser.add_argument("--largest", type=size_arg, default=size_arg("4M"), help="size of 8n")
    parser.add_argument("--format", default="html", help="a format, several joined by commas, or all")
    parser.add_argument("--opts", default="0x20872")
    parser.add_argument("--no-callgrind", action="store_true", help="wall time instead of instructions")
    parser.add_argument("--memory-only", action="store_true",
                        help="only the peak memory at the largest size (no instructions or ratios)")
    parser.add_argument("--jobs", type=int, default=1, help="families measured at the same time")
    parser.add_argument("filters", nargs="*")
    args = parser.parse_args()

    sizes = [args.largest // 8, args.largest // 4, args.largest // 2, args.largest]
    if args.memory_only:
        sizes = sizes[-1:]
    formats = FORMATS if args.format == "all" else args.format.split(",")
    chosen = [(name, make) for name, make in FAMILIES if not args.filters or any(f in name for f in args.filters)]
    misses, summary = 0, {}
    with tempfile.TemporaryDirectory() as work:
        # Instruction counts and peak sizes do not depend on other work on the machine, so
        # families may be measured side by side; results are printed in the table's order.
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for fmt in formats:
                empty = os.path.join(work, "empty.md")
                open(empty, "w").close()
                base_kb = peak_kb(args.mdconvert, args.opts, fmt, empty)[0]
                if len(formats) > 1:
                    print("\n== %s" % fmt)
                print("%-36s %9s %16s %6s %9s %7s %8s" % (
                    "family", "bytes", "seconds" if args.no_callgrind else "instructions", "ratio", "peak KB",
                    "B/byte", "seconds"), flush=True)
                results = [pool.submit(measure, name, make, sizes, base_kb, args, work, fmt)
                           for name, make in chosen]
                for (name, _), result in zip(chosen, results):
                    lines, missed, ratios, per_byte = result.result()
                    print("\n".join(lines), flush=True)
                    misses += missed
                    summary.setdefault(name, {})[fmt] = (ratios, per_byte)
    if len(formats) > 1:
        # One line a family: the ratios in the first format, the highest ratio in any format, and
        # the bytes per input byte at the largest size in every format (* past 10).
        print("\n| family | ratios (%s) | highest ratio | " % formats[0] + " | ".join(formats) + " |")
        print("|---|---|---|" + "---|" * len(formats))
        for name, _ in chosen:
            ratios = summary[name][formats[0]][0]
            every = [r for f in formats for r in summary[name][f][0]]
            cells = ["%.1f%s" % (summary[name][f][1], "*" if summary[name][f][1] > 10 else "") for f in formats]
            print("| %s | %s | %s | %s |" % (name, " ".join("%.2f" % r for r in ratios),
                                              "%.2f" % max(every) if every else "", " | ".join(cells)))
    print("%d measurements miss the goals" % misses)
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
