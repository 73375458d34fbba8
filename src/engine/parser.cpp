#include "engine/parser_impl.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace markdown::detail {

// --- memo table ---------------------------------------------------------------

const memo_table::entry* memo_table::find(std::uint32_t rule, std::size_t position) const {
    if (slots_.empty()) return nullptr;
    std::uint64_t key = make_key(rule, position);
    std::size_t mask = slots_.size() - 1;
    std::size_t i = slot_of(key);
    while (slots_[i].key) {
        if (slots_[i].key == key) return &slots_[i];
        i = (i + 1) & mask;
    }
    return nullptr;
}

void memo_table::grow() {
    std::vector<entry> old = std::move(slots_);
    // Small at first: most parses are short pieces (list items, quotes, spans).
    slots_.assign(old.empty() ? 64 : old.size() * 2, entry{});
    shift_ = static_cast<unsigned>(64 - std::countr_zero(slots_.size()));
    used_.clear();
    count_ = 0;
    for (const entry& e : old)
        if (e.key) {
            std::size_t mask = slots_.size() - 1;
            std::size_t i = slot_of(e.key);
            while (slots_[i].key) i = (i + 1) & mask;
            slots_[i] = e;
            used_.push_back(static_cast<std::uint32_t>(i));
            ++count_;
        }
}

void memo_table::store(std::uint32_t rule, std::size_t position, std::uint32_t end, md_node* value) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    std::uint64_t key = make_key(rule, position);
    std::size_t mask = slots_.size() - 1;
    std::size_t i = slot_of(key);
    while (slots_[i].key && slots_[i].key != key) i = (i + 1) & mask;
    if (!slots_[i].key) {
        ++count_;
        used_.push_back(static_cast<std::uint32_t>(i));
    }
    std::uint32_t index = 0;
    if (value) {
        index = static_cast<std::uint32_t>(values_.size());
        values_.push_back(value);
    }
    slots_[i] = entry{key, end, index};
}

void memo_table::forget_before(std::size_t position) {
    // Only once the table has doubled since the last time, so that what is
    // kept is not copied again and again.
    if (count_ < 2 * kept_ + 1024) return;
    std::uint64_t first_kept = make_key(0, position);
    std::vector<entry> kept;
    for (std::uint32_t i : used_) {
        if (slots_[i].key >= first_kept) kept.push_back(slots_[i]);
        slots_[i] = entry{};
    }
    used_.clear();
    count_ = 0;
    for (const entry& e : kept) {
        std::size_t mask = slots_.size() - 1;
        std::size_t i = slot_of(e.key);
        while (slots_[i].key) i = (i + 1) & mask;
        slots_[i] = e;
        used_.push_back(static_cast<std::uint32_t>(i));
        ++count_;
    }
    kept_ = count_;
}

std::size_t memo_table::longest_cluster() const {
    std::size_t longest = 0, run = 0;
    // Twice round, so that a run that wraps past the end is counted whole.
    for (std::size_t i = 0; i < 2 * slots_.size(); ++i) {
        run = slots_[i % slots_.size()].key ? run + 1 : 0;
        longest = std::max(longest, std::min(run, slots_.size()));
    }
    return longest;
}

// --- parser -------------------------------------------------------------------

parser::parser(node_arena& arena, std::string_view text, std::uint64_t options, int nesting)
    : arena_(arena), s_(text.data()), options_(options), nesting_(nesting) {
    // A NUL or the byte 0xFF ends the input.
    std::size_t end = text.size();
    if (const void* nul = std::memchr(text.data(), '\0', end)) end = static_cast<const char*>(nul) - text.data();
    if (const void* ff = std::memchr(text.data(), 0xFF, end)) end = static_cast<const char*>(ff) - text.data();
    n_ = end;
}

md_node* parser::shallow_copy(const md_node* n) {
    md_node* copy = arena_.node(n->key, n->str);
    copy->children = n->children;
    copy->link = n->link;
    return copy;
}

std::size_t parser::next_literal(scan_cache& cache, std::size_t from, std::string_view literal) {
    if (cache.low <= from && from <= cache.high) return cache.high;
    std::string_view text(s_, n_);
    std::size_t found = from <= n_ ? text.find(literal, from) : std::string_view::npos;
    if (found == std::string_view::npos) found = n_;
    cache.low = from;
    cache.high = found;
    return found;
}

// --- character classes ----------------------------------------------------------

std::size_t parser::markup_char_len(std::size_t p) const {
    int c = at(p);
    switch (c) {
    case '*': case '_': case '`': case '&': case '[': case ']': case '(': case ')': case '<': case '!':
    case '#': case '\\': case '\'': case '"': case '?': case ',': case ';': case '/': case '.':
        return 1;
    case '-': return opt(OPT_SMART_TYPOGRAPHY) ? 1 : 0;
    case '^': return opt(OPT_FOOTNOTES) ? 1 : 0;
    case '{': return opt(OPT_CRITIC) ? 1 : 0;
    case '~': case '|': return opt(OPT_COMPATIBILITY) ? 0 : 1;
    case 0xE3:
        if (at(p + 1) == 0x80 && (at(p + 2) == 0x82 || at(p + 2) == 0x81)) return 3;
        return 0;
    default: return 0;
    }
}

bool parser::sentence_punct_at(std::size_t p) const {
    switch (at(p)) {
    case '.': case ',': case '?': case '!': case ';': case ':': return true;
    case 0xE3: return at(p + 1) == 0x80 && (at(p + 2) == 0x82 || at(p + 2) == 0x81);
    default: return false;
    }
}


bool parser::word_char_at(std::size_t p) const { return !sentence_punct_at(p) && text_char_at(p); }

bool parser::alnum_byte_at(std::size_t p) const {
    int c = at(p);
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

std::size_t parser::empty_line_end(std::size_t p) const {
    while (space_or_tab_at(p)) ++p;
    int c = at(p);
    if (c == '\n') return p + 1;
    if (c == '\r') return at(p + 1) == '\n' ? p + 2 : p + 1;
    return 0;
}

bool parser::two_empty_lines_at(std::size_t p) const {
    std::size_t e = empty_line_end(p);
    return e && empty_line_end(e);
}

// --- shared line rules --------------------------------------------------------------

bool parser::SpaceOrTab() {
    if (space_or_tab_at(pos_)) { ++pos_; return true; }
    return false;
}

bool parser::EmptyLine() {
    std::size_t e = empty_line_end(pos_);
    if (!e) return false;
    pos_ = e;
    return true;
}

void parser::SpaceAcrossLine() {
    skip_blanks();
    if (LineEnd()) skip_blanks();
}

void parser::UpTo3Spaces() {
    for (int i = 0; i < 3 && cur() == ' '; ++i) ++pos_;
}

bool parser::SourceLine(text_ref& line) {
    ++steps_;
    std::size_t start = pos_;
    pos_ = line_end_from(start);
    if (LineEnd()) {
        line = ref(start, pos_);
        return true;
    }
    // The rest of the input, when no line end follows.
    if (pos_ == start) return false;
    line = ref(start, pos_);
    return true;
}

bool parser::Line(md_node*& out) {
    text_ref line;
    if (!SourceLine(line)) return false;
    out = node(STR, line);
    return true;
}

bool parser::Indent() {
    if (match('\t')) return true;
    return match("    ");
}

bool parser::IndentedLine(md_node*& out) {
    std::size_t start = pos_;
    if (Indent() && Line(out)) return true;
    pos_ = start;
    return false;
}

bool parser::NonblankIndentedLine(md_node*& out) {
    if (empty_line_end(pos_)) return false;
    return IndentedLine(out);
}

bool parser::OptionallyIndentedLine(md_node*& out) {
    std::size_t start = pos_;
    Indent();
    if (Line(out)) return true;
    pos_ = start;
    return false;
}

bool parser::at_atx_start(std::size_t p) const {
    for (int i = 0; i < 3 && at(p) == ' '; ++i) ++p;
    return at(p) == '#';
}

bool parser::AtxStart(md_node*& out) {
    std::size_t start = pos_;
    UpTo3Spaces();
    int count = 0;
    while (count < 6 && cur() == '#') {
        ++pos_;
        ++count;
    }
    if (!count) {
        pos_ = start;
        return false;
    }
    out = node(static_cast<std::uint16_t>(H1 + count - 1));
    return true;
}

} // namespace markdown::detail
