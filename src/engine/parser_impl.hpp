// Template helpers of the recogniser shared by the grammar source files.
#pragma once

#include "engine/parser.hpp"

namespace markdown::detail {

// Runs a rule once per position: later calls at the same position replay the
// end position and hand out a fresh copy of the value. Callers may relink what
// they get (its next) but copy a node before they re-key it. With `share` the
// same node is handed out again: for values that every user only reads or
// attaches as children.
template <class Rule>
bool parser::memo(std::uint32_t rule, md_node*& out, Rule&& body, bool share) {
    std::size_t start = pos_;
    if (const memo_table::entry* e = memo_.find(rule, start)) {
        if (e->end == memo_table::failed) return false;
        pos_ = e->end;
        md_node* remembered = memo_.value_of(e);
        out = remembered && !share ? shallow_copy(remembered) : remembered;
        return true;
    }
    md_node* value = nullptr;
    std::size_t steps = steps_;
    bool ok = body(value);
    if (!ok) {
        pos_ = start;
        if (steps_ - steps >= memo_min_steps) memo_.store(rule, start, memo_table::failed, nullptr);
        return false;
    }
    memo_.store(rule, start, static_cast<std::uint32_t>(pos_), value);
    out = value;
    return true;
}

template <class Rule, class LeafText>
bool parser::memo_leaf(std::uint32_t rule, std::uint16_t kind, md_node*& out, Rule&& body, LeafText&& leaf_text,
                       bool made_alike) {
    std::size_t start = pos_;
    if (const memo_table::entry* e = memo_.find(rule, start)) {
        if (e->end == memo_table::failed) return false;
        pos_ = e->end;
        md_node* remembered = memo_.value_of(e);
        out = remembered ? shallow_copy(remembered) : node(kind, leaf_text(start, pos_));
        return true;
    }
    md_node* value = nullptr;
    std::size_t steps = steps_;
    if (!body(value)) {
        pos_ = start;
        if (steps_ - steps >= memo_min_steps) memo_.store(rule, start, memo_table::failed, nullptr);
        return false;
    }
    bool remade = false;
    if (opt(OPT_INTERNAL_FOLDED) && value->key == kind && !value->children && !value->link) {
        if (made_alike) {
            remade = true;
        } else {
            const text_ref text = leaf_text(start, pos_);
            remade = value->str.ptr() == text.ptr && value->str.len == text.len;
        }
    }
    leaf_values_ += remade;
    memo_.store(rule, start, static_cast<std::uint32_t>(pos_), remade ? nullptr : value);
    out = value;
    return true;
}

template <class Rule>
bool parser::memo_void(std::uint32_t rule, Rule&& body) {
    std::size_t start = pos_;
    if (const memo_table::entry* e = memo_.find(rule, start)) {
        if (e->end == memo_table::failed) return false;
        pos_ = e->end;
        return true;
    }
    std::size_t steps = steps_;
    bool ok = body();
    if (!ok) pos_ = start;
    if (ok || steps_ - steps >= memo_min_steps)
        memo_.store(rule, start, ok ? static_cast<std::uint32_t>(pos_) : memo_table::failed, nullptr);
    return ok;
}

template <class Rule>
bool parser::memo_span(std::uint32_t rule, span_answer_pages& answers, std::size_t cheap, Rule&& body) {
    std::size_t start = pos_;
    if (unsigned known = answers.get(start)) {
        if (known == span_failed) return false;
        pos_ = start + known;
        return true;
    }
    if (const memo_table::entry* e = memo_.find(rule, start)) {
        pos_ = e->end;
        return true;
    }
    auto keep = [&](unsigned answer) { answers.add(start, answer, n_ + 1); };
    looked_to_ = start;
    bool ok = body();
    if (ok) {
        if (pos_ - start < 16) keep(static_cast<unsigned>(pos_ - start));
        else memo_.store(rule, start, static_cast<std::uint32_t>(pos_), nullptr);
        return true;
    }
    if (looked_to_ > start + cheap) keep(span_failed);
    pos_ = start;
    return false;
}

// First position q >= from where pred(q) holds, or n_ when none. The cache
// holds an interval [low, high] such that pred holds at high and nowhere in
// [low, high), so scans that start inside it are answered at once. What is
// not known yet is read by scan(from, limit): the first position in
// [from, limit) where pred holds, or limit.
template <class Scan>
std::size_t parser::next_known(scan_cache& cache, std::size_t from, Scan&& scan) {
    if (cache.low <= from && from <= cache.high) return cache.high;
    std::size_t limit = (cache.low <= cache.high && from < cache.low) ? cache.low : n_;
    std::size_t q = scan(from, limit);
    std::size_t found = q;
    if (q == limit && limit != n_) found = cache.high;  // joined the known interval
    cache.low = from;
    cache.high = found;
    return found;
}

template <class Pred>
std::size_t parser::next_where(scan_cache& cache, std::size_t from, Pred&& pred) {
    return next_known(cache, from, [&](std::size_t q, std::size_t limit) {
        while (q < limit && !pred(q)) ++q;
        return q;
    });
}

// As next_where, for a pred that can hold only at the byte `first` or
// `second` (when not 0): the bytes between are passed with memchr.
template <class Pred>
std::size_t parser::next_where(scan_cache& cache, std::size_t from, char first, char second, Pred&& pred) {
    return next_known(cache, from, [&](std::size_t q, std::size_t limit) {
        while (q < limit) {
            const void* hit = std::memchr(s_ + q, first, limit - q);
            std::size_t candidate = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s_) : limit;
            if (second && candidate > q) {
                hit = std::memchr(s_ + q, second, candidate - q);
                if (hit) candidate = static_cast<std::size_t>(static_cast<const char*>(hit) - s_);
            }
            q = candidate;
            if (q >= limit || pred(q)) break;
            ++q;
        }
        return q;
    });
}

template <class Stop>
bool parser::sequence_until(sequence_rule rule, node_list& items, bool no_emph, Stop&& stop) {
    std::vector<std::uint64_t>& dead = dead_runs_[rule];
    if (dead.empty()) dead.assign(n_ / 64 + 1, 0);
    std::size_t first = run_positions_.size();
    const std::size_t first_item = run_items_.size();
    const std::uint32_t tail_rule = M_RUN_TAIL_FIRST + static_cast<std::uint32_t>(rule);
    const std::size_t start = pos_;
    std::size_t last = start;
    node_arena::mark made = arena_.checkpoint();
    std::size_t values = memo_.value_count();
    const bool merging = opt(OPT_INTERNAL_FOLDED | OPT_INTERNAL_WORD_RUNS);
    bool ok = false;
    bool joined = false;
    unsigned apart = 0;
    for (;;) {
        std::size_t at = pos_;
        if (at <= n_ && (dead[at / 64] >> (at % 64) & 1)) break;
        for (std::size_t distance = at - last;; distance >>= 7) {
            if (distance < 0x80) {
                run_positions_.push_back(static_cast<std::uint8_t>(distance));
                break;
            }
            run_positions_.push_back(static_cast<std::uint8_t>(distance | 0x80));
        }
        last = at;
        sequence_stop answer = stop();
        if (answer != sequence_stop::go_on) {
            ok = answer == sequence_stop::closed;
            break;
        }
        // A run of this rule that closed before came by here: from here on
        // it read what this one would read, to the same close, so its items
        // from here are taken as they are. Runs that each hold the start of
        // the next (labels in spans in labels...) are so read once, not once
        // for each run that holds them. Such a place is one where an item
        // stands apart from the text before it, as it would here.
        if (at < run_tail_reach_)
            if (const memo_table::entry* e = memo_.find(tail_rule, at)) {
                if (items.tail) items.tail->next = e->value;
                else items.head = e->value;
                pos_ = e->end;
                ok = joined = true;
                break;
            }
        // A word or blank that joins the text before it extends that text in
        // place, as push_inline would join the node InlineElement makes.
        if (md_node* tail = items.tail; merging && tail && tail->str.ptr() + tail->str.len == s_ + pos_ &&
                                        takes_text(tail) && joins_at(pos_)) {
            if (std::size_t end = plain_element_end(pos_)) {
                ++steps_;
                extend_text(tail, end - pos_);
                pos_ = end;
                continue;
            }
        }
        md_node* element = nullptr;
        if (!InlineElement(element, no_emph)) break;
        push_inline(items, element);
        // Every few such places are enough: a later run that has come onto
        // this one's way stops at the next of them.
        if (element && items.tail == element && stands_apart(element) && apart++ % run_tail_every == 0)
            run_items_.push_back({static_cast<std::uint32_t>(at), element});
    }
    if (ok) {
        // Places close to the close cost little to read again.
        for (std::size_t i = first_item; i < run_items_.size(); ++i)
            if (pos_ - run_items_[i].first > run_tail_near) {
                memo_.store(tail_rule, run_items_[i].first, static_cast<std::uint32_t>(pos_), run_items_[i].second);
                run_tail_reach_ = std::max(run_tail_reach_, pos_);
            }
        if (joined) items.tail = nullptr;  // somewhere in the items taken; no caller reads it
    }
    run_items_.resize(first_item);
    if (!ok) {
        std::size_t at = start;
        for (std::size_t i = first; i < run_positions_.size();) {
            std::size_t distance = 0;
            for (unsigned shift = 0;; shift += 7) {
                std::uint8_t byte = run_positions_[i++];
                distance |= static_cast<std::size_t>(byte & 0x7F) << shift;
                if (!(byte & 0x80)) break;
            }
            at += distance;
            if (at <= n_) dead[at / 64] |= std::uint64_t{1} << (at % 64);
        }
        // The run's elements are dropped with it; unless the memo table kept
        // one of them, the nodes made for them are given back.
        items = node_list{};
        if (memo_.value_count() == values) arena_.release_since(made);
    }
    run_positions_.resize(first);
    return ok;
}

// Whether a node of a run takes no text after it and would take none of the
// text before it: where it stands, the run's items can start over from it.
inline bool parser::stands_apart(const md_node* n) {
    const std::uint16_t k = n->key;
    return k != STR && k != SPACE && k != APOSTROPHE && k != LIST && k != WORDRUN && k != TEXTREFERENCE;
}

// Inline, so that each caller's names are matched as the constants they are.
[[gnu::always_inline]] inline bool parser::open_tag(std::string_view lower, std::string_view upper) {
    if (!match('<')) return false;
    SpaceAcrossLine();
    if (!match(lower) && !match(upper)) return false;
    SpaceAcrossLine();
    while (HtmlAttr()) {
    }
    return match('>');
}

// Whether text of the source that follows n directly may join it: a text
// run, a blank or line end, or (where writers read folded content) an
// apostrophe, which then writes the text after its mark, or a TEXTREFERENCE.
// Only where no writer looks at finer structure. An apostrophe also joins the text
// before it (see push_inline), so that an apostrophe node holds one "'"
// mark, the last in its text, and text on either side of it (the text
// before may start with an escaped "'").
[[gnu::always_inline]] inline bool parser::takes_text(const md_node* n) const {
    const std::uint16_t k = n->key;
    bool joins = k == APOSTROPHE || k == TEXTREFERENCE ? opt(OPT_INTERNAL_FOLDED)
                 : k == STR || k == SPACE ? opt(OPT_INTERNAL_FOLDED) || word_run_takes(n)
                                          : k == WORDRUN;
    return joins && !n->children && n->str.ptr() >= s_ && n->str.ptr() < s_ + n_;
}

// Whether text that starts at source position at may join the text node
// before it. Hyphens of two text nodes (an escaped "-" and the text after it)
// stay apart: LaTeX writes a run of hyphens within one text differently from
// hyphens of two texts. Where runs stay within lines, a line end and "<"
// before "!" end one too.
[[gnu::always_inline]] inline bool parser::joins_at(std::size_t at) const {
    if (at >= n_ || at == 0) return true;
    const char before = s_[at - 1];
    const char c = s_[at];
    if (before == '-' && c == '-') return false;
    return !(options_ & (OPT_INTERNAL_RUNS_WITHIN_LINES | OPT_INTERNAL_WORD_RUNS)) || joins_within_run(before, c);
}

// Where InlineElement would make one STR or SPACE of the source's own bytes
// that push_inline then merges, the end of that element; 0 elsewhere.
inline std::size_t parser::plain_element_end(std::size_t p) const {
    int c = at(p);
    switch (c) {
    case ' ': {
        // One blank is a SPACE of its own unless blanks, a line end or
        // backslash (breaks) or an emphasis mark (a line of them) follow.
        int next = at(p + 1);
        if (next < 0) return 0;
        if (byte_classes[static_cast<std::size_t>(next)] == byte_text) return p + 1;
        return next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '\\' || next == '_' || next == '*'
                   ? 0
                   : p + 1;
    }
    // Punctuation that starts no element: a symbol of one byte.
    case '(': case ')': case ',': case ';': case '?': case '/': case '#':
        return p + 1;
    case '.':
        return opt(OPT_SMART_TYPOGRAPHY) && (looking_at(p, "...") || looking_at(p, ". . .")) ? 0 : p + 1;
    default:
        break;
    }
    if (c == '$' || !text_char_at(p)) return 0;
    std::size_t end = text_run_end(p);
    if (opt(OPT_COMPATIBILITY)) return end;
    c = at(end);
    return c == '_' || c == '\'' || c == '^' || c == '~' ? 0 : end;
}

} // namespace markdown::detail
