// The start rules the driver runs: the document, the metadata-only read, the
// CriticMarkup pre-pass and the outline and table-of-contents readings.
#include "engine/parser_impl.hpp"

#include <cstring>

namespace markdown::detail {

md_node* parser::run_doc() {
    node_list all;
    while (!eof()) {
        std::size_t before = pos_;
        md_node* result = nullptr;
        if (!Doc(result)) break;
        all.append_list(result);
        if (pos_ == before) {
            // No rule took the text here; keep it as plain text rather than lose it.
            md_node* plain = node(PLAIN);
            plain->children = node(STR, ref(pos_, n_));
            all.push(plain);
            pos_ = n_;
        }
    }
    return all.head;
}

md_node* parser::run_doc_taking_first_text(text_ref& first_text) {
    first_text = {};
    first_text_ = &first_text;
    md_node* result = run_doc();
    first_text_ = nullptr;
    return result;
}

md_node* parser::run_doc_for_metadata_only() {
    // Only the metadata block is kept, so the rest of the text is not read.
    if (looking_at("\xEF\xBB\xBF")) pos_ += 3;
    md_node* metadata = nullptr;
    if (!eof() && metadata_ahead() && MetaData(metadata)) return metadata;
    return nullptr;
}

bool parser::run_doc_for_critic(md_node*& result) {
    if (looking_at("\xEF\xBB\xBF")) pos_ += 3;
    if (eof()) return false;
    node_list items;
    auto opener_at = [&](std::size_t p) {
        return looking_at(p, "{++") || looking_at(p, "{--") || looking_at(p, "{~~") || looking_at(p, "{==") ||
               looking_at(p, "{>>");
    };
    // The text between marks is one node, openers that nothing closes
    // included: a run of unclosed openers would otherwise cost two nodes each.
    auto push_text = [&](std::size_t begin, std::size_t end) {
        if (md_node* last = items.tail; last && last->key == STR && last->str.ptr() + last->str.len == s_ + begin)
            last->str.set(last->str.ptr(), static_cast<std::uint32_t>(end - (last->str.ptr() - s_)));
        else
            items.push(node(STR, ref(begin, end)));
    };
    while (!eof()) {
        md_node* mark = nullptr;
        // The writers of this pass read a substitution's two texts from its one.
        if (CriticMarkup(mark, true)) {
            items.push(mark);
            continue;
        }
        std::size_t start = pos_;
        if (opener_at(pos_)) pos_ += 3;
        while (!eof() && !opener_at(pos_)) {
            const void* brace = std::memchr(s_ + pos_ + 1, '{', n_ - pos_ - 1);
            pos_ = brace ? static_cast<std::size_t>(static_cast<const char*>(brace) - s_) : n_;
        }
        push_text(start, pos_);
    }
    result = items.head;
    return true;
}

// --- table of contents ------------------------------------------------------------

bool parser::TOCPlain() {
    bool any = false;
    for (;;) {
        md_node* ignored = nullptr;
        if (Fenced(ignored)) {
            any = true;
            continue;
        }
        std::size_t save = pos_;
        if (empty_line_end(pos_) || Heading(ignored)) {
            pos_ = save;
            break;
        }
        if (!Line(ignored)) break;
        any = true;
    }
    return any;
}

md_node* parser::run_doc_for_toc(const std::function<void(md_node*)>& each) {
    node_list sections;
    while (!eof()) {
        std::size_t before = pos_;
        if (pos_ == 0 && looking_at("\xEF\xBB\xBF")) pos_ += 3;
        if (metadata_ahead()) {
            md_node* ignored = nullptr;
            MetaData(ignored);
        }
        for (;;) {
            std::size_t save = pos_;
            // Handed over one at a time, a section and what it was read with
            // go once it is taken: nothing after it asks for them again.
            const node_arena::mark made = arena_.checkpoint();
            const std::size_t values = memo_.value_count();
            while (EmptyLine()) {
            }
            md_node* heading = nullptr;
            if (Heading(heading)) {
                for (;;) {
                    std::size_t inner = pos_;
                    while (EmptyLine()) {
                    }
                    if (heading_ahead() || !TOCPlain()) {
                        pos_ = inner;
                        break;
                    }
                }
                md_node* section = node(HEADINGSECTION);
                section->children = heading;
                if (!each) {
                    sections.push(section);
                    continue;
                }
                each(section);
                memo_.clear();
                lookahead_at_ = static_cast<std::size_t>(-1);
                arena_.release_since(made);
                continue;
            }
            pos_ = save;
            // Text outside the sections is only passed over: what was made
            // reading it goes, unless a rule remembered some of it.
            const bool passed = TOCPlain();
            if (memo_.value_count() == values) {
                arena_.release_since(made);
                lookahead_at_ = static_cast<std::size_t>(-1);
            }
            if (!passed) break;
        }
        while (EmptyLine()) {
        }
        if (pos_ == before) break;
    }
    return sections.head;
}

// --- outline ------------------------------------------------------------------------

template <class Test> bool parser::matches_here(Test&& test) {
    const std::size_t start = pos_;
    const node_arena::mark made = arena_.checkpoint();
    const std::size_t values = memo_.value_count();
    const bool found = test();
    pos_ = start;
    if (memo_.value_count() == values) {
        arena_.release_since(made);
        lookahead_at_ = static_cast<std::size_t>(-1);
    }
    return found;
}

bool parser::OPMLHeading(md_node*& out) {
    std::size_t start = pos_;
    // Only an ATX heading is taken from the heading the grammar reads; a
    // setext heading is read from its lines below.
    if (at_atx_start(pos_) && matches_here([&] {
            md_node* heading = nullptr;
            return Heading(heading);
        })) {
        md_node* kind = nullptr;
        AtxStart(kind);
        if (kind) {
            skip_blanks();
            auto closing_at = [&](std::size_t p) {
                while (space_or_tab_at(p)) ++p;
                while (at(p) == '#') ++p;
                while (space_or_tab_at(p)) ++p;
                return line_end_at(p);
            };
            std::size_t begin = pos_;
            while (!eof() && !line_end_at(pos_) && !closing_at(pos_)) ++pos_;
            std::size_t end = pos_;
            skip_blanks();
            while (match('#')) {
            }
            skip_blanks();
            if (LineEnd()) {
                kind->str = ref(begin, end);
                out = kind;
                return true;
            }
        }
        pos_ = start;
    }
    for (bool level_one : {true, false}) {
        pos_ = start;
        std::size_t begin = pos_;
        while (!eof() && !line_end_at(pos_)) ++pos_;
        std::size_t end = pos_;
        if (LineEnd() && (level_one ? EqualsUnderline() : DashUnderline())) {
            out = node(level_one ? H1 : H2, ref(begin, end));
            return true;
        }
    }
    pos_ = start;
    return false;
}

// The lines follow each other in the source, and the outline writes them as
// they stand: the block keeps them as its own text (one node where a line
// made one each), unless they would read as packed leaves.
bool parser::OPMLPlain(md_node*& out) {
    const std::size_t start = pos_;
    for (;;) {
        if (empty_line_end(pos_) || matches_here([&] {
                md_node* ignored = nullptr;
                return Heading(ignored);
            }))
            break;
        text_ref line;
        if (!SourceLine(line)) break;
    }
    if (pos_ == start) return false;
    const text_ref lines = ref(start, pos_);
    if (holds_packed_leaves(lines.view())) {
        out = node(PLAIN);
        out->children = node(STR, lines);
    } else {
        out = node(PLAIN, lines);
    }
    return true;
}

md_node* parser::run_doc_for_opml() {
    node_list items;
    while (!eof()) {
        std::size_t before = pos_;
        if (pos_ == 0 && looking_at("\xEF\xBB\xBF")) pos_ += 3;
        if (!opt(OPT_COMPATIBILITY) && metadata_ahead()) {
            md_node* metadata = nullptr;
            if (MetaData(metadata)) items.push(metadata);
        }
        for (;;) {
            std::size_t save = pos_;
            while (EmptyLine()) {
            }
            md_node* heading = nullptr;
            if (OPMLHeading(heading)) {
                node_list section;
                section.push(heading);
                for (;;) {
                    std::size_t inner = pos_;
                    while (EmptyLine()) {
                    }
                    bool next_heading = matches_here([&] {
                        md_node* ignored = nullptr;
                        return OPMLHeading(ignored);
                    });
                    md_node* plain = nullptr;
                    if (next_heading || !OPMLPlain(plain)) {
                        pos_ = inner;
                        break;
                    }
                    section.push(plain);
                }
                // A heading with nothing after it is its own section.
                if (section.head == section.tail) {
                    items.push(heading);
                    continue;
                }
                md_node* node_section = node(HEADINGSECTION);
                node_section->children = section.head;
                items.push(node_section);
                continue;
            }
            md_node* plain = nullptr;
            if (OPMLPlain(plain)) {
                items.push(plain);
                continue;
            }
            pos_ = save;
            break;
        }
        while (EmptyLine()) {
        }
        if (pos_ == before) break;
    }
    return items.head;
}

} // namespace markdown::detail
