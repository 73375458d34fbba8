// The RTF writer: a fixed font table and style sheet, paragraphs by block
// context, notes as RTF footnotes. Text outside ASCII is written as \uN?
// so that the file stays 7-bit clean.
#include "engine/writer.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace markdown {

namespace {

// Declared ahead of its definition because print_metakey, print_link and the note code call it
// before the switch below is defined.
void print_rtf_node(text_buffer& out, md_node* n, writer_state& state);

void print_unicode(text_buffer& out, std::uint32_t code) {
    auto unit = [&](std::uint32_t u) { out.appendf("\\u%d?", static_cast<int>(static_cast<std::int16_t>(u))); };
    if (code > 0xFFFF) {
        code -= 0x10000;
        unit(0xD800 + (code >> 10));
        unit(0xDC00 + (code & 0x3FF));
    } else {
        unit(code);
    }
}

// Decodes one UTF-8 sequence at i; a malformed byte stands for itself
// (Latin-1), so nothing is dropped.
std::uint32_t decode_utf8(std::string_view text, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the count of continuation bytes. Bytes 0x80–0xBF and 0xF8–0xFF get 0 and
    // are returned as they are.
    std::size_t extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC0 && c < 0xE0 ? 1 : 0;
    // A sequence cut off by the end of the text also falls back to the lone lead byte, because its
    // last continuation byte would sit at or past size().
    if (!extra || i + extra >= text.size()) return c;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra
    // bytes. For é (C3 A9), 0xC3 & 0x1F = 3, and (3 << 6) | 0x29 = 233.
    std::uint32_t code = c & (0x3Fu >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        unsigned char d = static_cast<unsigned char>(text[i + k]);
        // i has not moved yet, so the bytes after a bad continuation are decoded again on their
        // own by the caller's loop.
        if ((d & 0xC0) != 0x80) return c;
        code = (code << 6) | (d & 0x3Fu);
    }
    // Moves i onto the last byte of the sequence; the caller's ++i then steps past it.
    i += extra;
    return code;
}

// Escapes the three characters RTF gives meaning to. A bare line end is ignored by RTF readers.
// Code keeps its lines with a backslash before each line end, the same break PLAIN writes. Prose
// turns a line end into a space so that words do not run together.
void print_rtf_text(text_buffer& out, std::string_view text, bool code) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
        case '\\': out.append("\\\\"); break;
        case '{': out.append("\\{"); break;
        case '}': out.append("\\}"); break;
        case '\n': out.append(code ? "\\\n" : " \n"); break;
        default:
            // decode_utf8 advances i over the continuation bytes it uses, so each multi-byte
            // character is written once.
            if (static_cast<unsigned char>(c) >= 0x80) print_unicode(out, decode_utf8(text, i));
            else out.append_char(c);
            break;
        }
    }
}

void print_rtf_string(text_buffer& out, std::string_view text) { print_rtf_text(out, text, false); }

// Inline HTML elements with an RTF form: each start tag whose end tag follows
// among its siblings opens a group that the end tag closes. The highlight is
// colour 1 of the colour table, which the header holds when it is needed.
struct tag_form {
    // The lowercase tag name, compared case-insensitively against the tag's name.
    std::string_view name;
    // The RTF group the start tag opens; a paired end tag writes only the closing brace.
    const char* group;
};
// Shared with CRITICHIGHLIGHT, so both kinds of highlight name colour 1.
constexpr const char* highlight_group = "{\\highlight1 ";
constexpr tag_form tag_forms[] = {
    {"b", "{\\b "},       {"strong", "{\\b "},   {"i", "{\\i "},     {"em", "{\\i "},       {"u", "{\\ul "},
    {"s", "{\\strike "}, {"strike", "{\\strike "}, {"del", "{\\strike "}, {"sup", "{\\super "}, {"sub", "{\\sub "},
    {"code", "{\\f2 "},   {"kbd", "{\\f2 "},      {"tt", "{\\f2 "},     {"mark", highlight_group},
};
// Relies on "mark" being the last entry, index 13 of 14; adding entries after it would move the
// highlight check onto another tag.
constexpr std::size_t tag_mark = std::size(tag_forms) - 1;

// The entry of tag_forms an inline tag names, and whether it ends the
// element; -1 for any other markup (comments, empty elements, entities).
int tag_form_of(std::string_view html, bool& closing) {
    // Rejects text too short to be a tag, text without angle brackets at both ends, and
    // self-closing elements such as "<br/>".
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (html.size() < 3 || html.front() != '<' || html.back() != '>' || html[html.size() - 2] == '/') return -1;
    std::size_t i = 1;
    while (i < html.size() && blank(html[i])) ++i;
    // Leading blanks are skipped before the slash, so "< /b>" also counts as an end tag.
    closing = i < html.size() && html[i] == '/';
    if (closing) ++i;
    std::size_t start = i;
    while (i < html.size() && std::isalnum(static_cast<unsigned char>(html[i]))) ++i;
    std::string_view name = html.substr(start, i - start);
    // Only the tag's character is lowercased, which works because every table name is lowercase:
    // "<STRONG>" matches "strong".
    auto same = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
    // The four-iterator std::equal also requires equal lengths, so "<bdi>" does not match "b".
    for (std::size_t k = 0; k < std::size(tag_forms); ++k)
        if (std::equal(name.begin(), name.end(), tag_forms[k].name.begin(), tag_forms[k].name.end(), same))
            return static_cast<int>(k);
    return -1;
}

// Pairs the start and end tags of each list of siblings as a browser nests
// them: an end tag closes the nearest open element of its name and those
// opened after it, which stay without an RTF form. Each tag is looked at
// once, so the work is linear in the tree.
class tag_pairing {
public:
    // colours is false for a snippet; "mark" then never pairs, since a snippet has no colour table
    // for the highlight.
    tag_pairing(writer_state& state, bool colours) : state_(state), colours_(colours) {}

    // Handles one list of siblings, then each child list on its own. Tags pair only within the
    // same list.
    void list(md_node* n) {
        // Entries below base belong to enclosing lists; they are not popped here.
        std::size_t base = open_.size();
        std::array<std::uint32_t, std::size(tag_forms)> outer{};
        // The counts start from zero for this list, so an end tag cannot close an outer list's
        // start tag. The outer counts come back at the end.
        std::swap(outer, counts_);
        for (; n; n = n->next) {
            // Any CRITICHIGHLIGHT in the tree asks for the colour table.
            if (n->key == CRITICHIGHLIGHT) state_.rtf_highlights = true;
            bool closing = false;
            int form = n->key == HTML ? tag_form_of(n->text(), closing) : -1;
            if (form == static_cast<int>(tag_mark) && !colours_) form = -1;
            // Each start tag with a form is pushed until an end tag or the end of its list removes
            // it.
            if (form >= 0 && !closing) {
                open_.push_back({node_ref_of(n), static_cast<std::uint32_t>(form)});
                // counts_ lets an end tag with no open match in this list be skipped without
                // searching the stack.
                ++counts_[form];
            } else if (form >= 0 && counts_[form]) {
                while (open_.back().form != static_cast<std::uint32_t>(form)) pop();
                // Both nodes of a pair are recorded. The list is sorted once the whole tree is
                // walked, so paired_tag can search it.
                state_.rtf_tag_pairs.push_back(open_.back().node);
                state_.rtf_tag_pairs.push_back(node_ref_of(n));
                // The colour table is needed only for a mark that actually pairs; an unpaired
                // <mark> adds nothing.
                if (form == static_cast<int>(tag_mark)) state_.rtf_highlights = true;
                pop();
            }
            if (n->children) list(n->children);
        }
        while (open_.size() > base) pop();
        counts_ = outer;
    }

private:
    // A start tag still waiting for its end tag, with its index into tag_forms.
    struct open_tag {
        node_ref node;
        std::uint32_t form;
    };
    // Keeps counts_ in step with the entries on open_ that this list pushed.
    void pop() {
        --counts_[open_.back().form];
        open_.pop_back();
    }

    writer_state& state_;
    bool colours_;
    // Open start tags of the current list, above those of the lists that enclose it.
    std::vector<open_tag> open_;
    // Per form, how many of this list's start tags are still open.
    std::array<std::uint32_t, std::size(tag_forms)> counts_{};
};

// Only valid after print_rtf_document has sorted rtf_tag_pairs, because binary_search needs sorted
// input.
bool paired_tag(const md_node* n, const writer_state& state) {
    return std::binary_search(state.rtf_tag_pairs.begin(), state.rtf_tag_pairs.end(), node_ref_of(n));
}


const mark_glyphs rtf_marks = {
    {
        {"\\'91", "\\'92", "\\'93", "\\'94"},
        {"\\'91", "\\'92", "\\u8222?", "\\u8221?"},
        {"'", "\\'92", "\\u171?", "\\u187?"},
        {"\\u8218?", "\\u8216?", "\\u8222?", "\\u8220?"},
        {"\\u8250?", "\\u8249?", "\\u187?", "\\u171?"},
        {"\\u8217?", "\\'92", "\\u8221?", "\\u8221?"},
    },
    "\\'96", "\\'97", "\\'85", "\\'27",
};

void print_metakey(text_buffer& out, md_node* n, writer_state& state) {
    // The key is normalised through label_from_string and stored in the arena before it is
    // compared.
    n->str = state.arena.store(label_from_string(n->text()));
    std::string_view key = n->text();
    md_node* value = n->children;
    // A key that read_format_setting takes, such as rtfheaderlevel, changes the writer's settings
    // and writes nothing.
    if (read_format_setting(key, value, state, {"rtfheaderlevel"})) return;
    const char* group = key == "title"                             ? "{\\title "
                        : key == "author"                          ? "{\\author "
                        : key == "affiliation" || key == "company" ? "{\\company "
                        : key == "keywords"                        ? "{\\keywords "
                        : key == "copyright"                       ? "{\\*\\copyright "
                        : key == "comment"                         ? "{\\doccomm "
                        : key == "subject"                         ? "{\\subject "
                                                                   : nullptr;
    if (!group) return;
    out.append(group);
    // The value goes through the node printer, so its text gets the same escaping as body text.
    print_rtf_node(out, value, state);
    out.append("}\n");
}

// Sizes are in half points and indents in twips: code is Courier New at 10 pt with a 360-twip
// indent, and quotes are indented 720 twips. Style 7 matches the stylesheet's Quotation and Note
// entries.
const char* paragraph_opening(int context) {
    switch (context) {
    case CODE: case VERBATIM: case FENCED: return "{\\pard \\s7 \\qj\\sa180\\f2\\fs20\\li360\\ri360 ";
    case NOTEREFERENCE: case CITATION: return "{\\pard \\s7 \\qj\\sa180\\f0\\fs24\\li360\\ri360 ";
    case BLOCKQUOTE: return "{\\pard \\s7 \\qj\\sa180\\f0\\fs24\\li720\\ri720 ";
    default: return "{\\pard \\s0 \\qj\\sa180\\f0\\fs24 ";
    }
}

// An empty bookmark, with its start and end together, named by the label. The label is escaped
// like any text.
void print_bookmark(text_buffer& out, const std::string& label) {
    out.append("{\\*\\bkmkstart ");
    print_rtf_string(out, label);
    out.append("}{\\*\\bkmkend ");
    print_rtf_string(out, label);
    out.append("}");
}

void print_link(text_buffer& out, md_node* n, writer_state& state) {
    // A direct link, with a URL and no label, is used as it stands; any other link goes through
    // resolve_link.
    link_record* target = n->link && n->link->label.null() && !n->link->url.null() ? n->link : resolve_link(n, state);
    if (target) {
        out.append("{\\field{\\*\\fldinst{HYPERLINK \"");
        print_rtf_string(out, target->url.view());
        out.append("\"}}{\\fldrslt ");
        // The link's own inline content becomes the visible result of the HYPERLINK field.
        print_children(out, n, state);
        out.append("}}");
        return;
    }
    // A link that resolves to nothing is printed as written, with its label if it had one.
    print_unresolved(out, n, "[", n->link && !n->link->label.null() ? n->link->label.view() : std::string_view(), state);
}

void print_citation(text_buffer& out, md_node* n, writer_state& state) {
    print_citation_with_note(out, n, state, [&](md_node* source, int number) {
        // An RTF footnote cannot be referred to a second time, so each
        // citation of a source gets a footnote with the source's text (within
        // the budget for repeated notes); one that cites itself, sits too deep
        // in other sources or is past the budget gets its mark.
        note_body_scope scope(source, out, state);
        if (scope.writes_body())
            print_source_note(out, source, number, "{\\super\\chftn}{\\footnote\\ftnalt\\pard\\plain\\chtfn ", "}",
                              state);
        else
            print_note_mark(out, number, source, scope, state);
    });
}

// Columns past the table's alignment list count as left-aligned.
char alignment_at(const writer_state& state, int column) { return table_alignment_at(state, column, 'l'); }

// The columns a cell spans past its own.
int spanned_columns(const md_node* cell) {
    // The span count is the length of the text of a CELLSPAN first child; any other cell spans
    // nothing.
    return cell->children && cell->children->key == CELLSPAN ? static_cast<int>(cell->children->str.len) : 0;
}

// A row's cell definitions. A cell spanning columns opens a horizontal merge
// that the columns it covers continue, so a reader shows one wide cell.
void print_row_definition(text_buffer& out, const md_node* row, writer_state& state) {
    // One character per column: 'f' begins a merge, 'm' continues one, and a space is a plain
    // cell.
    std::string merge(state.table_alignment.size(), ' ');
    int column = 0;
    for_each_child(row, state, [&](const md_node* cell) {
        if (cell->key != CELL) return;
        // A column aligned 'h' is stepped over here exactly as the CELL case does, so definitions
        // and cells keep the same column numbers.
        if (alignment_at(state, column) == 'h') ++column;
        int span = spanned_columns(cell);
        for (int i = 0; i <= span; ++i)
            if (static_cast<std::size_t>(column + i) < merge.size()) merge[column + i] = i ? 'm' : span ? 'f' : ' ';
        column += span + 1;
    });
    for (std::size_t i = 0; i < merge.size(); ++i)
        out.appendf("%s\\cellx%zu\n", merge[i] == 'f' ? "\\clmgf" : merge[i] == 'm' ? "\\clmrg" : "", i + 1);
}

// CriticMarkup left in the tree (no accept or reject pass) as revisions, which
// a word processor shows as tracked changes to accept or reject, and comments
// as annotations: the text of every change stays in the document.
void print_revision(text_buffer& out, std::string_view opening, const md_node* n) {
    // The revision's text is written escaped as plain text, not as parsed inline nodes.
    out.append(opening);
    print_rtf_string(out, n->text());
    out.append("}");
}

void print_rtf_node(text_buffer& out, md_node* n, writer_state& state) {
    if (!n) return;
    switch (n->key) {
    case TOC: case DEFINITIONLIST:
        print_children(out, n, state);
        break;
    case STR: case SPACE: case MATHSPAN: case ABBR: case ABBRSTART: case ABBRSTOP:
        print_rtf_string(out, n->text());
        break;
    case METAVALUE:
        print_rtf_string(out, trim_trailing_whitespace(n->text()));
        break;
    case PARA:
        // The paragraph's indent and font come from the enclosing block set by BLOCKQUOTE,
        // DEFINITION or a note.
        pad_output(out, 2, state);
        out.append(paragraph_opening(state.block_context));
        print_children(out, n, state);
        out.append("\n\\par}\n");
        line_ended(state);
        break;
    case PLAIN: case TABLEBODY:
        print_children(out, n, state);
        // Tight content ends with a backslash-newline paragraph break instead of a \pard group of
        // its own.
        out.append("\\\n");
        break;
    case LINEBREAK:
        out.append("\\line ");
        break;
    case H1: case H2: case H3: case H4: case H5: case H6: {
        static const char* const openings[] = {
            "{\\pard \\s1 \\f1\\fs32\\ql\\sb240\\sa180\\b ", "{\\pard \\s2 \\f1\\fs28\\ql\\sb240\\sa180\\i\\b ",
            "{\\pard \\s3 \\f1\\fs28\\ql\\sb240\\sa180\\b ", "{\\pard \\s4 \\f1\\fs24\\ql\\sb240\\sa180\\i\\b ",
            "{\\pard \\s5 \\f1\\fs24\\ql\\sb240\\sa180\\b ", "{\\pard \\s6 \\f1\\fs22\\ql\\sb240\\sa180\\b "};
        pad_output(out, 2, state);
        // base_heading_level shifts every level. For example, with a base of 3, an H2 becomes
        // level 4, and an H5 would be 7 and is held at 6 by the clamp.
        int level = n->key - H1 + state.base_heading_level;
        if (level > 6) level = 6;
        if (level < 1) level = 1;  // keeps the groups balanced
        out.append(openings[level - 1]);
        // The bookmark comes before the heading text, inside the heading's paragraph group.
        print_bookmark(out, heading_label(n));
        {
            // The inner block ends text's lifetime before the paragraph closes.
            heading_text_nodes text(n);
            print_node_list(out, text.list(), state);
        }
        out.append("\\par}\n");
        line_ended(state);
        break;
    }
    case METADATA:
        if (state.options & OPT_SNIPPET) {
            // Heading level and quote language still apply; nothing is written.
            text_buffer discarded;
            print_children(discarded, n, state);
            break;
        }
        // The metadata keys' groups are written inside the \info destination of the header.
        out.append("{\\info\n");
        print_children(out, n, state);
        out.append("}\n");
        text_written(state);
        break;
    case IMAGE: case IMAGEBLOCK:
        out.append("IMAGES CANNOT BE INSERTED INTO AN RTF DOCUMENT FROM MARKDOWN \\\n");
        break;
    // A reference without a used note writes nothing.
    case NOTEREFERENCE: {
        int number = note_reference_number(n, state);
        md_node* note = used_note(number, state);
        if (!note) break;
        note_content content(note, state);
        note_body_scope scope(note, out, state);
        // When note_body_scope does not write the body, only the note's mark is printed.
        if (!scope.writes_body()) {
            print_note_mark(out, number, note, scope, state);
            break;
        }
        // The context is saved and restored around the note, so its paragraphs take the note
        // indent and the text after it gets the outer context back.
        int outer = state.block_context;
        bool outer_printing = state.printing_notes;
        state.block_context = NOTEREFERENCE;
        state.printing_notes = true;
        blank_line_written(state);
        // \chftn is the automatic footnote number, shown in superscript in the text and again at
        // the start of the footnote.
        out.append("{\\super\\chftn}{\\footnote\\pard\\plain\\chtfn ");
        print_children(out, note, state);
        out.append("}");
        text_written(state);
        state.printing_notes = outer_printing;
        state.block_context = outer;
        break;
    }
    case BLOCKQUOTE: {
        int outer = state.block_context;
        // Nested quotes keep the same 720-twip indent, because the context is replaced rather than
        // added to.
        state.block_context = BLOCKQUOTE;
        pad_output(out, 2, state);
        print_children(out, n, state);
        line_ended(state);
        state.block_context = outer;
        break;
    }
    case VERBATIM: case FENCED:
        pad_output(out, 2, state);
        out.append("{\\pard \\s7 \\qj\\sa180\\f2\\fs20\\li360\\ri360 ");
        // Code keeps each line break, written as a backslash before the line end.
        print_rtf_text(out, n->text(), true);
        out.append("\n\\par}\n");
        text_written(state);
        break;
    case TERM:
        pad_output(out, 2, state);
        out.append("{\\pard \\s0 \\qj\\sa180\\f0\\fs24 {\\b ");
        print_children(out, n, state);
        out.append("}\n\\par}\n");
        line_ended(state);
        break;
    case DEFINITION: {
        int outer = state.block_context;
        // Definition paragraphs take the quotation indent.
        state.block_context = BLOCKQUOTE;
        print_children(out, n, state);
        state.block_context = outer;
        break;
    }
    case HORIZONTALRULE:
        pad_output(out, 2, state);
        // An empty paragraph with a single bottom border draws the rule.
        out.append("{\\pard \\brdrb\\brdrs\\brdrw10\\brsp20 \\par}\n");
        line_ended(state);
        break;
    case ORDEREDLIST:
        pad_output(out, 2, state);
        text_written(state);
        print_children(out, n, state);
        break;
    case BULLETLIST:
        print_block_markup(out, 2, "\\ls1\\ilvl0 ", state);
        print_children(out, n, state);
        break;
    case LISTITEM:
        // Each item is preceded by a \listtext bullet.
        out.append("{\\listtext \\'95 }");
        print_children(out, n, state);
        break;
    case HTMLBLOCK:
        // Only an HTML comment is kept: the RTF between "<!--" and "-->" is written raw. For "<!--
        // x -->" (size 10), substr(4, 3) is " x ". The check size >= 7 keeps "<!---->" from
        // underflowing.
        if (n->text().substr(0, 4) == "<!--" && n->text().size() >= 7) {
            print_block_markup(out, 2, n->text().substr(4, n->text().size() - 7), state);
        }
        break;
    case TABLE: {
        // A caption, when present, is the table's first child. The TABLECAPTION case writes
        // nothing, so the caption appears only once, centred after the rows.
        md_node* caption = n->children && n->children->key == TABLECAPTION ? n->children : nullptr;
        if (caption) print_bookmark(out, caption_label(caption->children));
        pad_output(out, 2, state);
        print_children(out, n, state);
        if (caption) {
            out.append("{\\pard \\s0 \\qj\\sa180\\f0\\fs24 \\qc ");
            print_children(out, caption, state);
            out.append("\\par}\n");
        }
        // An empty paragraph ends the table, so the text after it does not join the last row.
        out.append("\\pard\\par\n");
        line_ended(state);
        // The alignment and cell type are reset so the next table starts fresh.
        state.table_alignment.clear();
        state.cell_type = 0;
        break;
    }
    case TABLEHEAD:
        // Cells are header cells only while the head's rows are printed; the body rows after it
        // are data cells.
        state.cell_type = 'h';
        print_children(out, n, state);
        state.cell_type = 'd';
        break;
    case TABLEROW:
        state.table_column = 0;
        // Every row repeats its cell definitions before its cells, as RTF requires.
        out.append("\\trowd\\trautofit1\n");
        print_row_definition(out, n, state);
        print_children(out, n, state);
        out.append("\\row\n");
        break;
    case CELL: {
        // The same 'h' step as print_row_definition, so each cell meets the definition of its own
        // column.
        if (alignment_at(state, state.table_column) == 'h') ++state.table_column;
        out.append("\\intbl");
        bool head = state.cell_type == 'h';
        if (head) {
            // Header cells are centred and bold whatever their column's alignment.
            out.append("\\qc{\\b ");
        } else {
            char align = alignment_at(state, state.table_column);
            out.append(align == 'c' || align == 'C' ? "\\qc" : align == 'r' || align == 'R' ? "\\qr" : "\\ql");
        }
        out.append(" {");
        print_children(out, n, state);
        if (head) out.append("}");
        out.append("}\\cell\n");
        ++state.table_column;
        // The columns merged into this cell still end as cells of their own.
        for (int i = spanned_columns(n); i > 0; --i, ++state.table_column)
            if (static_cast<std::size_t>(state.table_column) < state.table_alignment.size()) out.append("\\intbl\\cell\n");
        break;
    }
    case CRITICADDITION:
        print_revision(out, "{\\revised ", n);
        break;
    case CRITICDELETION:
        print_revision(out, "{\\deleted ", n);
        break;
    case CRITICSUBSTITUTION:
        // Only the children are printed, each as its own addition or deletion.
        print_children(out, n, state);
        break;
    case CRITICHIGHLIGHT:
        // A fragment has no colour table to name the highlight's colour.
        if (state.rtf_highlights) out.append(highlight_group);
        print_rtf_string(out, n->text());
        if (state.rtf_highlights) out.append("}");
        break;
    case CRITICCOMMENT:
        // The comment becomes an annotation with an empty id and author.
        print_revision(out, "{\\*\\atnid }{\\*\\atnauthor }\\chatn {\\*\\annotation\\pard\\plain \\chatn ", n);
        break;
    case HTML: {
        // Other markup has no RTF form; a comment carries RTF of its own, as in an HTML block.
        bool closing = false;
        if (paired_tag(n, state)) {
            // A paired tag always names an entry of tag_forms, so form is not -1 here.
            int form = tag_form_of(n->text(), closing);
            out.append(closing ? "}" : tag_forms[form].group);
        } else if (n->text().substr(0, 4) == "<!--" && n->text().size() >= 7) {
            out.append(n->text().substr(4, n->text().size() - 7));
        } else {
            // Unpaired tags and entities are written as the text html_character_text gives for
            // them.
            print_rtf_string(out, html_character_text(n->text()));
        }
        break;
    }
    case CELLSPAN:
        // Read through spanned_columns by the cell that holds it.
        break;
    case GLOSSARYTERM:
        print_rtf_string(out, n->children ? n->children->text() : std::string_view());
        out.append(": ");
        break;
    case DOCUMENTEND: case TABLECAPTION: case TABLELABEL: case REFERENCE: case NOTELABEL: case GLOSSARYLABEL:
    case GLOSSARYSORTKEY: case ABBREVIATION: case DETACHED:
        break;
    default:
        // Nodes shared by all formats are handled first. An unknown node is reported, and its text
        // is still written.
        if (print_shared_node(out, n, state)) break;
        report_unknown_node(state, n->key);
        if (n->has_text()) print_rtf_string(out, n->text());
        break;
    }
}

// Adapts the escaper to the signature of the text hook in writer_format; the state is not used.
void print_rtf_text_escaped(text_buffer& out, std::string_view text, writer_state&) { print_rtf_string(out, text); }

} // namespace

// Binds the RTF writer into the shared writer. Inline styles open an RTF group and close it with a
// brace.
const writer_format rtf_format = {
    .name = "RTF",
    .node = print_rtf_node,
    .text = print_rtf_text_escaped,
    .marks = &rtf_marks,
    .strong = {"{\\b ", "}"},
    .emph = {"{\\i ", "}"},
    .code = {"{\\f2 ", "}"},
    .superscript = {"{\\super ", "}"},
    .subscript = {"{\\sub ", "}"},
    .undefined_variable = "[%",
    .note_mark = "{\\super %d}",
    .metakey = print_metakey,
    .link = print_link,
    .citation = print_citation,
};

void print_rtf_document(text_buffer& out, md_node* tree, writer_state& state) {
    bool frame = !(state.options & OPT_SNIPPET);
    // Tags are paired over the whole tree before anything is printed, because paired_tag needs the
    // complete, sorted list.
    tag_pairing(state, frame).list(tree);
    std::sort(state.rtf_tag_pairs.begin(), state.rtf_tag_pairs.end());
    // A snippet has no header and so no colour table, so its highlights are written without
    // colour.
    state.rtf_highlights = state.rtf_highlights && frame;
    if (frame) {
        // f0, f1 and f2 are the fonts the paragraph, heading and code groups name.
        out.append("{\\rtf1\\ansi\\deff0 {\\fonttbl\n{\\f0\\froman Times New Roman;}\n{\\f1\\fswiss Arial;}\n"
                   "{\\f2\\fmodern Courier New;}\n}\n");
        // Only a document with highlights has a colour table.
        if (state.rtf_highlights) out.append("{\\colortbl;\\red255\\green255\\blue0;}\n");
        // The style numbers match the \s numbers in the paragraph openings. Margins are 1150 twips
        // on every side.
        out.append("{\\stylesheet\n{\\s0 \\qj\\sa180\\f0\\fs24 Normal;}\n"
                   "{\\s1 \\f1\\fs32\\ql\\sb240\\sa180\\b Header 1;}\n{\\s2 \\f1\\fs28\\ql\\sb240\\sa180\\i\\b Header 2;}\n"
                   "{\\s3 \\f1\\fs28\\ql\\sb240\\sa180\\b Header 3;}\n{\\s4 \\f1\\fs24\\ql\\sb240\\sa180\\i\\b Header 4;}\n"
                   "{\\s5 \\f1\\fs24\\ql\\sb240\\sa180\\b Header 5;}\n{\\s6 \\f1\\fs22\\ql\\sb240\\sa180\\b Header 6;}\n"
                   "{\\s7 \\qj\\sa180\\f0\\fs24\\li720\\ri720 Quotation;}\n{\\s7 \\qj\\sa180\\f0\\fs24\\li360\\ri360 Note;}\n"
                   "}\n\\margt1150\\margb1150\\margl1150\\margr1150\n");
    }
    print_node_list(out, tree, state);
    // Closes the \rtf1 group opened by the header.
    if (frame) out.append("}\n");
}

} // namespace markdown
