#include "engine/parser_impl.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace markdown::detail {

// --- memo table ---------------------------------------------------------------

namespace {
// Filled to at most three quarters; a table rebuilt for what it keeps starts
// at most half full.
constexpr bool over_full(std::size_t count, std::size_t slots) { return count * 4 > slots * 3; }
} // namespace

const memo_table::entry* memo_table::find(std::uint32_t rule, std::size_t position) const {
    if (slots_.empty()) return nullptr;
    std::uint32_t at = static_cast<std::uint32_t>(position + 1);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slot_of(at, rule); slots_[i].at; i = (i + 1) & mask)
        if (slots_[i].at == at && (slots_[i].tag & (rule_limit - 1)) == rule) return &slots_[i];
    return nullptr;
}

// Moves the entries at or after a position into a table of the given size,
// and with them only the values they refer to.
void memo_table::rebuild(std::size_t slots, std::uint32_t first_kept) {
    std::vector<entry> old = std::move(slots_);
    // Growing keeps every entry, and with them every value where it is.
    const bool forgetting = first_kept > 1;
    std::vector<md_node*> old_values;
    if (forgetting) {
        old_values = std::move(values_);
        values_.assign(1, nullptr);
    }
    slots_.assign(slots, entry{});
    shift_ = static_cast<unsigned>(64 - std::countr_zero(slots));
    count_ = 0;
    std::size_t mask = slots - 1;
    for (entry e : old) {
        if (!e.at || e.at < first_kept) continue;
        std::uint32_t rule = e.tag & (rule_limit - 1);
        std::uint32_t index = e.tag >> rule_bits;
        if (forgetting && index) {
            e.tag = rule | static_cast<std::uint32_t>(values_.size()) << rule_bits;
            values_.push_back(old_values[index]);
        }
        std::size_t i = slot_of(e.at, rule);
        while (slots_[i].at) i = (i + 1) & mask;
        slots_[i] = e;
        ++count_;
    }
}

void memo_table::store(std::uint32_t rule, std::size_t position, std::uint32_t end, md_node* value) {
    std::uint32_t index = 0;
    if (value) {
        if (values_.size() >> (32 - rule_bits)) return;
        index = static_cast<std::uint32_t>(values_.size());
    }
    // Small at first: most parses are short pieces (list items, quotes, spans).
    if (slots_.empty() || over_full(count_ + 1, slots_.size())) rebuild(slots_.empty() ? 64 : slots_.size() * 2, 0);
    std::uint32_t at = static_cast<std::uint32_t>(position + 1);
    std::size_t mask = slots_.size() - 1;
    std::size_t i = slot_of(at, rule);
    while (slots_[i].at && !(slots_[i].at == at && (slots_[i].tag & (rule_limit - 1)) == rule)) i = (i + 1) & mask;
    if (!slots_[i].at) ++count_;
    if (value) {
        values_.push_back(value);
        ++values_stored_;
    }
    slots_[i] = entry{at, end, rule | index << rule_bits};
}

void memo_table::forget_before(std::size_t position) {
    // Only once the table has doubled since the last time, so that what is
    // kept is not copied again and again.
    if (count_ < 2 * kept_ + 1024) return;
    std::uint32_t first_kept = static_cast<std::uint32_t>(position + 1);
    std::size_t kept = 0;
    for (const entry& e : slots_) kept += e.at >= first_kept;
    std::size_t slots = 64;
    while (over_full(2 * kept, slots)) slots *= 2;
    rebuild(slots, first_kept);
    kept_ = count_;
}

std::size_t memo_table::longest_cluster() const {
    std::size_t longest = 0, run = 0;
    // Twice round, so that a run that wraps past the end is counted whole.
    for (std::size_t i = 0; i < 2 * slots_.size(); ++i) {
        run = slots_[i % slots_.size()].at ? run + 1 : 0;
        longest = std::max(longest, std::min(run, slots_.size()));
    }
    return longest;
}

void memo_table::clear() {
    if (slots_.size() > 64) {
        std::vector<entry>().swap(slots_);
        shift_ = 64;
    } else if (count_) {
        std::memset(static_cast<void*>(slots_.data()), 0, slots_.size() * sizeof(entry));
    }
    if (values_.capacity() > 64) std::vector<md_node*>(1, nullptr).swap(values_);
    else values_.resize(1);
    count_ = 0;
    kept_ = 0;
}

// --- parser -------------------------------------------------------------------

namespace {
// Keeps a buffer's storage for the next parse when it is small; wiping a
// large one for a short parse would cost more than the parse.
template <class T> void clear_buffer(std::vector<T>& buffer, std::size_t keep_bytes = 4096) {
    if (buffer.capacity() * sizeof(T) > keep_bytes) std::vector<T>().swap(buffer);
    else buffer.clear();
}
} // namespace

void parser_scratch::clear() {
    memo.clear();
    for (std::vector<std::uint64_t>& dead : dead_runs) clear_buffer(dead);
    clear_buffer(run_positions);
    clear_buffer(bracket_pairs);
    clear_buffer(bracket_open);
    if (item_recipe.capacity() > 4096) std::string().swap(item_recipe);
}

parser::parser(node_arena& arena, std::string_view text, std::uint64_t options, int nesting,
               parser_scratch* scratch)
    : own_scratch_(scratch ? nullptr : std::make_unique<parser_scratch>()),
      scratch_(scratch ? *scratch : *own_scratch_),
      dead_runs_(scratch_.dead_runs),
      run_positions_(scratch_.run_positions),
      arena_(arena),
      s_(text.data()),
      options_(options),
      nesting_(nesting),
      memo_(scratch_.memo),
      bracket_pairs_(scratch_.bracket_pairs) {
    // A NUL or the byte 0xFF ends the input.
    std::size_t end = text.size();
    if (const void* nul = std::memchr(text.data(), '\0', end)) end = static_cast<const char*>(nul) - text.data();
    if (const void* ff = std::memchr(text.data(), 0xFF, end)) end = static_cast<const char*>(ff) - text.data();
    n_ = end;
    has_cr_ = std::memchr(text.data(), '\r', end) != nullptr;
}

parser::~parser() {
    if (!own_scratch_) scratch_.clear();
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
