// Writers of the CriticMarkup pre-pass (accept, reject, highlight) and the
// plain-text writer of metadata.
#include "engine/writer.hpp"

#include <cstdio>

namespace markdown {

void print_critic_node_tree(text_buffer& out, const md_node* list, int format) {
    for (const md_node* n = list; n; n = n->next) {
        switch (n->key) {
        case LIST:
        case CRITICSUBSTITUTION:
            print_critic_node_tree(out, n->children, format);
            break;
        case CRITICCOMMENT:
            break;
        case CRITICADDITION:
            if (format == OUTPUT_CRITIC_HIGHLIGHT) {
                out.append("<ins>");
                out.append(n->text());
                out.append("</ins>");
            } else if (format == OUTPUT_CRITIC_ACCEPT) {
                out.append(n->text());
            }
            break;
        case CRITICDELETION:
            if (format == OUTPUT_CRITIC_HIGHLIGHT) {
                out.append("<del>");
                out.append(n->text());
                out.append("</del>");
            } else if (format == OUTPUT_CRITIC_REJECT) {
                out.append(n->text());
            }
            break;
        case CRITICHIGHLIGHT:
            if (format == OUTPUT_CRITIC_HIGHLIGHT) {
                out.append("<mark>");
                out.append(n->text());
                out.append("</mark>");
            } else {
                out.append(n->text());
            }
            break;
        default:
            out.append(n->text());
            break;
        }
    }
}

void print_text_node_tree(text_buffer& out, const md_node* list, writer_state& state) {
    for (const md_node* n = list; n; n = n->next) {
        switch (n->key) {
        case STR:
            out.append(n->text());
            break;
        case DOCUMENTEND:
            break;
        case METADATA:
            print_text_node_tree(out, n->children, state);
            break;
        case METAKEY:
            out.append(n->text());
            out.append(":\t");
            print_text_node_tree(out, n->children, state);
            break;
        case METAVALUE:
            out.append(n->text());
            pad_output(out, 1, state);
            break;
        default:
            std::fprintf(stderr, "print_text_node encountered unknown node key = %d\n", n->key);
            break;
        }
    }
}

} // namespace markdown
