// Writer dispatch: prepares a tree (abbreviations, definitions) and runs the
// printer of the output format; the cases, escaping and marks the printers
// share. The link targets and notes they look up are writer_references.cpp's.
#include "engine/writer.hpp"
#include "engine/character_references.hpp"
#include "engine/markdown.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <utility>

namespace markdown {

// --- random numbers -------------------------------------------------------------

constexpr void random_source::fill(state_array& state, long* aa, int n) {
    // Refills `aa` from the lagged state: the first KK entries copy `state`, and each later entry
    // is the difference of the values KK and LL places back, masked with MM - 1. The last loops
    // then rebuild `state` from the newest values the same way, so the next fill continues the
    // sequence. `n` should be at least KK for the refreshed state to come from newly made values.
    int i, j;
    for (j = 0; j < KK; j++) aa[j] = state[static_cast<std::size_t>(j)];
    for (; j < n; j++) aa[j] = (aa[j - KK] - aa[j - LL]) & (MM - 1);
    for (i = 0; i < LL; i++, j++) state[static_cast<std::size_t>(i)] = (aa[j - KK] - aa[j - LL]) & (MM - 1);
    for (; i < KK; i++, j++)
        state[static_cast<std::size_t>(i)] = (aa[j - KK] - state[static_cast<std::size_t>(i - LL)]) & (MM - 1);
}

// Builds a starting state from `seed`. Being constexpr, it can run at compile time, which `start`
// uses for the writer's fixed seed.
constexpr random_source::state_array random_source::started(long seed) {
    constexpr int TT = 70;
    long x[KK + KK - 1]{};
    // The first KK slots take a value derived from the seed that doubles on each step and is
    // wrapped back below MM whenever it reaches MM.
    long ss = (seed + 2) & (MM - 2);
    for (int j = 0; j < KK; j++) {
        x[j] = ss;
        ss <<= 1;
        if (ss >= MM) ss -= MM - 2;
    }
    x[1]++;
    ss = seed & (MM - 1);
    // Runs one round per bit of the seed while `ss` is nonzero, then TT - 1 more rounds. For seed
    // 5, `ss` goes 5, 2, 1, 0 in three rounds, and then `t` counts down from 69.
    for (int t = TT - 1; t;) {
        // Spreads the first KK entries to the even slots and zeroes the odd ones, so the loop
        // below can fold the upper half back into the lower half using the two lags.
        for (int j = KK - 1; j > 0; j--) x[j + j] = x[j], x[j + j - 1] = 0;
        for (int j = KK + KK - 2; j >= KK; j--) {
            x[j - (KK - LL)] = (x[j - (KK - LL)] - x[j]) & (MM - 1);
            x[j - KK] = (x[j - KK] - x[j]) & (MM - 1);
        }
        // An odd low bit of `ss` rotates the array by one place and mixes the wrapped entry in at
        // LL.
        if (ss & 1) {
            for (int j = KK; j > 0; j--) x[j] = x[j - 1];
            x[0] = x[KK];
            x[LL] = (x[LL] - x[KK]) & (MM - 1);
        }
        if (ss) ss >>= 1;
        else t--;
    }
    state_array state{};
    int j;
    // Moves the working array into the state in rotated order: the first LL values go to the end,
    // and the rest go to the front.
    for (j = 0; j < LL; j++) state[static_cast<std::size_t>(j + KK - LL)] = x[j];
    for (; j < KK; j++) state[static_cast<std::size_t>(j - LL)] = x[j];
    // Ten full refills run before any value is handed out, so the first numbers are not taken
    // straight from the seed-derived array.
    for (j = 0; j < 10; j++) fill(state, x, KK + KK - 1);
    return state;
}

// The state for `writer_seed` is computed once as a static constexpr value and copied; any other
// seed is computed here at run time. Setting `index_` to -1 makes the next call to `next` refill
// the buffer.
void random_source::start(long seed) {
    static constexpr state_array writer_state = started(writer_seed);
    state_ = seed == writer_seed ? writer_state : started(seed);
    seeded_ = true;
    index_ = -1;
}

// Seeds lazily with `seed_` if `start` was never called. It fills QUALITY values and returns the
// first, leaving `index_` at 1 for `next`.
long random_source::cycle() {
    if (!seeded_) start(seed_);
    fill(state_, buffer_.data(), QUALITY);
    index_ = 1;
    return buffer_[0];
}

long random_source::next() {
    // Only the first KK values of each filled buffer are handed out.
    if (index_ < 0 || index_ >= KK) return cycle();
    // After the first value, `next` hands out buffer entries 1 to KK - 1 in turn, and then `cycle`
    // refills the buffer.
    return buffer_[static_cast<std::size_t>(index_++)];
}

// --- state ---------------------------------------------------------------------

writer_state::writer_state(std::uint64_t opts, node_arena& a)
    : arena(a), options(opts), complete_document(opts & OPT_COMPLETE_DOCUMENT) {
    // Detached nodes that serve as list heads for the notes and abbreviations the preparation
    // steps collect.
    notes = arena.node(DETACHED);
    abbreviations = arena.node(DETACHED);
    // The seed for random footnote ids comes from the system's random device, reduced to the range
    // 0 to 31999.
    if (options & OPT_RANDOM_FOOTNOTE_IDS) {
        std::random_device device;
        footnote_seed = device() % 32000;
    }
    // Always seeds with the fixed writer seed, so `start` copies the precomputed state and every
    // conversion draws the same sequence.
    random.seed(random_source::writer_seed);
}

// Without the option, the id is the note's number. With it, the id mixes `footnote_seed + n` and
// maps the result into the range 1 to 99999 (`x % 99999` gives 0 to 99998, plus one). The same
// seed and number always give the same id.
int footnote_id(int n, const writer_state& state) {
    if (!(state.options & OPT_RANDOM_FOOTNOTE_IDS)) return n;
    // Same note, same id within one conversion.
    std::uint64_t x = static_cast<std::uint64_t>(state.footnote_seed) + static_cast<std::uint64_t>(n);
    // The add, the xor-shifts and the multiplies spread every bit of the sum across the word, so
    // neighbouring note numbers get unrelated ids.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    return static_cast<int>(x % 99999) + 1;
}

// `padding` counts the line ends already written: 0 after text, 1 after a line end, 2 after a
// blank line. The loop writes `n - padding` line ends when that is positive. Afterwards `padding`
// becomes `min(n, padding) - 1`. For example, with padding 1 and n 2, one '\n' is written and
// padding becomes 0. Callers then write text and call `text_written`.
void pad_output(text_buffer& out, int n, writer_state& state) {
    while (state.padding < n) {
        out.append_char('\n');
        --n;
    }
    state.padding = n - 1;
}

// These three set the padding values that `pad_output` compares against.
void text_written(writer_state& state) { state.padding = 0; }
void line_ended(writer_state& state) { state.padding = 1; }
void blank_line_written(writer_state& state) { state.padding = 2; }

// Starts the markup after `before` line ends and marks text as written, so whatever follows needs
// its own padding.
void print_block_markup(text_buffer& out, int before, std::string_view markup, writer_state& state) {
    pad_output(out, before, state);
    out.append(markup);
    text_written(state);
}

// --- cases the formats share ------------------------------------------------------

void print_children(text_buffer& out, const md_node* n, writer_state& state) {
    if (holds_folded_content(n)) {
        for_each_child(n, state, [&](md_node* c) { state.format->node(out, c, state); });
        return;
    }
    print_node_list(out, n->children, state);
}

void print_node_list(text_buffer& out, md_node* list, writer_state& state) {
    for (md_node* n = list; n; n = n->next) state.format->node(out, n, state);
}

namespace {

// Makes n the node that folded text of that kind stands for (no text for an empty cell).
void stand_in(md_node& n, std::uint16_t kind, const char* text, std::size_t length, md_node* next) {
    // Overwrites every field the printers read, so a reused spare node keeps nothing from its last
    // use. A null `text` leaves the node without text.
    n.key = kind;
    if (text) n.str = text_ref{text, static_cast<std::uint32_t>(length)};
    else n.str = nullptr;
    n.children = nullptr;
    n.link = nullptr;
    n.next = next;
}

// Packed leaves (or cells), each handed out with the one after it (after the
// last: what follows the packed leaves) as its next. The one visited lives on the stack; the one after it must live in
// the arena's range (a node names its next by an offset into it), so it is
// a node lent by the writer's state.
md_node* borrow_spare_node(writer_state& state) {
    // Reuses a node lent back through `spare_nodes` when there is one, and otherwise takes a new
    // arena node with key 0. Every caller pushes the node back when its visit ends, so arena nodes
    // are recycled rather than piling up.
    if (state.spare_nodes.empty()) return state.arena.node(0);
    md_node* spare = state.spare_nodes.back();
    state.spare_nodes.pop_back();
    return spare;
}

// Holds two leaves at a time. For leaves A, B, C: A goes into `current`; when B arrives it goes
// into `ahead`, A's next becomes `ahead`, and A is visited; B is then copied into `current`, and
// so on. The last leaf (C) gets `after` as its next.
void visit_packed(std::string_view packed, bool cells, md_node* after, writer_state& state, child_visitor visit,
                  void* context) {
    md_node* ahead = borrow_spare_node(state);
    md_node current{};
    // The reference a span of one reference holds, for the one visited and the one after it.
    md_node* current_reference = nullptr;
    md_node* ahead_reference = nullptr;
    auto stand_in_leaf = [&](md_node& n, md_node*& reference, std::uint16_t kind, const char* p, std::size_t length) {
        // Outside table rows, a kind with a reference span becomes that span, with a borrowed
        // TEXTREFERENCE child holding the text. Each slot borrows its reference node once and
        // reuses it for later leaves.
        const std::uint16_t span = cells ? 0 : reference_span_kind(kind);
        if (!span) {
            stand_in(n, kind, p, length, nullptr);
            return;
        }
        if (!reference) reference = borrow_spare_node(state);
        stand_in(*reference, TEXTREFERENCE, p, length, nullptr);
        stand_in(n, span, nullptr, 0, nullptr);
        n.children = reference;
    };
    bool pending = false;
    for_each_packed_leaf(packed, [&](std::uint16_t kind, std::string_view text) {
        std::uint16_t key = cells ? static_cast<std::uint16_t>(CELL) : kind;
        // In a row, only CELL leaves carry text; any other packed kind stands in as an empty cell.
        const char* p = !cells || kind == CELL ? text.data() : nullptr;
        if (pending) {
            stand_in_leaf(*ahead, ahead_reference, key, p, text.size());
            current.next = ahead;
            visit(context, &current);
        }
        stand_in_leaf(current, current_reference, key, p, text.size());
        pending = true;
    });
    // The last leaf is still waiting and is visited with `after` as its next. If there were no
    // leaves, nothing is visited.
    if (pending) {
        current.next = after;
        visit(context, &current);
    }
    // Returns every borrowed node, including the reference nodes if any span used them.
    state.spare_nodes.push_back(ahead);
    for (md_node* reference : {current_reference, ahead_reference})
        if (reference) state.spare_nodes.push_back(reference);
}

} // namespace

// Rebuilds a LINK node, with a text child, from a folded link's text and visits it in place of the
// folded node.
void visit_folded_link(const md_node* n, writer_state& state, child_visitor visit, void* context) {
    std::string_view text = n->text();
    if (n->key == EMAILLINK || n->key == TEXTLINK) {
        // The link's record and its text node live in the arena's range; an
        // e-mail address's url ("mailto:" and the text) only while the link
        // is visited.
        link_record* record;
        // Link records are recycled the same way spare nodes are, and are reset before use so no
        // earlier url or title remains.
        if (state.spare_links.empty()) {
            record = state.arena.link({}, {}, {}, nullptr);
        } else {
            record = state.spare_links.back();
            state.spare_links.pop_back();
        }
        *record = link_record{};
        std::string url;
        std::string_view label = text;
        // For the address "a@b", the url becomes "mailto:a@b", and the label is the address
        // itself.
        if (n->key == EMAILLINK) {
            url = "mailto:";
            url += text;
            record->url = text_ref{url.data(), static_cast<std::uint32_t>(url.size())};
        } else {  // "[label](url)", the title empty before the ")"
            // For "[ab](u)" (7 bytes), `close` is 3, the label is "ab", the url starts at byte 5
            // with length 7 - 3 - 3 = 1 ("u"), and the title is the empty text at the final ")".
            const std::size_t close = text.find(']');
            label = text.substr(1, close - 1);
            record->url = text_ref{text.data() + close + 2, static_cast<std::uint32_t>(text.size() - close - 3)};
            record->title = text_ref{text.data() + text.size() - 1, 0};
        }
        md_node* child = borrow_spare_node(state);
        stand_in(*child, STR, label.data(), label.size(), nullptr);
        md_node link{};
        stand_in(link, LINK, nullptr, 0, n->next);
        link.children = child;
        link.link = record;
        visit(context, &link);
        // Both borrowed objects go back after the visit, so nothing the visitor kept may point at
        // them afterwards.
        state.spare_nodes.push_back(child);
        state.spare_links.push_back(record);
        return;
    }
    // The reference form is "[label]" followed by any text. For "[x] y", `close` is 2, the label
    // is "x", and the node after the link holds " y". For "[x]", nothing follows, and the link's
    // next is the folded node's own next.
    const std::size_t close = text.find(']');
    const std::size_t after_at = close + 1;
    // The label and the text after the link live in the arena's range: the
    // link names them by offsets.
    md_node* label = borrow_spare_node(state);
    md_node* after = borrow_spare_node(state);
    stand_in(*label, STR, text.data() + 1, close - 1, nullptr);
    const bool took_text = after_at < text.size();
    if (took_text) stand_in(*after, STR, text.data() + after_at, text.size() - after_at, n->next);
    md_node link{};
    // The link carries an empty text placed after its closing bracket, and its next is the node
    // holding the trailing text when there is one.
    stand_in(link, LINK, text.data() + after_at, 0, took_text ? after : n->next);
    link.children = label;
    // The link names the arena's empty link record rather than a borrowed one, so nothing has to
    // be returned for it.
    link.link = state.arena.empty_link();
    visit(context, &link);
    if (took_text) visit(context, after);
    state.spare_nodes.push_back(after);
    state.spare_nodes.push_back(label);
}

void visit_folded_children(const md_node* n, writer_state& state, child_visitor visit, void* context) {
    std::string_view text = n->text();
    md_node kept{};
    switch (n->key) {
    case PARA: case PLAIN:
        // Packed leaves come first, with the node's real children as what follows them, and then
        // those children are visited themselves.
        if (holds_packed_leaves(text)) {
            visit_packed(text, false, n->children, state, visit, context);
            for (md_node* c = n->children; c; c = c->next) visit(context, c);
        } else {  // one inline HTML element or one text
            stand_in(kept, folded_leaf_is_html(text) ? HTML : STR, text.data(), text.size(), nullptr);
            visit(context, &kept);
        }
        return;
    case TABLEROW:
        // A row's cells are all packed, and nothing follows the last one.
        visit_packed(text, true, nullptr, state, visit, context);
        return;
    case BULLETLIST:
        // Lists read lazily need the reader given to the writer. Without one, nothing is visited.
        if (state.read_lazy_list) state.read_lazy_list(n, state, visit, context);
        return;
    case LISTITEM:  // the plain block or paragraph it stands for first, then its other blocks
        if (holds_packed_leaves(text)) {
            stand_in(kept, PLAIN, text.data(), text.size(), n->children);
            visit(context, &kept);
        } else {
            // Its one text: a paragraph's ends in the line end after it.
            const bool paragraph = item_holds_paragraph(n);
            md_node* only = borrow_spare_node(state);
            // For "abc\n" in a paragraph item, the STR holds "abc"; a plain item keeps every byte.
            stand_in(*only, STR, text.data(), text.size() - (paragraph ? 1 : 0), nullptr);
            stand_in(kept, paragraph ? PARA : PLAIN, nullptr, 0, n->children);
            kept.children = only;
            visit(context, &kept);
            state.spare_nodes.push_back(only);
        }
        for (md_node* c = n->children; c; c = c->next) visit(context, c);
        return;
    case CELL: case H1: case H2: case H3: case H4: case H5: case H6:
        for (md_node* c = n->children; c; c = c->next) visit(context, c);
        stand_in(kept, STR, text.data(), text.size(), nullptr);
        visit(context, &kept);
        return;
    case SINGLEQUOTED: case DOUBLEQUOTED:
        // The first text, or an apostrophe when it holds a "'" (a text
        // holding one keeps a node of its own).
        stand_in(kept, text.find('\'') == std::string_view::npos ? STR : APOSTROPHE, text.data(), text.size(),
                 n->children);
        visit(context, &kept);
        for (md_node* c = n->children; c; c = c->next) visit(context, c);
        return;
    default:  // a span: its text, and the reference after it when it holds one
        stand_in(kept, STR, text.data(), text.size(), n->children);
        visit(context, &kept);
        for (md_node* c = n->children; c; c = c->next) visit(context, c);
        return;
    }
}

namespace {

// Text a node keeps in place of the text node it stands for, written as that node.
void print_kept_text(text_buffer& out, std::string_view text, md_node* next, writer_state& state) {
    md_node plain{};
    stand_in(plain, STR, text.data(), text.size(), next);
    state.format->node(out, &plain, state);
}

// An apostrophe: the text it keeps before its mark, the mark, and the text
// after it, which is followed by the node after the apostrophe.
void print_apostrophe(text_buffer& out, const md_node* n, writer_state& state) {
    std::string_view kept = n->text();
    std::size_t at = apostrophe_mark_at(kept);
    if (at > 0) print_kept_text(out, kept.substr(0, at), nullptr, state);
    print_mark(out, mark::apostrophe, *state.format->marks, state);
    if (at + 1 < kept.size()) print_kept_text(out, kept.substr(at + 1), n->next, state);
}

bool print_typography_node(text_buffer& out, const md_node* n, writer_state& state) {
    const mark_glyphs& glyphs = *state.format->marks;
    mark m;
    // An APOSTROPHE that keeps text takes the split path above; a bare one is printed as a single
    // mark below.
    if (n->key == APOSTROPHE && n->has_text()) {
        print_apostrophe(out, n, state);
        return true;
    }
    if (typography_mark(n->key, m)) {
        print_mark(out, m, glyphs, state);
        return true;
    }
    // Quotes are not single marks: they print an opening mark, the children, then the closing
    // mark, each chosen by quote language.
    if (n->key != SINGLEQUOTED && n->key != DOUBLEQUOTED) return false;
    const bool single = n->key == SINGLEQUOTED;
    print_mark(out, single ? mark::single_open : mark::double_open, glyphs, state);
    print_children(out, n, state);
    print_mark(out, single ? mark::single_close : mark::double_close, glyphs, state);
    return true;
}

// Returns false when the format has no markup for the span, so the caller falls back to the
// format's own case. With `text` set, the node's own text is escaped by the format; otherwise its
// children are printed.
bool print_span(text_buffer& out, const md_node* n, const span_markup& span, bool text, writer_state& state) {
    if (!span.open) return false;
    out.append(span.open);
    if (text) state.format->text(out, n->text(), state);
    else print_children(out, n, state);
    out.append(span.close);
    return true;
}

// Block markup starts after a blank line and closes on a new line. A format without this markup
// returns false.
bool print_block(text_buffer& out, const md_node* n, const span_markup& block, writer_state& state) {
    if (!block.open) return false;
    print_block_markup(out, 2, block.open, state);
    print_children(out, n, state);
    print_block_markup(out, 1, block.close, state);
    return true;
}

// Runs the format's handler when it has one. A null handler returns false, so the node counts as
// unhandled.
bool call(node_function f, text_buffer& out, md_node* n, writer_state& state) {
    if (!f) return false;
    f(out, n, state);
    return true;
}

} // namespace

// Handles the node kinds whose output comes from a format's description alone. It returns false
// when the format lacks the needed piece or the kind is not shared, and the format's writer then
// handles the node itself.
bool print_shared_node(text_buffer& out, md_node* n, writer_state& state) {
    const writer_format& format = *state.format;
    switch (n->key) {
    case LIST: case HEADINGSECTION: case BLOCKQUOTEMARKER:
        print_children(out, n, state);
        return true;
    case PLAIN:
        pad_output(out, 1, state);
        print_children(out, n, state);
        text_written(state);
        return true;
    case APOSTROPHE: case ELLIPSIS: case ENDASH: case EMDASH: case SINGLEQUOTED: case DOUBLEQUOTED:
        // Formats without mark glyphs return false and print typography nodes their own way.
        return format.marks && print_typography_node(out, n, state);
    case STRONG: return print_span(out, n, format.strong, false, state);
    case EMPH: return print_span(out, n, format.emph, false, state);
    case CODE: return print_span(out, n, format.code, true, state);
    case SUPERSCRIPT: return print_span(out, n, format.superscript, true, state);
    case SUBSCRIPT: return print_span(out, n, format.subscript, true, state);
    case ORDEREDLIST: return print_block(out, n, format.ordered_list, state);
    case BULLETLIST: return print_block(out, n, format.bullet_list, state);
    case BLOCKQUOTE: return print_block(out, n, format.quote, state);
    // The item's opening markup counts as a blank line, so its first block adds no padding of its
    // own.
    case LISTITEM:
        if (!format.list_item.open) return false;
        pad_output(out, 1, state);
        out.append(format.list_item.open);
        blank_line_written(state);
        print_children(out, n, state);
        out.append(format.list_item.close);
        text_written(state);
        return true;
    case HORIZONTALRULE:
        if (!format.rule) return false;
        print_block_markup(out, 2, format.rule, state);
        return true;
    case METAKEY: return call(format.metakey, out, n, state);
    case LINK: return call(format.link, out, n, state);
    case TEXTREFERENCE: case EMAILLINK: case TEXTLINK:
        for_folded_link(n, state, [&](md_node* c) { format.node(out, c, state); });
        return true;
    case IMAGE: case IMAGEBLOCK: return call(format.image, out, n, state);
    case NOTEREFERENCE: return call(format.note_reference, out, n, state);
    case CITATION: case NOCITATION: return call(format.citation, out, n, state);
    case CELL: return call(format.cell, out, n, state);
    case TABLESEPARATOR:  // the alignment of the table's columns, which its cells read
        state.table_alignment = std::string(n->text());
        return true;
    // Notes, citations and glossary entries are written where they are used,
    // as their text.
    case NOTESOURCE: case CITATIONSOURCE: case GLOSSARYSOURCE:
        // Source nodes print nothing where they stand in the tree, and print their children only
        // while notes are being printed.
        if (state.printing_notes) print_children(out, n, state);
        return true;
    case VARIABLE:
        if (!format.undefined_variable) return false;
        // A defined variable prints its metadata value. An undefined one prints the format's
        // opening markup, its escaped name and "]".
        if (std::unique_ptr<std::string> value = metadata_value(n->text(), state)) {
            format.text(out, *value, state);
        } else {
            out.append(format.undefined_variable);
            format.text(out, n->text(), state);
            out.append("]");
        }
        return true;
    default:
        return false;
    }
}

// `note_mark` is a printf-style format given the note's number. When the note scope is too deep to
// print the body there, the note's plain text follows in parentheses.
void print_note_mark(text_buffer& out, int number, const md_node* note, const note_body_scope& scope,
                     writer_state& state) {
    out.appendf(state.format->note_mark, number);
    if (scope.too_deep()) state.format->text(out, " (" + note_plain_text(note, state) + ")", state);
}

// With children and key "k", this prints "[" then the children, then "][#k]"; without children it
// prints "[#k]".
void print_citation_source_form(text_buffer& out, const md_node* n, std::string_view key, writer_state& state) {
    out.append("[");
    if (n->children) {
        state.format->node(out, n->children, state);
        out.append("][");
    }
    out.append("#");
    state.format->text(out, key, state);
    out.append("]");
}

// Tracks the highest citation number written. The block context is CITATION only while the body
// prints, and the outer context is restored afterwards. `printing_notes` stays set once any source
// note is printed.
void print_source_note(text_buffer& out, md_node* source, int number, std::string_view open, std::string_view close,
                       writer_state& state) {
    state.max_citation = std::max(state.max_citation, number);
    int outer = state.block_context;
    state.block_context = CITATION;
    out.append(open);
    blank_line_written(state);
    state.format->node(out, source->children, state);
    pad_output(out, 1, state);
    out.append(close);
    state.block_context = outer;
    state.printing_notes = true;
}

// Prints critic markup as if every change were accepted: additions and highlights print their
// text, substitutions print their children, and deletions and comments print nothing. Other kinds
// return false.
bool print_critic_as_accepted(text_buffer& out, md_node* n, writer_state& state) {
    switch (n->key) {
    case CRITICADDITION: case CRITICHIGHLIGHT:
        state.format->text(out, n->text(), state);
        return true;
    case CRITICSUBSTITUTION:
        print_children(out, n, state);
        return true;
    case CRITICDELETION: case CRITICCOMMENT:
        return true;
    default:
        return false;
    }
}

// A leading AUTOLABEL child names the heading. Otherwise the heading's own kept text does, and if
// there is none, the text of its children.
std::string heading_label(const md_node* heading) {
    const md_node* children = heading->children;
    if (children && children->key == AUTOLABEL) return label_from_string(children->text());
    if (heading->has_text()) return label_from_string(heading->text());
    return label_from_node_list(children);
}

// Skips a leading AUTOLABEL. A heading with kept text is listed as one STR held inside this
// object, so the list is only usable while the object lives.
heading_text_nodes::heading_text_nodes(const md_node* heading) {
    list_ = heading->children;
    if (list_ && list_->key == AUTOLABEL) list_ = list_->next;
    if (!heading->has_text()) return;
    stand_in(text_, STR, heading->str.ptr(), heading->str.len, nullptr);
    list_ = &text_;
}

// A leading TABLELABEL names the caption; otherwise the text of all its nodes does.
std::string caption_label(const md_node* caption_children) {
    const md_node* first = caption_children;
    return first && first->key == TABLELABEL ? label_from_string(first->text()) : label_from_node_list(first);
}

// Reads the alignment character saved from the table's separator row. With alignment "lc", column
// 1 gives 'c', while column 2 and negative columns give `otherwise`.
char table_alignment_at(const writer_state& state, int column, char otherwise) {
    if (column < 0 || static_cast<std::size_t>(column) >= state.table_alignment.size()) return otherwise;
    return state.table_alignment[static_cast<std::size_t>(column)];
}

// "baseheaderlevel" or any listed key sets the base heading level through atoi, so a value that is
// not a number gives 0. For "quoteslanguage", an unknown language leaves the setting unchanged but
// still counts as read. Any other key returns false.
bool read_format_setting(std::string_view key, const md_node* value, writer_state& state,
                         std::initializer_list<std::string_view> heading_level_keys) {
    bool level = key == "baseheaderlevel";
    for (std::string_view level_key : heading_level_keys) level = level || key == level_key;
    if (level) {
        state.base_heading_level = std::atoi(metadata_value_text(value).c_str());
        return true;
    }
    if (key != "quoteslanguage") return false;
    if (const int language = quote_language_for_label(label_from_string(metadata_value_text(value))); language >= 0)
        state.quote_language = language;
    return true;
}

// Gives the node an empty link record if it has none. A record with a url and no label is already
// a direct link and is returned as it is. Otherwise the reference is resolved, and `label` takes
// the record's label or, failing that, the children's text.
link_record* reference_target(md_node* n, std::string& label, writer_state& state) {
    if (!n->link) n->link = state.arena.link({}, {}, {}, nullptr);
    if (n->link->label.null() && !n->link->url.null()) return n->link;
    link_record* target = resolve_link(n, state);
    label = !n->link->label.null() ? std::string(n->link->label.view()) : node_list_text(n->children);
    return target;
}

// Passes the format's printers as callbacks, so unresolved references are written the same way in
// every format.
void print_unresolved(text_buffer& out, md_node* n, std::string_view opening, std::string_view label,
                      writer_state& state) {
    const writer_format& format = *state.format;
    print_unresolved_reference(
        n, opening, [&](std::string_view m) { out.append(m); }, [&](md_node* c) { format.node(out, c, state); },
        [&](md_node* c) { print_node_list(out, c, state); }, [&](std::string_view t) { format.text(out, t, state); },
        [&] { format.text(out, label, state); });
}

// Compares the label form of `name` with each attribute's stored text and returns the first match,
// or null.
md_node* find_attribute(std::string_view name, md_node* attributes) {
    std::string form = label_from_string(name);
    for (; attributes; attributes = attributes->next)
        if (attributes->text() == form) return attributes;
    return nullptr;
}

// --- escaping ------------------------------------------------------------------------

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return 1;
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // A sequence cut off by the end of the text counts as invalid.
    if (!n || i + n > text.size()) return 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    for (std::size_t k = 1; k < n; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    // No overlong forms, surrogates or code points past U+10FFFF.
    if (c == 0xE0 && byte(1) < 0xA0) return 0;
    if (c == 0xED && byte(1) >= 0xA0) return 0;
    if (c == 0xF0 && byte(1) < 0x90) return 0;
    if (c == 0xF4 && byte(1) >= 0x90) return 0;
    return n;
}

namespace {

// Encodes a code point as UTF-8 in one to four bytes. Callers pass only values up to 0x10FFFF.
std::string utf8_text(std::uint32_t code) {
    std::string text;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    return text;
}

} // namespace

// Anything not shaped like "&...;" with at least three bytes gives an empty string, and an unknown
// name returns the input unchanged. "&#65;" gives the code 65 as one byte, and "&#;" or "&#x;"
// give 0xFFFD.
std::string html_character_text(std::string_view html) {
    if (html.size() < 3 || html.front() != '&' || html.back() != ';') return {};
    std::string_view name = html.substr(1, html.size() - 2);
    std::uint32_t code = 0;
    if (name[0] != '#') {
        std::optional<char32_t> named = named_character_reference(name);
        if (!named) return std::string(html);
        return utf8_text(*named);
    }
    bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) code = 0xFFFD;
    for (char c : digits) {
        int d = c >= '0' && c <= '9'           ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
        // Parsing stops at the first non-digit, keeping the value read so far, or once the value
        // exceeds 0x10FFFF, which keeps the multiplication from overflowing 32 bits.
        if (d < 0 || code > 0x10FFFF) break;
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    // As a browser reads them: no NUL, surrogate or code point past Unicode.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    return utf8_text(code);
}

// Escapes one character and returns how many input bytes it consumed. Control bytes other than
// tab, newline and CR are dropped. A byte that does not start valid UTF-8 becomes a fixed
// three-byte sequence, and only that one byte is consumed, so the next byte is tried on its own.
std::size_t print_xml_char(text_buffer& out, std::string_view text, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
    case '"': out.append("&quot;"); return 1;
    case '&': out.append("&amp;"); return 1;
    case '<': out.append("&lt;"); return 1;
    case '>': out.append("&gt;"); return 1;
    case '\t': case '\n': case '\r': out.append_char(static_cast<char>(c)); return 1;
    default: break;
    }
    if (c < 0x20 || c == 0x7F) return 1;
    std::size_t n = utf8_sequence_length(text, i);
    if (!n) {
        out.append("\xEF\xBF\xBD");
        return 1;
    }
    // U+FFFE and U+FFFF are not characters.
    if (n == 3 && c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        static_cast<unsigned char>(text[i + 2]) >= 0xBE)
        return 3;
    out.append(text.substr(i, n));
    return n;
}

// Each step consumes at least one byte, so the loop always ends.
void print_xml_string(text_buffer& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) i += print_xml_char(out, text, i);
}

// --- dispatch -----------------------------------------------------------------------

void report_problem(writer_state& state, std::string problem) { state.problems.push_back(std::move(problem)); }

// The message names the format and the numeric node kind that no case handled.
void report_unknown_node(writer_state& state, std::string_view format, int key) {
    report_problem(state, "the " + std::string(format) + " writer has no case for node kind " + std::to_string(key));
}

void report_unknown_node(writer_state& state, int key) { report_unknown_node(state, state.format->name, key); }

// Passes a size hint of 0, so no space is reserved up front, and returns the whole text as a
// string.
std::string write_node_tree(md_node* tree, node_arena& arena, int format, std::uint64_t options,
                            std::vector<std::string>* problems) {
    return write_node_tree_to_buffer(tree, arena, format, options, 0, problems).take();
}

namespace {

void write_with_state(text_buffer& out, md_node* tree, int format, std::size_t size_hint, writer_state& state);

} // namespace

// An out-of-range format returns an empty buffer and, if a list was given, one problem. With a
// sink, the text is handed out as it is written instead of being held in full.
text_buffer write_node_tree_to_buffer(md_node* tree, node_arena& arena, int format, std::uint64_t options,
                                      std::size_t size_hint, std::vector<std::string>* problems, output_sink* sink,
                                      lazy_list_reader read_lazy_list, lazy_inline_notes* lazy_notes) {
    text_buffer out;
    if (format < OUTPUT_HTML || format > OUTPUT_TOC) {
        if (problems) problems->push_back("unknown output format " + std::to_string(format));
        return out;
    }
    writer_state state(options, arena);
    state.read_lazy_list = std::move(read_lazy_list);
    state.lazy_notes = lazy_notes;
    out.hand_out_to(sink);
    write_with_state(out, tree, format, size_hint, state);
    finish_writing(out, state, problems);
    return out;
}

// When the final hand-out fails, the reason is reported as either a refused write or a failed
// growth, and the buffer is emptied. The writer's problems are then appended to the caller's list.
void finish_writing(text_buffer& out, writer_state& state, std::vector<std::string>* problems) {
    if (!out.hand_out()) {
        report_problem(state, out.refused() ? "the output could not be written"
                                            : "the output could not grow: out of memory");
        out.clear();
    }
    if (problems) problems->insert(problems->end(), state.problems.begin(), state.problems.end());
}

namespace {

// One entry a format: its description (null for the writers that write
// without the shared cases), how a whole document is written, and whether
// abbreviations and definitions are taken out of the tree first.
struct writer_entry {
    const writer_format* format;
    void (*document)(text_buffer& out, md_node* tree, writer_state& state);
    bool prepared;
};

// Critic output needs only the tree and the mode, so the writer state goes unused.
template <int critic_format>
void print_critic_document(text_buffer& out, md_node* tree, writer_state&) {
    print_critic_node_tree(out, tree, critic_format);
}

// Entries follow the order of the format numbers, starting from OUTPUT_HTML. The static_assert
// ties the table's length to OUTPUT_TOC, so a new format needs an entry in that same order.
const writer_entry& writer_for(int format) {
    static const writer_entry writers[] = {
        {&html_format, print_html_document, true},                            // OUTPUT_HTML
        {nullptr, print_text_document, true},                                 // OUTPUT_TEXT
        {&latex_format, print_latex_document, true},                          // OUTPUT_LATEX
        {&latex_format, print_memoir_document, true},                         // OUTPUT_MEMOIR
        {&latex_format, print_beamer_document, true},                         // OUTPUT_BEAMER
        {nullptr, print_opml_document, false},                                // OUTPUT_OPML
        {&odf_format, print_odf_document, true},                              // OUTPUT_ODF
        {&rtf_format, print_rtf_document, true},                              // OUTPUT_RTF
        {nullptr, print_critic_document<OUTPUT_CRITIC_ACCEPT>, false},        // OUTPUT_CRITIC_ACCEPT
        {nullptr, print_critic_document<OUTPUT_CRITIC_REJECT>, false},        // OUTPUT_CRITIC_REJECT
        {nullptr, print_critic_document<OUTPUT_CRITIC_HIGHLIGHT>, false},     // OUTPUT_CRITIC_HIGHLIGHT
        {nullptr, print_lyx_document, true},                                  // OUTPUT_LYX
        {nullptr, print_toc_document, true},                                  // OUTPUT_TOC
    };
    static_assert(std::size(writers) == OUTPUT_TOC);
    return writers[format - OUTPUT_HTML];
}

// For a hint of 1000, this reserves 1250 bytes (capped one below the buffer's limit) and allows a
// repeated-note budget of 2000 + 1048576 bytes.
void write_with_state(text_buffer& out, md_node* tree, int format, std::size_t size_hint, writer_state& state) {
    // Room for the whole text at once, or, for text handed out as it comes,
    // for what is held between hand-outs.
    if (size_hint) out.reserve(std::min(size_hint + size_hint / 4, out.holds_at_most() - 1));
    state.result_tree = tree;
    state.repeated_note_budget = 2 * size_hint + (1u << 20);
    // Prepared formats first take abbreviations out of the tree, then apply them, then take out
    // reference definitions. The LaTeX mode may then change the format according to the tree,
    // which is why the entry is looked up again below.
    if (writer_for(format).prepared) {
        extract_abbreviations(tree, state);
        apply_abbreviations(tree, state);
        extract_references(tree, state);
        format = latex_format_for_mode(format, tree);
    }
    const writer_entry& writer = writer_for(format);
    state.format = writer.format;
    writer.document(out, tree, state);
}

} // namespace

// The numbers are row indexes into the quote glyph tables: 1 to 5 in the order of the rows after
// English. -1 means the label is unknown and the current setting stays.
int quote_language_for_label(std::string_view label) {
    if (label == "nl" || label == "dutch") return 1;
    if (label == "fr" || label == "french") return 2;
    if (label == "de" || label == "german") return 3;
    if (label == "germanguillemets") return 4;
    if (label == "sv" || label == "swedish") return 5;
    return -1;
}

// A null value gives an empty string. Trailing whitespace is always trimmed.
std::string metadata_value_text(const md_node* value) {
    std::string text;
    if (value) append_node_text(text, value);
    return std::string(trim_trailing_whitespace(text));
}

// Binary search over `pages_`, which is kept sorted by page number; a node's page number is its
// reference shifted right by `page_bits`.
auto node_set::page_place(node_ref ref) const -> std::vector<page>::const_iterator {
    return std::lower_bound(pages_.begin(), pages_.end(), ref >> page_bits,
                            [](const page& entry, std::uint32_t number) { return entry.first < number; });
}

// Each page is a bitmap of 2^page_bits bits stored in 64-bit words. Bit 70 of a page, for example,
// is bit 6 of word 1.
bool node_set::contains(const md_node* n) const {
    const node_ref ref = node_ref_of(n);
    const auto at = page_place(ref);
    if (at == pages_.end() || at->first != ref >> page_bits) return false;
    const std::uint32_t bit = ref & ((1u << page_bits) - 1);
    return at->second[bit / 64] >> (bit % 64) & 1;
}

// A missing page is created at its sorted place with all bits clear, so `page_place` keeps
// working. The offset rebuilds a mutable iterator from the const one.
void node_set::insert(const md_node* n) {
    const node_ref ref = node_ref_of(n);
    auto at = pages_.begin() + (page_place(ref) - pages_.cbegin());
    if (at == pages_.end() || at->first != ref >> page_bits)
        at = pages_.emplace(at, ref >> page_bits, std::make_unique<std::uint64_t[]>((std::size_t{1} << page_bits) / 64));
    std::uint64_t* bits = at->second.get();
    const std::uint32_t bit = ref & ((1u << page_bits) - 1);
    bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

// The hashed key list is rebuilt only when a different tree is asked about. Keys are hashed in
// their label form, and the stable sort keeps document order among equal hashes, so for duplicate
// keys the earliest one in the document is found.
md_node* metadata_keys::find(std::string_view name, md_node* tree) {
    if (!made_ || tree_ != tree) {
        made_ = true;
        tree_ = tree;
        keys_.clear();
        md_node* block = tree;
        while (block && block->key != METADATA) block = block->next;
        for (md_node* key = block ? block->children : nullptr; key; key = key->next)
            keys_.emplace_back(std::hash<std::string>()(label_from_string(key->text())), node_ref_of(key));
        std::stable_sort(keys_.begin(), keys_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    if (keys_.empty()) return nullptr;
    const std::string wanted = label_from_string(name);
    const std::size_t hash = std::hash<std::string>()(wanted);
    auto at = std::lower_bound(keys_.begin(), keys_.end(), hash,
                               [](const auto& entry, std::size_t h) { return entry.first < h; });
    for (; at != keys_.end() && at->first == hash; ++at)
        if (md_node* key = node_at(at->second); label_from_string(key->text()) == wanted) return key;
    return nullptr;
}

// Returns null when the key is absent, and otherwise the trimmed text of the key's value.
std::unique_ptr<std::string> metadata_value(std::string_view name, writer_state& state) {
    md_node* key = state.metadata.find(name, state.result_tree);
    if (!key) return nullptr;
    return std::make_unique<std::string>(metadata_value_text(key->children));
}

// Rows are indexed by quote language and columns by the quote mark's value. The four strings after
// the rows are the en dash, em dash, ellipsis and apostrophe.
const mark_glyphs xml_mark_glyphs = {
    {
        {"&#8216;", "&#8217;", "&#8220;", "&#8221;"},  // English
        {"&#8216;", "&#8217;", "&#8222;", "&#8221;"},  // Dutch
        {"&#39;", "&#8217;", "&#171;", "&#187;"},      // French
        {"&#8218;", "&#8216;", "&#8222;", "&#8220;"},  // German
        {"&#8250;", "&#8249;", "&#187;", "&#171;"},    // German guillemets
        {"&#8217;", "&#8217;", "&#8221;", "&#8221;"},  // Swedish
    },
    "&#8211;", "&#8212;", "&#8230;", "&#8217;",
};

// Dashes, the ellipsis and the apostrophe are the same in every language. For quotes, a language
// outside 0 to 5 uses row 0.
const char* mark_text(mark m, const mark_glyphs& glyphs, const writer_state& state) {
    switch (m) {
    case mark::en_dash: return glyphs.en_dash;
    case mark::em_dash: return glyphs.em_dash;
    case mark::ellipsis: return glyphs.ellipsis;
    case mark::apostrophe: return glyphs.apostrophe;
    case mark::single_open: case mark::single_close: case mark::double_open: case mark::double_close: break;
    }
    const int language = state.quote_language >= 0 && state.quote_language <= 5 ? state.quote_language : 0;
    return glyphs.quotes[language][static_cast<int>(m)];
}

// Prints nothing unless smart typography is on, and nothing when the format gives no glyph for the
// mark.
void print_mark(text_buffer& out, mark m, const mark_glyphs& glyphs, const writer_state& state) {
    if (!(state.options & OPT_SMART_TYPOGRAPHY)) return;
    if (const char* text = mark_text(m, glyphs, state)) out.append(text);
}

// Covers only the marks that print alone; quotes wrap their children and are handled by
// `print_typography_node`.
bool typography_mark(int key, mark& m) {
    switch (key) {
    case APOSTROPHE: m = mark::apostrophe; return true;
    case ELLIPSIS: m = mark::ellipsis; return true;
    case ENDASH: m = mark::en_dash; return true;
    case EMDASH: m = mark::em_dash; return true;
    default: return false;
    }
}

} // namespace markdown
