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

} // namespace
