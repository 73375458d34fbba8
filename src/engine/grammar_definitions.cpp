// Definition lists, footnote and citation definitions, glossary entries, link
// reference definitions with attributes, and abbreviation definitions.
#include "engine/parser_impl.hpp"

#include <array>

#include <algorithm>

namespace markdown::detail {

// Some lines that do not start with ":" followed by a line that does (after at
// most one empty line). Every line start inside one run of such lines has the
// same answer, so the run is measured once.
bool parser::definition_list_ahead() {
    if (pos_ >= definition_run_.low && pos_ < definition_run_end_) return definition_run_result_;
    std::size_t p = pos_;
    std::size_t first = p;
    for (;;) {
        if (at(p) == ':' || empty_line_end(p) || p >= n_) break;
        std::size_t q = line_end_from(p);
        if (q >= n_) break;
        q += (at(q) == '\r' && at(q + 1) == '\n') ? 2 : 1;
        p = q;
    }
    if (p == first) return false;
    std::size_t q = p;
    if (at(q) == '\n') ++q;
    else if (at(q) == '\r') q += at(q + 1) == '\n' ? 2 : 1;
    for (int i = 0; i < 3 && at(q) == ' '; ++i) ++q;
    bool result = at(q) == ':';
    definition_run_.low = first;
    definition_run_end_ = p;
    definition_run_result_ = result;
    return result;
}

bool parser::DefinitionList(md_node*& out) {
    if (!definition_list_ahead()) return false;
    // Terms are read line by line, and the list stands or falls with its first
    // group: an attempt from any term line of an attempt that failed reads the
    // same lines and fails the same way. Without this, each line of a long run of
    // lines before a stray ":" line read the whole run again.
    if (std::binary_search(failed_term_lines_.begin(), failed_term_lines_.end(), static_cast<std::uint32_t>(pos_)))
        return false;
    std::size_t start = pos_;
    node_list items;
    bool any_group = false;
    std::vector<std::uint32_t> term_lines;
    for (;;) {
        std::size_t group = pos_;
        node_list entries;
        md_node* entry = nullptr;
        bool terms = false;
        for (;;) {
            if (!any_group) term_lines.push_back(static_cast<std::uint32_t>(pos_));
            if (!Term(entry)) break;
            entries.push(entry);
            terms = true;
        }
        if (!terms) break;
        EmptyLine();
        bool definitions = false;
        while (Definition(entry)) {
            entries.push(entry);
            definitions = true;
        }
        if (!definitions) {
            pos_ = group;
            break;
        }
        while (EmptyLine()) {
        }
        items.append_list(entries.head);
        any_group = true;
    }
    if (!any_group) {
        failed_term_lines_ = std::move(term_lines);
        pos_ = start;
        return false;
    }
    out = node(DEFINITIONLIST);
    out->children = items.head;
    return true;
}

bool parser::Term(md_node*& out) {
    std::size_t start = pos_;
    if (empty_line_end(pos_) || cur() == ':') return false;
    const std::size_t values = memo_.value_count();
    node_list items;
    for (;;) {
        if (eof() || line_end_at(pos_)) break;
        std::size_t save = pos_;
        md_node* ignored = nullptr;
        bool line_end = InlineLineEnd(ignored);
        pos_ = save;
        if (line_end) break;
        md_node* element = nullptr;
        if (!InlineElement(element)) break;
        push_inline(items, element);
    }
    skip_blanks();
    if (!items.head || !LineEnd()) {
        pos_ = start;
        return false;
    }
    // A term of one text keeps it as a cell does: a list of many short terms
    // would otherwise cost two nodes a term.
    out = node_of_items(TERM, items, values);
    return true;
}

// ":", the blanks after it and the rest of the line: where the text of a
// definition or an abbreviation starts. Leaves pos_ where it stopped; the
// caller restores it.
bool parser::colon_then_line(text_ref& line) {
    if (!match(':')) return false;
    skip_blanks();
    return SourceLine(line);
}

bool parser::Definition(md_node*& out) {
    std::size_t start = pos_;
    bool blank_before = EmptyLine();
    UpTo3Spaces();
    text_ref line;
    if (!colon_then_line(line)) {
        pos_ = start;
        return false;
    }
    std::string text(line.view());
    for (;;) {
        std::size_t save = pos_;
        if (cur() == ':' || empty_line_end(pos_) || !SourceLine(line)) {
            pos_ = save;
            break;
        }
        text.append(line.view());
    }
    for (;;) {
        std::size_t save = pos_;
        if (!EmptyLine()) break;
        std::string paragraph = "\n";
        md_node* indented = nullptr;
        bool any = false;
        while (IndentedLine(indented)) {
            paragraph.append(indented->text());
            any = true;
        }
        if (!any) {
            pos_ = save;
            break;
        }
        text += paragraph;
        text += '\n';
    }
    if (blank_before) text += '\n';
    out = node(DEFINITION);
    out->children = node(RAW, arena_.store(text));
    return true;
}

bool parser::RawNoteReference(text_ref& label) {
    return (looking_at("[^") || looking_at("[#")) && raw_marked_label(label);
}

// The label of a "[^label]" or "[#label]" at pos_, whose two opening bytes
// the caller has checked: not empty, up to its "]" on the line; pos_ then
// after the "]".
bool parser::raw_marked_label(text_ref& label) {
    std::size_t p = pos_ + 2;
    std::size_t q = close_on_line(p);
    if (q == p || at(q) != ']') return false;
    label = ref(p, q);
    pos_ = q + 1;
    return true;
}

bool parser::note_definition_start(text_ref& label) {
    if (!opt(OPT_FOOTNOTES)) return false;
    UpTo3Spaces();
    if (!RawNoteReference(label) || !match(':')) return false;
    skip_blanks();
    return true;
}

md_node* parser::note_source(std::uint16_t kind, std::uint16_t label_kind, text_ref label, node_list& entries,
                             md_node* first_block) {
    entries.push(first_block);
    for (md_node* block = nullptr;;) {
        std::size_t save = pos_;
        bool indented = Indent();
        pos_ = save;
        if (!indented || !RawNoteBlock(block)) break;
        entries.push(block);
    }
    // The writers read a note's label as its own text, never its label node:
    // a folded tree has none.
    if (!opt(OPT_INTERNAL_FOLDED)) entries.push(node(label_kind, label));
    md_node* source = node(kind, label);
    source->children = entries.head;
    return source;
}

bool parser::RawNoteBlock(md_node*& out) {
    std::size_t start = pos_;
    std::string text;
    bool any = false;
    for (;;) {
        if (empty_line_end(pos_)) break;
        std::size_t save = pos_;
        text_ref ignored;
        bool definition = note_definition_start(ignored);
        pos_ = save;
        md_node* line = nullptr;
        if (definition || !OptionallyIndentedLine(line)) break;
        text.append(line->text());
        any = true;
    }
    if (!any) {
        pos_ = start;
        return false;
    }
    std::size_t blanks = pos_;
    while (EmptyLine()) {
    }
    text.append(s_ + blanks, pos_ - blanks);
    text += '\n';
    out = node(RAW, arena_.store(text));
    return true;
}

bool parser::Note(md_node*& out) {
    std::size_t start = pos_;
    text_ref label;
    md_node* block = nullptr;
    if (!note_definition_start(label) || !RawNoteBlock(block)) {
        pos_ = start;
        return false;
    }
    node_list blocks;
    out = note_source(NOTESOURCE, NOTELABEL, label, blocks, block);
    return true;
}

bool parser::Glossary(md_node*& out) {
    std::size_t start = pos_;
    text_ref label;
    if (!note_definition_start(label) || !match("glossary:")) {
        pos_ = start;
        return false;
    }
    skip_blanks();
    std::size_t term = pos_;
    while (!eof() && !line_end_at(pos_) && cur() != '(') ++pos_;
    if (pos_ == term) {
        pos_ = start;
        return false;
    }
    node_list entries;
    md_node* term_node = node(GLOSSARYTERM);
    term_node->children = node(STR, ref(term, pos_));
    entries.push(term_node);
    {
        std::size_t save = pos_;
        if (match('(')) {
            std::size_t key = pos_;
            while (!eof() && !line_end_at(pos_) && cur() != ')') ++pos_;
            std::size_t key_end = pos_;
            if (match(')')) entries.push(node(GLOSSARYSORTKEY, ref(key, key_end)));
            else pos_ = save;
        }
    }
    md_node* block = nullptr;
    if (!LineEnd() || !RawNoteBlock(block)) {
        pos_ = start;
        return false;
    }
    out = note_source(GLOSSARYSOURCE, GLOSSARYLABEL, label, entries, block);
    return true;
}

bool parser::RefSrc(text_ref& url) {
    std::size_t start = pos_;
    if (match('<')) {
        std::size_t begin = pos_;
        while (visible_at(pos_) && cur() != '>') ++pos_;
        std::size_t end = pos_;
        if (end > begin && match('>')) {
            url = ref(begin, end);
            return true;
        }
        pos_ = start;
    }
    while (visible_at(pos_)) ++pos_;
    if (pos_ == start) return false;
    std::size_t begin = start, end = pos_;
    if (end - begin >= 2 && s_[begin] == '<' && s_[end - 1] == '>') {
        ++begin;
        --end;
    }
    url = ref(begin, end);
    return true;
}

bool parser::ref_title_text(char close) {
    auto is_alnum = [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    for (;;) {
        if (eof() || line_end_at(pos_)) break;
        if (cur() == close) {
            std::size_t p = pos_ + 1;
            while (space_or_tab_at(p)) ++p;
            if (line_end_at(p)) break;
            if (!opt(OPT_COMPATIBILITY)) {
                std::size_t q = p;
                while (is_alnum(at(q))) ++q;
                if (q > p && at(q) == '=') break;
            }
        }
        ++pos_;
    }
    return true;
}

bool parser::RefTitle(text_ref& title) {
    std::size_t start = pos_;
    static constexpr std::pair<char, char> quotes[] = {{'\'', '\''}, {'"', '"'}, {'(', ')'}};
    for (auto [open, close] : quotes) {
        pos_ = start;
        SpaceAcrossLine();
        if (!match(open)) continue;
        std::size_t begin = pos_;
        ref_title_text(close);
        std::size_t end = pos_;
        if (match(close)) {
            title = ref(begin, end);
            return true;
        }
    }
    pos_ = start;
    title = ref(start, start);
    return true;
}

bool parser::Attribute(md_node*& out) {
    std::size_t start = pos_;
    auto is_alnum = [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    SpaceAcrossLine();
    std::size_t key = pos_;
    while (is_alnum(cur())) ++pos_;
    std::size_t key_end = pos_;
    if (key_end == key || !match('=')) {
        pos_ = start;
        return false;
    }
    text_ref value;
    if (match('"')) {
        std::size_t begin = pos_;
        while (!eof() && cur() != '"') ++pos_;
        std::size_t end = pos_;
        if (!match('"')) {
            pos_ = start;
            return false;
        }
        value = ref(begin, end);
    } else {
        std::size_t begin = pos_;
        while (is_alnum(cur()) || cur() == '.') ++pos_;
        if (pos_ == begin) {
            pos_ = start;
            return false;
        }
        value = ref(begin, pos_);
    }
    out = node(ATTRKEY, arena_.store(label_from_string(std::string_view(s_ + key, key_end - key))));
    out->children = node(ATTRVALUE, value);
    return true;
}

bool parser::Attributes(md_node*& out) {
    node_list attributes;
    md_node* attribute = nullptr;
    while (Attribute(attribute)) attributes.push(attribute);
    out = attributes.head;
    return out != nullptr;
}

namespace {
// Bytes of a label that every option reads as text, a blank or a symbol of
// their own: no element but these starts at one, so the label's text is its
// bytes.
constexpr std::array<bool, 256> plain_label_bytes = [] {
    std::array<bool, 256> plain{};
    for (std::size_t c = 0; c < 256; ++c) plain[c] = byte_classes[c] == byte_text && c != '$';
    for (unsigned char c : std::string_view(" (),;?/#.-")) plain[c] = true;
    return plain;
}();
} // namespace

// The end, past its "]", of the label at p ("[") when it holds words, blanks,
// punctuation (plain_label_bytes) and code spans of a line, and one byte at
// least; its text (the code spans' without their marks) is added to text.
// 0 otherwise, and text is left as it may be.
std::size_t parser::plain_label_end(std::size_t p, std::string& text) const {
    std::size_t piece = p + 1;  // where the text not yet added starts
    for (std::size_t q = p + 1; q < n_;) {
        const auto c = static_cast<unsigned char>(s_[q]);
        if (c == ']') {
            if (q == p + 1) return 0;
            text.append(s_ + piece, q - piece);
            return q + 1;
        }
        if (plain_label_bytes[c]) {
            ++q;
            continue;
        }
        if (c != '`') return 0;
        // A code span, as Code reads one: a run of up to five marks, closed by
        // a run of as many, its text without the blanks next to them.
        std::size_t count = 0;
        while (at(q + count) == '`') ++count;
        if (count > 5) return 0;
        std::size_t body = q + count;
        while (space_or_tab_at(body)) ++body;
        std::size_t close = body;
        for (;; ++close) {
            if (close >= n_ || line_end_at(close)) return 0;
            if (s_[close] == '`' && s_[close - 1] != '`' && backticks_at(close, static_cast<int>(count))) break;
        }
        std::size_t body_end = close;
        while (body_end > body && space_or_tab_at(body_end - 1)) --body_end;
        if (body_end == body) return 0;
        text.append(s_ + piece, q - piece);
        text.append(s_ + body, body_end - body);
        q = piece = close + count;
    }
    return 0;
}

bool parser::LinkReference(md_node*& out) {
    std::size_t start = pos_;
    UpTo3Spaces();
    // Only the label's text is kept. Its nodes are made outside the memo table
    // and given back once the text is read, unless a rule inside the label
    // remembered one of them: a document of definitions would otherwise hold
    // two unused nodes per label.
    node_arena::mark made = arena_.checkpoint();
    std::size_t values = memo_.value_count();
    auto give_back = [&] {
        if (memo_.value_count() == values) arena_.release_since(made);
    };
    md_node* label = nullptr;
    text_ref url, title;
    if (looking_at("[]") || !label_can_start(pos_) || next_literal(close_bracket_, pos_ + 1, "]") >= n_) {
        pos_ = start;
        return false;
    }
    std::string text;
    if (std::size_t end = plain_label_end(pos_, text)) {
        // Most labels are words, blanks and code: their text is at hand.
        if (at(end) != ':') {
            pos_ = start;
            return false;
        }
        text = collapse_whitespace(text);
        pos_ = end + 1;
    } else {
        text.clear();
        if (!label_body(label) || !match(':')) {
            give_back();
            pos_ = start;
            return false;
        }
        text = collapse_whitespace(node_list_text(label->children));
        give_back();
    }
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    SpaceAcrossLine();
    if (!RefSrc(url)) {
        pos_ = start;
        return false;
    }
    RefTitle(title);
    md_node* attributes = nullptr;
    if (!opt(OPT_COMPATIBILITY)) {
        std::size_t save = pos_;
        if (!Attributes(attributes)) pos_ = save;
    }
    if (!EmptyLine()) {
        pos_ = start;
        return false;
    }
    while (EmptyLine()) {
    }
    out = node(REFERENCE);
    out->link = arena_.link(arena_.store(text), url, title, attributes);
    return true;
}

bool parser::Abbreviation(md_node*& out) {
    std::size_t start = pos_;
    md_node* label = nullptr;
    if (!match('*') || !Label(label)) {
        pos_ = start;
        return false;
    }
    skip_blanks();
    text_ref line;
    if (!colon_then_line(line)) {
        pos_ = start;
        return false;
    }
    out = node(ABBREVIATION, line);
    out->children = label;
    return true;
}

} // namespace markdown::detail
