// The recursive-descent recogniser for the extended Markdown grammar: one
// method per grammar rule, ordered choice with the position restored on
// failure, and node values that only the successful path keeps. Internal to
// the engine.
#pragma once

#include "engine/node.hpp"
#include "engine/packed_leaves.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace markdown {
class lazy_inline_notes;
} // namespace markdown

namespace markdown::detail {

// Node kinds that exist only between parsing and expansion: spans and captions
// whose inner text is parsed again once the outer parse has succeeded.
enum pending_kind : std::uint16_t {
    PENDING_STRONG = 200,
    PENDING_EMPH = 201,
    PENDING_CAPTION = 202,
    PENDING_TOC = 203,
    PENDING_ITEM = 204,        // a list item's text as pieces of its parser's input (item_text)
    PENDING_LOOSE_ITEM = 205,  // the same, its last block a paragraph
    // 206 is WORDRUN (node.hpp)
    PENDING_ITEM_SLICE = 207,  // a tight list item of one slice of its parser's input: its text
    PENDING_LOOSE_ITEM_SLICE = 208,  // a loose one: its text, followed by a blank line
};

// The text of a list item: its lines without their indent, the blank lines
// between its blocks and a mark ("\x01") between blocks not parted by a blank
// line, kept as slices of the input it was read from. Nested items would
// otherwise copy their text once per level; put together only when the item
// is parsed, the text can take the place of the lines it comes from.
struct item_text {
    static constexpr std::uint32_t block_mark = 0xFFFFFFFFu;
    // Numbers in pairs, the first few in place: most items are a line or
    // two, and every item made one allocation for them otherwise.
    class piece_list {
    public:
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        const std::uint32_t* data() const { return spilled_.empty() ? in_place_ : spilled_.data(); }
        std::uint32_t* data() { return spilled_.empty() ? in_place_ : spilled_.data(); }
        std::uint32_t operator[](std::size_t i) const { return data()[i]; }
        std::uint32_t& back() { return data()[size_ - 1]; }
        void push_pair(std::uint32_t first, std::uint32_t second) {
            if (spilled_.empty() && size_ + 2 <= in_place_count) {
                in_place_[size_++] = first;
                in_place_[size_++] = second;
                return;
            }
            if (spilled_.empty()) spilled_.assign(in_place_, in_place_ + size_);
            spilled_.insert(spilled_.end(), {first, second});
            size_ += 2;
        }

    private:
        static constexpr std::size_t in_place_count = 8;
        std::uint32_t in_place_[in_place_count];
        std::size_t size_ = 0;
        std::vector<std::uint32_t> spilled_;
    };
    piece_list pieces;  // begin and end of each slice; block_mark, 0 for the mark
    void add(std::size_t begin, std::size_t end) {
        if (end <= begin) return;
        if (!pieces.empty() && pieces[pieces.size() - 2] != block_mark && pieces.back() == begin)
            pieces.back() = static_cast<std::uint32_t>(end);
        else
            pieces.push_pair(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end));
    }
    void add_block_mark() { pieces.push_pair(block_mark, 0); }
    void append(const item_text& other) {
        for (std::size_t i = 0; i < other.pieces.size(); i += 2)
            if (other.pieces[i] == block_mark) add_block_mark();
            else add(other.pieces[i], other.pieces[i + 1]);
    }
};

// Internal option bits, set by the driver for the output format.
// OPT_INTERNAL_FOLDED: the parser folds the tree where the writers read the
// folded shapes alike (no abbreviations in the source): text runs, blanks and
// line ends that are contiguous in the source are kept as one STR node;
// spans, labels, quotations and apostrophes hold their text; paragraphs and
// rows are packed as they are parsed, packed leaves stand for spans (see
// inline_packing), and a reference named by a plain label is a TEXTREFERENCE.
// The HTML writer reads these shapes itself, every other writer through the
// shared reading of folded content (writer.hpp).
// OPT_INTERNAL_RUNS_WITHIN_LINES: with OPT_INTERNAL_FOLDED, a run ends at a
// line end and between "<" and "!", so that a run holds words and single
// blanks only: a writer that writes a line end of a text otherwise than a
// line end of its own, or an HTML comment inside a text as raw output, then
// reads a run as it reads its pieces.
constexpr std::uint64_t OPT_INTERNAL_FOLDED = 1ull << 40;
constexpr std::uint64_t OPT_INTERNAL_RUNS_WITHIN_LINES = 1ull << 43;
// OPT_INTERNAL_WORD_RUNS (node.hpp): in place of OPT_INTERNAL_FOLDED, where
// the source may define abbreviations: a run is a WORDRUN of words (texts
// without a blank) and single blanks or line ends taking turns, starting with
// a word, so that applying abbreviations can tell its pieces apart again.
// OPT_INTERNAL_SCRIPTS_AS_TEXT: "^" and "~" make no superscripts or subscripts.
constexpr std::uint64_t OPT_INTERNAL_SCRIPTS_AS_TEXT = 1ull << 44;
// OPT_INTERNAL_SPAN_TEXT: the text of a span or caption, whose first block's
// content is taken out of it (a plain block stays unpacked for that).
constexpr std::uint64_t OPT_INTERNAL_SPAN_TEXT = 1ull << 46;

// Bounds that keep every input linear: nested brackets, quotes, spans and
// HTML elements within one parse, and parses nested in parses (quotes, list
// items, emphasis). Past them the text stays plain text.
constexpr int max_rule_depth = 40;
constexpr int max_parse_nesting = 16;

// Memoised rules (ids of the memo table).
enum memo_rule : std::uint32_t {
    M_LABEL, M_EMPH_SPAN, M_STRONG_SPAN, M_SINGLE_QUOTED, M_DOUBLE_QUOTED, M_BACKTICK_QUOTED, M_CODE,
    M_NOTE_REFERENCE, M_STRONG, M_EMPH, M_IMAGE, M_ANY_LINK, M_RAW_HTML, M_MARKDOWN_TAG_OPEN,
    M_HTML_BLOCK_IN_TAGS, M_DEF_LOOKAHEAD, M_EMPH_STRONG_STAR, M_EMPH_STRONG_UL, M_CITATION,
    M_INLINES, M_NOTE_SCAN, M_SETEXT_HEADING,
    M_SPAN_SCAN_FIRST,  // one id for each of the four span scans (marked_span) follows
    M_RUN_TAIL_FIRST = M_SPAN_SCAN_FIRST + 4,  // one id for each sequence_rule follows (sequence_until)
    M_TAG_FIRST = M_RUN_TAIL_FIRST + 6,  // one id per block tag follows
};

// Position-keyed results of retried rules. Dense markup stores an entry for
// every few bytes of input, so in a hostile paragraph this table is much of
// the memory a conversion takes. An entry is one 8-byte word: position and
// rule, and an answer (a failure mark, the end as a distance from the
// position, or the index of a record holding a value or a far end: 8 bytes,
// the end and the value's node reference). Words lie
// in the order of their hash ("ordered" linear probing), so a lookup stops as
// soon as it passes the place its key would hold, and a large table can be
// filled to seven eighths. Past a few segments it grows by an eighth at a
// time, in place: new segments go in front and every word moves towards the
// start, so the table is never alive twice.
class memo_table {
public:
    memo_table() = default;
    // Blocks it holds know where to go back to.
    memo_table(const memo_table&) = delete;
    memo_table& operator=(const memo_table&) = delete;
    static constexpr std::uint32_t failed = 0xFFFFFFFFu;
    static constexpr std::uint32_t failed_at_end = 0xFFFFFFFEu;  // ran to the end of the input
    static constexpr std::uint32_t rule_bits = 7;
    static constexpr std::uint32_t rule_limit = 1u << rule_bits;
    // What a lookup found: valid until the next call on the table.
    struct entry {
        std::uint32_t end = 0;
        md_node* value = nullptr;
    };
    const entry* find(std::uint32_t rule, std::size_t position) const;
    // Counts every value ever remembered: when it has not grown, no remembered
    // value refers to a node made since.
    std::size_t value_count() const { return values_stored_; }
    md_node* value_of(const entry* e) const { return e->value; }
    // A result that cannot be remembered (past 2^24 records kept at once: a
    // single block of tens of megabytes) is simply worked out again.
    void store(std::uint32_t rule, std::size_t position, std::uint32_t end, md_node* value);
    // Forgets the entries before a position (a finished block: nothing before
    // it is asked again); what is known about later text stays.
    void forget_before(std::size_t position);
    // The most words one lookup reads: how far the farthest word lies from
    // the slot its probe starts at, and one more.
    std::size_t longest_probe() const;
    std::size_t slot_count() const { return slots_; }
    std::size_t entry_count() const { return count_; }
    // Empty again for another parse, at a cost bounded by a constant per
    // segment (never a wipe of a large table): a small table is zeroed, a
    // larger one given back.
    void clear();
    // A table up to a segment's size is one segment (of its size) of its own;
    // a larger one is made of whole segments.
    static constexpr unsigned segment_bits = 14;
    static constexpr std::size_t segment_slots = std::size_t{1} << segment_bits;

private:
    static constexpr std::size_t records_per_chunk = 4096;
    struct record_chunk {
        std::uint32_t ends[records_per_chunk];
        node_ref values[records_per_chunk];
    };
    static constexpr std::size_t segment_bytes = segment_slots * sizeof(std::uint64_t);
    // A large table takes its segments and record chunks from slabs of 32 MB,
    // given back whole once nothing in them is in use. Allocations that large
    // are mapped on their own, so their memory then goes back to the system,
    // where blocks of a few dozen kilobytes freed into the middle of the heap
    // stay resident through the writing that follows the parse. Pages of a
    // slab that nothing touched cost nothing.
    class block_pool {
    public:
        static constexpr std::size_t slab_bytes = std::size_t{32} << 20;
        void* take(std::size_t bytes);
        void give(void* block, std::size_t bytes);

    private:
        std::vector<std::unique_ptr<std::byte[]>> slabs_;
        std::size_t used_ = slab_bytes;  // of the last slab
        std::vector<void*> free_[2];      // segments, record chunks
        std::size_t live_ = 0;
    };
    struct segment_return {
        block_pool* pool = nullptr;  // none: a small table's own array
        void operator()(std::uint64_t* segment) const {
            if (pool) pool->give(segment, segment_bytes);
            else delete[] segment;
        }
    };
    struct chunk_return {
        block_pool* pool = nullptr;
        void operator()(record_chunk* chunk) const {
            if (pool) pool->give(chunk, sizeof(record_chunk));
            else delete chunk;
        }
    };
    using segment_ptr = std::unique_ptr<std::uint64_t[], segment_return>;
    using chunk_ptr = std::unique_ptr<record_chunk, chunk_return>;
    segment_ptr new_segment(std::size_t slots);
    chunk_ptr new_chunk();
    std::uint64_t& word(std::size_t i) const { return segments_[i >> segment_bits][i & (segment_slots - 1)]; }
    // Fibonacci hashing: entries of neighbouring positions and rules land far
    // apart. The hash is one-to-one, so words are ordered by it without ties,
    // and a slot's share of the hash range keeps that order when the table
    // grows.
    static std::uint64_t hash_of(std::uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }
    static std::size_t home_of(std::uint64_t hash, std::size_t homes) {
        return static_cast<std::size_t>(((hash >> 32) * homes) >> 32);
    }
    bool place(std::uint64_t& w);
    void grow();
    void rebuild(std::size_t slots, std::uint32_t first_kept);
    template <bool dropping> void settle(std::size_t from, std::uint32_t first_kept);
    void compact_records();
    block_pool pool_;  // before what it lends, which goes back to it first
    std::vector<segment_ptr> segments_;
    std::size_t slots_ = 0;
    std::size_t homes_ = 0;  // slots a probe may start at; those after them take the last run's overflow
    std::size_t count_ = 0;
    std::size_t kept_ = 0;
    std::size_t values_stored_ = 0;
    std::vector<chunk_ptr> records_;
    std::size_t record_count_ = 0;
    mutable entry found_;
};

// Remembers the answer to "first position at or after p where X holds" as an
// interval, so that repeated scans for the same closer cost linear time.
struct scan_cache {
    std::size_t low = 1, high = 0;  // empty: low > high
};

// The bytes that autolinks' look-ahead for their ">" passed in every parse on
// this thread so far. Openers that find no closer make no nodes: a scan that
// went over the same text again for each of them would show only here.
std::size_t autolink_bytes_scanned();

// The inline work of every parse on this thread so far: elements tried,
// places a span's scan for its closing marks stood, and bytes passed looking
// for the end of a citation key or variable. Openers whose scans find
// nothing make no nodes: a scan that went over the same text again for each
// of them would show here.
std::size_t inline_work_done();

// Rules whose body is a run of inline elements up to a closing mark. From a
// given position such a run goes the same way whichever rule instance reached
// it, so a run that failed marks every position it passed, and later runs of
// the same rule that reach one of them fail at once: each position is passed
// by at most one failing run of each rule.
enum sequence_rule : std::uint8_t {
    SEQ_LABEL, SEQ_SINGLE_QUOTED, SEQ_DOUBLE_QUOTED, SEQ_BACKTICK_QUOTED, SEQ_EMPH_STRONG_STAR, SEQ_EMPH_STRONG_UL,
    SEQ_COUNT,
};
static_assert(static_cast<std::uint32_t>(M_RUN_TAIL_FIRST) + SEQ_COUNT == static_cast<std::uint32_t>(M_TAG_FIRST), "every sequence rule has a memo rule id for its tails");
enum class sequence_stop { go_on, closed, failed };

// Buffers of a parse that the next parse can use again. Nested parses of list
// items and spans come by the thousand, most of them a line long, and each
// would otherwise allocate its memo table and indexes anew. One parser at a
// time uses them; clear() readies them for the next at a cost bounded by a
// constant (large buffers are given back, not wiped).
struct parser_scratch {
    memo_table memo;
    std::vector<std::uint64_t> dead_runs[SEQ_COUNT];
    std::vector<std::uint8_t> run_positions;  // see parser::run_positions_
    // Stacks that every parse leaves empty: see parser::span_scan_places_, parser::run_items_.
    std::vector<std::uint32_t> span_scan_places;
    std::vector<std::pair<std::uint32_t, md_node*>> run_items;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bracket_pairs;
    std::vector<std::uint32_t> bracket_open;
    std::string item_recipe;  // a list item's slices, before the arena keeps them
    void clear();
};

// Four bits for each position of a parse (0 for none), in pages made when a
// position in them first takes an answer: most text has spans in few places,
// and a page is 8,192 positions (of a parse that has that many; most nested
// parses are a line long).
class span_answer_pages {
public:
    unsigned get(std::size_t position) const {
        const std::size_t page = position >> page_bits;
        if (page >= pages_.size() || !pages_[page]) return 0;
        const std::size_t at = position & (page_positions - 1);
        return pages_[page][at / 2] >> (at % 2 * 4) & 0xF;
    }
    // Adds the answer's bits to the position's (which held none); the parse
    // has `positions` positions.
    void add(std::size_t position, unsigned answer, std::size_t positions) {
        const std::size_t page = position >> page_bits;
        if (page >= pages_.size()) pages_.resize(page + 1);
        if (!pages_[page]) {
            const std::size_t on_page = std::min(page_positions, positions - (page << page_bits));
            pages_[page] = std::make_unique<std::uint8_t[]>(on_page / 2 + 1);
        }
        const std::size_t at = position & (page_positions - 1);
        pages_[page][at / 2] |= static_cast<std::uint8_t>(answer << (at % 2 * 4));
    }

private:
    static constexpr unsigned page_bits = 13;
    static constexpr std::size_t page_positions = std::size_t{1} << page_bits;
    std::vector<std::unique_ptr<std::uint8_t[]>> pages_;
};

// A list under construction, in source order.
struct node_list {
    md_node* head = nullptr;
    md_node* tail = nullptr;
    void push(md_node* n) {
        if (!n) return;
        n->next = nullptr;
        if (tail) tail->next = n; else head = n;
        tail = n;
    }
    void push_front(md_node* n) {
        if (!n) return;
        n->next = head;
        head = n;
        if (!tail) tail = n;
    }
    void append_list(md_node* list) {
        for (md_node* n = list; n;) {
            md_node* next = n->next;
            push(n);
            n = next;
        }
    }
};

// How a byte reads inside text: as text under any options, as markup or a blank,
// or depending on the options (see parser::markup_char_len).
enum byte_class : std::uint8_t { byte_text, byte_markup, byte_depends };
inline constexpr std::array<byte_class, 256> byte_classes = [] {
    std::array<byte_class, 256> classes{};
    for (unsigned char c : std::string_view(" \t\n\r*_`&[]()<!#\\'\"?,;/.")) classes[c] = byte_markup;
    for (unsigned char c : std::string_view("-^{~|")) classes[c] = byte_depends;
    classes[0xE3] = byte_depends;
    return classes;
}();

// How a byte reads inside a text run under a set of options: text (0), markup
// (1), or the first byte of a three-byte sequence that may be markup (2, see
// parser::markup_char_len). One table for each setting of the four options
// that decide the bytes of byte_depends (run_table_index).
inline constexpr std::array<std::array<std::uint8_t, 256>, 16> run_tables = [] {
    std::array<std::array<std::uint8_t, 256>, 16> tables{};
    for (std::size_t index = 0; index < 16; ++index) {
        std::array<std::uint8_t, 256>& table = tables[index];
        for (std::size_t c = 0; c < 256; ++c) table[c] = byte_classes[c] == byte_markup ? 1 : 0;
        table['-'] = index & 1 ? 1 : 0;     // smart typography
        table['^'] = index & 2 ? 1 : 0;     // notes
        table['{'] = index & 4 ? 1 : 0;     // CriticMarkup
        table['~'] = table['|'] = index & 8 ? 0 : 1;  // compatibility
        table[0xE3] = 2;
    }
    return tables;
}();

// What is known of a text parsed again, a part of one parsed whole before:
// it holds no NUL or 0xFF byte (they ended that text), and it holds a
// carriage return only when that text did.
struct known_text {
    bool may_hold_cr = true;
};

class parser {
public:
    // Without scratch the parser keeps its buffers to itself. Without known,
    // the text is searched for the bytes known_text tells.
    parser(node_arena& arena, std::string_view text, std::uint64_t options, int nesting,
           parser_scratch* scratch = nullptr, const known_text* known = nullptr);
    ~parser();
    parser(const parser&) = delete;
    parser& operator=(const parser&) = delete;

    // Start rules, each run until it fails (the driver's loop).
    md_node* run_doc();
    // The same for a list item's text, for the writers: a first block that is
    // a plain block or paragraph of one text is not made, its text goes to
    // first_text instead, a paragraph's with the line end after it (see
    // holds_folded_content); null when the first block is not such a block.
    md_node* run_doc_taking_first_text(text_ref& first_text);
    md_node* run_doc_for_metadata_only();
    // The heading sections of the text as a list; or, with `each`, handed to
    // it one at a time as they are read (each is gone once it returns).
    md_node* run_doc_for_toc(const std::function<void(md_node*)>& each = {});
    md_node* run_doc_for_opml();
    // Fails (returns false) unless the whole text is consumed.
    bool run_doc_for_critic(md_node*& result);

    std::uint64_t options() const { return options_; }
    known_text facts() const { return {has_cr_}; }

private:
    friend struct depth_guard;
    using node_ref = md_node*&;

    // --- runtime helpers ---
    bool eof() const { return pos_ >= n_; }
    int cur() const { return pos_ < n_ ? static_cast<unsigned char>(s_[pos_]) : -1; }
    int at(std::size_t i) const { return i < n_ ? static_cast<unsigned char>(s_[i]) : -1; }
    bool opt(std::uint64_t bit) const { return (options_ & bit) != 0; }
    bool match(char c) {
        if (pos_ < n_ && s_[pos_] == c) { ++pos_; return true; }
        return false;
    }
    bool match(std::string_view literal) {
        if (!looking_at(pos_, literal)) return false;
        pos_ += literal.size();
        return true;
    }
    bool looking_at(std::string_view literal) const { return looking_at(pos_, literal); }
    bool looking_at(std::size_t p, std::string_view literal) const {
        return p <= n_ && n_ - p >= literal.size() && std::memcmp(s_ + p, literal.data(), literal.size()) == 0;
    }
    text_ref ref(std::size_t begin, std::size_t end) const {
        return {s_ + begin, static_cast<std::uint32_t>(end - begin)};
    }
    md_node* node(std::uint16_t kind) { return arena_.node(kind); }
    md_node* node(std::uint16_t kind, text_ref text) { return arena_.node(kind, text); }
    md_node* node(std::uint16_t kind, std::string_view text) { return arena_.node(kind, text); }
    md_node* shallow_copy(const md_node* n);
    template <class Rule> bool memo(std::uint32_t rule, md_node*& out, Rule&& body, bool share = false);
    template <class Rule> bool memo_void(std::uint32_t rule, Rule&& body);
    // As memo, for a rule whose value may be a leaf of this kind holding
    // leaf_text(start, end): where writers read folded content, such a value
    // is remembered by its end alone and made again when asked for, so that a
    // run of inlines holding it may still pack its leaves (pack_inlines).
    // made_alike: every leaf of that kind the rule makes holds that text.
    template <class Rule, class LeafText>
    bool memo_leaf(std::uint32_t rule, std::uint16_t kind, md_node*& out, Rule&& body, LeafText&& leaf_text,
                   bool made_alike = false);
    // Values memo_leaf kept by their end alone: they count as remembered
    // values where only the count matters (pack_paragraph).
    std::size_t leaf_values_ = 0;
    std::size_t values_remembered() const { return memo_.value_count() + leaf_values_; }
    // As memo_void, but a failure found within `cheap` bytes (the body reports
    // how far it looked) is not remembered: it costs less to find again. Other
    // failures and spans shorter than 16 bytes are kept in `answers`, four
    // bits a byte of the parse: the span's length, or span_failed. In dense
    // emphasis nearly every position that opens a span has an answer, too
    // many for the memo table.
    template <class Rule>
    bool memo_span(std::uint32_t rule, span_answer_pages& answers, std::size_t cheap, Rule&& body);
    static constexpr unsigned span_failed = 1;  // no span is one byte long
    span_answer_pages span_answers_[2];  // strong, emphasis
    std::size_t looked_to_ = 0;
    // Where span scans in progress stood before something other than text,
    // for remembering where they stopped (see marked_span), and how far the
    // stops that the memo table holds lie (no place from there on has one).
    std::size_t span_scan_reach_ = 0;
    static constexpr std::size_t span_scan_near = 32;
    static constexpr unsigned span_scan_every = 8;
    // Work done so far, counted in inline elements, attributes and lines
    // tried. A rule that fails within a few steps is cheaper to try again
    // than to remember: most positions of a long run fail at once, and their
    // entries would make the memo table many times larger than the input.
    std::size_t steps_ = 0;
    static constexpr std::size_t memo_min_steps = 3;
    template <class Scan> std::size_t next_known(scan_cache& cache, std::size_t from, Scan&& scan);
    template <class Pred> std::size_t next_where(scan_cache& cache, std::size_t from, Pred&& pred);
    template <class Pred>
    std::size_t next_where(scan_cache& cache, std::size_t from, char first, char second, Pred&& pred);
    std::size_t next_literal(scan_cache& cache, std::size_t from, std::string_view literal);

    // Appends inline elements to `items` until `stop()` answers closed (true)
    // or failed, or an element fails (false). Elements are parsed with
    // `no_emph` as InlineElement takes it. On success items.tail may not be
    // the last item (see run_items_).
    template <class Stop>
    bool sequence_until(sequence_rule rule, node_list& items, bool no_emph, Stop&& stop);
    // Items of the runs in progress that stand apart from the text before
    // them, with where each began (see sequence_until), and how far the
    // closes of finished runs whose places the memo table holds lie.
    std::size_t run_tail_reach_ = 0;
    static bool stands_apart(const md_node* n);
    static constexpr std::size_t run_tail_near = 64;
    static constexpr unsigned run_tail_every = 4;
    std::unique_ptr<parser_scratch> own_scratch_;
    parser_scratch& scratch_;
    std::vector<std::uint64_t> (&dead_runs_)[SEQ_COUNT];
    // Positions passed by the runs in progress, each as its distance from the
    // one before, 7 bits a byte: a run that nothing closes passes every
    // element of its paragraph, and most elements are a few bytes long.
    std::vector<std::uint8_t>& run_positions_;
    std::vector<std::uint32_t>& span_scan_places_;  // see span_scan_reach_
    std::vector<std::pair<std::uint32_t, md_node*>>& run_items_;  // see run_tail_reach_

    // --- character classes (position-based, no consumption) ---
    std::size_t markup_char_len(std::size_t p) const;
    bool sentence_punct_at(std::size_t p) const;
    // Most bytes are plain text whatever the options; only a few need markup_char_len.
    bool text_char_at(std::size_t p) const {
        int c = at(p);
        if (c < 0) return false;
        switch (run_table_[static_cast<std::size_t>(c)]) {
        case 0: return true;
        case 1: return false;
        default: return markup_char_len(p) == 0;
        }
    }

    // The end of the run of text bytes from p.
    std::size_t text_run_end(std::size_t p) const {
        for (;;) {
            while (p < n_ && run_table_[static_cast<unsigned char>(s_[p])] == 0) ++p;
            if (p >= n_ || run_table_[static_cast<unsigned char>(s_[p])] == 1 || markup_char_len(p)) return p;
            ++p;
        }
    }
    std::size_t plain_element_end(std::size_t p) const;
    // The end of the plain elements that follow each other from p, one step
    // counted for each, up to the place the look-ahead matched; p for none.
    std::size_t plain_run_end(std::size_t p);

    bool word_char_at(std::size_t p) const;
    bool alnum_byte_at(std::size_t p) const;
    bool space_or_tab_at(std::size_t p) const { int c = at(p); return c == ' ' || c == '\t'; }
    bool line_end_at(std::size_t p) const { int c = at(p); return c == '\n' || c == '\r'; }
    bool visible_at(std::size_t p) const {
        int c = at(p);
        return c >= 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r';
    }
    bool white_or_end_at(std::size_t p) const { return p >= n_ || space_or_tab_at(p) || line_end_at(p); }
    std::size_t empty_line_end(std::size_t p) const;  // 0 when no EmptyLine at p
    // The first line-end byte at or after p, or the input's end. The rules
    // that a line start tries each look for its end: the last answer holds
    // for every position from where it was asked to the line's end.
    std::size_t line_end_from(std::size_t p) const {
        if (p >= n_) return n_;
        if (line_known_.low <= p && p <= line_known_.high) return line_known_.high;
        const void* nl = std::memchr(s_ + p, '\n', n_ - p);
        std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - s_) : n_;
        if (has_cr_) {
            const void* cr = std::memchr(s_ + p, '\r', end - p);
            if (cr) end = static_cast<std::size_t>(static_cast<const char*>(cr) - s_);
        }
        line_known_ = {p, end};
        return end;
    }
    mutable scan_cache line_known_;
    bool two_empty_lines_at(std::size_t p) const;

    // --- shared line rules ---
    bool SpaceOrTab();
    void skip_blanks() {
        while (pos_ < n_ && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }
    bool LineEnd() {
        int c = cur();
        if (c == '\n') { ++pos_; return true; }
        if (c == '\r') {
            ++pos_;
            if (cur() == '\n') ++pos_;
            return true;
        }
        return false;
    }
    bool EmptyLine();
    void SpaceAcrossLine();
    void UpTo3Spaces();
    bool SourceLine(text_ref& line);
    bool Line(md_node*& out);
    bool Indent();
    bool IndentedLine(md_node*& out);
    bool NonblankIndentedLine(md_node*& out);
    bool OptionallyIndentedLine(md_node*& out);
    bool AtxStart(md_node*& out);
    bool at_atx_start(std::size_t p) const;

    // --- inline spine ---
    bool Inlines(md_node*& out);
    bool inlines_body(md_node*& out);
    // A long run of inlines packs its leaves as it goes (packed_leaves.hpp):
    // every so many nodes, the finished leaves are packed and their nodes,
    // with the failed attempts made since, go back to the arena. The run's
    // node then holds the packed leaves as its text and the leaves after the
    // last packing as its children. One run at a time packs (the storage is
    // the parser's).
    struct inline_packing {
        std::size_t due = static_cast<std::size_t>(-1);  // the arena's node count that calls for a packing
        node_arena::mark made{};
        std::size_t values = 0;  // the memo table's count at made
        bool packed = false;     // packed_ holds this run's leaves
    };
    static constexpr std::size_t inline_packing_nodes = 1024;
    bool inline_packing_busy_ = false;
    std::string packed_;
    std::optional<packed_leaves_builder> packed_leaves_;  // writes to packed_
    bool packable_leaf(const md_node* leaf, bool long_run = false) const;
    void pack_inlines(inline_packing& packing, node_list& items, bool last);
    void push_inline(node_list& items, md_node* n);
    void push_inline_element(node_list& items, md_node* n);
    [[gnu::noinline]] void push_word_pieces(node_list& items, md_node* n);
    void push_heading_text(node_list& items, md_node* n);
    template <class Stop> bool extend_with_plain(md_node* tail, Stop&& stops_at);
    bool takes_text(const md_node* n) const;
    static bool pure_word(std::string_view text);
    [[gnu::noinline]] bool word_run_takes(const md_node* n) const;
    static bool word_run_piece(const md_node* n);
    bool joins_at(std::size_t at) const;
    [[gnu::noinline]] bool joins_within_run(char before, char c) const;
    void extend_text(md_node* n, std::size_t length);
    md_node* quotation(std::uint16_t kind, md_node* items);
    template <class Stop>
    bool quoted_items(std::uint16_t kind, sequence_rule rule, std::size_t mark, Stop&& stop, md_node*& value);
    bool InlineElement(md_node*& out, bool no_emph = false);
    bool InlineLineEnd(md_node*& out);
    bool LineBreak(md_node*& out);
    bool TerminalEndline();
    bool NormalEndline(md_node*& out);
    bool LineContinues();
    bool Str(md_node*& out);
    bool StrChunk(md_node*& out);
    bool AposChunk(md_node*& out);
    bool Superscript(md_node*& out);
    bool Subscript(md_node*& out);
    bool script_mark(char mark, std::uint16_t kind, md_node*& out);
    bool Space(md_node*& out);
    bool UlOrStarLine(md_node*& out);
    bool Entity(md_node*& out);
    bool EscapedChar(md_node*& out);
    bool Symbol(md_node*& out);

    // --- emphasis and code ---
    bool Strong(md_node*& out);
    bool Emph(md_node*& out);
    template <std::size_t width> bool pending_span(md_node*& out);
    bool StrongSpan();
    bool EmphSpan();
    template <std::size_t width> bool marked_span(std::uint32_t rule, span_answer_pages& answers);
    bool text_run();
    bool mark_ahead(int mark, std::size_t from);
    bool BracketedText();
    bool EmphAndStrong(char mark, md_node*& out);
    bool Code(md_node*& out);
    bool code_with(int count, md_node*& out);
    bool backticks_at(std::size_t p, int count) const;

    // --- links and images ---
    bool Label(md_node*& out);
    bool label_body(md_node*& out);  // Label's work, not remembered
    static const md_node* label_items(const md_node* label);
    bool label_can_start(std::size_t p) const;
    bool AnyLink(md_node*& out);
    bool any_link_body(md_node*& out);
    bool link_label(md_node*& out, bool& fresh);
    bool label_value(md_node*& out);
    bool ExplicitLink(md_node* label, md_node*& out);
    bool Source(text_ref& url);
    void UrlText();
    bool Title(text_ref& title);
    bool ReferenceLinkDouble(md_node* first, md_node*& out);
    void ReferenceLinkSingle(md_node* label, bool fresh, std::size_t start, md_node*& out);
    bool plain_label(const md_node* label, std::size_t start, std::size_t after) const;
    md_node* reference_link(md_node* reference);
    bool AngleLink(md_node*& out);
    md_node* email_link(std::size_t start, std::size_t end);
    bool TextLink(md_node* label, bool fresh, std::size_t start, md_node*& out);
    md_node* text_link_node(md_node* text_link);
    bool AutoLinkUrl(md_node*& out);
    bool AutoLinkEmail(md_node*& out);
    bool angle_link_rest(std::size_t& end);
    bool Image(md_node*& out);

    // --- notes, citations, variables, math, CriticMarkup ---
    bool NoteReference(md_node*& out);
    std::size_t note_text_end(std::size_t from);
    // Positions whose note text runs into a blank line or the end (one bit each):
    // in a long unclosed run every "[" has this answer, too many for the memo table.
    std::vector<std::uint64_t> note_scan_failed_;
    bool CitationReference(md_node*& out);
    bool CitationReferenceDouble(md_node*& out);
    bool CitationReferenceSingle(md_node*& out);
    bool RawCitationReference(text_ref& key);
    std::size_t close_on_line(std::size_t p);
    // The record of a citation of this key: citations of one key share it
    // (writers only read it), so a source cited many times costs a node a citation.
    link_record* citation_record(text_ref key);
    std::array<link_record*, 8> citation_records_{};  // the latest record of each key, by hash
    bool Variable(md_node*& out);
    bool MathSpan(md_node*& out);
    bool MathInline(md_node*& out);
    bool SingleDollarMath(md_node*& out);
    bool DoubleDollarMath(md_node*& out);
    template <class Close> bool dollar_math(std::size_t marks, scan_cache& cache, Close&& close_at, md_node*& out);
    // With substitution_as_text, a substitution keeps its texts as one, the
    // deletion ending at its first "~>" (read so by print_critic_node_tree).
    bool CriticMarkup(md_node*& out, bool substitution_as_text = false);
    bool critic_pair(std::string_view open, std::string_view close, scan_cache& cache, std::uint16_t kind,
                     md_node*& out);
    bool CriticSubstitution(md_node*& out, bool as_text);

    // --- smart punctuation ---
    bool SmartPunct(md_node*& out);
    bool SingleQuoted(md_node*& out);
    bool DoubleQuoted(md_node*& out);
    bool BackTickQuoted(md_node*& out);

    // --- inline HTML ---
    // With answer_only, out is the remembered node itself (never to be put in
    // a tree): the block rules only ask whether the tag is there.
    bool MarkdownHtmlTagOpen(md_node*& out, bool answer_only = false);
    bool MarkdownOnAttr();
    bool HtmlAttr();
    bool HtmlBlockName();
    bool RawHtml(md_node*& out);
    bool HtmlCommentSpan();
    bool ScriptElement();
    std::size_t script_close_end(std::size_t p) const;

    // --- headings and metadata lines ---
    bool SetextHeadingAny(md_node*& out);
    bool SetextHeading(bool level_one, md_node*& out);
    bool EqualsUnderline();
    bool DashUnderline();
    template <char mark> bool underline_of();
    bool AutoLabel(md_node*& out);
    std::size_t auto_label_end(std::size_t p) const;
    text_ref take_heading_text(node_list& items, std::size_t values);
    bool MetaDataKeyValue(md_node*& out);
    bool MetaDataValue(md_node*& out);
    bool KeyLineStart();
    bool MetaDataEnd();
    bool MetaDataStart();
    bool MetaDataKey(md_node*& out);
    bool MetaData(md_node*& out);
    bool metadata_ahead();

    // --- block choice and leaf blocks ---
    bool Doc(md_node*& out);
    bool Block(md_node*& out, bool in_section);
    bool HeadingSection(md_node*& out);
    bool Heading(md_node*& out);
    bool heading_ahead();
    bool AtxHeading(md_node*& out);
    bool AtxInline(md_node*& out);
    bool atx_text_ends_at(std::size_t p);
    bool Para(md_node*& out);
    md_node* pack_paragraph(md_node* block, std::size_t block_start, const node_arena::mark& made, std::size_t values);
    md_node* pack_row(md_node* cells, const node_arena::mark& made, std::size_t values);
    bool Plain(md_node*& out);
    bool BlockQuote(md_node*& out);
    bool Verbatim(md_node*& out);
    bool Fenced(md_node*& out);
    bool fenced_with(int count, md_node*& out);
    bool HorizontalRule();
    bool ImageBlock(md_node*& out);
    bool TOC(md_node*& out);

    // --- lists ---
    bool OrderedList(md_node*& out);
    bool BulletList(md_node*& out);
    template <class Marker> bool list_of(std::uint16_t kind, md_node*& out, Marker&& marker);
    bool ListTight(md_node*& out);
    bool ListLoose(md_node*& out);
    bool ListItem(md_node*& out, bool tight);
    bool ItemStart();
    bool ListBlock(item_text& text);
    bool ListBlockLine(text_ref& line);
    bool ListContinuationBlock(item_text& text);
    bool EmptyList();
    bool Bullet();
    bool Enumerator();
    bool BulletMark();
    bool EnumeratorMark();
    bool blanks_after_marker(std::size_t start);

    // --- tables ---
    bool Table(md_node*& out);
    bool TableCaption(md_node*& out);
    bool TableBody(md_node*& out);
    bool TableRow(md_node*& out);
    bool TableLine();
    bool TableCell(md_node*& out);
    bool EmptyCell(md_node*& out);
    bool FullCell(md_node*& out);
    bool SeparatorLine(md_node*& out);
    bool AlignmentCell(char& letter);

    // --- definitions ---
    bool DefinitionList(md_node*& out);
    bool definition_list_ahead();
    bool Term(md_node*& out);
    bool Definition(md_node*& out);
    bool colon_then_line(text_ref& line);
    bool Glossary(md_node*& out);
    bool Note(md_node*& out);
    bool RawNoteReference(text_ref& label);
    bool raw_marked_label(text_ref& label);
    bool RawNoteBlock(md_node*& out);
    // "[^label]:" or "[#label]:", up to three spaces in, and the blanks after
    // it: a note or glossary entry starts (notes on). Leaves pos_ where it
    // stopped; the caller restores it.
    bool note_definition_start(text_ref& label);
    // The source node of a note or glossary entry: the entries so far, its
    // first block, the further blocks that start indented, and its label.
    md_node* note_source(std::uint16_t kind, std::uint16_t label_kind, text_ref label, node_list& entries,
                         md_node* first_block);
    bool LinkReference(md_node*& out);
    std::size_t plain_label_end(std::size_t p, std::string& text) const;
    bool RefSrc(text_ref& url);
    bool RefTitle(text_ref& title);
    bool ref_title_text(char close);
    bool Attributes(md_node*& out);
    bool Attribute(md_node*& out);
    bool Abbreviation(md_node*& out);

    // --- HTML blocks ---
    bool HtmlBlock(md_node*& out);
    bool MarkdownHtmlBlock(md_node*& out);
    bool html_block_body();
    bool StyleBlock(md_node*& out);
    // "<name", its attributes and ">", the name all in lower or all in upper
    // case. Leaves pos_ where it stopped; the caller restores it.
    bool open_tag(std::string_view lower, std::string_view upper);
    bool HtmlBlockInTags();
    bool html_element(int tag_index, bool nesting);
    bool html_element_body(int tag_index, bool nesting, bool& reached_end);
    bool close_tag_at(std::size_t p, std::string_view lower, std::string_view upper, std::size_t& end) const;
    bool HtmlBlockSelfClosing();
    // 0: not known; 1: fails; 2: fails, running to the end unclosed.
    int html_failure_known(int tag_index, std::size_t p) const;
    void remember_html_failure(int tag_index, std::size_t p, bool at_end);

    // --- outline and table-of-contents readings ---
    bool TOCPlain();
    bool OPMLHeading(md_node*& out);
    bool OPMLPlain(md_node*& out);
    // Whether test() matches here, asked only for the answer: pos_ stays, and
    // the nodes the test made go back unless a rule remembered one meanwhile
    // (a document of many headings would otherwise keep each one's nodes twice).
    template <class Test> bool matches_here(Test&& test);
    // A node of kind over items, keeping the text of one text item itself
    // where the writers read that shape (grammar_lists_tables.cpp).
    md_node* node_of_items(std::uint16_t kind, const node_list& items, std::size_t values);

    node_arena& arena_;
    const std::uint8_t* run_table_;  // run_tables' table for the options
    const char* s_;
    std::size_t n_;
    bool has_cr_ = true;  // whether the text holds a carriage return at all
    std::size_t pos_ = 0;
    std::uint64_t options_;
    int nesting_;
    int depth_ = 0;
    memo_table& memo_;
    // One-entry cache of the look-ahead InlineElement that Inlines runs after a line end.
    std::size_t lookahead_at_ = static_cast<std::size_t>(-1);
    std::size_t lookahead_end_ = 0;
    md_node* lookahead_value_ = nullptr;
    // Where run_doc_taking_first_text wants the first block's text, until that block is read.
    text_ref* first_text_ = nullptr;
    // The list of a word's pieces Str made last in a folded tree (see
    // push_inline_element); never null, so that no element is taken for it.
    static md_node* no_word_pieces() { return reinterpret_cast<md_node*>(alignof(md_node)); }
    md_node* word_pieces_ = no_word_pieces();
    bool lookahead_ok_ = false;
    // Closer caches.
    scan_cache critic_add_, critic_del_, critic_subst_mid_, critic_subst_end_, critic_mark_, critic_comment_;
    scan_cache close_bracket_, comment_close_, script_close_, style_close_, math_bracket_, math_paren_;
    scan_cache single_dollar_stop_, double_dollar_stop_;
    scan_cache angle_link_stop_;  // the next '>' or line end, for autolinks
    std::size_t autolink_scanned_ = 0;  // see autolink_bytes_scanned
    std::size_t scan_steps_ = 0;  // see inline_work_done, with steps_
    scan_cache title_close_[2];
    scan_cache code_close_[5], paragraph_break_, quote_close_[3];
    scan_cache flat_close_[6];
    scan_cache pipe_;  // the next '|', for tables
    scan_cache citation_key_;  // the next "[#"
    scan_cache close_on_line_;  // the next "]" or line end (close_on_line)
    // Where the last '*' and the last '_' are (n_ for none), found on first use.
    static constexpr std::size_t unknown_position = static_cast<std::size_t>(-1);
    std::size_t last_mark_[2] = {unknown_position, unknown_position};
    scan_cache definition_run_;
    std::size_t definition_run_end_ = 0;
    bool definition_run_result_ = false;
    // Set when the last block element tried ran to the end of the input unclosed.
    bool html_failed_at_end_ = false;
    // Where an element of a block tag fails (and where it runs to the end
    // unclosed): one bit per byte for a tag once it has more failures than
    // those bits would cost in the memo table (a run of unclosed tags fails at
    // every tag). Made on first use.
    struct html_failures {
        static constexpr std::size_t tags = 48;
        std::uint32_t counts[tags] = {};
        std::vector<std::uint64_t> failed[tags];
        std::vector<std::uint64_t> at_end[tags];
    };
    std::unique_ptr<html_failures> html_failures_;
    // Matching "]" of every "[" (BracketedText), built on first use.
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& bracket_pairs_;
    bool brackets_indexed_ = false;
    std::size_t bracket_hint_ = 0;
    // Line starts of the terms read by the last definition list that failed (DefinitionList).
    std::vector<std::uint32_t> failed_term_lines_;
};

struct depth_guard {
    explicit depth_guard(parser& p) : p_(p), ok(++p.depth_ <= max_rule_depth) {}
    ~depth_guard() { --p_.depth_; }
    depth_guard(const depth_guard&) = delete;
    depth_guard& operator=(const depth_guard&) = delete;
    parser& p_;
    const bool ok;
};

// Replaces pending spans, captions and RAW blocks in a tree by their parsed
// content (the raw-block expansion of the driver).
// Tables of contents add at most twice the source's size (or 64 KB) in all.
// With `in_place`, every text of the tree is the conversion's own, which list
// items may overwrite as they are parsed again.
// With known, every text parsed again is a part of one that a parser read
// whole, with these facts.
// The texts of tables of contents made, by the text they were made from.
using toc_texts = std::map<const char*, text_ref>;
// The table of contents of a text (kept by the arena).
text_ref toc_text(node_arena& arena, std::string_view text);
// With lazy_notes (for writing only), the inline notes of plain text in the
// document's own paragraphs are left for the writing to make.
void expand_tree(node_arena& arena, md_node*& list, std::uint64_t options, int nesting, std::size_t source_size = 0,
                 bool in_place = false, const known_text* known = nullptr, toc_texts made = {},
                 bool for_writing = false, lazy_inline_notes* lazy_notes = nullptr);
// Parses inline notes' texts (each with two line ends) one after another, as
// expansion parses the note of a reference in the document's own paragraphs,
// into the arena, with one set of parse buffers for all of them.
std::function<md_node*(std::string_view text)> inline_note_parser(node_arena& arena, std::uint64_t options);
// Whether a table of contents' text can stay a list read an item at a time.
bool lazy_toc_text(std::string_view text);
// Parses a text with the document rule (no preformatting) and expands it.
md_node* parse_fragment(node_arena& arena, std::string_view text, std::uint64_t options, int nesting);

} // namespace markdown::detail
