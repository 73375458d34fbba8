// The memoir and beamer variants of the LaTeX writer: each writes a few node
// kinds of its own (code blocks and definitions for memoir; frames, parts
// and sections for beamer) and leaves the rest to the LaTeX printer.
#include "engine/latex_writer.hpp"

namespace markdown {

namespace {

void print_memoir_node_tree(text_buffer& out, md_node* list, writer_state& state);
void print_beamer_node_tree(text_buffer& out, md_node* list, writer_state& state);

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

bool holds_code(const md_node* list) {
    for (; list; list = list->next)
        if (list->key == VERBATIM || list->key == FENCED || holds_code(list->children)) return true;
    return false;
}

void print_beamer_bibliography(text_buffer& out, writer_state& state) {
    std::vector<md_node*> sources = latex_cited_sources(state);
    if (sources.empty()) return;
    pad_output(out, 2, state);
    out.append("\\part{Bibliography}\n\\begin{frame}[allowframebreaks]\n\\frametitle{Bibliography}\n"
               "\\def\\newblock{}\n\\begin{thebibliography}{0}\n");
    print_latex_bibliography_entries(out, sources, state);
    print_block_markup(out, 2, "\\end{thebibliography}\n\\end{frame}\n\n", state);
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
            pad_output(out, 2, state);
            out.append("\\begin{frame}");
            if (holds_code(n->children)) out.append("[fragile]");
            text_written(state);
            print_beamer_node_tree(out, n->children, state);
            out.append("\n\n\\end{frame}\n\n");
            blank_line_written(state);
        } else if (level == 4) {
            print_block_markup(out, 1, "\\mode<article>{\n", state);
            print_beamer_node_tree(out, n->children ? n->children->next : nullptr, state);
            out.append("\n\n}\n\n");
            blank_line_written(state);
        } else {
            print_beamer_node_tree(out, n->children, state);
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
    print_latex_family_document(out, tree, state, print_beamer_node_tree);
}

} // namespace markdown
