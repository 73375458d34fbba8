// The table-of-contents writer: heading sections as a nested Markdown list of
// links to the headings' ids.
#include "engine/writer.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace markdown {

namespace {

void print_toc_node(text_buffer& out, const md_node* n, writer_state& state);

void print_toc_string(text_buffer& out, std::string_view text) {
    for (char c : text) {
        if (c == '[' || c == ']') out.append_char('\\');
        out.append_char(c);
    }
}

int heading_kind(const md_node* section) {
    return section && section->key == HEADINGSECTION && section->children ? section->children->key : 0;
}

void print_toc_list(text_buffer& out, const md_node* list, writer_state& state);

void print_toc_children(text_buffer& out, const md_node* n, writer_state& state) {
    for_each_child(n, state, [&](const md_node* c) { print_toc_node(out, c, state); });
}

// The words of the blocks n holds, a blank between the words of two blocks.
void print_toc_blocks(text_buffer& out, const md_node* n, writer_state& state) {
    std::size_t words_end = 0;  // where the last block's words ended, 0 before any
    for_each_child(n, state, [&](const md_node* block) {
        if (words_end && words_end == out.length()) out.append_char(' ');
        const std::size_t start = out.length();
        switch (block->key) {
        case PARA: case PLAIN: case TERM:
            print_toc_children(out, block, state);
            break;
        case LIST: case LISTITEM: case BULLETLIST: case ORDEREDLIST: case BLOCKQUOTE: case BLOCKQUOTEMARKER:
        case DEFINITIONLIST: case DEFINITION:
            print_toc_blocks(out, block, state);
            break;
        default:
            print_toc_node(out, block, state);
            break;
        }
        if (out.length() > start) words_end = out.length();
    });
}

// One section, then the sections exactly one level below it.
const md_node* print_toc_section(text_buffer& out, const md_node* section, writer_state& state) {
    int kind = heading_kind(section);
    print_toc_node(out, section, state);
    ++state.toc_depth;
    const md_node* n = section->next;
    while (n && n->key == HEADINGSECTION && heading_kind(n) > kind) {
        if (heading_kind(n) == kind + 1) {
            print_toc_section(out, n, state);
        }
        n = n->next;
    }
    --state.toc_depth;
    return n;
}

void print_toc_list(text_buffer& out, const md_node* list, writer_state& state) {
    const md_node* n = list;
    while (n) {
        if (n->key != HEADINGSECTION) {
            print_toc_node(out, n, state);
            n = n->next;
            continue;
        }
        n = print_toc_section(out, n, state);
    }
}

void print_critic_mark(text_buffer& out, std::string_view open, const md_node* n, std::string_view close) {
    out.append(open);
    print_toc_string(out, n->text());
    out.append(close);
}

void print_toc_node(text_buffer& out, const md_node* n, writer_state& state) {
    switch (n->key) {
    case LIST: case LINK:
        print_toc_list(out, n->children, state);
        break;
    // A span whose text is a list ("# *- c*") holds its items: their words,
    // a blank between two items.
    case LISTITEM:
        print_toc_blocks(out, n, state);
        if (n->next && n->next->key == LISTITEM) out.append_char(' ');
        break;
    // A span whose text is a block quote ("# *> c*") holds the quote: its
    // words, as its label reads them, not its mark.
    case BLOCKQUOTEMARKER:
        print_toc_blocks(out, n, state);
        break;
    // A span left open at the end of a heading's line takes in the lines below
    // it as blocks of the heading; the entry keeps to what stands on the line.
    case PARA: case PLAIN: case TERM: case DEFINITION:
        break;
    case STR:
        print_toc_string(out, n->text());
        break;
    case TEXTREFERENCE: case EMAILLINK: case TEXTLINK:
        for_folded_link(n, state, [&](const md_node* c) { print_toc_node(out, c, state); });
        break;
    case SPACE:
        out.append(n->text());
        break;
    case HEADINGSECTION:
        for (int i = 0; i < state.toc_depth; ++i) out.append_char('\t');
        out.append("* ");
        if (n->children) print_toc_node(out, n->children, state);
        break;
    case H1: case H2: case H3: case H4: case H5: case H6: {
        std::string label = heading_label(n);
        out.append("[");
        {
            heading_text_nodes text(n);
            print_toc_list(out, text.list(), state);
        }
        out.append("][");
        out.append(label);
        out.append("]\n");
        break;
    }
    case STRONG:
        out.append("**");
        print_toc_children(out, n, state);
        out.append("**");
        break;
    case EMPH:
        out.append("*");
        print_toc_children(out, n, state);
        out.append("*");
        break;
    case CODE: {
        // As a code span again, with a fence longer than any run of backticks in it.
        std::string_view code = n->text();
        std::size_t longest = 0;
        for (std::size_t i = 0; i < code.size();) {
            std::size_t run = 0;
            while (i + run < code.size() && code[i + run] == '`') ++run;
            longest = std::max(longest, run);
            i += run ? run : 1;
        }
        std::string fence(longest + 1, '`');
        bool pad = !code.empty() && (code.front() == '`' || code.back() == '`');
        out.append(fence);
        if (pad) out.append_char(' ');
        out.append(code);
        if (pad) out.append_char(' ');
        out.append(fence);
        break;
    }
    case MATHSPAN:
        out.append(n->text());
        break;
    case SUPERSCRIPT: case SUBSCRIPT:
        out.append(n->key == SUPERSCRIPT ? "^" : "~");
        print_toc_string(out, n->text());
        out.append(n->key == SUPERSCRIPT ? "^" : "~");
        break;
    case SINGLEQUOTED: case DOUBLEQUOTED:
        out.append(n->key == SINGLEQUOTED ? "'" : "\"");
        print_toc_children(out, n, state);
        out.append(n->key == SINGLEQUOTED ? "'" : "\"");
        break;
    case APOSTROPHE: {
        // With the text it keeps before and after its mark.
        std::string_view kept = n->text();
        std::size_t at = apostrophe_mark_at(kept);
        print_toc_string(out, kept.substr(0, at));
        out.append("'");
        if (at < kept.size()) print_toc_string(out, kept.substr(at + 1));
        break;
    }
    case ELLIPSIS: out.append("..."); break;
    case ENDASH: out.append("--"); break;
    case EMDASH: out.append("---"); break;
    case LINEBREAK: out.append(" "); break;
    // A note or citation mark belongs where the heading is, not in its entry,
    // and so does a definition a list item in the heading holds. A picture
    // stays out of the entry, as it does in the HTML table of contents.
    case AUTOLABEL: case HTML: case REFERENCE: case NOTEREFERENCE: case CITATION: case NOCITATION: case NOTESOURCE:
    case IMAGE:
        break;
    // CriticMarkup (parsed without an accept or reject pass) goes back to its
    // source form, so a heading's entry holds what the heading holds.
    case CRITICADDITION: print_critic_mark(out, "{++", n, "++}"); break;
    case CRITICDELETION: print_critic_mark(out, "{--", n, "--}"); break;
    case CRITICHIGHLIGHT: print_critic_mark(out, "{==", n, "==}"); break;
    case CRITICCOMMENT: print_critic_mark(out, "{>>", n, "<<}"); break;
    case CRITICSUBSTITUTION: {
        const md_node* removed = n->children;
        const md_node* added = removed ? removed->next : nullptr;
        out.append("{~~");
        if (removed) print_toc_string(out, removed->text());
        out.append("~>");
        if (added) print_toc_string(out, added->text());
        out.append("~~}");
        break;
    }
    case VARIABLE:
        out.append("[%");
        out.append(n->text());
        out.append("]");
        break;
    default:
        report_unknown_node(state, "table of contents", n->key);
        break;
    }
}

} // namespace

void print_toc_document(text_buffer& out, md_node* tree, writer_state& state) {
    state.toc_depth = 0;
    print_toc_list(out, tree, state);
}

// The same choices as print_toc_list and print_toc_section, made section by
// section: a section is written when it is the first, or follows only deeper
// ones (then at the top), or is exactly one level below the nearest section
// before it that is not deeper than it and was written (then one tab further
// in). What is open is a stack of the kinds met and whether each was written.
text_buffer write_toc_in_turn(node_arena& arena, std::uint64_t options, std::size_t size_hint,
                              std::vector<std::string>* problems, output_sink* sink,
                              const std::function<void(const std::function<void(md_node*)>&)>& read) {
    text_buffer out;
    writer_state state(options, arena);
    out.hand_out_to(sink);
    if (size_hint) out.reserve(std::min(size_hint + size_hint / 4, out.holds_at_most() - 1));
    std::vector<std::pair<int, bool>> open;
    read([&](md_node* section) {
        const int kind = heading_kind(section);
        while (!open.empty() && open.back().first >= kind) open.pop_back();
        const bool written = open.empty() || (open.back().second && kind == open.back().first + 1);
        if (written) {
            state.toc_depth = static_cast<int>(open.size());
            print_toc_node(out, section, state);
        }
        open.emplace_back(kind, written);
        // Nodes lent while the section was written go with it.
        state.spare_nodes.clear();
    });
    finish_writing(out, state, problems);
    return out;
}

} // namespace markdown
