// The OpenDocument writer: the body of a flat OpenDocument text file, with
// notes inline and cited sources as endnotes.
#include "engine/latex_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace markdown {

// Writes everything that precedes the body; print_odf_document calls it first, before any node is
// walked.
void print_odf_header(text_buffer& out);

namespace {

// Declared ahead because print_metakey, print_link and print_image below call it for child nodes
// before its definition.
void print_odf_node(text_buffer& out, md_node* n, writer_state& state);

// Writes the children with block_context set to context, then puts the caller's value back, so
// paragraph_style picks the block's style for paragraphs inside it (Quotations inside a
// BLOCKQUOTE) without the setting reaching later siblings.
void print_children_in(text_buffer& out, md_node* n, int context, writer_state& state) {
    int outer = state.block_context;
    state.block_context = context;
    print_children(out, n, state);
    state.block_context = outer;
}

// Newlines and runs of four spaces become ODF markup, and every other character goes through
// print_xml_char, whose return value is the number of bytes it consumed. In code every newline
// becomes a line break. Elsewhere only a newline preceded by two spaces does: for "a  \nb" at i =
// 3, text[2] and text[1] are spaces, so a line-break is written; the two spaces were already
// written before it.
void print_odf_text(text_buffer& out, std::string_view text, bool code) {
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            // i >= 2 keeps the look-back inside the text, so a newline at position 0 or 1 is
            // always plain outside code.
            if (code || (i >= 2 && text[i - 1] == ' ' && text[i - 2] == ' ')) out.append("<text:line-break/>");
            else out.append("\n");
            ++i;
        } else if (text.substr(i, 4) == "    ") {
            out.append("<text:tab/>");
            i += 4;
        } else {
            i += print_xml_char(out, text, i);
        }
    }
}

void print_odf_string(text_buffer& out, std::string_view text) { print_odf_text(out, text, false); }

// While inline content is written into a paragraph element (open), or while
// blocks are written where none is open (a note's body, a list item): what a
// block of inline content without a paragraph of its own needs to know.
class paragraph_scope {
public:
    // Saves both flags for the destructor and records whether a paragraph is open. When none is,
    // list_para_open is cleared too, so blocks inside do not write into a list item's paragraph
    // opened outside. The destructor restores both flags, so nested scopes each get their own
    // values back on return.
    paragraph_scope(writer_state& state, bool open)
        : state_(state), in_paragraph_(state.in_paragraph), list_para_open_(state.list_para_open) {
        state.in_paragraph = open;
        if (!open) state.list_para_open = false;
    }
    ~paragraph_scope() {
        state_.in_paragraph = in_paragraph_;
        state_.list_para_open = list_para_open_;
    }
    // Copying is deleted because two scopes restoring the same saved flags would put the flags
    // back twice, in the wrong order.
    paragraph_scope(const paragraph_scope&) = delete;
    paragraph_scope& operator=(const paragraph_scope&) = delete;

private:
    writer_state& state_;
    bool in_paragraph_, list_para_open_;
};

// Writes the children as the inline content of a paragraph the caller has already opened, so PLAIN
// children print inline instead of opening another text:p.
void print_paragraph_content(text_buffer& out, md_node* n, writer_state& state) {
    paragraph_scope scope(state, true);
    print_children(out, n, state);
}


// title and keywords become meta elements, and keys that read_format_setting accepts write
// nothing. The listed keys belong to other writers and are dropped. Any other key becomes a
// user-defined field. Keys are compared in the form label_from_string gives them.
void print_metakey(text_buffer& out, md_node* n, writer_state& state) {
    std::string key = label_from_string(n->text());
    md_node* value = n->children;
    if (key == "title") {
        out.append("<dc:title>");
        print_odf_node(out, value, state);
        out.append("</dc:title>\n");
    } else if (key == "keywords") {
        out.append("<meta:keyword>");
        print_odf_node(out, value, state);
        out.append("</meta:keyword>\n");
    } else if (read_format_setting(key, value, state, {"odfheaderlevel"})) {
    } else if (key == "css" || key == "xhtmlheader" || key == "htmlheader" || key == "mmdfooter" ||
               key == "mmdheader" || key == "htmlheaderlevel" || key == "latexinput" || key == "latexfooter" ||
               key == "latexmode" || key == "lang") {
    } else {
        // The field's name is the key as written, escaped for XML, not the compared form held in
        // key.
        out.append("<meta:user-defined meta:name=\"");
        print_odf_string(out, n->text());
        out.append("\">");
        print_odf_node(out, value, state);
        out.append("</meta:user-defined>\n");
    }
}

// Maps the enclosing block context to a style attribute that starts with a space, so it can follow
// "<text:p" directly. Notes and citations get Footnote, code gets Preformatted Text, and quotes
// and definitions get Quotations. Ordered and bullet lists get P2 and P1, the same names
// print_list_item uses. Anything else gets Standard.
const char* paragraph_style(int context) {
    switch (context) {
    case NOTEREFERENCE: case NOTESOURCE: case CITATION: case NOCITATION: return " text:style-name=\"Footnote\"";
    case CODE: case VERBATIM: case FENCED: return " text:style-name=\"Preformatted Text\"";
    case BLOCKQUOTE: case DEFINITION: return " text:style-name=\"Quotations\"";
    case ORDEREDLIST: return " text:style-name=\"P2\"";
    case BULLETLIST: return " text:style-name=\"P1\"";
    default: return " text:style-name=\"Standard\"";
    }
}

// Resolves the link through reference_target. Without a target, print_unresolved_reference writes
// the reference back as text, given callbacks for raw markup, one node, a node list, escaped text
// and the label. With a target, href is written whenever the URL is not null, even if it is empty.
// office:name is written only for a non-empty title.
void print_link(text_buffer& out, md_node* n, writer_state& state) {
    std::string label;
    link_record* target = reference_target(n, label, state);
    if (!target) {
        print_unresolved_reference(
            n, "[", [&](std::string_view m) { out.append(m); }, [&](md_node* c) { print_odf_node(out, c, state); },
            [&](md_node* c) { print_node_list(out, c, state); }, [&](std::string_view t) { print_odf_string(out, t); },
            [&] { print_xml_string(out, label); });
        return;
    }
    out.append("<text:a xlink:type=\"simple\"");
    if (!target->url.null()) {
        out.append(" xlink:href=\"");
        print_xml_string(out, target->url.view());
        out.append("\"");
    }
    if (!target->title.empty()) {
        out.append(" office:name=\"");
        print_xml_string(out, target->title.view());
        out.append("\"");
    }
    out.append(">");
    print_children(out, n, state);
    out.append("</text:a>");
}

// An image block wraps the frame in a paragraph of its own, while an inline image is written where
// it stands. An unresolved reference is written back as ![text][label] and returns early.
void print_image(text_buffer& out, md_node* n, writer_state& state) {
    if (n->key == IMAGEBLOCK) {
        pad_output(out, 2, state);
        out.append("<text:p>\n");
    }
    std::string label;
    link_record* target = reference_target(n, label, state);
    if (!target) {
        out.append("![");
        print_node_list(out, n->children, state);
        out.append("]");
        // A reference of two labels keeps what stood between them.
        if (n->has_text() && !n->link->label.null()) print_odf_string(out, n->text());
        out.append("[");
        print_xml_string(out, label);
        out.append("]");
        if (n->key == IMAGEBLOCK) out.append("</text:p>\n");  // keeps the paragraph closed
        line_ended(state);
        return;
    }
    // The outer frame carries the width (the given one, or 95%). The inner frame, inside a text
    // box, carries the height and the width again only when both are given, so a height is written
    // only alongside a width. The caption, if any, shares the text box below the image.
    out.append("<draw:frame text:anchor-type=\"as-char\"\ndraw:z-index=\"0\" draw:style-name=\"fr1\" ");
    md_node* width_attr = find_attribute("width", target->attributes);
    md_node* height_attr = find_attribute("height", target->attributes);
    // Converts the attribute's first child text with latex_dimension; an attribute without
    // children, or none at all, passes an empty view.
    auto dimension = [](md_node* attr) {
        return latex_dimension(attr && attr->children ? attr->children->text() : std::string_view());
    };
    // Closes the outer frame's start tag and opens the text box, its paragraph and the inner
    // frame's start tag, which is left open for the size attributes.
    const char* inner = ">\n<draw:text-box><text:p><draw:frame text:anchor-type=\"as-char\" draw:z-index=\"1\" ";
    if (width_attr) {
        std::string width = dimension(width_attr);
        out.append("svg:width=\"");
        print_xml_string(out, width);
        out.append("\"\n");
        out.append(inner);
        if (height_attr) {
            out.append("svg:height=\"");
            print_xml_string(out, dimension(height_attr));
            out.append("\"\nsvg:width=\"");
            print_xml_string(out, width);
            out.append("\"\n");
        }
    } else {
        out.append("svg:width=\"95%\"\n");
        out.append(inner);
    }
    out.append("><draw:image xlink:href=\"");
    print_xml_string(out, target->url.view());
    out.append("\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\" "
               "draw:filter-name=\"&lt;All formats&gt;\"/>\n</draw:frame></text:p>");
    // The caption is rendered into its own buffer first, so an image without caption text gets no
    // Figure paragraph at all; the sequence field shows placeholder text until fields are updated.
    if (n->key == IMAGEBLOCK) {
        text_buffer caption;
        print_paragraph_content(caption, n, state);
        if (!caption.empty()) {
            out.append("<text:p>Figure <text:sequence text:name=\"Figure\" text:formula=\"ooow:Figure+1\" "
                       "style:num-format=\"1\"> Update Fields to calculate numbers</text:sequence>: ");
            out.append(caption.view());
            out.append("</text:p>");
        }
        out.append("</draw:text-box></draw:frame>\n</text:p>\n");
    } else {
        out.append("</draw:text-box></draw:frame>\n");
    }
    line_ended(state);
}

// Sets NOTEREFERENCE so the note's paragraphs take the Footnote style, then finds the note used
// under this reference's number; the outer context is restored on both exits. When note_body_scope
// says the body goes here, the note's blocks are written inside a text:note, with the glossary
// class for glossary sources and the footnote class otherwise. Otherwise only a mark is written.
void print_note_reference(text_buffer& out, md_node* n, writer_state& state) {
    int outer = state.block_context;
    state.block_context = NOTEREFERENCE;
    int number = note_reference_number(n, state);
    md_node* note = used_note(number, state);
    // With no used note for the number, nothing is written; only the context is restored.
    if (!note) {
        state.block_context = outer;
        return;
    }
    note_content content(note, state);
    note_body_scope scope(note, out, state);
    if (!scope.writes_body()) {
        print_note_mark(out, number, note, scope, state);
    } else {
        blank_line_written(state);
        bool outer_printing = state.printing_notes;
        // print_odf_node prints the children of NOTESOURCE and CITATIONSOURCE only while this is
        // set, so sources met in the main flow write nothing.
        state.printing_notes = true;
        out.append(note->key == GLOSSARYSOURCE
                       ? "<text:note text:id=\"\" text:note-class=\"glossary\"><text:note-body>\n"
                       : "<text:note text:id=\"\" text:note-class=\"footnote\"><text:note-body>\n");
        {
            // A note body holds blocks rather than inline text, so the citing paragraph's flags
            // are cleared for it and restored when the block ends.
            paragraph_scope blocks(state, false);
            print_children(out, note, state);
        }
        out.append("</text:note-body>\n</text:note>");
        state.printing_notes = outer_printing;
        line_ended(state);
    }
    state.block_context = outer;
}

// print_citation_with_note passes each cited source with its note number to the callback, which
// numbers endnotes in order of first citation. citation_numbers maps the note number minus one to
// the endnote number, and zero means the source has no endnote number yet. Example: if note
// numbers 3 and then 1 are cited, they get endnotes 1 and 2, and a later citation of 3 reuses 1.
void print_citation(text_buffer& out, md_node* n, writer_state& state) {
    print_citation_with_note(out, n, state, [&](md_node* source, int number) {
        // A source's endnote number is fixed at its first citation, where
        // its text is written; one that cites itself, or sits too deep in
        // other sources, gets its mark.
        // A source is the used note of its number, so its number stands for it.
        std::vector<std::uint32_t>& numbers = state.citation_numbers;
        const auto at = static_cast<std::size_t>(number) - 1;
        // The table is sized to the count of used notes, with new slots zero, which covers at for
        // any number from 1 to that count.
        if (at >= numbers.size()) numbers.resize(state.used_by_number.size(), 0);
        if (!numbers[at]) numbers[at] = ++state.citations_numbered;
        const int cited = static_cast<int>(numbers[at]);
        // With written_once, the body is written only at the source's first citation, as endnote
        // citeN. A later citation refers back to it with a note-ref showing N, unless the scope is
        // too deep, in which case a plain mark is written.
        note_body_scope scope(source, out, state, note_body_scope::written_once);
        if (scope.writes_body()) {
            text_buffer open;
            // The opening tag is built in a buffer because print_source_note takes it as text,
            // together with the closing tag, to wrap around the source's body.
            open.appendf("<text:note text:id=\"cite%d\" text:note-class=\"endnote\"><text:note-body>\n", cited);
            paragraph_scope blocks(state, false);
            print_source_note(out, source, number, open.view(), "</text:note-body>\n</text:note>", state);
        } else if (scope.too_deep()) {
            print_note_mark(out, number, source, scope, state);
        } else {
            out.appendf("<text:span text:style-name=\"Footnote_20_anchor\"><text:note-ref "
                        "text:note-class=\"endnote\" text:reference-format=\"text\" "
                        "text:ref-name=\"cite%d\">%d</text:note-ref></text:span>",
                        cited, cited);
        }
    });
}

// Passes 'l' as the fallback value to table_alignment_at.
char alignment_at(const writer_state& state, int column) { return table_alignment_at(state, column, 'l'); }

void print_cell(text_buffer& out, md_node* n, writer_state& state) {
    if (alignment_at(state, state.table_column) == 'h') ++state.table_column;
    out.append("<table:table-cell");
    md_node* children = n->children;
    if (children && children->key == CELLSPAN) {
        out.appendf(" table:number-columns-spanned=\"%d\"", static_cast<int>(children->str.len) + 1);
        state.table_column += static_cast<int>(children->str.len);
    }
    out.append(">\n<text:p");
    if (state.cell_type == 'h') {
        out.append(" text:style-name=\"Table_20_Heading\"");
    } else {
        switch (alignment_at(state, state.table_column)) {
        case 'c': case 'C': out.append(" text:style-name=\"Quillo-Table-Center\""); break;
        case 'r': case 'R': out.append(" text:style-name=\"Quillo-Table-Right\""); break;
        default: out.append(" text:style-name=\"Quillo-Table\""); break;
        }
    }
    out.append(">");
    blank_line_written(state);
    print_paragraph_content(out, n, state);
    out.append("</text:p>\n</table:table-cell>\n");
    ++state.table_column;
}

// Decides whether the item must open a text:p for its inline lead. A folded item asks
// item_holds_paragraph. Otherwise a lead other than a PARA opens one, unless the first child is a
// STR. An item with no lead, or with an empty STR first, gets an empty paragraph instead.
void print_list_item(text_buffer& out, md_node* n, writer_state& state) {
    paragraph_scope blocks(state, false);
    pad_output(out, 1, state);
    out.append("<text:list-item>\n");
    const char* style = state.block_context == ORDEREDLIST ? "P2" : "P1";
    // An item holds its blocks (one read from another shape may hold them in
    // a list), or, folded, its first block (a plain block or a paragraph)
    // before the others.
    const bool folded = holds_folded_content(n);
    md_node* first = n->children;
    // When the first child is a LIST, that list's first child is the block examined as the lead.
    const md_node* lead = first && first->key == LIST ? first->children : first;
    bool opens_paragraph = folded ? !item_holds_paragraph(n) : lead && lead->key != PARA && first->key != STR;
    if (opens_paragraph) {
        out.appendf("<text:p text:style-name=\"%s\">", style);
        // While this flag is set, PLAIN children write inline into this paragraph, and a nested
        // list closes the paragraph before it starts.
        state.list_para_open = true;
    } else if (!folded && (!lead || (first->key == STR && first->text().empty()))) {
        out.appendf("<text:p text:style-name=\"%s\"/>", style);
    }
    blank_line_written(state);
    print_children(out, n, state);
    bool nested = tree_has_kind(n->children, BULLETLIST) || tree_has_kind(n->children, ORDEREDLIST);
    // The paragraph is closed here only if nothing closed it already and no bullet or ordered list
    // lies anywhere among the item's children.
    if (opens_paragraph && state.list_para_open && !nested) out.append("</text:p>");
    state.list_para_open = false;
    out.append("</text:list-item>\n");
    line_ended(state);
}

// A comment's text becomes document text, escaped so the file stays XML.
void print_html_comment(text_buffer& out, std::string_view text) {
    // Needs at least seven bytes (the four of "<!--" and three more) and writes what lies between
    // them: "<!--x-->" gives "x". Text that does not start with "<!--" writes nothing.
    if (text.substr(0, 4) == "<!--" && text.size() >= 7) print_xml_string(out, text.substr(4, text.size() - 7));
}

// The first node that is neither METADATA nor DOCUMENTEND opens office:body and office:text, so a
// document without metadata still gets its body.
void print_odf_node(text_buffer& out, md_node* n, writer_state& state) {
    if (!n) return;
    if (!state.head_closed && n->key != DOCUMENTEND && n->key != METADATA) {
        out.append("<office:body>\n<office:text>\n");
        state.head_closed = true;
    }
    switch (n->key) {
    case DEFINITIONLIST: case TABLEBODY: case TOC:
        print_children(out, n, state);
        break;
    case STR: case ABBR: case ABBRSTART: case ABBRSTOP:
        print_xml_string(out, n->text());
        break;
    case PLAIN:
        // Inline content that stands as a block of its own (the Markdown inside an
        // HTML block, say) needs a paragraph to be text at all.
        if (state.in_paragraph || state.list_para_open) {
            print_shared_node(out, n, state);
            break;
        }
        [[fallthrough]];
    case PARA:
        pad_output(out, 2, state);
        out.append("<text:p");
        out.append(paragraph_style(state.block_context));
        out.append(">");
        print_paragraph_content(out, n, state);
        out.append("</text:p>\n");
        line_ended(state);
        break;
    case LINEBREAK:
        out.append("<text:line-break/>");
        break;
    case SPACE:
        out.append(n->text());
        break;
    case H1: case H2: case H3: case H4: case H5: case H6: {
        pad_output(out, 2, state);
        // The outline level counts from base_heading_level: an H2 with a base of 1 gives level 2.
        out.appendf("<text:h text:outline-level=\"%d\">", n->key - H1 + state.base_heading_level);
        // The same label opens and closes the bookmark around the heading text.
        std::string label = heading_label(n);
        out.append("<text:bookmark text:name=\"");
        print_xml_string(out, label);
        out.append("\"/>");
        {
            // The heading counts as an open paragraph, so PLAIN nodes inside it print inline.
            paragraph_scope open(state, true);
            heading_text_nodes text(n);
            print_node_list(out, text.list(), state);
        }
        out.append("<text:bookmark-end text:name=\"");
        print_xml_string(out, label);
        out.append("\"/></text:h>");
        text_written(state);
        break;
    }
    // head_closed is set before the children so that metadata values do not open the body early.
    // After the meta element, each odfheader value is appended as is, not through the XML escaper,
    // and then the body opens.
    case METADATA: {
        out.append("<office:meta>\n");
        state.head_closed = true;
        print_children(out, n, state);
        out.append("</office:meta>\n");
        for (md_node* key = n->children; key; key = key->next)
            if (label_from_string(key->text()) == "odfheader") out.append(metadata_value_text(key->children));
        out.append("<office:body>\n<office:text>\n");
        break;
    }
    case METAVALUE:
        print_odf_string(out, trim_trailing_whitespace(n->text()));
        break;
    // Text starting with '$', or shorter than three bytes, is written whole. Otherwise the last
    // three bytes are replaced by \] when the text ends in ']', and by \) in every other case.
    case MATHSPAN: {
        std::string_view text = n->text();
        out.append("<text:span text:style-name=\"math\">");
        if (text.substr(0, 1) == "$" || text.size() < 3) {
            print_xml_string(out, text);
            out.append("</text:span>");
        } else {
            print_xml_string(out, text.substr(0, text.size() - 3));
            out.append(text.back() == ']' ? "\\]</text:span>" : "\\)</text:span>");
        }
        break;
    }
    // Writes a comment's inner text, if the text is a comment, then the result of
    // html_character_text on the same text; both are escaped.
    case HTML:
        print_html_comment(out, n->text());
        print_xml_string(out, html_character_text(n->text()));
        break;
    case BLOCKQUOTE:
        pad_output(out, 2, state);
        blank_line_written(state);
        print_children_in(out, n, BLOCKQUOTE, state);
        break;
    // code is true here, so every newline becomes a line break inside the single preformatted
    // paragraph.
    case VERBATIM: case FENCED:
        pad_output(out, 2, state);
        out.append("<text:p text:style-name=\"Preformatted Text\">");
        print_odf_text(out, n->text(), true);
        out.append("</text:p>\n");
        text_written(state);
        break;
    case TERM:
        pad_output(out, 1, state);
        out.append("<text:p><text:span text:style-name=\"Quillo-Bold\">");
        print_paragraph_content(out, n, state);
        out.append("</text:span></text:p>\n");
        line_ended(state);
        break;
    // DEFINITION is set as the block context for what is written inside, and the outer context is
    // restored afterwards.
    case DEFINITION: {
        int outer = state.block_context;
        state.block_context = DEFINITION;
        pad_output(out, 1, state);
        line_ended(state);
        out.append("<text:p text:style-name=\"Quotations\">");
        print_paragraph_content(out, n, state);
        out.append("</text:p>\n");
        text_written(state);
        state.block_context = outer;
        break;
    }
    // A list met inside a list item's open paragraph closes that paragraph first, so the list is
    // written after it rather than inside it. The item then finds list_para_open false and does
    // not close the paragraph again.
    case ORDEREDLIST: case BULLETLIST: {
        int outer = state.block_context;
        state.block_context = n->key;
        if (state.list_para_open) {
            out.append("</text:p>");
            state.list_para_open = false;
        }
        pad_output(out, 2, state);
        out.append(n->key == ORDEREDLIST ? "<text:list text:style-name=\"L2\">" : "<text:list text:style-name=\"L1\">");
        line_ended(state);
        print_children(out, n, state);
        print_block_markup(out, 1, "</text:list>", state);
        state.block_context = outer;
        break;
    }
    case LISTITEM:
        print_list_item(out, n, state);
        break;
    // Only HTML comments are kept, written as a Standard paragraph of their text; other HTML
    // blocks write nothing.
    case HTMLBLOCK:
        if (n->text().substr(0, 4) == "<!--") {
            pad_output(out, 2, state);
            out.append("<text:p text:style-name=\"Standard\">");
            print_html_comment(out, n->text());
            out.append("</text:p>");
            text_written(state);
        }
        break;
    // A caption is recognized only as the table's first child and is written after the table, with
    // a bookmark named by caption_label and a Table sequence field. The alignments and cell_type
    // are then reset, so the next table does not inherit them.
    case TABLE: {
        pad_output(out, 2, state);
        out.append("<table:table>\n");
        print_children(out, n, state);
        out.append("</table:table>\n");
        md_node* caption = n->children;
        if (caption && caption->key == TABLECAPTION) {
            std::string label = caption_label(caption->children);
            out.append("<text:p><text:bookmark text:name=\"");
            print_xml_string(out, label);
            out.append("\"/>Table <text:sequence text:name=\"Table\" text:formula=\"ooow:Table+1\" "
                       "style:num-format=\"1\"> Update Fields to calculate numbers</text:sequence>:");
            print_paragraph_content(out, caption, state);
            out.append("<text:bookmark-end text:name=\"");
            print_xml_string(out, label);
            out.append("\"/></text:p>\n");
        }
        line_ended(state);
        state.table_alignment.clear();
        state.cell_type = 0;
        break;
    }
    // Writes one table-column per alignment entry before the header rows. Cells inside the head
    // take 'h', and rows after it take 'd'. A table without a head keeps cell_type 0, so its cells
    // are styled by alignment.
    case TABLEHEAD:
        for (std::size_t i = 0; i < state.table_alignment.size(); ++i) out.append("<table:table-column/>\n");
        state.cell_type = 'h';
        print_children(out, n, state);
        state.cell_type = 'd';
        break;
    case TABLEROW:
        out.append("<table:table-row>\n");
        // Column counting restarts for each row, and print_cell advances it, including across
        // spans.
        state.table_column = 0;
        print_children(out, n, state);
        out.append("</table:table-row>\n");
        break;
    case NOTESOURCE: case CITATIONSOURCE:
        if (state.printing_notes) print_odf_node(out, n->children, state);
        break;
    case SOURCEBRANCH:
        break;
    // Writes the first child's text followed by a colon as a Glossary paragraph of its own.
    case GLOSSARYTERM:
        out.append("<text:p text:style-name=\"Glossary\">");
        print_odf_string(out, n->children ? n->children->text() : std::string_view());
        out.append(":</text:p>\n");
        break;
    // A variable with a metadata value prints that value escaped; one without a value is written
    // back as [%name].
    case VARIABLE: {
        std::unique_ptr<std::string> value = metadata_value(n->text(), state);
        if (value) {
            print_odf_string(out, *value);
        } else {
            out.append("[%");
            print_xml_string(out, n->text());
            out.append("]");
        }
        break;
    }
    // These kinds write nothing in this format.
    case 0: case DOCUMENTEND: case SOURCE: case TITLE: case 26: case TABLECAPTION: case TABLELABEL: case CELLSPAN:
    case REFERENCE: case NOTELABEL: case GLOSSARYLABEL: case ATTRKEY: case GLOSSARYSORTKEY: case ABBREVIATION:
    case DETACHED:
        break;
    // Other kinds go first to the writer-shared printer, then to print_critic_as_accepted; the
    // kind is reported as unknown only when both decline it.
    default:
        if (!print_shared_node(out, n, state) && !print_critic_as_accepted(out, n, state))
            report_unknown_node(state, n->key);
        break;
    }
}

// Matches writer_format's text signature; the state is not used.
void print_xml_text(text_buffer& out, std::string_view text, writer_state&) { print_xml_string(out, text); }

} // namespace

// This is the table the shared writer code reads for this format: span pairs for the inline
// styles, the rule paragraph, and a note_mark pattern with %d for the number. It also names the
// functions above for the nodes that need ODF handling.
const writer_format odf_format = {
    .name = "OpenDocument",
    .node = print_odf_node,
    .text = print_xml_text,
    .marks = &xml_mark_glyphs,
    .strong = {"<text:span text:style-name=\"Quillo-Bold\">", "</text:span>"},
    .emph = {"<text:span text:style-name=\"Quillo-Italic\">", "</text:span>"},
    .code = {"<text:span text:style-name=\"Source_20_Text\">", "</text:span>"},
    .superscript = {"<text:span text:style-name=\"Quillo-Superscript\">", "</text:span>"},
    .subscript = {"<text:span text:style-name=\"Quillo-Subscript\">", "</text:span>"},
    .rule = "<text:p text:style-name=\"Horizontal_20_Line\"/>",
    .note_mark = "<text:span text:style-name=\"Quillo-Superscript\">%d</text:span>",
    .metakey = print_metakey,
    .link = print_link,
    .image = print_image,
    .note_reference = print_note_reference,
    .citation = print_citation,
    .cell = print_cell,
};

// The header is written first, and an empty tree opens the body at once so the closing tags have
// something to match. A tree holding only DOCUMENTEND nodes never opens the body during the walk,
// so the check after the walk opens it then.
void print_odf_document(text_buffer& out, md_node* tree, writer_state& state) {
    print_odf_header(out);
    if (!tree) {
        out.append("<office:body>\n<office:text>\n");
        state.head_closed = true;
    }
    print_node_list(out, tree, state);
    if (!state.head_closed) out.append("<office:body>\n<office:text>\n");
    out.append("</office:text>\n</office:body>\n</office:document>");
}

} // namespace markdown
