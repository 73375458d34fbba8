// The parser's own work: its construction and scratch buffers, character
// classes and the line rules every grammar file shares. The memo table it
// remembers answers in is memo_table.cpp's; the rules are the grammar files'.
#include "engine/parser.hpp"

#include <algorithm>
#include <cstring>

namespace markdown::detail {

// --- parser -------------------------------------------------------------------

namespace {
// Keeps a buffer's storage for the next parse when it is small; wiping a
// large one for a short parse would cost more than the parse.
template <class T> void clear_buffer(std::vector<T>& buffer, std::size_t keep_bytes = 4096) {
    // Keeps at most 4096 bytes of capacity: for a vector of 8-byte elements that is 512 elements.
    // A larger buffer is swapped with an empty vector so its storage is freed, where clear() would
    // have kept it.
    if (buffer.capacity() * sizeof(T) > keep_bytes) std::vector<T>().swap(buffer);
    else buffer.clear();
}
} // namespace

// Readies borrowed buffers for the next parser at a bounded cost. span_scan_places and run_items
// are left as they are.
void parser_scratch::clear() {
    memo.clear();
    for (std::vector<std::uint64_t>& dead : dead_runs) clear_buffer(dead);
    clear_buffer(run_positions);
    clear_buffer(bracket_pairs);
    clear_buffer(bracket_open);
    // The string gets the same 4096 limit as clear_buffer; its capacity counts chars, so it is in
    // bytes too.
    if (item_recipe.capacity() > 4096) std::string().swap(item_recipe);
}

// own_scratch_ is declared before scratch_, so it is already built when scratch_ binds to it. The
// run table index takes bit 1 for smart typography, 2 for footnotes, 4 for CriticMarkup and 8 for
// compatibility; footnotes with compatibility gives table 10.
parser::parser(node_arena& arena, std::string_view text, std::uint64_t options, int nesting,
               parser_scratch* scratch, const known_text* known)
    : own_scratch_(scratch ? nullptr : std::make_unique<parser_scratch>()),
      scratch_(scratch ? *scratch : *own_scratch_),
      dead_runs_(scratch_.dead_runs),
      run_positions_(scratch_.run_positions),
      span_scan_places_(scratch_.span_scan_places),
      run_items_(scratch_.run_items),
      arena_(arena),
      run_table_(run_tables[(options & OPT_SMART_TYPOGRAPHY ? 1 : 0) | (options & OPT_FOOTNOTES ? 2 : 0) |
                            (options & OPT_CRITIC ? 4 : 0) | (options & OPT_COMPATIBILITY ? 8 : 0)]
                     .data()),
      s_(text.data()),
      options_(options),
      nesting_(nesting),
      memo_(scratch_.memo),
      bracket_pairs_(scratch_.bracket_pairs) {
    // A text known from an earlier parse skips the NUL and 0xFF searches. Its full size is used,
    // and whether it may hold a carriage return comes from known.
    if (known) {
        n_ = text.size();
        has_cr_ = known->may_hold_cr;
        return;
    }
    // A NUL or the byte 0xFF ends the input.
    std::size_t end = text.size();
    if (const void* nul = std::memchr(text.data(), '\0', end)) end = static_cast<const char*>(nul) - text.data();
    // This search stops at the NUL found above, so whichever byte comes first ends the input. For
    // "ab", NUL, "c", 0xFF, n_ is 2.
    if (const void* ff = std::memchr(text.data(), 0xFF, end)) end = static_cast<const char*>(ff) - text.data();
    n_ = end;
    // When false, line_end_from skips its second memchr for a carriage return.
    has_cr_ = std::memchr(text.data(), '\r', end) != nullptr;
}

namespace {
// Per-thread totals that each parser adds to in its destructor; the two functions below only read
// them.
thread_local std::size_t scanned_on_thread = 0;
thread_local std::size_t inline_work_on_thread = 0;
} // namespace

std::size_t autolink_bytes_scanned() { return scanned_on_thread; }
std::size_t inline_work_done() { return inline_work_on_thread; }

parser::~parser() {
    if (autolink_scanned_) scanned_on_thread += autolink_scanned_;
    inline_work_on_thread += steps_ + scan_steps_;
    // Only borrowed scratch is cleared; an owned one is freed along with own_scratch_.
    if (!own_scratch_) scratch_.clear();
}

// The copy is a new arena node that shares the original's child list and link.
md_node* parser::shallow_copy(const md_node* n) {
    md_node* copy = arena_.node(n->key, n->str);
    copy->children = n->children;
    copy->link = n->link;
    return copy;
}

std::size_t parser::next_literal(scan_cache& cache, std::size_t from, std::string_view literal) {
    // Any start within [low, high] finds the same answer, high, because no match begins between
    // them.
    if (cache.low <= from && from <= cache.high) return cache.high;
    std::string_view text(s_, n_);
    // Before a known interval only the text up to it is searched: a scan that
    // starts a little earlier again does not pass the whole rest anew.
    bool before = cache.low <= cache.high && from < cache.low;
    // Example: the cache holds [100, 120], the literal is "-->" and from is 50. Only text before
    // 102 is searched, so any match starting at 99 or earlier fits. If nothing is found, the known
    // answer 120 is used and the cache widens to [50, 120].
    if (before) text = text.substr(0, std::min(n_, cache.low + literal.size() - 1));
    // A start past the input, or a failed search with no cache before it, gives n_.
    std::size_t found = from <= n_ ? text.find(literal, from) : std::string_view::npos;
    if (found == std::string_view::npos) found = before ? cache.high : n_;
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
    // This three-byte sequence counts as one markup character of length 3. Any other byte after
    // 0xE3 makes it text.
    case 0xE3:
        if (at(p + 1) == 0x80 && (at(p + 2) == 0x82 || at(p + 2) == 0x81)) return 3;
        return 0;
    default: return 0;
    }
}

// ':' counts as punctuation here but is not markup, so word_char_at excludes it even though
// text_char_at accepts it.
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
    // Every byte of 0x80 or above counts, so each byte of a multi-byte UTF-8 character passes.
    // Past the end, at gives -1 and the answer is false.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

std::size_t parser::empty_line_end(std::size_t p) const {
    while (space_or_tab_at(p)) ++p;
    int c = at(p);
    if (c == '\n') return p + 1;
    if (c == '\r') return at(p + 1) == '\n' ? p + 2 : p + 1;
    // 0 can mean "none" because a real end is always at least p + 1. Blanks at the input's end
    // with no line end are not an empty line.
    return 0;
}

bool parser::two_empty_lines_at(std::size_t p) const {
    std::size_t e = empty_line_end(p);
    // The second empty line must start exactly where the first one ends.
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

// Never fails: blanks, at most one line end, then blanks again.
void parser::SpaceAcrossLine() {
    skip_blanks();
    if (LineEnd()) skip_blanks();
}

void parser::UpTo3Spaces() {
    // Tabs do not count; stops after three spaces.
    for (int i = 0; i < 3 && cur() == ' '; ++i) ++pos_;
}

bool parser::SourceLine(text_ref& line) {
    // Each line tried counts as one step of the work toward inline_work_done.
    ++steps_;
    std::size_t start = pos_;
    pos_ = line_end_from(start);
    if (LineEnd()) {
        // The line's text includes its line end (LF, CR or CRLF).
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
    // A tab or exactly four spaces; three spaces then a tab do not match.
    return match("    ");
}

bool parser::IndentedLine(md_node*& out) {
    std::size_t start = pos_;
    if (Indent() && Line(out)) return true;
    pos_ = start;
    return false;
}

bool parser::NonblankIndentedLine(md_node*& out) {
    // An indented line holding only blanks is refused.
    if (empty_line_end(pos_)) return false;
    return IndentedLine(out);
}

bool parser::OptionallyIndentedLine(md_node*& out) {
    std::size_t start = pos_;
    Indent();
    if (Line(out)) return true;
    // Restores any indent consumed when no line follows it.
    pos_ = start;
    return false;
}

bool parser::at_atx_start(std::size_t p) const {
    for (int i = 0; i < 3 && at(p) == ' '; ++i) ++p;
    // Looks only at p and does not consume; no blank is required after the '#'.
    return at(p) == '#';
}

bool parser::AtxStart(md_node*& out) {
    std::size_t start = pos_;
    UpTo3Spaces();
    int count = 0;
    // More than six marks leaves the extra ones for the caller; seven '#' consume six.
    while (count < 6 && cur() == '#') {
        ++pos_;
        ++count;
    }
    if (!count) {
        pos_ = start;
        return false;
    }
    // The kind is H1 plus the count less one, so "###" gives H1 + 2.
    out = node(static_cast<std::uint16_t>(H1 + count - 1));
    return true;
}

} // namespace markdown::detail
