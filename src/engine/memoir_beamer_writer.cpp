// The memoir and beamer variants of the LaTeX writer: each writes a few node
// kinds of its own (code blocks and definitions for memoir; frames, parts
// and sections for beamer) and leaves the rest to the LaTeX printer.
#include "engine/latex_writer.hpp"

namespace markdown {

namespace {

void print_memoir_node_tree(text_buffer& out, md_node* list, writer_state& state);
void print_beamer_node_tree(text_buffer& out, md_node* list, writer_state& state);
void print_beamer_outside_frames(text_buffer& out, md_node* list, writer_state& state);

void print_memoir_node(text_buffer& out, md_node* n, writer_state& state) {
    latex_start_body(out, n, state);
    switch (n->key) {
    case HEADINGSECTION:
        print_memoir_node_tree(out, n->children, state);
        break;
    case VERBATIM: case FENCED:
        print_latex_code_block(out, n, state, true);
        break;
    case DEFINITIONLIST: case DEFINITION:
        print_latex_definitions(out, n, state, print_memoir_node_tree);
        break;
    default:
        print_latex_node(out, n, state);
        break;
    }
}

int heading_level(const md_node* heading, const writer_state& state) {
    return heading ? heading->key - H1 + state.base_heading_level : 0;
}

bool frame_title(const md_node* n, const writer_state& state) {
    return n->key >= H1 && n->key <= H6 && heading_level(n, state) == 3;
}

bool holds_code(const md_node* list) {
    for (; list; list = list->next)
        if (list->key == VERBATIM || list->key == FENCED || holds_code(list->children)) return true;
    return false;
}

// What beamer shows only on a slide: everything but parts, sections, frames,
// blocks for article mode, definitions, raw LaTeX (a comment block, which may
// define what frames use) and the document's metadata and end.
bool slide_content(const md_node* n, const writer_state& state) {
    switch (n->key) {
    case H1: case H2: case H3: case H4: case H5: case H6: {
        int level = heading_level(n, state);
        return level != 1 && level != 2;
    }
    case LIST:
        for (const md_node* c = n->children; c; c = c->next)
            if (slide_content(c, state)) return true;
        return false;
    case HEADINGSECTION:  // frames, article blocks, or headings and blocks that find their own frames
    case METADATA: case DOCUMENTEND: case HTMLBLOCK: case ABBREVIATION: case REFERENCE: case NOTESOURCE:
    case CITATIONSOURCE: case GLOSSARYSOURCE: case SOURCEBRANCH: case TABLELABEL: case DETACHED: case 0:
        return false;
    default:
        return true;
    }
}

void print_beamer_bibliography(text_buffer& out, writer_state& state) {
    const std::size_t sources = latex_cited_sources(state);
    if (!sources) return;
    pad_output(out, 2, state);
    out.append("\\part{Bibliography}\n\\begin{frame}[allowframebreaks]\n\\frametitle{Bibliography}\n"
               "\\def\\newblock{}\n\\begin{thebibliography}{0}\n");
    print_latex_bibliography_entries(out, sources, state);
    print_block_markup(out, 2, "\\end{thebibliography}\n\\end{frame}\n\n", state);
}

void print_beamer_node(text_buffer& out, md_node* n, writer_state& state);

// The nodes from first up to end (null: the list's end) as one frame.
void print_frame(text_buffer& out, md_node* first, const md_node* end, writer_state& state) {
    pad_output(out, 2, state);
    out.append("\\begin{frame}");
    bool code = false;
    for (const md_node* n = first; n != end && !code; n = n->next)
        code = n->key == VERBATIM || n->key == FENCED || holds_code(n->children);
    if (code) out.append("[fragile]");
    text_written(state);
    bool outer = state.in_frame;
    state.in_frame = true;
    for (md_node* n = first; n != end; n = n->next) print_beamer_node(out, n, state);
    state.in_frame = outer;
    out.append("\n\n\\end{frame}\n\n");
    blank_line_written(state);
}

// Blocks outside any frame (before the first heading, or under a part or a
// section) would be set where beamer shows them on no slide and places none
// of their notes: each run of them becomes a frame of its own. A frame title
// starts a new one.
void print_beamer_outside_frames(text_buffer& out, md_node* list, writer_state& state) {
    for (md_node* n = list; n;) {
        if (!slide_content(n, state)) {
            print_beamer_node(out, n, state);
            n = n->next;
            continue;
        }
        md_node* end = n->next;
        while (end && slide_content(end, state) && !frame_title(end, state)) end = end->next;
        print_frame(out, n, end, state);
        n = end;
    }
}

void print_beamer_node(text_buffer& out, md_node* n, writer_state& state) {
    latex_start_body(out, n, state);
    switch (n->key) {
    case DOCUMENTEND:
        print_beamer_bibliography(out, state);
        out.append("\\mode<all>\n");
        print_latex_document_end(out, state);
        out.append("\\mode*\n");
        break;
    case HEADINGSECTION: {
        int level = heading_level(n->children, state);
        if (level == 3) {
            print_frame(out, n->children, nullptr, state);
        } else if (level == 4) {
            print_block_markup(out, 1, "\\mode<article>{\n", state);
            bool outer = state.in_frame;
            state.in_frame = true;
            print_beamer_node_tree(out, n->children ? n->children->next : nullptr, state);
            state.in_frame = outer;
            out.append("\n\n}\n\n");
            blank_line_written(state);
        } else if (state.in_frame) {
            print_beamer_node_tree(out, n->children, state);
        } else {
            print_beamer_outside_frames(out, n->children, state);
        }
        break;
    }
    case H1: case H2: case H3: case H4: case H5: case H6: {
        pad_output(out, 2, state);
        switch (heading_level(n, state)) {
        case 3: out.append("\\frametitle{"); break;
        case 2: out.append("\\section{"); break;
        case 1: out.append("\\part{"); break;
        default: out.append("\\emph{"); break;
        }
        print_latex_heading_body(out, n, state);
        break;
    }
    default:
        print_latex_node(out, n, state);
        break;
    }
}

void print_memoir_node_tree(text_buffer& out, md_node* list, writer_state& state) {
    for (md_node* n = list; n; n = n->next) print_memoir_node(out, n, state);
}

void print_beamer_node_tree(text_buffer& out, md_node* list, writer_state& state) {
    for (md_node* n = list; n; n = n->next) print_beamer_node(out, n, state);
}

} // namespace

void print_memoir_document(text_buffer& out, md_node* tree, writer_state& state) {
    print_latex_family_document(out, tree, state, print_memoir_node_tree);
}

void print_beamer_document(text_buffer& out, md_node* tree, writer_state& state) {
    state.beamer = true;
    print_latex_family_document(out, tree, state, print_beamer_outside_frames);
}

} // namespace markdown
