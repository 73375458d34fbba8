// The OPML writer: headings become nested outline elements with the text
// under each as its note; the metadata closes the outline as an element of
// its own.
#include "engine/writer.hpp"


namespace markdown {

namespace {

void print_opml_node(text_buffer& out, const md_node* n, writer_state& state);
void print_opml_section_list(text_buffer& out, const md_node* list, writer_state& state);

void print_opml_string(text_buffer& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\n' || text[i] == '\r') {
            out.append("&#10;");
            ++i;
        } else {
            i += print_xml_char(out, text, i);
        }
    }
}

std::string_view trim_line_ends(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// A section is a HEADINGSECTION, or a heading that stands for a section of
// nothing but itself (the outline's reading keeps no section node for it).
bool is_heading(const md_node* n) { return n->key >= H1 && n->key <= H6; }

int section_kind(const md_node* n) {
    if (n && is_heading(n)) return n->key;
    return n && n->key == HEADINGSECTION && n->children ? n->children->key : 0;
}

// Writes a section and every deeper section after it, nested; returns the
// first sibling it did not take. A section that skips a level is nested
// under the nearest shallower one rather than dropped.
const md_node* print_opml_section(text_buffer& out, const md_node* section, writer_state& state) {
    int kind = section_kind(section);
    if (is_heading(section)) {
        out.append("<outline ");
        print_opml_node(out, section, state);
        out.append(" _note=\"\">");
    } else {
        print_opml_node(out, section, state);
    }
    const md_node* n = section->next;
    while (n && section_kind(n) > kind) n = print_opml_section(out, n, state);
    out.append("</outline>\n");
    return n;
}

void print_opml_section_list(text_buffer& out, const md_node* list, writer_state& state) {
    const md_node* n = list;
    while (n) {
        if (n->key == HEADINGSECTION || is_heading(n)) {
            n = print_opml_section(out, n, state);
        } else {
            print_opml_node(out, n, state);
            n = n->next;
        }
    }
}

void print_opml_node(text_buffer& out, const md_node* n, writer_state& state) {
    switch (n->key) {
    case HEADINGSECTION:
        out.append("<outline ");
        if (n->children) print_opml_node(out, n->children, state);
        out.append(" _note=\"");
        if (n->children) print_opml_section_list(out, n->children->next, state);
        out.append("\">");
        break;
    case H1: case H2: case H3: case H4: case H5: case H6:
        out.append("text=\"");
        print_opml_string(out, n->text());
        out.append("\"");
        break;
    case STR: case SPACE: case VERBATIM: case FENCED:
        print_opml_string(out, n->text());
        break;
    case TEXTREFERENCE: case EMAILLINK: case TEXTLINK:
        for_folded_link(n, state, [&](const md_node* c) { print_opml_node(out, c, state); });
        break;
    case PLAIN:
        if (n->has_text()) print_opml_string(out, n->text());  // its lines
        print_opml_section_list(out, n->children, state);
        if (n->next && n->next->key == PLAIN) out.append("&#10;");
        break;
    case LINEBREAK:
        out.append("  &#10;");
        break;
    case METADATA:
        break;
    case METAKEY:
        out.append("<outline text=\"");
        print_opml_string(out, n->text());
        out.append("\" _note=\"");
        if (n->children) {
            std::string value;
            append_node_text(value, n->children);
            print_opml_string(out, trim_line_ends(value));
        }
        out.append("\"/>");
        break;
    default:
        report_unknown_node(state, "OPML", n->key);
        break;
    }
}

} // namespace

void print_opml_document(text_buffer& out, md_node* tree, writer_state& state) {
    bool has_metadata = tree_has_kind(tree, METAKEY);
    out.append("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<opml version=\"1.0\">\n");
    if (has_metadata) {
        if (std::unique_ptr<std::string> title = metadata_value("title", tree)) {
            out.append("<head><title>");
            print_opml_string(out, trim_line_ends(*title));
            out.append("</title></head>\n");
        }
    }
    out.append("<body>\n");
    print_opml_section_list(out, tree, state);
    if (has_metadata && tree) {
        out.append("<outline text=\"Metadata\">\n");
        print_opml_section_list(out, tree->children, state);
        out.append("</outline>");
    }
    out.append("</body>\n</opml>");
}

} // namespace markdown
