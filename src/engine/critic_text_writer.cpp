// Writers of the CriticMarkup pre-pass (accept, reject, highlight) and the
// plain-text writer of metadata.
#include "engine/writer.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace markdown {

namespace {
// A marked text: between its tags where changes are highlighted, else as it
// stands where the format keeps it.
void print_change(text_buffer& out, std::string_view text, int format, const char* open, const char* close,
                  bool kept) {
    if (format == OUTPUT_CRITIC_HIGHLIGHT) {
        out.append(open);
        out.append(text);
        out.append(close);
    } else if (kept) {
        out.append(text);
    }
}
} // namespace

void print_critic_node_tree(text_buffer& out, const md_node* list, int format) {
    for (const md_node* n = list; n; n = n->next) {
        switch (n->key) {
        case CRITICSUBSTITUTION:
            if (!n->children) {  // its texts as one (run_doc_for_critic)
                const std::string_view text = n->text();
                const std::size_t middle = std::min(text.find("~>"), text.size());
                print_change(out, text.substr(0, middle), format, "<del>", "</del>", format == OUTPUT_CRITIC_REJECT);
                print_change(out, text.substr(std::min(middle + 2, text.size())), format, "<ins>", "</ins>",
                             format == OUTPUT_CRITIC_ACCEPT);
                break;
            }
            [[fallthrough]];
        case LIST:
            print_critic_node_tree(out, n->children, format);
            break;
        case CRITICCOMMENT:
            break;
        case CRITICADDITION:
            print_change(out, n->text(), format, "<ins>", "</ins>", format == OUTPUT_CRITIC_ACCEPT);
            break;
        case CRITICDELETION:
            print_change(out, n->text(), format, "<del>", "</del>", format == OUTPUT_CRITIC_REJECT);
            break;
        case CRITICHIGHLIGHT:
            print_change(out, n->text(), format, "<mark>", "</mark>", true);
            break;
        default:
            out.append(n->text());
            break;
        }
    }
}

namespace {

// Blocks stand on lines of their own, separated by a blank line; list items,
// table rows and definition parts by a line end. The line ends a block asks
// for are written only once text follows.
class text_writer {
public:
    text_writer(text_buffer& out, writer_state& state) : out_(out), state_(state) {}

    void list(const md_node* n) {
        for (; n; n = n->next) node(n);
    }
    void children(const md_node* n) {
        for_each_child(n, state_, [this](const md_node* c) { node(c); });
    }

    void document(const md_node* tree) {
        list(tree);
        // The notes, in the order of their first reference.
        for (std::size_t i = 0; i < state_.used_by_number.size(); ++i) {
            break_lines(2);
            text("[" + std::to_string(i + 1) + "] ");
            glued_ = true;  // the note's first block goes on the same line
            note_content content(state_.used_by_number[i], state_);
            list(state_.used_by_number[i]->children);
        }
        if (out_.length()) out_.append_char('\n');
    }

private:
    void text(std::string_view t) {
        if (t.empty()) return;
        if (out_.length())
            for (; pending_ > 0; --pending_) out_.append_char('\n');
        pending_ = 0;
        glued_ = false;
        out_.append(t);
    }
    void break_lines(int lines) {
        if (!glued_) pending_ = std::max(pending_, lines);
    }
    void block(const md_node* n, int lines) {
        break_lines(lines);
        // A list item's first block goes on the item's own line.
        if (n->key == LISTITEM) glued_ = true;
        children(n);
        glued_ = false;
        pending_ = lines;  // the block's own separation, not that of its last inner block
    }

    // A smart-typography mark as the characters the document's quote language
    // uses (those HTML writes as references), or its plain form without smart typography.
    std::string typography(mark m, std::string_view plain) const {
        if (!(state_.options & OPT_SMART_TYPOGRAPHY)) return std::string(plain);
        return html_character_text(mark_text(m, xml_mark_glyphs, state_));
    }

    void node(const md_node* n) {
        switch (n->key) {
        case STR: case SPACE: case CODE: case MATHSPAN: case ABBR: case ABBRSTART: case ABBRSTOP:
            text(n->text());
            break;
        case TEXTREFERENCE: case EMAILLINK: case TEXTLINK:
            for_folded_link(n, state_, [this](const md_node* c) { node(c); });
            break;
        case METAKEY:
            // One entry per line: the key as the source spells it, a colon and a tab, the value.
            // The quote language also chooses the marks of the text after it.
            read_format_setting(label_from_string(n->text()), n->children, state_, {});
            break_lines(1);
            text(std::string(n->text()) + ":\t");
            if (n->children) text(trim_trailing_whitespace(n->children->text()));
            break_lines(1);
            break;
        case METADATA:
            list(n->children);
            break_lines(2);
            break;
        case LINEBREAK: break_lines(1); break;
        case APOSTROPHE: {
            // With the text it keeps before and after its mark.
            std::string_view kept = n->text();
            std::size_t at = apostrophe_mark_at(kept);
            text(kept.substr(0, at));
            text(typography(mark::apostrophe, "'"));
            if (at < kept.size()) text(kept.substr(at + 1));
            break;
        }
        case ELLIPSIS: text(typography(mark::ellipsis, "...")); break;
        case ENDASH: text(typography(mark::en_dash, "--")); break;
        case EMDASH: text(typography(mark::em_dash, "---")); break;
        case SINGLEQUOTED:
            text(typography(mark::single_open, "'"));
            children(n);
            text(typography(mark::single_close, "'"));
            break;
        case DOUBLEQUOTED:
            text(typography(mark::double_open, "\""));
            children(n);
            text(typography(mark::double_close, "\""));
            break;
        case SUPERSCRIPT: case SUBSCRIPT:
            // A plain-text parse keeps "^" and "~" as the characters typed, so a tree
            // written here holds scripts only when it was parsed for another format: then
            // their text, with no mark the source may not have had.
            text(n->text());
            break;
        case VARIABLE:
            if (std::unique_ptr<std::string> value = metadata_value(n->text(), state_)) text(*value);
            else text("[%" + std::string(n->text()) + "]");
            break;
        case GLOSSARYTERM:
            if (n->children) text(n->children->text());
            text(": ");
            break;
        case LINK: case IMAGE:
            if (resolved(n)) list(n->children);
            else unresolved(n, n->key == LINK ? "[" : "![");
            break;
        case IMAGEBLOCK:
            break_lines(2);
            if (resolved(n)) list(n->children);
            else unresolved(n, "![");
            break_lines(2);
            break;
        case CITATION: case NOCITATION:
            citation(n);
            break;
        case NOTEREFERENCE: {
            // The note's number here, its text after the document.
            int number = note_reference_number(const_cast<md_node*>(n), state_);
            if (number) text("[" + std::to_string(number) + "]");
            break;
        }
        case PARA: case H1: case H2: case H3: case H4: case H5: case H6: case BLOCKQUOTE:
        case TABLE: case DEFINITIONLIST: case ORDEREDLIST: case BULLETLIST: case TABLECAPTION:
            block(n, 2);
            break;
        case PLAIN: case LISTITEM: case TABLEROW: case TERM: case DEFINITION:
            block(n, 1);
            break;
        case VERBATIM: case FENCED:
            break_lines(2);
            text(trim_trailing_newlines(n->text()));
            break_lines(2);
            break;
        case CELL:
            if (out_.length() && out_.last() != '\n' && pending_ == 0) text("\t");
            children(n);
            break;
        case LIST: case HEADINGSECTION: case BLOCKQUOTEMARKER: case STRONG: case EMPH:
        case TABLEHEAD: case TABLEBODY: case TOC:
            children(n);
            break;
        // CriticMarkup left in the tree reads as if its changes were accepted.
        case CRITICADDITION: case CRITICHIGHLIGHT:
            text(n->text());
            break;
        case CRITICSUBSTITUTION:
            list(n->children);
            break;
        case HTML:
            text(html_character_text(n->text()));
            break;
        default:
            // Definitions, labels, markup, deleted text, comments and the document's end
            // carry no text of their own.
            break;
        }
    }

    bool resolved(const md_node* n) {
        if (!n->link) return n->key != LINK;  // a picture without a record has only its text
        if (n->link->label.null() && !n->link->url.null()) return true;
        return resolve_link(n, state_) != nullptr;
    }

    // A link or picture whose label names nothing is written as its source
    // was, as the other writers do: both labels, and what stood between them.
    void unresolved(const md_node* n, std::string_view opening) {
        std::string label = n->link && !n->link->label.null() ? std::string(n->link->label.view())
                                                              : node_list_text(n->children);
        auto plain = [this](std::string_view t) { text(t); };
        print_unresolved_reference(
            n, opening, plain, [this](const md_node* c) { node(c); }, [this](const md_node* c) { list(c); }, plain,
            [&] { text(label); });
    }

    // A cited source is numbered with the notes and listed after the document;
    // a citation of a source the document does not hold keeps its source form.
    void citation(const md_node* n) {
        if (!n->link || n->link->label.null()) return;
        std::string_view label = n->link->label.view();
        if (label.substr(0, 2) == "[#") return;
        if (int number = note_number(label, state_)) {
            if (md_node* source = used_note(number, state_)) source->key = CITATIONSOURCE;
            if (n->key == NOCITATION) return;
            text("[");
            if (n->children) {
                node(n->children);
                text(", ");
            }
            text(std::to_string(number) + "]");
            return;
        }
        if (n->key == NOCITATION) return;
        text("[");
        if (n->children) {
            node(n->children);
            text("][");
        }
        text("#" + std::string(label) + "]");
    }

    text_buffer& out_;
    writer_state& state_;
    int pending_ = 0;
    bool glued_ = false;
};

} // namespace

void print_text_document(text_buffer& out, md_node* tree, writer_state& state) {
    text_writer(out, state).document(tree);
}

} // namespace markdown
