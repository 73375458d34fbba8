// Every writer against one document that uses every feature at once: each
// node the parser can hand a writer has a case there, and inline HTML that a
// format cannot hold still gives the characters it stands for.
#include "engine/markdown.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace markdown;

namespace {

const char* const full_document =
    "Title: Every {feature}\nAuthor: A. Writer\n\n"
    "{{TOC}}\n\n"
    "# Head *one* `code` {++added++} note[^n] [#c2]\n\n"
    "Text **b** *i* `c` x^2^ y~i~ [l](http://e.com \"T\") [ref][r] ![p](p.png) [u] note[^n] "
    "[p. 3][#c1] [#c2][] [#nope] [?g] [%Author] [%none] $x^2$ \\\\(a\\\\) $$E$$.\n"
    "Critic a {++add++} b {--del--} c {~~old~>new~~} d {==hl==}{>>com<<} e.\n"
    "HTML <b>bold</b> &amp; &copy; &#233; &#x1F600; &bogus; <!-- c --> end. \"q\" 's' -- --- ... it's\n"
    "Break  \nnext HTML.\n\n"
    "*[HTML]: Hyper Text\n\n"
    "| A | B | C |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n| two || 3 |\n| all |||\n[Cap][t1]\n\n"
    "> Quote {--cut--}\n>\n>     code\n\n"
    "1. one {~~a~>b~~}\n2. two\n\n    ```c\n    int x;\n    ```\n\n"
    "Term\n:   Definition {==h==}\n\n<div>block &amp;</div>\n\n<!-- block -->\n\n---\n\n"
    "## Second {>>aside<<}\n\n"
    "[^n]: Note {++n++} citing [#c1].\n\n[#c1]: Source *one*.\n\n[#c2]: Source two.\n\n"
    "[?g]: Term {sort}\n    Glossary text.\n\n[r]: http://r.com \"R\"\n";

TEST(Writers, EveryFormatHasACaseForEveryNodeOfAFullDocument) {
    // 0x1000 leaves CriticMarkup in the tree for the writers; 0x3000 and
    // 0x5000 accept or reject it before parsing.
    for (std::uint64_t options : {0x20872ull, 0x0ull, 0x21872ull, 0x23872ull, 0x25872ull}) {
        for (int format = OUTPUT_HTML; format <= OUTPUT_TOC; ++format) {
            std::vector<std::string> problems;
            std::string text = convert_markdown_text(full_document, options, format, &problems);
            EXPECT_FALSE(text.empty()) << "format " << format << " options " << std::hex << options;
            for (const std::string& problem : problems)
                ADD_FAILURE() << "format " << format << " options " << std::hex << options << ": " << problem;
        }
    }
}

// A heading can hold more than text: a picture, a span whose text is a list
// (it holds the list's items) or a quote, and the paragraphs a span left
// open at the end of its line takes in. Every writer has a case for each.
TEST(Writers, EveryFormatHasACaseForWhatAHeadingHolds) {
    const char* const headings[] = {"# a ![p](p.png) b\n", "# *- c*\n",          "## a **1. b** c\n",
                                    "# *- c\n  - d* e\n",  "# *- > c*\n",        "# *- [^n]: x* y\n",
                                    "#*e\n#\n}\n#*",       "# *- ![p](p.png)*\n", "# *> c*\n",
                                    "# *- > > c*\n",      "# *- - c*\n",        "# *- c\n: d*\n"};
    for (std::uint64_t options : {0x20872ull, 0x20832ull, 0x0ull, 0x1ull, 0x1000ull})
        for (const char* heading : headings)
            for (int format = OUTPUT_HTML; format <= OUTPUT_TOC; ++format) {
                std::vector<std::string> problems;
                convert_markdown_text(heading, options, format, &problems);
                for (const std::string& problem : problems)
                    ADD_FAILURE() << heading << " format " << format << " options " << std::hex << options << ": "
                                  << problem;
            }
}

// Character references in formats that cannot hold HTML: the character, or
// the reference as written when its name is unknown; tags write nothing
// but the RTF form of an element that has one.
TEST(Writers, CharacterReferencesBecomeTheirCharacters) {
    const std::string source = "AT&amp;T &lt;&copy;&gt; &#233;&#x1F600; &bogus; <b>x</b>\n";
    struct expectation {
        int format;
        std::string text;
    };
    const expectation cases[] = {
        {OUTPUT_TEXT, "AT&T <\xC2\xA9> \xC3\xA9\xF0\x9F\x98\x80 &bogus; x"},
        {OUTPUT_LATEX, "AT\\&T $<$\xC2\xA9$>$ \xC3\xA9\xF0\x9F\x98\x80 \\&bogus; x"},
        {OUTPUT_ODF, "AT&amp;T &lt;\xC2\xA9&gt; \xC3\xA9\xF0\x9F\x98\x80 &amp;bogus; x"},
        {OUTPUT_RTF, "AT&T <\\u169?> \\u233?\\u-10179?\\u-8704? &bogus; {\\b x}"},
        {OUTPUT_LYX, "AT&T <\xC2\xA9> \xC3\xA9\xF0\x9F\x98\x80 &bogus; x"},
    };
    for (const expectation& c : cases) {
        std::string text = convert_markdown_text(source, 0x4, c.format);
        EXPECT_NE(text.find(c.text), std::string::npos) << "format " << c.format << ":\n" << text;
    }
    // Numbers that name no character give the replacement character.
    EXPECT_NE(convert_markdown_text("a&#0;b&#xD800;c&#1114112;d\n", 0x4, OUTPUT_TEXT)
                  .find("a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD" "d"),
              std::string::npos);
}

} // namespace
