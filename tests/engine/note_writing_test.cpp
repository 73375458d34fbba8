// Writers that print notes, glossary entries and cited sources where they are
// referenced: a note met again while it is being written becomes a reference
// mark, and output stays proportional to the source however notes refer to
// each other.
#include "engine/markdown.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace markdown;

namespace {

struct writer_mark {
    int format;
    const char* name;
    const char* mark_of_note_1;  // the plain reference mark for note 1
};

const writer_mark writers[] = {
    {OUTPUT_LATEX, "latex", "\\textsuperscript{1}"},
    {OUTPUT_MEMOIR, "memoir", "\\textsuperscript{1}"},
    {OUTPUT_BEAMER, "beamer", "\\textsuperscript{1}"},
    {OUTPUT_ODF, "odf", "<text:span text:style-name=\"Quillo-Superscript\">1</text:span>"},
    {OUTPUT_RTF, "rtf", "{\\super 1}"},
    {OUTPUT_LYX, "lyx", "\\begin_inset script superscript\n\n\\begin_layout Plain Layout\n1\n"},
};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

constexpr std::uint64_t app_options = 0x20872;

TEST(NoteWriting, NotesReferringToThemselvesGetAReferenceMark) {
    struct {
        const char* what;
        const char* source;
    } const cases[] = {
        {"itself", "a[^n]\n\n[^n]: Zebra[^n]\n"},
        {"each other", "a[^n]\n\n[^n]: Zebra[^m]\n\n[^m]: other[^n]\n"},
        {"its own table", "a[^n]\n\n[^n]: Zebra\n\n    | x | y |\n    |---|---|\n    | [^n] | 2 |\n"},
        {"through three others", "a[^n]\n\n[^n]: Zebra[^b]\n\n[^b]: b[^c]\n\n[^c]: c[^d]\n\n[^d]: d[^n]\n"},
    };
    for (const auto& c : cases)
        for (const writer_mark& w : writers) {
            SCOPED_TRACE(std::string(c.what) + " in " + w.name);
            std::string out = convert_markdown_text(c.source, app_options, w.format);
            EXPECT_EQ(count(out, "Zebra"), 1u) << out;
            EXPECT_EQ(count(out, w.mark_of_note_1), 1u) << out;
        }
}

TEST(NoteWriting, NotesNestedPastTheBoundKeepTheirText) {
    // Twelve notes, each referring to the next: the deepest are written as
    // plain text after their mark rather than nested further.
    std::string source = "a[^n0]\n\n";
    for (int i = 0; i < 12; ++i)
        source += "[^n" + std::to_string(i) + "]: word" + std::to_string(i) + " [^n" + std::to_string(i + 1) + "]\n\n";
    source += "[^n12]: last\n";
    for (const writer_mark& w : writers) {
        SCOPED_TRACE(w.name);
        std::string out = convert_markdown_text(source, app_options, w.format);
        for (int i = 0; i < 12; ++i) EXPECT_NE(out.find("word" + std::to_string(i)), std::string::npos) << i;
    }
}

TEST(NoteWriting, SourcesCitingThemselvesAreWrittenOnce) {
    const std::string source = "a [#s]\n\n[#s]: Source that cites [#s] and has a note[^n].\n\n[^n]: It cites [#s].\n";
    for (const writer_mark& w : writers) {
        SCOPED_TRACE(w.name);
        std::string out = convert_markdown_text(source, app_options, w.format);
        EXPECT_LE(count(out, "Source that cites"), 1u) << out;
        EXPECT_LE(count(out, "It cites"), 1u) << out;
    }
}

TEST(NoteWriting, OutputStaysProportionalToTheSource) {
    // Each note refers to the next twice: written in full at every reference,
    // forty notes would print 2^40 copies of the last one.
    std::string chain = "a[^n0]\n\n";
    for (int i = 0; i < 40; ++i)
        chain += "[^n" + std::to_string(i) + "]: x[^n" + std::to_string(i + 1) + "][^n" + std::to_string(i + 1) + "]\n\n";
    // A long note referenced many thousand times.
    std::string many = "a";
    for (int i = 0; i < 20000; ++i) many += "[^n]";
    many += "\n\n[^n]: " + std::string(20000, 'w') + "\n";
    // Sources that cite each other in a long chain once overflowed the stack.
    std::string sources = "a [#c0]\n\n";
    for (int i = 0; i < 20000; ++i)
        sources += "[#c" + std::to_string(i) + "]: source [#c" + std::to_string(i + 1) + "]\n\n";
    for (const std::string* source : {&chain, &many, &sources})
        for (const writer_mark& w : writers) {
            SCOPED_TRACE(w.name);
            std::string out = convert_markdown_text(*source, app_options, w.format);
            // A LyX reference mark takes some 80 bytes for the 4 of "[^n]".
            EXPECT_LT(out.size(), 40 * source->size() + (4u << 20));
        }
}

TEST(NoteWriting, InlineNotesOfTheDocumentsParagraphsAreWrittenAsThoseInAQuote) {
    // An inline note of plain words in a paragraph of the document's own is
    // made and parsed only when it is written; in a quote, while the
    // document is expanded. Both are the same note, numbered with the notes
    // around it, written once. The first paragraph is made of nodes (one of
    // its notes holds markup), the second stays packed.
    const std::string notes = "A[^d] b[^Walrus note] c[^Narwhal] e[^*Marked* note].\n\nF[^Puffin words] g.\n";
    const std::string definition = "\n[^d]: Defined note.\n";
    const std::string top = notes + definition;
    std::string quoted;
    for (std::size_t line = 0; line < notes.size(); line = notes.find('\n', line) + 1)
        quoted += "> " + notes.substr(line, notes.find('\n', line) + 1 - line);
    quoted += definition;
    struct {
        int format;
        const char* name;
        const char* notes_start;  // where the notes written after the text begin ("": written in place)
    } const formats[] = {
        {OUTPUT_HTML, "html", "<div class=\"footnotes\">"}, {OUTPUT_TEXT, "text", "[1] "},
        {OUTPUT_LATEX, "latex", ""}, {OUTPUT_MEMOIR, "memoir", ""}, {OUTPUT_BEAMER, "beamer", ""},
        {OUTPUT_ODF, "odf", ""}, {OUTPUT_RTF, "rtf", ""}, {OUTPUT_LYX, "lyx", ""},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        const std::string at_top = convert_markdown_text(top, app_options, f.format);
        const std::string in_quote = convert_markdown_text(quoted, app_options, f.format);
        for (const char* text : {"Defined note", "Walrus note", "Narwhal", "Marked", "Puffin words"}) {
            EXPECT_EQ(count(at_top, text), 1u) << text << "\n" << at_top;
            EXPECT_EQ(count(in_quote, text), 1u) << text << "\n" << in_quote;
        }
        EXPECT_LT(at_top.find("Defined note"), at_top.find("Walrus note")) << at_top;
        EXPECT_LT(at_top.find("Walrus note"), at_top.find("Narwhal")) << at_top;
        EXPECT_LT(at_top.find("Marked"), at_top.find("Puffin words")) << at_top;
        if (*f.notes_start) {
            const std::size_t a = at_top.find(f.notes_start), b = in_quote.find(f.notes_start);
            ASSERT_NE(a, std::string::npos) << at_top;
            ASSERT_NE(b, std::string::npos) << in_quote;
            EXPECT_EQ(at_top.substr(a), in_quote.substr(b));
        }
    }
}

} // namespace
