// The LyX writer: a whole LyX document (file format 413) of the memoir class
// or the class named by latexmode, or a beamer presentation. Everything the
// writer remembers lives in one lyx_writer per conversion; the labels that
// links inside the document point at are lyx_labels.hpp's.
#include "engine/latex_writer.hpp"
#include "engine/lyx_labels.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace markdown {

namespace {

// The closing double quote inset. string() also writes it for every straight double quote outside
// code blocks, node() writes it for the entity "&quot;", and quote_mark falls back to it as the
// fourth inset.
constexpr const char* quote_close_double = "\n\\begin_inset Quotes erd\n\\end_inset\n";
// A non-breaking space inset. Inside a term, each blank becomes one of these so that the Labeling
// paragraph's label does not end at it. It also separates joined terms and fills the empty label
// of a further definition.
constexpr const char* space_inset = "\n\\begin_inset space ~\n\\end_inset\n";

// string() tests only TEXT and CODE_BLOCK. INLINE_CODE is written as TEXT is, except that "<!--"
// inside it stays literal text instead of becoming an ERT inset.
enum string_mode { TEXT = 0, INLINE_CODE = 2, CODE_BLOCK = 3 };

// Bytes of a valid UTF-8 sequence starting at i, or 0.
std::size_t utf8_length(std::string_view text, std::size_t i) {
    // The length comes from the lead byte: 2, 3 or 4 bytes, or 0 for an ASCII or continuation
    // byte. For example, C3 A9 gives 2 because C3 is a two-byte lead and A9 matches 10xxxxxx. A
    // lone C3 at the end gives 0 because i + 2 passes the end.
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (!n || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// Text inside an ERT inset is raw LaTeX: only backslashes and line ends need
// the file format's forms.
void print_ert_text(text_buffer& out, std::string_view text) {
    // For example, "a\nb" becomes "a", then the end of one Plain Layout paragraph and the start of
    // the next, then "b". The ERT inset therefore holds two paragraphs, which LaTeX reads as a
    // line end.
    for (char c : text) {
        if (c == '\\') out.append("\n\\backslash\n");
        else if (c == '\n') out.append("\n\\end_layout\n\n\\begin_layout Plain Layout\n");
        else out.append_char(c);
    }
}

// A collapsed ERT inset with one Plain Layout paragraph. HTML comments in text and in HTML blocks
// are passed through this way as raw LaTeX.
void print_ert(text_buffer& out, std::string_view text) {
    out.append("\n\\begin_inset ERT\nstatus collapsed\n\n\\begin_layout Plain Layout\n\n");
    print_ert_text(out, text);
    out.append("\n\\end_layout\n\n\\end_inset\n");
}

// Inset parameters are quoted: their own quotes and backslashes are escaped.
void print_parameter(text_buffer& out, std::string_view text) {
    for (char c : text) {
        if (c == '"' || c == '\\') out.append_char('\\');
        if (c == '\n') c = ' ';
        out.append_char(c);
    }
}

// A metadata value that becomes part of a LaTeX command in the header (a
// package, a theme, class options): one line, and nothing that could end the
// argument or start a command.
std::string latex_name(std::string_view text, std::string_view also = {}) {
    // Filtered through print_latex_argument into a scratch buffer. The characters in `also` are
    // dropped as well, such as the commas and brackets of a listings language.
    text_buffer name;
    print_latex_argument(name, text, also);
    return std::string(name.view());
}

// A value that stands on a line of its own (a file name, a size): no line ends
// or other controls.
std::string one_line(std::string_view text) {
    // Only bytes below 0x20 and DEL are dropped. Bytes from 0x80 up are kept, so UTF-8 file names
    // survive unchanged.
    std::string line;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) line.push_back(c);
    return line;
}

// The text is split at commas. Each piece has its whitespace collapsed and its outer blanks
// trimmed, and pieces left empty are dropped, so "a, ,b," yields two entries. Used for heading
// names, packages and modules.
std::vector<std::string> comma_entries(std::string_view text) {
    std::vector<std::string> entries;
    std::string_view cursor = text;
    while (auto token = split_token(cursor, ",")) {
        std::string entry = collapse_whitespace(*token);
        std::size_t start = entry.find_first_not_of(' ');
        entry = start == std::string::npos ? std::string() : entry.substr(start);
        while (!entry.empty() && entry.back() == ' ') entry.pop_back();
        if (!entry.empty()) entries.push_back(entry);
    }
    return entries;
}

// One writer per conversion, driven only through document(). node() dispatches each tree node.
// context_, depth_, overlay_ and the term flags describe where the writer stands; each is set
// before a nested write and restored after it, so paragraph() and the list writers can choose
// their LyX layout.
class lyx_writer {
public:
    // Only references are kept: the output buffer, the tree and the state must outlive the writer.
    lyx_writer(text_buffer& out, md_node* tree, writer_state& state) : out_(out), tree_(tree), state_(state) {}
    void document();

private:
    // Metadata value or null.
    std::unique_ptr<std::string> meta(std::string_view key) {
        // A pointer rather than a string, so that an absent key (null) can be told apart from a
        // key whose value is empty.
        md_node* found = state_.metadata.find(key, tree_);
        return found ? std::make_unique<std::string>(metadata_value_text(found->children)) : nullptr;
    }
    const std::string& level_name(int level) {
        // Out-of-range levels are clamped onto the seven names_, so level 0 uses "Part" and level
        // 9 uses the seventh name.
        if (level < 1) level = 1;
        if (level > 7) level = 7;
        return names_[static_cast<std::size_t>(level - 1)];
    }
    int heading_level(const md_node* n) const {
        // Example: with base level 1, an H3 gives 3, which is names_[2] ("Section" by default).
        // With base level 3, an H6 gives 8, which is clamped to 7.
        int level = n->key - H1 + state_.base_heading_level;
        return level < 1 ? 1 : level > 7 ? 7 : level;
    }

    void header();
    void footer();
    void bibliography();

    void node_tree(md_node* list, text_buffer& out) {
        for (md_node* n = list; n; n = n->next) node(n, out);
    }
    // The children of a block, span, quotation, row or cell, folded or not.
    void children(const md_node* n, text_buffer& out) {
        // for_each_child also walks folded content, so a list kept as written is visited like
        // ordinary children.
        for_each_child(n, state_, [&](md_node* c) { node(c, out); });
    }
    void node(md_node* n, text_buffer& out);
    void beamer_node(md_node* n, text_buffer& out);
    // blank_insets: each blank is a space inset (the text of a term).
    void string(text_buffer& out, std::string_view text, int mode, bool blank_insets = false);
    void quote_mark(text_buffer& out, mark m);
    void paragraph(md_node* n, text_buffer& out);
    void heading(md_node* n, text_buffer& out);
    // The heading's text and its label.
    void heading_text(md_node* n, const std::string& level_name, text_buffer& out);
    void nested_block(md_node* n, text_buffer& out);
    void code_block(md_node* n, text_buffer& out);
    void list_item(md_node* n, text_buffer& out);
    void term(md_node* n, text_buffer& out);
    void definition(md_node* n, text_buffer& out);
    void link(md_node* n, text_buffer& out);
    void plain(text_buffer& out, const md_node* parent);
    // An apostrophe with the text it keeps before and after its mark.
    template <class Text, class Mark>
    static void apostrophe(const md_node* n, Text&& text, Mark&& mark) {
        std::string_view kept = n->has_text() ? n->text() : std::string_view();
        std::size_t at = apostrophe_mark_at(kept);
        if (at > 0) text(kept.substr(0, at));
        mark();
        if (at + 1 < kept.size()) text(kept.substr(at + 1));
    }
    void image(md_node* n, text_buffer& out);
    void note_reference(md_node* n, text_buffer& out);
    void citation(md_node* n, text_buffer& out);
    void math(md_node* n, text_buffer& out);
    void abbreviation(md_node* n, text_buffer& out);
    void table(md_node* n, text_buffer& out);
    void table_row(md_node* row, bool head, bool first, bool last, text_buffer& out);
    void unresolved(md_node* n, std::string_view opening, const std::string& label, text_buffer& out);
    link_record* link_target(md_node* n, std::string& label);

    text_buffer& out_;
    md_node* tree_;
    writer_state& state_;
    // The default names, from level 1 up. The lyxheadings metadata replaces the leading ones, and
    // beamer overwrites entries 1 and 2 after the header is written.
    std::vector<std::string> names_{"Part", "Chapter", "Section", "Subsection", "Subsubsection", "Paragraph",
                                    "Subparagraph"};
    // This member is initialized from state_, so it must stay declared after state_. rewrite()
    // leaves a call into it in the link index, so it lives as long as the writer.
    lyx_label_rewrites labels_{state_};
    // When false, heading layouts get a "*", and the header's reference commands use the heading's
    // name instead of its number.
    bool numbered_ = true;
    // Set by header() from latexmode. It must be set before document() chooses between beamer_node
    // and node_tree.
    bool beamer_ = false;
    // A Frame layout has been opened together with a begin_deeper that close_frame must end.
    bool frame_open_ = false;
    // Set while a beamer list is written, so that each of its item paragraphs gets an overlay
    // argument.
    bool overlay_ = false;
    // The key of the enclosing block. paragraph() picks its layout from it, or writes no layout of
    // its own when a Labeling paragraph or a bibliography entry is already open.
    int context_ = PARA;
    // The number of nested blocks. Above 0, a nested block is wrapped in begin_deeper and
    // end_deeper. note_reference resets it to 0 for a note's body.
    int depth_ = 0;
    bool in_term_ = false;
    bool term_open_ = false;  // a Labeling paragraph holds a term without its definition yet
    // Set by bibliography(), so a document that ends in DOCUMENTEND does not get its glossary and
    // references written a second time.
    bool document_ended_ = false;
    // Set by any glossary note that is written. bibliography() then prints the nomenclature list,
    // as it does when abbreviations_used_ is not empty.
    bool glossary_used_ = false;
    std::set<std::string> abbreviations_used_;
};

// --- document frame ----------------------------------------------------------------

void lyx_writer::document() {
    // Entries replace the names from Part onward. Extra entries beyond the seven are ignored, and
    // with fewer entries the remaining defaults stay.
    if (auto headings = meta("lyxheadings")) {
        std::vector<std::string> entries = comma_entries(*headings);
        for (std::size_t i = 0; i < entries.size() && i < names_.size(); ++i) names_[i] = entries[i];
    }
    // The base level is reset before it is read. atoi gives 0 for a non-numeric value, which
    // shifts every heading up one level before clamping.
    state_.base_heading_level = 1;
    if (auto base = meta("baseheaderlevel")) state_.base_heading_level = std::atoi(base->c_str());
    // Only "yes" and "no", after label_from_string, are recognized. Any other value leaves
    // numbering as it was.
    if (auto numbering = meta("numberheadings")) {
        std::string form = label_from_string(*numbering);
        if (form == "no") numbered_ = false;
        else if (form == "yes") numbered_ = true;
    }
    if (auto language = meta("quoteslanguage")) {
        // A negative form means the language is unknown, and the state's quote language stays as
        // it is.
        if (const int form = quote_language_for_label(label_from_string(*language)); form >= 0)
            state_.quote_language = form;
    }
    // The rewrite must run before anything is written so that links already point at the prefixed
    // labels. It copies names_ as they are now, before the beamer renaming below.
    labels_.rewrite(tree_, names_, [this](const md_node* heading) { return heading_level(heading); });
    // header() decides beamer_, so it must run before the branch below.
    header();
    if (beamer_) {
        // In a presentation the second and third levels become sections and frames. The heading
        // labels written from here on use these names.
        names_[1] = "Section";
        names_[2] = "Frame";
        for (md_node* n = tree_; n; n = n->next) beamer_node(n, out_);
        if (!document_ended_) {
            // A tree without metadata has no DOCUMENTEND. This stack node makes beamer_node close
            // the last frame and write the glossary and references.
            md_node end;
            end.key = DOCUMENTEND;
            beamer_node(&end, out_);
        }
    } else {
        node_tree(tree_, out_);
        // Only documents with metadata end in a DOCUMENTEND node.
        if (!document_ended_) bibliography();
    }
    footer();
}

void lyx_writer::header() {
    out_.append("#LyX File created by Quillo\n\\lyxformat 413\n\\begin_document\n\\begin_header\n");
    // memoir unless latexmode names a class. label_from_string normalizes the value before it is
    // compared with "beamer".
    std::string text_class = "memoir";
    if (auto mode = meta("latexmode")) text_class = label_from_string(*mode);
    beamer_ = text_class == "beamer";
    out_.appendf("\\textclass %s\n", text_class.c_str());
    out_.append("\\begin_preamble\n\\usepackage{listings}\n\\usepackage{natbib}\n\\usepackage{nomencl}\n"
                "\\usepackage{booktabs}\n\\usepackage{refstyle}\n\\usepackage{varioref}\n");
    if (auto packages = meta("packages"))
        for (const std::string& p : comma_entries(*packages))
            out_.appendf("\\usepackage{%s}\n", latex_name(p).c_str());
    if (beamer_) {
        auto theme = meta("theme");
        // The theme is filtered as packages are. A default theme is used when none is given.
        out_.appendf("\\usetheme{%s}\n", theme ? latex_name(*theme).c_str() : "warsaw");
        out_.append("\\setbeamercovered{transparent}\n");
    }
    auto input = meta("latexinput");
    // Only the exact value "mmd-natbib-plain" selects numeric bracketed citations. Any other
    // value, or none, selects author-year citations in parentheses.
    if (input && *input == "mmd-natbib-plain") out_.append("\\bibpunct{[}{]}{;}{n}{}{,}\n");
    else out_.append("\\bibpunct{(}{)}{,}{a}{,}{,}\n");
    // One refstyle reference command per level name. The prefix is the same five lowercased
    // letters that lyx_label gives heading labels, so "Section" yields "secti", matching labels
    // such as "secti:intro".
    for (const std::string& name : names_) {
        std::string prefix = lyx_label_prefix(name);
        if (numbered_)
            out_.appendf("\\newref{%s}{refcmd={%s \\ref{#1} \\vpageref{#1}}}\n", prefix.c_str(), name.c_str());
        else
            out_.appendf("\\newref{%s}{refcmd={``\\nameref{#1}'' \\vpageref{#1}}}\n", prefix.c_str());
    }
    // The tab and fig prefixes match the "tab:" labels of table captions and the "fig:" labels of
    // floated images.
    out_.append("\\newref{tab}{refcmd={Table \\ref{#1} \\vpageref{#1}}}\n"
                "\\newref{fig}{refcmd={Figure \\ref{#1} \\vpageref{#1}}}\n\\end_preamble\n");
    out_.append("\\options refpage");
    auto clean = meta("cleanpdf");
    // hidelinks is added only when cleanpdf reads "yes" after label_from_string.
    if (clean && label_from_string(*clean) == "yes") out_.append(",hidelinks");
    // Class options are appended after a comma and filtered like other header values, so they
    // cannot end the options line.
    if (auto options = meta("classoptions")) {
        out_.append(",");
        out_.append(latex_name(*options));
    }
    out_.append("\n\\begin_modules\n");
    if (auto modules = meta("modules"))
        for (const std::string& m : comma_entries(*modules)) out_.appendf("%s\n", latex_name(m).c_str());
    out_.append("\\end_modules\n\\bibtex_command default\n\\cite_engine natbib_authoryear\n\\end_header\n"
                "\\begin_body\n");
    struct title_entry {
        const char* key;
        const char* layout;
        bool beamer_only;
    };
    // Written in this order as the body's first layouts. Subtitle and Institute are written only
    // for beamer.
    static const title_entry entries[] = {{"title", "Title", false},          {"subtitle", "Subtitle", true},
                                          {"author", "Author", false},        {"affiliation", "Institute", true},
                                          {"date", "Date", false},            {"abstract", "Abstract", false}};
    for (const title_entry& e : entries) {
        if (e.beamer_only && !beamer_) continue;
        auto value = meta(e.key);
        if (!value) continue;
        out_.appendf("\n\\begin_layout %s\n", e.layout);
        string(out_, *value, TEXT);
        out_.append("\n\\end_layout\n");
    }
}

void lyx_writer::footer() {
    // The bibtex file name is filtered for LaTeX and then escaped as a quoted parameter.
    if (auto bibtex = meta("bibtex")) {
        out_.append("\n\\begin_layout Standard\n\n\\begin_inset CommandInset bibtex\nLatexCommand bibtex\nbibfiles \"");
        print_parameter(out_, latex_name(*bibtex));
        out_.append("\"\noptions \"plainnat\"\n\n\\end_inset\n\n\\end_layout\n");
    }
    out_.append("\n\\end_body\n\\end_document\n");
}

void lyx_writer::bibliography() {
    document_ended_ = true;
    // The notes used so far, first referenced first.
    const std::size_t count = state_.used_by_number.size();
    // The nomenclature list is printed only if an abbreviation or a glossary note was written. In
    // beamer it gets a frame of its own.
    if (!abbreviations_used_.empty() || glossary_used_) {
        if (beamer_) out_.append("\n\\begin_layout BeginFrame\nGlossary\n\\end_layout\n");
        out_.append("\n\\begin_layout Standard\n\\begin_inset CommandInset nomencl_print\nLatexCommand printnomenclature"
                    "\nset_width \"auto\"\n\n\\end_inset\n\n\\end_layout\n");
        if (beamer_) out_.append("\n\\begin_layout EndFrame\n\\end_layout\n");
    }
    bool cited = false;
    // A note counts as cited when citation() has marked its entry as CITATIONSOURCE. Without one,
    // no References section is written.
    for (std::size_t i = 0; i < count; ++i) cited = cited || state_.used_by_number[i]->key == CITATIONSOURCE;
    if (!cited) return;
    if (beamer_) out_.append("\n\\begin_layout BeginFrame\nReferences\n\\end_layout\n");
    // printing_notes lets node() write a CITATIONSOURCE's children while the entries are being
    // printed.
    state_.printing_notes = true;
    for (std::size_t i = 0; i < count; ++i) {
        md_node* s = state_.used_by_number[i];
        if (s->key != CITATIONSOURCE) continue;
        out_.append("\n\\begin_layout Bibliography\n\\begin_inset CommandInset bibitem\nLatexCommand bibitem\nkey \"");
        // The key is filtered for LaTeX so it matches the keys citation() writes. The label keeps
        // the source's text as it is.
        print_parameter(out_, latex_name(s->text()));
        out_.append("\"\nlabel \"");
        print_parameter(out_, s->text());
        out_.append("\"\n\n\\end_inset\n");
        int outer = context_;
        // In this context paragraph() writes no layout, so each of the source's blocks continues
        // the Bibliography paragraph. Later blocks are joined to it by a space.
        context_ = CITATIONSOURCE;
        // The source's paragraphs continue the bibliography entry.
        for (md_node* block = s->children; block; block = block->next) {
            if (block != s->children && (block->key == PARA || block->key == PLAIN)) out_.append(" ");
            node(block, out_);
        }
        context_ = outer;
        out_.append("\n\\end_layout\n");
    }
    state_.printing_notes = false;
    if (beamer_) out_.append("\n\\begin_layout EndFrame\n\\end_layout\n");
}

// --- text --------------------------------------------------------------------------

// nullptr: LyX's own quote inset.
const mark_glyphs lyx_marks = {
    {
        {nullptr, nullptr, nullptr, nullptr},
        {nullptr, nullptr, "\xE2\x80\x9E", "''"},
        {"'", nullptr, "\xC2\xAB", "\xC2\xBB"},
        {"\xE2\x80\x9A", "`", "\xE2\x80\x9E", "``"},
        {"\xE2\x80\xBA", "\xE2\x80\xB9", "\xC2\xBB", "\xC2\xAB"},
        {"'", nullptr, "''", "''"},
    },
    "--", "---", "\n\\SpecialChar \\ldots{}\n", "'",
};

void lyx_writer::quote_mark(text_buffer& out, mark m) {
    // Without smart typography, no mark is written at all. This covers the quote marks around
    // quoted spans and apostrophes.
    if (!(state_.options & OPT_SMART_TYPOGRAPHY)) return;
    static const char* const insets[4] = {"\n\\begin_inset Quotes els\n\\end_inset\n",
                                          "\n\\begin_inset Quotes ers\n\\end_inset\n",
                                          "\n\\begin_inset Quotes eld\n\\end_inset\n", quote_close_double};
    // In a glossary note, the text ends up inside a quoted parameter, where an inset could not
    // stand, so a plain "..." is used.
    if (m == mark::ellipsis && context_ == GLOSSARYSOURCE) {
        out.append("...");
        return;
    }
    // mark_text picks the glyph from lyx_marks for the current quote language. A null glyph falls
    // back to LyX's own quote inset at the mark's place in insets.
    const char* text = mark_text(m, lyx_marks, state_);
    out.append(text ? text : insets[static_cast<int>(m)]);
}

void lyx_writer::string(text_buffer& out, std::string_view text, int mode, bool blank_insets) {
    bool smart = state_.options & OPT_SMART_TYPOGRAPHY;
    // A code block's text is a run of Plain Layout paragraphs, one per line, opened here and
    // closed at the end.
    if (mode == CODE_BLOCK) out.append("\n\\begin_layout Plain Layout\n\n");
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // A valid UTF-8 sequence is copied whole, and i skips its continuation bytes.
            if (std::size_t n = utf8_length(text, i)) {
                out.append(text.substr(i, n));
                i += n - 1;
                continue;
            }
            // A single byte that is not valid UTF-8 is read as a punctuation mark only with smart
            // typography. Byte 0x95 is dropped, and any other byte is copied as it is.
            if (smart) {
                switch (byte) {
                case 0x85: quote_mark(out, mark::ellipsis); continue;
                case 0x91: quote_mark(out, mark::single_open); continue;
                case 0x92: quote_mark(out, mark::single_close); continue;
                case 0x93: quote_mark(out, mark::double_open); continue;
                case 0x96: quote_mark(out, mark::en_dash); continue;
                case 0x97: quote_mark(out, mark::em_dash); continue;
                case 0x95: continue;
                default: break;
                }
            }
            out.append_char(c);
            continue;
        }
        switch (c) {
        case ' ':
            // Within a term, each blank is a space inset, so the Labeling label runs on to the
            // definition.
            if (blank_insets) out.append(space_inset);
            else out.append_char(c);
            break;
        case '\\':
            out.append("\n\\backslash\n\n");
            break;
        case '"':
            // Outside code blocks a straight double quote always becomes the closing quote inset.
            if (mode == CODE_BLOCK) out.append_char('"');
            else out.append(quote_close_double);
            break;
        case '\n':
            // In a code block, each line end starts a new Plain Layout paragraph, but a final line
            // end does not, so the block gets no empty last line.
            if (mode == CODE_BLOCK) {
                if (i + 1 < text.size()) out.append("\n\\end_layout\n\n\\begin_layout Plain Layout\n\n");
            } else if (i > 0 && text[i - 1] == ' ') {
                out.append("\n");
            } else {
                out.append("\n ");
            }
            break;
        case '<':
            // An HTML comment in text becomes raw LaTeX. Example: in "a<!--x-->b", i is 1 and end
            // is 6, so "x" goes to ERT. i becomes 8 and the loop goes on at 9 with "b". An
            // unclosed "<!--" is written as text.
            if (mode == TEXT && text.substr(i, 4) == "<!--") {
                std::size_t end = text.find("-->", i + 4);
                if (end != std::string_view::npos) {
                    print_ert(out, text.substr(i + 4, end - i - 4));
                    i = end + 2;
                    break;
                }
            }
            out.append_char(c);
            break;
        default:
            out.append_char(c);
            break;
        }
    }
    if (mode == CODE_BLOCK) out.append("\n\\end_layout\n");
}

void lyx_writer::plain(text_buffer& out, const md_node* parent) {
    // Inline content is flattened into a quoted parameter such as a link's name. Formatting is
    // dropped and quoted spans get literal quote characters.
    for_each_child(parent, state_, [&](const md_node* n) {
        switch (n->key) {
        case STR: case CODE: print_parameter(out, n->text()); break;
        case APOSTROPHE:
            apostrophe(n, [&](std::string_view kept) { print_parameter(out, kept); }, [&] { out.append("'"); });
            break;
        case SINGLEQUOTED:
            out.append("'");
            plain(out, n);
            out.append("'");
            break;
        case DOUBLEQUOTED:
            // A double quote must be escaped inside the parameter's own quotes.
            out.append("\\\"");
            plain(out, n);
            out.append("\\\"");
            break;
        case SPACE: out.append(" "); break;
        case ELLIPSIS: out.append("..."); break;
        case ENDASH: out.append("--"); break;
        case EMDASH: out.append("---"); break;
        case TEXTREFERENCE: case EMAILLINK: case TEXTLINK:
            // The link's label and the text after it.
            for_folded_link(n, state_, [&](const md_node* c) {
                if (c->key == STR) print_parameter(out, c->text());
                else plain(out, c);
            });
            break;
        default: plain(out, n); break;
        }
    });
}

// --- blocks ----------------------------------------------------------------------------

void lyx_writer::paragraph(md_node* n, text_buffer& out) {
    switch (context_) {
    // The caller has already opened a layout, a Labeling paragraph or a Bibliography entry, so the
    // paragraph's content just continues it.
    case CITATIONSOURCE:
    case DEFINITIONLIST:
        children(n, out);
        return;
    case GLOSSARYSOURCE:
        // The glossary note's paragraph becomes the description parameter of the nomenclature
        // inset that note_reference opened.
        out.append("\ndescription \"");
        plain(out, n);
        out.append("\"\n");
        return;
    case BLOCKQUOTE:
        out.append("\n\\begin_layout Quote\n");
        break;
    case ORDEREDLIST:
    case BULLETLIST:
        out.append(context_ == ORDEREDLIST ? "\n\\begin_layout Enumerate\n" : "\n\\begin_layout Itemize\n");
        // In a beamer list, each item's paragraph carries an overlay specification, so items
        // appear one at a time.
        if (overlay_)
            out.append(context_ == ORDEREDLIST
                           ? "\n\\begin_inset Argument 1\nstatus open\n\n\\begin_layout Plain Layout\n<+->\n\\end_layout\n\n\\end_inset\n"
                           : "\n\\begin_inset Argument 1\nstatus open\n\n\\begin_layout Plain Layout\n+-\n\\end_layout\n\n\\end_inset\n");
        break;
    default:
        out.append("\n\\begin_layout Standard\n");
        break;
    }
    children(n, out);
    out.append("\n\\end_layout\n");
}

void lyx_writer::heading(md_node* n, text_buffer& out) {
    const std::string& name = level_name(heading_level(n));
    // "*" gives LyX's unnumbered form of the level's layout.
    out.appendf("\n\\begin_layout %s%s\n", name.c_str(), numbered_ ? "" : "*");
    heading_text(n, name, out);
    out.append("\n\\end_layout\n");
}

void lyx_writer::heading_text(md_node* n, const std::string& level_name, text_buffer& out) {
    // in_heading stays set while the text is written, so links inside a heading get no footnote.
    state_.in_heading = true;
    {
        // The scope object ends with the braces, before the label is written.
        heading_text_nodes text(n);
        node_tree(text.list(), out);
    }
    // The label after the text: writing an abbreviation of several words joins them.
    out.append("\n\\begin_inset CommandInset label\nLatexCommand label\nname \"");
    // The label is written without "#", using the level's prefix. The result matches the targets
    // of lyx_label_rewrites, such as "secti:intro".
    print_parameter(out, lyx_label(level_name, heading_label(n), false));
    out.append("\"\n\\end_inset\n");
    state_.in_heading = false;
}

void lyx_writer::code_block(md_node* n, text_buffer& out) {
    std::string_view type;
    // A fence's language is its FENCETYPE child, without trailing whitespace. A block without one
    // gets only the base style.
    if (n->children && n->children->key == FENCETYPE) type = trim_trailing_whitespace(n->children->text());
    out.append("\n\\begin_layout Standard\n\\begin_inset listings\n");
    if (!type.empty()) {
        out.append("lstparams \"basicstyle={\\footnotesize\\ttfamily},language=");
        // The language is a value inside a comma-separated key=value list, so commas, "=",
        // brackets and quotes are dropped from it as well.
        print_parameter(out, latex_name(type, ",=[]\""));
        out.append("\"\n");
    } else {
        out.append("lstparams \"basicstyle={\\footnotesize\\ttfamily}\"\n");
    }
    out.append("inline false\nstatus collapsed\n");
    string(out, n->text(), CODE_BLOCK);
    out.append("\n\\end_inset\n\\end_layout\n");
}

void lyx_writer::nested_block(md_node* n, text_buffer& out) {
    int outer_context = context_;
    // Only a block inside another block is wrapped in begin_deeper. A top-level list or quotation
    // starts at depth 0.
    bool nested = depth_ > 0;
    ++depth_;
    context_ = n->key;
    if (nested) out.append("\n\\begin_deeper\n");
    if (n->key == VERBATIM || n->key == FENCED) {
        code_block(n, out);
    } else {
        // A definition list may end with a term that has no definition. Its Labeling paragraph is
        // still open then and is closed here. The outer flag is restored for an enclosing list.
        bool outer_term = term_open_;
        term_open_ = false;
        children(n, out);  // a list may be read as it is written
        if (term_open_) out.append("\n\\end_layout\n");
        term_open_ = outer_term;
    }
    if (nested) out.append("\n\\end_deeper\n");
    --depth_;
    context_ = outer_context;
}

void lyx_writer::list_item(md_node* n, text_buffer& out) {
    // Folded, its first block is kept in it, before its other blocks.
    const bool folded = holds_folded_content(n);
    // An item's blocks may sit in a LIST wrapper. An item with neither blocks nor folded content
    // becomes an empty Itemize paragraph.
    md_node* blocks = n->children && n->children->key == LIST ? n->children->children : n->children;
    if (!blocks && !folded) {
        out.append("\n\\begin_layout Itemize\n\\end_layout\n");
        return;
    }
    int outer = context_;
    bool first = true;
    bool deeper = false;
    auto block = [&](md_node* b) {
        // The first block is written in the list's context, so paragraph() gives it the Itemize or
        // Enumerate layout of the item itself.
        if (first) {
            first = false;
            node(b, out);
            return;
        }
        // A sublist ends any deeper run and is written in the list's context, so its items nest
        // through nested_block's depth.
        if (b->key == ORDEREDLIST || b->key == BULLETLIST) {
            if (deeper) out.append("\n\\end_deeper\n");
            deeper = false;
            context_ = outer;
            node(b, out);
            return;
        }
        // Other later blocks are Standard paragraphs nested under the item. A run of them shares
        // one begin_deeper.
        if (!deeper) out.append("\n\\begin_deeper\n");
        deeper = true;
        context_ = PARA;
        node(b, out);
    };
    if (folded) for_each_child(n, state_, block);
    else for (md_node* b = blocks; b; b = b->next) block(b);
    if (deeper) out.append("\n\\end_deeper\n");
    context_ = outer;
}

void lyx_writer::term(md_node* n, text_buffer& out) {
    // The first term opens a Labeling paragraph in bold. Each further term of the same definition
    // is joined to it by a comma and a space inset.
    if (!term_open_) {
        out.append("\n\\begin_layout Labeling\n\\labelwidthstring 00.00.0000\n\n\\series bold\n");
        term_open_ = true;
    } else {
        out.append(",");
        out.append(space_inset);
    }
    // The label of a Labeling paragraph ends at its first blank.
    in_term_ = true;
    children(n, out);
    in_term_ = false;
}

void lyx_writer::definition(md_node* n, text_buffer& out) {
    // After a term, bold is switched off and the definition continues the same Labeling paragraph.
    // Without a term, such as a second definition of one term, a new paragraph with an empty label
    // is opened.
    if (term_open_) {
        out.append("\n\\series default\n");
    } else {
        // A further definition of the same term: an empty label.
        out.append("\n\\begin_layout Labeling\n\\labelwidthstring 00.00.0000\n");
        out.append(space_inset);
    }
    term_open_ = false;
    md_node* blocks = n->children && n->children->key == LIST ? n->children->children : n->children;
    int outer = context_;
    context_ = DEFINITIONLIST;
    bool first = true;
    bool deeper = false;
    for (md_node* b = blocks; b; b = b->next) {
        // A leading paragraph follows the label after a space and closes the Labeling paragraph.
        if (first && (b->key == PARA || b->key == PLAIN)) {
            out.append(" ");
            children(b, out);
            out.append("\n\\end_layout\n");
            first = false;
            continue;
        }
        // A first block that is not a paragraph leaves the label alone on its line. It and any
        // later blocks are nested as Standard paragraphs.
        if (first) out.append("\n\\end_layout\n");
        first = false;
        if (!deeper) out.append("\n\\begin_deeper\n");
        deeper = true;
        context_ = PARA;
        node(b, out);
    }
    // A definition without blocks still closes its Labeling paragraph.
    if (first) out.append("\n\\end_layout\n");
    if (deeper) out.append("\n\\end_deeper\n");
    context_ = outer;
}

// --- inline ------------------------------------------------------------------------------

link_record* lyx_writer::link_target(md_node* n, std::string& label) {
    // Line ends in the reference's label become spaces, because the label may be written again as
    // text or a parameter.
    link_record* target = reference_target(n, label, state_);
    for (char& c : label)
        if (c == '\n') c = ' ';
    return target;
}

void lyx_writer::unresolved(md_node* n, std::string_view opening, const std::string& label, text_buffer& out) {
    // The unresolved reference is written back as source text, through this writer's own text,
    // node and label writers.
    print_unresolved_reference(
        n, opening, [&](std::string_view m) { out.append(m); }, [&](md_node* c) { node(c, out); },
        [&](md_node* c) { node_tree(c, out); }, [&](std::string_view t) { string(out, t, TEXT); },
        [&] { string(out, label, TEXT); });
}

void lyx_writer::link(md_node* n, text_buffer& out) {
    std::string label;
    link_record* target = link_target(n, label);
    if (!target) {
        unresolved(n, "[", label, out);
        return;
    }
    text_buffer shown;
    // The shown text is written to a scratch buffer first. An internal reference puts it in front
    // of the ref inset.
    node_tree(n->children, shown);
    std::string_view url = target->url.view();
    // A "#" target is an internal label, already rewritten by lyx_labels to a form such as
    // "#secti:intro". A formatted ref inset then names the label without "#", and the shown text
    // is put in front with the reference in parentheses.
    if (url.substr(0, 1) == "#") {
        if (!shown.empty()) {
            out.append(shown.view());
            out.append(" (");
        }
        out.append("\n\\begin_inset CommandInset ref\nLatexCommand formatted\nreference \"");
        print_parameter(out, url.substr(1));
        out.append("\"\n\n\\end_inset\n");
        if (!shown.empty()) out.append(")");
        return;
    }
    std::string text = node_list_text(n->children);
    out.append("\n\\begin_inset CommandInset href\nLatexCommand href\ntarget \"");
    print_parameter(out, url);
    out.append("\"\n");
    // When the text is the URL itself, it is used as the name and no footnote is added.
    if (text == url) {
        out.append("name \"");
        print_parameter(out, text);
        out.append("\"\n\n\\end_inset\n");
        return;
    }
    if (url.size() > 7 && text == url.substr(7)) {
        out.append("name \"");
        print_parameter(out, text);
        out.append("\"\ntype \"mailto:\"\n\n\\end_inset\n");
        return;
    }
    // For any other link, the flattened text is the name, and the URL follows in a footnote,
    // except in a heading.
    out.append("name \"");
    plain(out, n);
    out.append("\"\n\n\\end_inset\n");
    if (state_.in_heading) return;
    out.append("\n\\begin_inset Foot\nstatus collapsed\n\n\\begin_layout Plain Layout\n"
               "\n\\begin_inset CommandInset href\nLatexCommand href\n\nname \"");
    print_parameter(out, url);
    out.append("\"\ntarget \"");
    print_parameter(out, url);
    out.append("\"\n\n\\end_inset\n\\end_layout\n\n\\end_inset\n");
}

void lyx_writer::image(md_node* n, text_buffer& out) {
    std::string label;
    link_record* target = link_target(n, label);
    if (!target) {
        unresolved(n, "![", label, out);
        return;
    }
    // A block image is floated as a figure. An inline one is only the Graphics inset.
    bool block = n->key == IMAGEBLOCK;
    if (block)
        out.append("\n\\begin_layout Standard\n\\begin_inset Float figure\nwide false\nsideways false\nstatus collapsed\n"
                   "\n\\begin_layout Plain Layout");
    out.append("\n\\begin_inset Graphics\n\t filename ");
    // The file name stands on a line of its own, so control characters are dropped from it.
    out.append(one_line(target->url.view()));
    out.append("\n");
    for (const char* name : {"width", "height"}) {
        md_node* attribute = find_attribute(name, target->attributes);
        if (!attribute || !attribute->children) continue;
        std::string value;
        // Each dimension is converted by latex_dimension, and blanks and controls are dropped. A
        // value ending in "%", such as "50%", becomes lyxscale 50 and scale 50. Any other value is
        // written under its own name.
        for (char c : latex_dimension(attribute->children->text()))
            if (static_cast<unsigned char>(c) > 0x20 && c != 0x7F) value.push_back(c);
        if (!value.empty() && value.back() == '%') {
            value.pop_back();
            out.appendf("\tlyxscale %s\n\tscale %s\n", value.c_str(), value.c_str());
        } else {
            out.appendf("\t%s %s\n", name, value.c_str());
        }
    }
    out.append("\n\\end_inset\n");
    if (!block) return;
    out.append("\n\\end_layout\n");
    // A caption is written only when the image has alt text or a label. Its label uses the "fig:"
    // prefix that lyx_label_rewrites gives links to the image.
    if (n->children || !target->label.null()) {
        out.append("\n\\begin_layout Plain Layout\n\\begin_inset Caption\n\n\\begin_layout Plain Layout\n");
        node_tree(n->children, out);
        if (!target->label.null()) {
            out.append("\n\\begin_inset CommandInset label\nLatexCommand label\nname \"fig:");
            print_parameter(out, label_from_string(target->label.view()));
            out.append("\"\n\\end_inset\n");
        }
        out.append("\n\\end_layout\n\n\\end_inset\n\n\\end_layout\n");
    }
    out.append("\n\\end_inset\n\n\\end_layout\n");
}

void lyx_writer::note_reference(md_node* n, text_buffer& out) {
    // A reference to a note that is not in use writes nothing.
    int number = note_reference_number(n, state_);
    md_node* note = used_note(number, state_);
    if (!note) return;
    note_content content(note, state_);
    note_body_scope scope(note, out, state_);
    // When the body is not to be written here, only the note's number is written, as a
    // superscript. If the note is nested too deeply, its plain text follows in parentheses.
    if (!scope.writes_body()) {
        out.appendf("\n\\begin_inset script superscript\n\n\\begin_layout Plain Layout\n%d\n\\end_layout\n\n\\end_inset\n",
                    number);
        if (scope.too_deep()) string(out, " (" + note_plain_text(note, state_) + ")", TEXT);
        return;
    }
    int outer = context_;
    int outer_depth = depth_;
    // depth_ is reset, so blocks in the note do not begin deeper inside the inset. It is restored
    // afterwards along with the context.
    depth_ = 0;
    // A glossary note becomes a nomenclature inset. The GLOSSARYSOURCE context makes its term
    // write symbol and prefix parameters and its paragraph write the description.
    if (note->key == GLOSSARYSOURCE) {
        glossary_used_ = true;
        out.append("\n\\begin_inset CommandInset nomenclature\nLatexCommand nomenclature");
        context_ = GLOSSARYSOURCE;
        node_tree(note->children, out);
        out.append("\n\\end_inset\n");
    } else {
        out.append("\n\\begin_inset Foot\nstatus collapsed\n\n");
        context_ = PARA;
        bool outer_footnote = state_.in_footnote;
        state_.in_footnote = true;
        // An inline note is its text, not a paragraph.
        if (note->key == NOTESOURCE) {
            node_tree(note->children, out);
        } else {
            out.append("\n\\begin_layout Plain Layout\n");
            node_tree(note, out);
            out.append("\n\\end_layout\n");
        }
        state_.in_footnote = outer_footnote;
        out.append("\n\n\\end_inset\n");
    }
    context_ = outer;
    depth_ = outer_depth;
}

void lyx_writer::citation(md_node* n, text_buffer& out) {
    // A citation without a resolved label is written back as its text.
    if (!n->link || n->link->label.null()) {
        string(out, n->text(), TEXT);
        return;
    }
    std::string key(n->link->label.view());
    auto inset = [&](const char* command, std::string_view k) {
        out.appendf("\n\\begin_inset CommandInset citation\nLatexCommand %s", command);
        // Only a CITATION's children are a locator. They are written to a scratch buffer and
        // passed as the inset's "after" parameter.
        if (n->children && n->key == CITATION) {
            out.append("\nafter \"");
            text_buffer locator;
            node(n->children, locator);
            print_parameter(out, locator.view());
            out.append("\"");
        }
        out.append("\nkey \"");
        print_parameter(out, latex_name(k));
        out.append("\"\n\n\\end_inset\n");
    };
    // A key starting with "[#" names an external source. Only a nocite of it writes an inset, with
    // the text after its first two characters as the key.
    if (key.substr(0, 2) == "[#") {
        if (n->key == NOCITATION) inset("nocite", n->text().size() > 2 ? n->text().substr(2) : std::string_view());
        else out.append("<FAKE span class=\"externalcitation\"></span>");
        return;
    }
    int number = note_number(key, state_);
    if (number > 0) {
        // A citation that resolves to a note marks that note's entry as CITATIONSOURCE, which is
        // what bibliography() later looks for.
        if (static_cast<std::size_t>(number) <= state_.used_by_number.size())
            state_.used_by_number[static_cast<std::size_t>(number) - 1]->key = CITATIONSOURCE;
        if (state_.max_citation < number) state_.max_citation = number;
    }
    if (n->key == NOCITATION) {
        inset("nocite", key);
    } else if (number <= 0 && !key.empty() && key.back() == ';') {
        key.pop_back();
        out.append(" ");
        inset("citet", key);
    } else {
        inset("cite", key);
    }
}

void lyx_writer::math(md_node* n, text_buffer& out) {
    // The LaTeX form first: dollars stay, the parenthesis form becomes
    // dollars, environments lose their dollars.
    text_buffer latex;
    // The span is first written in its LaTeX form, and the Formula inset takes that text.
    print_latex_node(latex, n, state_);
    std::string_view text = latex.view();
    // A display form "\[...\]" puts its delimiters on lines of their own. The size check keeps the
    // two delimiters from overlapping in a text such as "\]".
    if (text.size() >= 4 && text.substr(0, 2) == "\\[" && text.substr(text.size() - 2) == "\\]") {
        out.append("\n\\begin_inset Formula \n\\[\n");
        out.append(text.substr(2, text.size() - 4));
        out.append("\n\\]\n\\end_inset\n");
        return;
    }
    out.append("\n\\begin_inset Formula ");
    out.append(text);
    out.append("\n\\end_inset\n");
}

void lyx_writer::abbreviation(md_node* n, text_buffer& out) {
    // An ABBRSTART unlinks everything up to and including its ABBRSTOP from the sibling chain. The
    // tree is changed, so the loop writing the siblings skips those nodes.
    if (n->key == ABBRSTART) {
        md_node* after = n->next;
        while (after && after->key != ABBRSTOP) after = after->next;
        n->next = after ? after->next : nullptr;
    }
    md_node* definition = n->children;
    if (!definition) return;
    std::string short_form = node_list_text(definition->children);
    std::string expansion(trim_trailing_whitespace(definition->text()));
    // Only the first use of a short form writes the expansion, the short form in parentheses and a
    // nomenclature entry. Later uses write just the short form.
    if (!abbreviations_used_.insert(short_form).second) {
        string(out, short_form, TEXT);
        return;
    }
    string(out, expansion, TEXT);
    out.append(" (");
    string(out, short_form, TEXT);
    out.append(")\n\\begin_inset CommandInset nomenclature\nLatexCommand nomenclature\nsymbol \"");
    print_parameter(out, short_form);
    out.append("\"\ndescription \"");
    print_parameter(out, expansion);
    out.append("\"\n\\end_inset\n");
}

// --- tables ---------------------------------------------------------------------------------

const char* alignment_name(char a) {
    // A column's alignment letter in either case; "n" counts as left. Any other letter gives an
    // empty alignment.
    return a == 'l' || a == 'L' || a == 'n' || a == 'N' ? "left"
           : a == 'c' || a == 'C'                       ? "center"
           : a == 'r' || a == 'R'                       ? "right"
                                                        : "";
}

int row_columns(const md_node* row, writer_state& state) {
    int columns = 0;
    // A spanning cell counts one more column than its CELLSPAN's length. Example: a span length of
    // 2 counts 3 columns.
    for_each_child(row, state, [&](const md_node* c) {
        if (c->key == CELL)
            columns += c->children && c->children->key == CELLSPAN ? static_cast<int>(c->children->str.len) + 1 : 1;
    });
    return columns;
}

void lyx_writer::table_row(md_node* row, bool head, bool first, bool last, text_buffer& out) {
    // Head rows are marked to repeat as the long table's head on every page.
    out.append(head ? "\n<row endhead=\"true\" endfirsthead=\"true\">" : "\n<row>");
    int column = 0;
    for_each_child(row, state_, [&](md_node* c) {
        if (c->key != CELL) return;
        // The span is counted as in row_columns, and the alignment is read for each covered column
        // in turn.
        int span = c->children && c->children->key == CELLSPAN ? static_cast<int>(c->children->str.len) + 1 : 1;
        for (int k = 0; k < span; ++k, ++column) {
            const char* alignment = alignment_name(table_alignment_at(state_, column, 'l'));
            out.append("\n<cell");
            // Spanned columns follow the file format's convention: the first
            // cell opens the span, the covered ones stay empty.
            if (span > 1) out.append(k == 0 ? " multicolumn=\"1\"" : " multicolumn=\"2\"");
            out.appendf(" alignment=\"%s\" valignment=\"top\"", alignment);
            // The first row of each head or body gets a top rule, and the table's last row gets a
            // bottom rule.
            if (first) out.append(" topline=\"true\"");
            if (last) out.append(" bottomline=\"true\"");
            out.append(" usebox=\"none\">\n\\begin_inset Text\n\n\\begin_layout Plain Layout\n");
            // Only the span's first cell gets the content. The covered cells stay empty.
            if (k == 0) children(c, out);
            out.append("\n\\end_layout\n\n\\end_inset\n</cell>");
        }
    });
    out.append("\n</row>");
}

void lyx_writer::table(md_node* n, text_buffer& out) {
    md_node* caption = nullptr;
    std::vector<std::pair<md_node*, bool>> rows;  // row, in a head
    std::vector<std::size_t> section_starts;
    int columns = 0;
    // The alignment letters are shared through the state while this table is written, so they are
    // cleared before and after.
    state_.table_alignment.clear();
    for (md_node* part = n->children; part; part = part->next) {
        if (part->key == TABLECAPTION) caption = part;
        else if (part->key == TABLESEPARATOR) {
            // Every separator letter except "h" is taken as an alignment, in column order.
            for (char c : part->text())
                if (c != 'h') state_.table_alignment.push_back(c);
        } else if (part->key == TABLEHEAD || part->key == TABLEBODY) {
            // section_starts records where each head and body begins among the rows, for the top
            // rules.
            section_starts.push_back(rows.size());
            for (md_node* row = part->children; row; row = row->next)
                if (row->key == TABLEROW) {
                    rows.emplace_back(row, part->key == TABLEHEAD);
                    columns = std::max(columns, row_columns(row, state_));
                }
        }
    }
    // The width is the widest row. Without cells, it is the number of alignment letters, and never
    // less than one column.
    if (columns == 0) columns = static_cast<int>(state_.table_alignment.size());
    if (columns == 0) columns = 1;
    // The caption takes a row of its own, counted in the declared row total.
    int row_count = static_cast<int>(rows.size()) + (caption ? 1 : 0);
    out.appendf("\n\\begin_layout Standard\n\\begin_inset Tabular\n<lyxtabular version=\"3\" rows=\"%d\" columns=\"%d\">"
                "\n<features booktabs=\"true\" tabularvalignment=\"middle\" islongtable=\"true\" "
                "longtabularalignment=\"center\">",
                row_count, columns);
    for (int column = 0; column < columns; ++column) {
        const char* alignment = alignment_name(table_alignment_at(state_, column, 'l'));
        // The columns share the width evenly. Example: 3 columns get 33col% each, from integer
        // division.
        out.appendf("\n<column alignment=\"%s\" valignment=\"top\" width=\"%dcol%%\">", alignment, 100 / columns);
    }
    if (caption) {
        md_node* children = caption->children;
        std::string label = caption_label(children);
        // The caption's label node, if any, is not written as text. The label goes into the
        // caption's label inset with the "tab:" prefix instead.
        if (children && children->key == TABLELABEL) children = children->next;
        out.appendf("\n<row caption=\"true\">\n<cell multicolumn=\"1\" alignment=\"center\" valignment=\"top\" "
                    "usebox=\"none\">\n\\begin_inset Text\n\n\\begin_layout Plain Layout\n\\begin_inset Caption\n\n"
                    "\\begin_layout Plain Layout\n");
        node_tree(children, out);
        out.append("\n\\begin_inset CommandInset label\nLatexCommand label\nname \"tab:");
        print_parameter(out, label);
        out.append("\"\n\\end_inset\n\n\\end_layout\n\n\\end_inset\n\\end_layout\n\n\\end_inset\n</cell>");
        // The caption cell spans the whole width. The other columns' cells are covered and empty.
        for (int column = 1; column < columns; ++column)
            out.append("\n<cell multicolumn=\"2\" alignment=\"center\" valignment=\"top\" usebox=\"none\">\n"
                       "\\begin_inset Text\n\n\\begin_layout Plain Layout\n\n\\end_layout\n\n\\end_inset\n</cell>");
        out.append("\n</row>");
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        bool first = false;
        for (std::size_t s : section_starts) first = first || s == i;
        table_row(rows[i].first, rows[i].second, first, i + 1 == rows.size(), out);
    }
    out.append("\n</lyxtabular>\n\n\\end_inset\n\\end_layout\n");
    state_.table_alignment.clear();
}

// --- dispatch ---------------------------------------------------------------------------------

void lyx_writer::node(md_node* n, text_buffer& out) {
    switch (n->key) {
    // Wrapper nodes have no markup of their own, so only their children are written.
    case LIST: case HEADINGSECTION: case BLOCKQUOTEMARKER: case TABLEBODY: case TOC:
        node_tree(n->children, out);
        break;
    case STR:
        // A text may hold the blanks between its words; within a term each
        // is a space inset, as a blank of its own is.
        string(out, n->text(), TEXT, in_term_);
        break;
    case DOCUMENTEND:
        // Reaching the document's end writes the glossary and references once, through
        // document_ended_.
        bibliography();
        break;
    case PARA: case PLAIN:
        paragraph(n, out);
        break;
    case LINEBREAK:
        out.append("\n\\begin_inset Newline newline\n\\end_inset\n");
        break;
    case SPACE:
        out.append(in_term_ ? space_inset : " ");
        break;
    case H1: case H2: case H3: case H4: case H5: case H6:
        heading(n, out);
        break;
    case MATHSPAN:
        math(n, out);
        break;
    case STRONG:
        out.append("\n\\series bold\n");
        children(n, out);
        out.append("\n\\series default\n");
        break;
    case EMPH:
        out.append("\n\\emph on\n");
        children(n, out);
        out.append("\n\\emph default\n");
        break;
    case LINK:
        link(n, out);
        break;
    case TEXTREFERENCE: case EMAILLINK: case TEXTLINK:
        for_folded_link(n, state_, [&](md_node* c) { node(c, out); });
        break;
    case IMAGE: case IMAGEBLOCK:
        image(n, out);
        break;
    case NOTEREFERENCE:
        note_reference(n, out);
        break;
    case CODE:
        out.append("\n\\family typewriter\n");
        string(out, n->text(), INLINE_CODE);
        out.append("\n\\family default\n");
        break;
    case HTML: {
        std::string_view text = n->text();
        // An inline HTML comment becomes raw LaTeX, without its "<!--" and "-->". The five basic
        // entities are mapped directly, and other entities go through html_character_text.
        if (text.substr(0, 4) == "<!--" && text.size() >= 7) print_ert(out, text.substr(4, text.size() - 7));
        else if (text == "&quot;") out.append(quote_close_double);
        else if (text == "&apos;") out.append("'");
        else if (text == "&amp;") out.append("&");
        else if (text == "&lt;") out.append("<");
        else if (text == "&gt;") out.append(">");
        else string(out, html_character_text(text), TEXT);
        break;
    }
    case APOSTROPHE:
        apostrophe(
            n, [&](std::string_view kept) { string(out, kept, TEXT, in_term_); },
            [&] {
                mark m;
                // The apostrophe's own mark, written with the text it keeps around it.
                typography_mark(n->key, m);
                quote_mark(out, m);
            });
        break;
    case ELLIPSIS: case ENDASH: case EMDASH: {
        mark m;
        typography_mark(n->key, m);
        quote_mark(out, m);
        break;
    }
    case SINGLEQUOTED: case DOUBLEQUOTED: {
        const bool single = n->key == SINGLEQUOTED;
        quote_mark(out, single ? mark::single_open : mark::double_open);
        children(n, out);
        quote_mark(out, single ? mark::single_close : mark::double_close);
        break;
    }
    case BLOCKQUOTE: case VERBATIM: case FENCED: case DEFINITIONLIST: case ORDEREDLIST: case BULLETLIST:
        nested_block(n, out);
        break;
    case TERM:
        term(n, out);
        break;
    case DEFINITION:
        definition(n, out);
        break;
    case HORIZONTALRULE:
        out.append("\n\\begin_layout Standard\n\n\\begin_inset CommandInset line\nLatexCommand rule\n"
                   "offset \"0.5ex\"\nwidth \"100col%\"\nheight \"1pt\"\n\n\\end_inset\n\n\\end_layout\n");
        break;
    case LISTITEM:
        list_item(n, out);
        break;
    case HTMLBLOCK: {
        std::string_view text = n->text();
        // Only HTML comments are kept from HTML blocks, as raw LaTeX. Any other HTML block writes
        // nothing.
        if (text.substr(0, 4) == "<!--" && text.size() >= 7) {
            out.append("\n\\begin_layout Plain Layout\n");
            print_ert(out, trim_trailing_newlines(text.substr(4, text.size() - 7)));
            out.append("\\end_layout\n");
        }
        break;
    }
    case TABLE:
        table(n, out);
        break;
    case CITATIONSOURCE:
        // A citation source is written only while bibliography() prints the entries. Where it
        // stands in the tree, it writes nothing.
        if (state_.printing_notes && n->children) {
            int outer = context_;
            context_ = CITATIONSOURCE;
            node(n->children, out);
            context_ = outer;
        }
        break;
    case SOURCEBRANCH:
        break;
    case ATTRKEY:
        // An attribute is written as text in the form key="value".
        out.append(" ");
        string(out, n->text(), TEXT);
        out.append("=");
        string(out, "\"", TEXT);
        string(out, n->children ? n->children->text() : std::string_view(), TEXT);
        string(out, "\"", TEXT);
        break;
    case GLOSSARYTERM:
        // A following sort key becomes the nomenclature prefix. The term itself is escaped for
        // LaTeX and then quoted as the symbol parameter.
        if (n->next && n->next->key == GLOSSARYSORTKEY) {
            out.append("\nprefix \"");
            print_parameter(out, n->next->text());
            out.append("\"");
        }
        out.append("\nsymbol \"");
        {
            text_buffer term_text;
            print_latex_string(term_text, n->children ? n->children->text() : std::string_view());
            print_parameter(out, term_text.view());
        }
        out.append("\"");
        break;
    case CITATION: case NOCITATION:
        citation(n, out);
        break;
    case SUPERSCRIPT: case SUBSCRIPT:
        out.appendf("\n\\begin_inset script %s\n\n\\begin_layout Plain Layout\n",
                    n->key == SUPERSCRIPT ? "superscript" : "subscript");
        string(out, n->text(), TEXT);
        out.append("\n\\end_layout\n\n\\end_inset\n");
        break;
    case VARIABLE: {
        // A variable takes the metadata value of its name. An unknown one is written back as
        // "[%name]".
        if (auto value = meta(n->text())) {
            string(out, *value, TEXT);
        } else {
            out.append("[%");
            string(out, n->text(), TEXT);
            out.append("]");
        }
        break;
    }
    case ABBR: case ABBRSTART:
        abbreviation(n, out);
        break;
    // CriticMarkup left in the tree (no accept or reject pass) reads as accepted.
    case CRITICADDITION: case CRITICHIGHLIGHT:
        // Additions and highlights keep their text, a substitution keeps its children, and
        // deletions and comments write nothing.
        string(out, n->text(), TEXT);
        break;
    case CRITICSUBSTITUTION:
        node_tree(n->children, out);
        break;
    case CRITICDELETION: case CRITICCOMMENT:
        break;
    // Nodes that other passes handle, such as metadata, sources, captions and labels, write
    // nothing here.
    case 0: case METADATA: case METAKEY: case METAVALUE: case SOURCE: case TITLE: case 26: case TABLECAPTION:
    case TABLELABEL: case CELLSPAN: case REFERENCE: case NOTESOURCE: case NOTELABEL: case GLOSSARYLABEL:
    case GLOSSARYSOURCE: case GLOSSARYSORTKEY: case ABBREVIATION: case ABBRSTOP: case DETACHED:
        break;
    default:
        // Any other key is reported as unknown to the LyX writer and writes nothing.
        report_unknown_node(state_, "LyX", n->key);
        break;
    }
}

// --- beamer ---------------------------------------------------------------------------------------

void lyx_writer::beamer_node(md_node* n, text_buffer& out) {
    // Closing a frame ends the begin_deeper of its content and puts a Separator after it, so the
    // next frame does not merge with it.
    auto close_frame = [&] {
        if (!frame_open_) return;
        out.append("\n\\end_deeper\n\\begin_layout Separator\n\\end_layout\n");
        frame_open_ = false;
    };
    switch (n->key) {
    // A new section always closes the open frame. Its children are written with beamer_node, so
    // headings inside it still make frames.
    case HEADINGSECTION:
        close_frame();
        for (md_node* c = n->children; c; c = c->next) beamer_node(c, out);
        return;
    case DOCUMENTEND:
        close_frame();
        bibliography();
        return;
    case H1: case H2: case H3: case H4: case H5: case H6: {
        // Levels count from H2. Example: with base 1, H1 gives 0 (Part), H2 gives 1 (Section), H3
        // gives 2 (a frame), H4 gives 3 (article-mode text), and deeper headings give emphasized
        // Standard paragraphs.
        int level = n->key - H2 + state_.base_heading_level;
        const std::string& name = level_name(level + 1);
        switch (level) {
        case 0: out.append("\n\\begin_layout Part\n"); break;
        case 1: out.append("\n\\begin_layout Section\n"); break;
        case 2: {
            close_frame();
            // Verbatim text needs a fragile frame; the frame's content is the
            // rest of its section.
            bool fragile = false;
            // The frame's content is the siblings up to the next heading. Any verbatim or fenced
            // block among them makes the frame fragile.
            for (md_node* s = n->next; s && !(s->key >= H1 && s->key <= H6); s = s->next)
                fragile = fragile || s->key == VERBATIM || s->key == FENCED;
            out.append(fragile ? "\n\\begin_layout FragileFrame" : "\n\\begin_layout Frame");
            out.append("\n\\begin_inset Argument 4\nstatus open\n\n\\begin_layout Plain Layout\n");
            break;
        }
        case 3:
            out.append("\n\\begin_layout Standard\n\\begin_inset Flex ArticleMode\nstatus open\n\n"
                       "\\begin_layout Plain Layout\n");
            break;
        default: out.append("\n\\begin_layout Standard\n\n\\emph on\n"); break;
        }
        heading_text(n, name, out);
        // A frame's title closes here and its content opens one level deeper, until close_frame
        // ends it.
        if (level == 2) {
            out.append("\n\\end_layout\n\n\\end_inset\n\\end_layout\n\\begin_deeper\n");
            frame_open_ = true;
        } else if (level == 3) {
            out.append("\n\\end_layout\n\n\\end_inset\n\n\\end_layout\n");
        } else {
            if (level > 3) out.append("\n\\emph default\n");
            out.append("\n\\end_layout\n");
        }
        return;
    }
    case ORDEREDLIST: case BULLETLIST: {
        // Lists in a presentation carry an overlay argument on each item. The flag is restored
        // afterwards so that enclosing writes are unaffected.
        bool outer = overlay_;
        overlay_ = true;
        node(n, out);
        overlay_ = outer;
        return;
    }
    default:
        // Everything else is written as in a document. Only top-level nodes and section children
        // go through beamer_node.
        node(n, out);
        return;
    }
}

} // namespace

// The entry point for the LyX writer. A fresh writer holds each conversion's state and is dropped
// once the document is written.
void print_lyx_document(text_buffer& out, md_node* tree, writer_state& state) {
    lyx_writer(out, tree, state).document();
}

} // namespace markdown
