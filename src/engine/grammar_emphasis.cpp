// Emphasis, strong emphasis and code spans. A span's extent is found from its
// delimiters alone; its inner text is parsed again once the parse is done.
#include "engine/parser_impl.hpp"

#include <algorithm>

namespace markdown::detail {

// A span between runs of width marks (two for strong emphasis, one for
// emphasis), as a pending node of the text between them. The span
// recognisers are memoised; the pending node is cheap to make again.
template <std::size_t width>
bool parser::pending_span(md_node*& out) {
    if (nesting_ >= max_parse_nesting) return false;
    std::size_t start = pos_;
    if (!(width == 2 ? StrongSpan() : EmphSpan())) return false;
    out = node(width == 2 ? PENDING_STRONG : PENDING_EMPH, ref(start + width, pos_ - width));
    return true;
}

bool parser::Strong(md_node*& out) { return pending_span<2>(out); }

bool parser::Emph(md_node*& out) { return pending_span<1>(out); }

// The extent of a span between runs of width marks, "*" or "_" (two for
// strong emphasis, one for emphasis): inside it, text runs, the other kind
// of span and bracketed text; it closes at the same run of marks.
template <std::size_t width>
bool parser::marked_span(std::uint32_t rule, span_answer_pages& answers) {
    int mark = cur();
    if ((mark != '*' && mark != '_') || (width == 2 && at(pos_ + 1) != mark)) return false;
    if (!mark_ahead(mark, pos_ + width)) return false;
    return memo_span(rule, answers, 8, [&] {
        depth_guard guard(*this);
        if (!guard.ok) return false;
        pos_ += width;
        if (white_or_end_at(pos_)) return false;
        auto closes = [&] { return cur() == mark && (width == 1 || at(pos_ + 1) == mark); };
        // From any place the loop stands, where it stops depends on that
        // place alone. Openers that an earlier scan passed whole (inside the
        // text of labels and links it stepped over, or inside spans of the
        // other kind) scan on over what that scan read: where a scan stood
        // before something other than text it remembers where it stopped, so
        // a later scan of the same kind that comes there stops at once.
        const std::uint32_t scan_rule = M_SPAN_SCAN_FIRST + (width == 2 ? 2 : 0) + (mark == '_' ? 1 : 0);
        const std::size_t first_place = span_scan_places_.size();
        unsigned places = 0;
        bool any = false;
        for (;;) {
            if (text_run()) {
                any = true;
                continue;
            }
            ++scan_steps_;
            if (pos_ < span_scan_reach_) {
                if (const memo_table::entry* e = memo_.find(scan_rule, pos_)) {
                    pos_ = e->end;
                    any = true;
                    break;
                }
            }
            // Every few places are enough: a later scan that has come onto
            // this one's way stops at the next of them.
            if (places++ % span_scan_every == 0) span_scan_places_.push_back(static_cast<std::uint32_t>(pos_));
            if ((width == 2 ? EmphSpan() : StrongSpan()) || BracketedText()) {
                any = true;
                continue;
            }
            if (eof() || closes() || two_empty_lines_at(pos_)) break;
            ++pos_;
            any = true;
        }
        // Places close to the stop cost little to pass again.
        for (std::size_t i = first_place; i < span_scan_places_.size(); ++i)
            if (pos_ - span_scan_places_[i] > span_scan_near) {
                memo_.store(scan_rule, span_scan_places_[i], static_cast<std::uint32_t>(pos_), nullptr);
                span_scan_reach_ = std::max(span_scan_reach_, pos_);
            }
        span_scan_places_.resize(first_place);
        // Nested spans found in the loop may have looked further; they remember their own answers.
        looked_to_ = std::max(looked_to_, pos_ + width);
        if (!any || !closes()) return false;
        pos_ += width;
        return markup_char_len(pos_) > 0 || white_or_end_at(pos_);
    });
}

bool parser::StrongSpan() {
    return !opt(OPT_NO_STRONG) && marked_span<2>(M_STRONG_SPAN, span_answers_[0]);
}

bool parser::EmphSpan() {
    return !opt(OPT_NO_EMPH) && marked_span<1>(M_EMPH_SPAN, span_answers_[1]);
}

// A span can close only where its mark comes again: no scan starts past the
// last one in the text.
bool parser::mark_ahead(int mark, std::size_t from) {
    std::size_t& last = last_mark_[mark == '_'];
    if (last == unknown_position) {
        const void* found = memrchr(s_, mark, n_);
        last = found ? static_cast<std::size_t>(static_cast<const char*>(found) - s_) : n_;
    }
    return last < n_ && from <= last;
}

// Bytes where no span, bracket, closing mark or empty line starts: a span's
// scan passes them in one step. That is every byte but the marks, "[", line
// ends, and blanks before another blank or a line end.
bool parser::text_run() {
    static constexpr std::array<bool, 256> stops = [] {
        std::array<bool, 256> table{};
        for (unsigned char c : std::string_view("*_[ \t\n\r")) table[c] = true;
        return table;
    }();
    std::size_t start = pos_;
    while (pos_ < n_) {
        unsigned char c = static_cast<unsigned char>(s_[pos_]);
        if (stops[c]) {
            if (c != ' ' && c != '\t') break;
            int next = at(pos_ + 1);
            if (next == ' ' || next == '\t' || next == '\n' || next == '\r') break;
        }
        ++pos_;
    }
    return pos_ != start;
}

// Balanced brackets: every "[" is matched once, in one pass over the input.
bool parser::BracketedText() {
    if (cur() != '[') return false;
    if (!brackets_indexed_) {
        brackets_indexed_ = true;
        // Only matched pairs are kept: a run of brackets that nothing closes
        // costs nothing once it is passed.
        // Brackets are rare in text: both kinds are found with memchr.
        std::vector<std::uint32_t>& open = scratch_.bracket_open;
        open.clear();
        auto next = [&](std::size_t from, char c) {
            const void* found = from < n_ ? std::memchr(s_ + from, c, n_ - from) : nullptr;
            return found ? static_cast<std::size_t>(static_cast<const char*>(found) - s_) : n_;
        };
        // Pairs are kept in the order they open. A pair closes after the
        // pairs nested in it, which are the last ones kept: it goes in before
        // them when they are few (a link in brackets), and the whole list is
        // sorted once at the end only when deeper nesting comes up.
        constexpr std::size_t few = 16;
        bool sort_at_end = false;
        std::size_t next_open = next(0, '['), next_close = next(0, ']');
        while (next_open < n_ || next_close < n_) {
            if (next_open < next_close) {
                open.push_back(static_cast<std::uint32_t>(next_open));
                next_open = next(next_open + 1, '[');
            } else {
                if (!open.empty()) {
                    std::pair<std::uint32_t, std::uint32_t> pair{open.back(), static_cast<std::uint32_t>(next_close)};
                    open.pop_back();
                    std::size_t at = bracket_pairs_.size();
                    while (!sort_at_end && at > 0 && bracket_pairs_.size() - at < few &&
                           bracket_pairs_[at - 1].first > pair.first)
                        --at;
                    if (!sort_at_end && at > 0 && bracket_pairs_[at - 1].first > pair.first) sort_at_end = true;
                    if (sort_at_end) bracket_pairs_.push_back(pair);
                    else bracket_pairs_.insert(bracket_pairs_.begin() + static_cast<std::ptrdiff_t>(at), pair);
                }
                next_close = next(next_close + 1, ']');
            }
        }
        // A few kilobytes are kept for the next parse (scratch); more are given back.
        if (open.capacity() > 1024) std::vector<std::uint32_t>().swap(open);
        if (bracket_pairs_.capacity() > 512) bracket_pairs_.shrink_to_fit();
        if (sort_at_end) std::sort(bracket_pairs_.begin(), bracket_pairs_.end());
    }
    // Scans mostly ask for the bracket asked for last or the one after it.
    auto here = [&](std::size_t k) { return k < bracket_pairs_.size() && bracket_pairs_[k].first == pos_; };
    std::size_t k = bracket_hint_;
    if (!here(k)) {
        if (here(k + 1))
            ++k;
        else
            k = static_cast<std::size_t>(
                std::lower_bound(bracket_pairs_.begin(), bracket_pairs_.end(),
                                 std::make_pair(static_cast<std::uint32_t>(pos_), std::uint32_t{0})) -
                bracket_pairs_.begin());
    }
    bracket_hint_ = k;
    auto it = bracket_pairs_.begin() + static_cast<std::ptrdiff_t>(k);
    if (it == bracket_pairs_.end() || it->first != pos_) return false;
    pos_ = it->second + 1;
    return true;
}

// "***" (or "___") that opens an emphasis holding a strong span.
bool parser::EmphAndStrong(char mark, md_node*& out) {
    if (cur() != mark || at(pos_ + 1) != mark || at(pos_ + 2) != mark) return false;
    return memo(mark == '*' ? M_EMPH_STRONG_STAR : M_EMPH_STRONG_UL, out, [&](md_node*& value) {
        depth_guard guard(*this);
        if (!guard.ok) return false;
        // Look-ahead: "**" x ... "**" y ... "*" on one line.
        std::size_t p = pos_ + 3;
        int c = at(p);
        if (c < 0 || c == '\n' || c == mark) return false;
        while (p < n_ && s_[p] != '\n' && s_[p] != mark) ++p;
        if (at(p) != mark || at(p + 1) != mark) return false;
        p += 2;
        std::size_t q = p;
        while (q < n_ && s_[q] != '\n' && s_[q] != mark) ++q;
        if (q == p || at(q) != mark) return false;
        ++pos_;
        node_list items;
        if (!sequence_until(mark == '*' ? SEQ_EMPH_STRONG_STAR : SEQ_EMPH_STRONG_UL, items, true, [&] {
                return cur() == mark && at(pos_ + 1) != mark ? sequence_stop::closed : sequence_stop::go_on;
            }))
            return false;
        if (!items.head) return false;
        ++pos_;
        value = node(EMPH);
        value->children = items.head;
        return true;
    });
}

bool parser::backticks_at(std::size_t p, int count) const {
    for (int i = 0; i < count; ++i)
        if (at(p + i) != '`') return false;
    return at(p + count) != '`';
}

bool parser::Code(md_node*& out) {
    if (cur() != '`') return false;
    return memo_leaf(
        M_CODE, CODE, out,
        [&](md_node*& value) {
            for (int count = 1; count <= 5; ++count)
                if (code_with(count, value)) return true;
            return false;
        },
        [&](std::size_t start, std::size_t end) {
            // Between the runs of backticks and the blanks inside them, as code_with reads it.
            std::size_t count = 0;
            while (at(start + count) == '`') ++count;
            std::size_t body = start + count, body_end = end - count;
            while (body < body_end && space_or_tab_at(body)) ++body;
            while (body_end > body && space_or_tab_at(body_end - 1)) --body_end;
            return ref(body, body_end);
        },
        true);
}

// A code span closes at the next run of exactly as many backticks as opened
// it (runs of other lengths are passed whole), unless a blank line comes
// first. Both depend on nothing but the position, so cached scans find them
// for every span of the paragraph in linear time.
bool parser::code_with(int count, md_node*& out) {
    std::size_t start = pos_;
    if (!backticks_at(pos_, count)) return false;
    pos_ += count;
    skip_blanks();
    std::size_t body = pos_;
    auto run_of_count = [&](std::size_t q) {
        return at(q) == '`' && (q == 0 || at(q - 1) != '`') && backticks_at(q, count);
    };
    auto paragraph_break = [&](std::size_t q) {
        if (!line_end_at(q)) return false;
        q += (at(q) == '\r' && at(q + 1) == '\n') ? 2 : 1;
        return empty_line_end(q) != 0;
    };
    std::size_t close = next_where(code_close_[count - 1], body, '`', 0, run_of_count);
    std::size_t stop = next_where(paragraph_break_, body, '\n', has_cr_ ? '\r' : 0, paragraph_break);
    if (close >= n_ || close > stop) {
        pos_ = start;
        return false;
    }
    std::size_t body_end = close;
    while (body_end > body && space_or_tab_at(body_end - 1)) --body_end;
    if (body_end == body) {
        pos_ = start;
        return false;
    }
    pos_ = close + count;
    out = node(CODE, ref(body, body_end));
    return true;
}

} // namespace markdown::detail
