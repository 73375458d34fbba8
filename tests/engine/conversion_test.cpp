// Whole conversions: option independence of empty input, determinism across
// threads, and the bounds that keep pathological input plain text.
#include "engine/markdown.hpp"
#include "engine/text_buffer.hpp"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace markdown;

TEST(Conversion, EmptyInputGivesEmptyTextUnderAnyOptions) {
    for (std::uint64_t options = 0; options < (1u << 20); options = options * 2 + 1)
        for (int format = 1; format <= 13; ++format)
            EXPECT_EQ(convert_markdown_text("", options, format), "") << options << " " << format;
}

TEST(Conversion, UnknownFormatIsEmptyAndDoesNotStop) {
    EXPECT_EQ(convert_markdown_text("text\n", 0, 0), "");
    EXPECT_EQ(convert_markdown_text("text\n", 0, 99), "");
}

TEST(Conversion, SameResultOnEveryThread) {
    const std::string source =
        "Title: Threads\n\n# Head [h]\n\nText with *emphasis*, a [link][h], a note[^n] and "
        "<mailto:someone@example.com>.\n\n[^n]: The note.\n\n| a | b |\n|---|:-:|\n| 1 | 2 |\n\n"
        "- item\n- \"quoted\" -- dash...\n\n*[HTML]: Hyper Text\n\nHTML here.\n";
    const std::uint64_t options = 0x20872 | OPT_OBFUSCATE_EMAIL | OPT_FOOTNOTES | OPT_SMART_TYPOGRAPHY;
    const std::string expected = convert_markdown_text(source, options, OUTPUT_HTML);
    ASSERT_NE(expected.find("<abbr"), std::string::npos);
    ASSERT_NE(expected.find("&#"), std::string::npos);
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i)
                if (convert_markdown_text(source, options, OUTPUT_HTML) != expected) ++mismatches[t];
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(Conversion, RandomFootnoteIdsStayConsistentWithinOneConversion) {
    std::string out = convert_markdown_text("a[^n] b[^n]\n\n[^n]: note\n", OPT_FOOTNOTES | OPT_RANDOM_FOOTNOTE_IDS,
                                            OUTPUT_HTML);
    std::size_t ref = out.find("href=\"#fn:");
    ASSERT_NE(ref, std::string::npos);
    std::string id = out.substr(ref + 10, out.find('"', ref + 10) - ref - 10);
    EXPECT_NE(out.find("id=\"fnref:" + id + "\""), std::string::npos);
    EXPECT_NE(out.find("<li id=\"fn:" + id + "\">"), std::string::npos);
    EXPECT_NE(out.find("href=\"#fnref:" + id + "\""), std::string::npos);
}

TEST(Conversion, DeepNestingFallsBackToText) {
    std::string brackets(50000, '[');
    std::string out = convert_markdown_text(brackets + "x\n", 0, OUTPUT_HTML);
    EXPECT_EQ(out, "<p>" + brackets + "x</p>");
    std::string quotes;
    for (int i = 0; i < 5000; ++i) quotes += "> ";
    out = convert_markdown_text(quotes + "deep\n", 0, OUTPUT_HTML);
    EXPECT_NE(out.find("deep"), std::string::npos);
    std::string divs;
    for (int i = 0; i < 5000; ++i) divs += "<div>\n";
    out = convert_markdown_text(divs + "\n", 0, OUTPUT_HTML);
    EXPECT_NE(out.find("<div>"), std::string::npos);
}

TEST(Conversion, TablesOfContentsStayInProportionToTheSource) {
    // Every marker writes the whole table: markers times headings once grew as their product.
    std::string source;
    for (int i = 0; i < 2000; ++i) source += "## Heading " + std::to_string(i) + "\n\n{{TOC}}\n\n";
    std::string out = convert_markdown_text(source, 0x20832, OUTPUT_HTML);
    EXPECT_LT(out.size(), 20 * source.size());
    EXPECT_NE(out.find("<li><a href=\"#heading1999\">Heading 1999</a></li>"), std::string::npos);
    EXPECT_NE(out.find("{{TOC}}"), std::string::npos);  // markers past the bound stay as written
}

// List items are parsed one after another with the same buffers (memo table,
// indexes): what one item found at an offset must not leak into the next item,
// whose text differs at the same offsets. A large item first makes the buffers
// grow past what is kept between parses.
TEST(Conversion, EachListItemReadsAsIfAlone) {
    const std::vector<std::string> items = {
        std::string(6000, 'w') + " [a](b) *c* `d` [e] \\[f\\]", "[a](b)", "[a] (b)", "*a*b", "`a` b",
        "a_b_ c", "[^a] x", "[#c] y", "**a** z", "<b>a</b>", "[a] [b]: c", "\"q\" 'r'",
        "a\\\nb", "> q", "[x](y \"t\") {++a++}"};
    const std::uint64_t options = 0x20872 & ~OPT_COMPLETE_DOCUMENT;
    auto item_html = [&](const std::string& list, std::size_t index) {
        std::string out = convert_markdown_text(list, options, OUTPUT_HTML);
        std::size_t at = 0;
        for (std::size_t i = 0; i <= index; ++i) at = out.find("<li>", at + (i ? 1 : 0));
        return at == std::string::npos ? std::string() : out.substr(at, out.find("</li>", at) - at);
    };
    std::string list;
    for (const std::string& item : items) list += "- " + item + "\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string alone = item_html("- " + items[i] + "\n", 0);
        ASSERT_FALSE(alone.empty()) << items[i];
        EXPECT_EQ(item_html(list, i), alone) << items[i];
    }
}

// Every output folds neighbouring words, blanks and lone punctuation into one
// text run while parsing (LyX's runs end at line ends), and keeps text in
// paragraphs, rows, cells, spans and quotations; a document with an
// abbreviation is parsed without folding. Both readings give the same
// output, less what a writer makes of the abbreviation's definition.
TEST(Conversion, FoldedTextRunsReadAsTheUnfoldedOnes) {
    auto repeat = [](std::string_view piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    const std::string texts[] = {
        "a (b), c; d? e/f #g. h\n",
        "h... i . . . j.. k.\n",
        "l -- m - n -3 o --- p-q\n",
        "r  s \\\nt  \nu\n",
        "v *w* _x_ y ** z __ a * b _ c\n",
        "d 'e' \"f\" g's (h) [i] {j}\n",
        "k $l$ m $ n (o)$p q^r^ s~t~ u_v_w\n",
        "x ![y](z) ! [a] & &amp; b\n",
        // Cells of one text keep it themselves; the rest keep their nodes.
        "| a | b c |\n|---|:-:|\n| *d* | e & f |\n| g || h\n|  | i\n[cap]\n",
        "| a | b\n| c | d [e](f) |\n|--|--|\n| g |\n\nnot | a | table\n| x |\n",
        // Rows of such cells and empty ones keep them packed in the row's node.
        "a | b \\| c | \\* |\n--|--|--\n|| x  y |\n| &amp; | <i> | z\n| -- | 'q' |\n",
        // A paragraph that is one HTML element keeps the element's text.
        "<div>\n\n<span a=\"&\">\n\n<b>x</b>\n\n> <i>\n\n- <u>\n\n  <s>\n\n<br/> y\n\n<!-- a\n\n[^1]\n\n[^1]: <q>\n",
        // A paragraph of one text keeps the text itself, unless it starts as an
        // HTML element or packed leaves would; the outline's lines keep theirs.
        "x\n\na < b & c\n\nd>e\n\n& y\n\n&amp;\n\n< z\n\n<b>\n\n\x01w\n\n- a\n\n- &\n\n> q\n\n*r*\n\nTerm\n: s\n\n"
        "t[^n]\n\n[^n]: u\n\n    v\n\n# H\n\n\x01y\nz\n\nw\n",
        // Paragraphs of text, blanks, HTML and dashes keep them packed in one node.
        "<!-- a\n\nb -- c --- d... <e> & f\n\n'g' -- h\n\n> i -- <j>\n\n1. k -- l\n\n   m--n\n",
        // Spans and captions take the content of their first paragraph out of it.
        "*<b>\n>* and __x--y\n>__ and *<i> -- j\n>*\n",
        "| a |\n|---|\n| b |\n[<b>\n>]\n\n| c |\n|---|\n| d |\n[e -- f\n>]\n",
        // Long runs of inlines are packed while they are parsed, spans holding only text among them. A span
        // holding more, a link or a line break leaves the leaves after it as nodes; a long span's text is
        // packed within the span's own parse.
        repeat("*a**b* ", 400) + "*- c* " + repeat("__d__ e ", 400) + "\n",
        repeat("*a**b* ", 400) + "[f](g) " + repeat("*h*", 400) + "\n\n> " + repeat("*i* -- ", 400) + "\n",
        "*" + repeat("j **k** ", 600) + "*\n\n- " + repeat("_l_ m  \n", 400) + "\n",
        // Hyphens of an escaped "-" and the text after it stay apart in every shape.
        "'a\\--b' *c\\--d* \"e\\--f\" g'\\--h\n\n| i\\--j | |\n|---|---|\n| k\\--l | |\n",
        // A reference named by its one plain text holds the text after it, wherever references stand.
        "# [a] b\n\nc [a] d [x] e [a](f \"g\" _[a] h_ '[x] i' \"[a] j\" [a]/[x]/k [a]\\--l ![a] m [a][] n [a]\n\n"
        "| [a] o | [x] |\n|---|---|\n| [a] p | q |\n\n[^n] r\n\n[^n]: s [a] t [^m]\n\n[^m]: [x] u [^n]\n\n"
        "[a]: http://v.w \"y\"\n",
        // The same in a glossary entry's description and in a term.
        "[^g] w\n\n[^g]: glossary: T\n    t [a] u [a]\n    v [x]\n\nTerm [a] x\n: y [a]\n\n[a]: http://v.w \"y\"\n",
        // Notes nested past the bound are written as their plain text, references and all.
        [] {
            std::string notes = "[^c0] z\n\n";
            for (int i = 0; i < 10; ++i)
                notes += "[^c" + std::to_string(i) + "]: [a] " + std::to_string(i) + " [^c" +
                         std::to_string(i + 1) + "]\n\n";
            return notes + "[a]: http://v.w\n";
        }(),
        // An e-mail autolink keeps its address alone, wherever it stands; line breaks, scripts and
        // e-mail autolinks are packed among the leaves of long runs.
        "# <a@b.c> x\n\n<a@b.c> <mailto:c@d.e> *<f@g.h>* **<f@g.h> i** [x <i@j.k>] '<l@m.n>' [<a@b.c>][]\n\n"
        "| <o@p.q> | r |\n|---|---|\n| s <t@u.v> | |\n\n[^n] s\n\n[^n]: <t@u.v> w [^m]\n\n[^m]: <x@y.z>\n\n"
        "Term <a@b.c>\n: <c@d.e>\n",
        repeat("<a@b.c> x^y^ z~w~ a^b c~d e^(f) g  \n", 400) + "\n- " + repeat("h^i j  \n<k@l.m> ", 400) + "\n",
        // A link of a plain label and url is one node; in a long run it is packed with code, math and
        // quotations of one text, which the memo table then remembers by their end alone.
        "[d](e) ![f](g) [h](#i) [j](k \"t\") [l]() [m](<n>) [o]( p ) [q](r s) `t` ` u ` ``v`w`` 'x' \"y\" <z a=\"b\">\n\n"
        "# [d](e) c\n\n# I\n\n* [d](e)\n\n| [d](e) | `f` |\n|---|---|\n| 'g' | [h](i) |\n",
        repeat("*a* **b** `c` [d](e) <f> $g$ ^h^ ~i~ 'k' \"l\" -- &amp; \\* <span>m</span> [n](#o) ![p](q) ", 300) +
            "\n\n" + repeat("[d](e)*f* `g`_h_ '[i](j)' \"`k`\" ", 300) + "\n",
        // A span of one reference named by its own text is one packed leaf; a span of a text and such a
        // reference keeps the text.
        repeat("*[a]* **[x]** ", 400) + "*[a] b* *[[a]]* **[[x]]** _[a]_ __[[a]]__ *[a]*c\n\n# *[[a]]* and *[a]* d *e [a] f* g\n\n"
            "| *[[a]]* | **[[x]]** |\n|---|---|\n| *[a]* | *b[a]* |\n\n[a]: http://v.w \"y\"\n",
        [] {
            std::string notes = "[^c0] z\n\n";
            for (int i = 0; i < 10; ++i)
                notes += "[^c" + std::to_string(i) + "]: <a@b.c> *[[a]]* *[a]* [d](e) `f` 'g' x^" + std::to_string(i) + " [^c" +
                         std::to_string(i + 1) + "]\n\n";
            return notes;
        }(),
        // Apostrophes next to line ends, and text of a term, whose blanks LyX writes otherwise.
        "u\n'a b\n\nc\nd' e\n'f'\n\nTerm 'h i' *j k* l's\n: def 'm n'\n\n*o p*\n: q\n",
        // Spans of plain words keep their text unparsed; their neighbours in form are parsed.
        "**deps**: *a b* **Cé d** *1. e* *f  g* *h $i$* **j k **l** _m:n_ *o-p* **q r\ns**\n\n# **t u** *v*\n\n"
        "| **w x** | *y* |\n|---|---|\n| *z* | **A B** |\n",
    };
    const std::string acronym = "\\newacro{zzzneverused}[zzz]{never used}\n";
    const std::pair<int, std::string> formats[] = {
        {OUTPUT_HTML, ""},       {OUTPUT_TEXT, ""}, {OUTPUT_LATEX, acronym}, {OUTPUT_MEMOIR, acronym},
        {OUTPUT_BEAMER, acronym}, {OUTPUT_OPML, "&#10;*[zzz]: never used&#10;"},
        {OUTPUT_ODF, ""},        {OUTPUT_RTF, ""},  {OUTPUT_TOC, ""}, {OUTPUT_LYX, ""},
    };
    for (const auto& [format, definition] : formats)
        for (std::uint64_t options : {std::uint64_t{0}, std::uint64_t{0x20870}, std::uint64_t{0x21870}})
            for (const std::string& text : texts) {
                std::string unfolded = convert_markdown_text(text + "\n*[zzz]: never used\n", options, format);
                if (std::size_t at = definition.empty() ? std::string::npos : unfolded.find(definition);
                    at != std::string::npos)
                    unfolded.erase(at, definition.size());
                EXPECT_EQ(convert_markdown_text(text, options, format), unfolded)
                    << text << " options " << options << " format " << format;
            }
}

// A span whose text is a list item ("*- c*") holds the item, and a tight
// item of one plain block keeps that block's leaves packed as its own text.
// A heading or caption made of such a span is labelled by its words, as the
// same words without the span and the list marker are, in every format that
// writes labels, and never by the packing (whose bytes hold an address).
TEST(Conversion, LabelsOfSpansHoldingListItemsAreTheirWords) {
    struct label_form {
        int format;
        std::string_view open, close;
    };
    const label_form forms[] = {
        {OUTPUT_HTML, "id=\"", "\""},          {OUTPUT_LATEX, "\\label{", "}"},
        {OUTPUT_MEMOIR, "\\label{", "}"},      {OUTPUT_BEAMER, "\\label{", "}"},
        {OUTPUT_ODF, "text:bookmark text:name=\"", "\""}, {OUTPUT_RTF, "\\bkmkstart ", "}"},
        {OUTPUT_LYX, "LatexCommand label\nname \"", "\""},
    };
    auto label_in = [](const std::string& text, const label_form& form) {
        std::size_t at = text.find(form.open);
        if (at == std::string::npos) return std::string("(no label)");
        at += form.open.size();
        return text.substr(at, text.find(form.close, at) - at);
    };
    struct labelled {
        std::string source;     // a span holding a list item where a label is made
        std::string same_words;  // the same words as they are usually written
    };
    const labelled cases[] = {
        {"#*- c*", "# c\n"},
        {"# *- c d*\n", "# c d\n"},
        {"## a **1. b** c ##\n", "## a b c ##\n"},
        {"# _+ b_ and *- c*\n", "# b and c\n"},
        {"*- c*\n===\n", "c\n===\n"},
        {"> # *- c*\n", "> # c\n"},
        {"| a |\n|---|\n| 1 |\n[*- c*]\n", "| a |\n|---|\n| 1 |\n[c]\n"},
        // An item whose block is a quote, a list or a code block, and a span
        // whose text is a quote: the words they hold, never the quote's mark.
        {"# *- > c*\n", "# c\n"},
        {"# *- > c d*\n", "# c d\n"},
        {"# *- > > c*\n", "# c\n"},
        {"# *- > c\n  - d*\n", "# c d\n"},
        {"# *- - c*\n", "# c\n"},
        {"# *-     c*\n", "# c\n"},
        {"# *> c*\n", "# c\n"},
        {"| a |\n|---|\n| 1 |\n[*- > c*]\n", "| a |\n|---|\n| 1 |\n[c]\n"},
    };
    // Heading ids on for HTML (0x20832), and off (0x20872: HTML writes none then).
    for (std::uint64_t options : {std::uint64_t{0x20832}, std::uint64_t{0x20872}, std::uint64_t{0x10}})
        for (const labelled& c : cases)
            for (const label_form& form : forms) {
                const std::string expected = label_in(convert_markdown_text(c.same_words, options, form.format), form);
                EXPECT_EQ(label_in(convert_markdown_text(c.source, options, form.format), form), expected)
                    << c.source << " options " << std::hex << options << " format " << std::dec << form.format;
            }
}

// A definition's label of words, blanks, punctuation and code is read at once, any other through
// the inline rules: both name the same targets (blanks collapsed, the first dropped, case ignored),
// and a label that a blank parts from its ":" defines nothing.
TEST(Conversion, ReferenceLabelsOfPlainBytesAndOfMarkupNameTheirTargets) {
    const std::string source =
        "[x][a-b.c (d), e; f? g/h #i] [y][lead spaced] [z][*em*] [q][a--b] [r][A:B] [s][a:b c]\n\n"
        "[a-b.c (d), e; f? g/h #i]: /u\n[ lead  spaced]: /v\n[*em*]: /w\n[a--b]: /x\n[a:b c] : /no\n\n[a:b]: /y\n";
    for (std::uint64_t options : {std::uint64_t{0}, std::uint64_t{0x20870}})
        EXPECT_EQ(convert_markdown_text(source, options, OUTPUT_HTML),
                  "<p><a href=\"/u\">x</a> <a href=\"/v\">y</a> <a href=\"/w\">z</a> <a href=\"/x\">q</a> "
                  "<a href=\"/y\">r</a> [s][a:b c]</p>\n\n<p>[a:b c] : /no</p>")
            << options;
    // Labels with code spans: a "]" inside one, a run of two marks, blanks inside, an empty span.
    const std::string code =
        "[a][`x]y`] [b][``p`q``] [c][` t  u `] [d][k `v` w] [e][` `]\n\n"
        "[`x]y`]: /1\n[``p`q``]: /2\n[` t  u `]: /3\n[k `v` w]: /4\n[` `]: /5\n";
    for (std::uint64_t options : {std::uint64_t{0}, std::uint64_t{0x20870}})
        EXPECT_EQ(convert_markdown_text(code, options, OUTPUT_HTML),
                  "<p><a href=\"/1\">a</a> <a href=\"/2\">b</a> <a href=\"/3\">c</a> <a href=\"/4\">d</a> "
                  "<a href=\"/5\">e</a></p>")
            << options;
}

// An abbreviation is defined at a line's start or in a quote, and applies wherever the text also
// holds "*[" that defines none (strong links of READMEs, code): those leave the text runs folded.
TEST(Conversion, AbbreviationsApplyBesideStrongLinks) {
    const std::string texts[] = {
        "HTML and **[docs](x)** here.\n\n*[HTML]: Hyper Text\n",
        "HTML and **[docs](x)** here.\n\n> *[HTML]: Hyper Text\n",
        "HTML and **[docs](x)** here.\n\n>*[HTML]: Hyper Text\n",
    };
    for (const std::string& text : texts)
        EXPECT_NE(convert_markdown_text(text, 0x20870, OUTPUT_HTML).find("<abbr title=\"Hyper Text\">HTML</abbr>"),
                  std::string::npos)
            << text;
    // A label over two lines, a blank before the ":", and code with "*[" that defines nothing.
    EXPECT_EQ(convert_markdown_text("The HTML and Hyper Text here.\n\n    *[Symbol.iterator] () {\n\n"
                                    "*[Hyper\nText]: HT\n\n*[HTML] : Hyper\n",
                                    0x20870, OUTPUT_HTML),
              "<p>The <abbr title=\"Hyper\">HTML</abbr> and <abbr title=\"HT\">Hyper Text</abbr> here.</p>\n\n"
              "<pre><code>*[Symbol.iterator] () {\n</code></pre>");
    EXPECT_EQ(convert_markdown_text("HTML and **[docs](x)** here, a*[HTML]: no.\n", 0x20870, OUTPUT_HTML),
              "<p>HTML and <strong><a href=\"x\">docs</a></strong> here, a*[HTML]: no.</p>");
}

// A source handed over is parsed in its own storage: every kind of text (short
// enough to live inside the string, with tabs or a NUL that preformatting
// changes, CriticMarkup read before the parse, lists put together in place, a
// table of contents that reads the text again) converts as the same text lent.
TEST(Conversion, SourceHandedOverConvertsAsTheSourceLent) {
    const std::string texts[] = {
        "",
        "a\n",
        "\tcode\n\n- a\tb\n",
        std::string("before\0after\n", 13),
        "# H\n\n{{TOC}}\n\n## I\n\n- a\n- b\n\n    c\n",
        "a {++b++} {--c--} {~~d~>e~~} {==f==}{>>g<<}\n",
        "latexmode: beamer\n\n# Frame\n\n| a | b |\n|---|---|\n| c | d |\n" + std::string(100, 'x') + "\n",
    };
    const std::uint64_t option_sets[] = {0, 0x20872, 0x21872, 0x23872, 0x25872};
    for (const std::string& text : texts)
        for (std::uint64_t options : option_sets)
            for (int format = OUTPUT_HTML; format <= OUTPUT_TOC; ++format) {
                std::string lent = convert_markdown_text(text, options, format);
                std::string handed = text;
                EXPECT_EQ(convert_owned_markdown_text(std::move(handed), options, format), lent)
                    << text << " options " << options << " format " << format;
            }
    EXPECT_EQ(convert_owned_markdown_text("\ta\tb\n\nc\n", 0, OUTPUT_HTML),
              "<pre><code>a   b\n</code></pre>\n\n<p>c</p>");
}

namespace {
// Keeps what a conversion hands out, piece by piece; refuses, or runs out of
// memory at, the piece numbered fail_at.
struct collecting_sink final : output_sink {
    enum failure { none, refuses, out_of_memory };
    failure fail = none;
    std::size_t fail_at = 0;
    std::vector<std::string> pieces;
    bool write(std::string_view text) override {
        if (fail != none && pieces.size() == fail_at) {
            if (fail == out_of_memory) throw std::bad_alloc();
            return false;
        }
        pieces.emplace_back(text);
        return true;
    }
    std::string text() const {
        std::string all;
        for (const std::string& piece : pieces) all += piece;
        return all;
    }
};

// Formats of every kind, around several megabytes of output in most: links,
// notes, tables, quotes, lists, HTML, CriticMarkup, metadata and a reference.
std::string streamed_document() {
    std::string text = "Title: Streamed\n\n[ref]: http://example.com/ref\n\n";
    for (int i = 0; i < 2500; ++i) {
        const std::string n = std::to_string(i);
        text += "# Heading " + n + " with *emphasis* and a [link](http://example.com/" + n + " \"title\")\n\n"
                "A paragraph with **strong**, _emph_, `code`, a note[^n" + n + "], 'quotes' and \"doubles\" -- "
                "dashes... {++added++} {--gone--} <span>html</span> &amp; [a][ref].\n\n"
                "[^n" + n + "]: The note " + n + " with *its* text.\n\n"
                "| a | b |\n|---|---|\n| *c* | d" + n + " |\n\n> quoted " + n + "\n\n- item *one*\n- item two\n\n";
    }
    return text;
}
} // namespace

// Text handed to a sink as it is written is, piece by piece, the text the
// string entry gives, in every format and option set, and no piece holds more
// than the buffer holds between hand-outs.
TEST(Conversion, TextHandedOutAsWrittenIsTheWholeText) {
    const std::string source = streamed_document();
    const std::uint64_t option_sets[] = {0, 0x20872, 0x20872 | OPT_CRITIC_ACCEPT | OPT_HEADING_SECTIONS};
    for (std::uint64_t options : option_sets)
        for (int format = OUTPUT_HTML; format <= OUTPUT_TOC; ++format) {
            std::vector<std::string> whole_problems, problems;
            const std::string whole = convert_markdown_text(source, options, format, &whole_problems);
            collecting_sink sink;
            EXPECT_TRUE(convert_markdown_to_sink(source, options, format, sink, &problems));
            EXPECT_TRUE(sink.text() == whole) << "options " << options << " format " << format;
            EXPECT_EQ(problems, whole_problems);
            EXPECT_GE(sink.pieces.size(), whole.size() / text_buffer::hand_out_size) << format;
            for (const std::string& piece : sink.pieces) EXPECT_LE(piece.size(), text_buffer::hand_out_size) << format;
        }
    collecting_sink owned;
    EXPECT_TRUE(convert_owned_markdown_to_sink(std::string(source), 0x20872, OUTPUT_ODF, owned));
    EXPECT_TRUE(owned.text() == convert_markdown_text(source, 0x20872, OUTPUT_ODF));
    // Nothing to write is a complete text of no pieces; an unknown format is no text.
    collecting_sink empty;
    EXPECT_TRUE(convert_markdown_to_sink("\n\n", 0, OUTPUT_HTML, empty));
    EXPECT_TRUE(empty.pieces.empty());
    std::vector<std::string> problems;
    EXPECT_FALSE(convert_markdown_to_sink(source, 0, 99, empty, &problems));
    EXPECT_EQ(problems, std::vector<std::string>{"unknown output format 99"});
}

// Once a piece went out, a conversion that fails cannot take it back: the
// caller learns that what it got is unfinished, and why.
TEST(Conversion, AFailureAfterTextWentOutIsReported) {
    const std::string source = streamed_document();
    const std::string whole = convert_markdown_text(source, 0x20872, OUTPUT_HTML);
    const std::pair<collecting_sink::failure, const char*> cases[] = {
        {collecting_sink::refuses, "the output could not be written"},
        {collecting_sink::out_of_memory, "the conversion ran out of memory"},
    };
    for (const auto& [failure, problem] : cases) {
        collecting_sink sink;
        sink.fail = failure;
        sink.fail_at = 1;
        std::vector<std::string> problems;
        EXPECT_FALSE(convert_markdown_to_sink(source, 0x20872, OUTPUT_HTML, sink, &problems)) << problem;
        EXPECT_EQ(problems, std::vector<std::string>{problem});
        ASSERT_EQ(sink.pieces.size(), 1u) << problem;  // nothing after the failure
        EXPECT_EQ(whole.compare(0, sink.pieces[0].size(), sink.pieces[0]), 0) << problem;
    }
    // The string entry is not changed by any of this.
    EXPECT_EQ(convert_markdown_text(source, 0x20872, OUTPUT_HTML), whole);
}

// The engine is a library: what goes wrong comes back to the caller as a value,
// and nothing is printed on the error stream.
// HTML escapes text a block of bytes at a time (sixteen or eight), the last block read from the
// text's end: a markup character at any place of a block, and in the tail after the last one,
// gets its entity, in texts of every length around the block sizes, alone and next to another.
TEST(Conversion, HtmlEscapesMarkupCharactersAtEveryPlaceOfAText) {
    const std::string letters = "abcdefghijklmnopqrs";
    const std::pair<char, std::string> marks[] = {{'"', "&quot;"}, {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}};
    for (const auto& [mark, entity] : marks)
        for (std::size_t at = 0; at < letters.size(); ++at) {
            std::string code = letters;
            code[at] = mark;
            std::string expected = letters;
            expected.replace(at, 1, entity);
            EXPECT_EQ(convert_markdown_text("`" + code + "`\n", 0, OUTPUT_HTML), "<p><code>" + expected + "</code></p>")
                << code;
        }
    // Bytes next to the markup characters in value, and text past 0x7F, stay as they are.
    EXPECT_EQ(convert_markdown_text("`!#$%'()*+,-./;=?{|}~\xC3\xA9\xE2\x80\x9C`\n", 0, OUTPUT_HTML),
              "<p><code>!#$%'()*+,-./;=?{|}~\xC3\xA9\xE2\x80\x9C</code></p>");
    auto escaped = [](std::string_view text) {
        std::string out;
        for (char c : text) {
            if (c == '"') out += "&quot;";
            else if (c == '&') out += "&amp;";
            else if (c == '<') out += "&lt;";
            else if (c == '>') out += "&gt;";
            else out += c;
        }
        return out;
    };
    for (std::size_t length = 1; length <= 40; ++length)
        for (std::size_t at = 0; at < length; ++at)
            for (std::string_view put : {"\"", "&", "<", ">", "<>", "#\""}) {
                std::string text(length, 'a');
                text.replace(at, std::min(put.size(), length - at), put.substr(0, length - at));
                EXPECT_EQ(convert_markdown_text("`" + text + "`\n", 0, OUTPUT_HTML), "<p><code>" + escaped(text) + "</code></p>")
                    << text;
            }
}

TEST(Conversion, ProblemsComeBackAsValuesNotOnTheErrorStream) {
    testing::internal::CaptureStderr();
    std::vector<std::string> problems;
    EXPECT_EQ(convert_markdown_text("text\n", 0, 99, &problems), "");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "unknown output format 99");
    // A source of blank lines writes nothing in any format; an unknown format is still said.
    problems.clear();
    EXPECT_EQ(convert_markdown_text("\n\n", 0, 99, &problems), "");
    EXPECT_EQ(problems, std::vector<std::string>{"unknown output format 99"});
    EXPECT_EQ(convert_markdown_text("\n\n", 0, OUTPUT_HTML, &problems), "");
    EXPECT_EQ(problems.size(), 1u);

    problems.clear();
    EXPECT_EQ(convert_markdown_text("Title: T\n\n# Head\n\nSome *text*.\n", 0x20872, OUTPUT_HTML, &problems).empty(),
              false);
    EXPECT_TRUE(problems.empty());

    // A node of a kind no writer has a case for: a fault in the engine, which
    // each writer reports and passes over, keeping the text around it.
    const std::uint16_t stray_kind = node_kind_count + 5;
    for (int format : {OUTPUT_HTML, OUTPUT_LATEX, OUTPUT_ODF, OUTPUT_RTF, OUTPUT_LYX}) {
        node_arena arena;
        md_node* before = arena.node(STR, "before");
        md_node* stray = arena.node(stray_kind);
        md_node* after = arena.node(STR, "after");
        md_node* para = arena.node(PARA);
        para->children = before;
        before->next = stray;
        stray->next = after;
        std::vector<std::string> writer_problems;
        const std::string text = write_node_tree(para, arena, format, 0, &writer_problems);
        EXPECT_NE(text.find("before"), std::string::npos) << format;
        EXPECT_NE(text.find("after"), std::string::npos) << format;
        ASSERT_EQ(writer_problems.size(), 1u) << format;
        EXPECT_NE(writer_problems[0].find("no case for node kind " + std::to_string(stray_kind)), std::string::npos)
            << writer_problems[0];
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
