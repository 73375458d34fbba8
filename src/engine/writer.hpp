// State shared by the writers of one conversion, the lookups they share
// (link targets, note numbers) and the per-format printers. Internal.
#pragma once

#include "engine/node.hpp"
#include "engine/packed_leaves.hpp"
#include "engine/text_buffer.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace markdown {

// Knuth's lagged-Fibonacci generator (ran_array), one per conversion. Seeding
// takes as long as converting a short document, and most conversions draw no
// number at all: the seed is taken in when the first number is drawn, and the
// state the writers' own seed gives is worked out when the engine is compiled.
class random_source {
public:
    static constexpr long writer_seed = 310952L;
    void seed(long seed) {
        seed_ = seed;
        seeded_ = false;
        index_ = -1;
    }
    long next();

private:
    static constexpr int KK = 100, LL = 37, QUALITY = 1009;
    static constexpr long MM = 1L << 30;
    using state_array = std::array<long, KK>;
    static constexpr void fill(state_array& state, long* out, int n);
    static constexpr state_array started(long seed);
    void start(long seed);
    long cycle();
    long seed_ = 314159L;
    state_array state_{};
    std::array<long, QUALITY> buffer_{};
    int index_ = -1;  // -1: nothing seeded
    bool seeded_ = false;
};

struct writer_format;

// The link targets of a document by their labels, the one met last for each
// label: definitions (a LINK or REFERENCE node whose record holds the target)
// and headings and table captions, whose labels come from their text (or,
// for explicit labels, from a REFERENCE without a record holding the label). A
// heading or caption costs its node's reference and a slot: its label is
// made from its text when compared, and its record ("#label") when found,
// in one of a few records lent in turn (a target is read where it is found,
// never kept), so a document of many headings keeps no record for each.
class link_targets {
public:
    // A definition, a heading (H1 to H6) or a table.
    void add(md_node* target);
    // The record of the target named by label exactly, or null.
    link_record* find(std::string_view label);
    // The definitions' nodes (whose records may be rewritten in place).
    template <class Visit>
    void for_each_definition(Visit&& visit) const {
        for (std::uint64_t slot : slots_)
            if (slot && !made_from_text(node_at(target_of(slot)))) visit(node_at(target_of(slot)));
    }
    // Called on the url of every record made for a heading or caption.
    std::function<void(std::string& url)> rewrite_url;

private:
    static bool made_from_text(const md_node* n);
    static std::string label_of(const md_node* n);
    std::uint64_t* slot_for(std::string_view label, std::uint32_t hash);
    void grow();
    static node_ref target_of(std::uint64_t slot) { return static_cast<node_ref>(slot); }

    // The targets by the hash of their labels, each with its label's hash
    // above its reference (labels are made again only where hashes agree); 0 is empty.
    std::vector<std::uint64_t> slots_;
    std::size_t used_ = 0;
    struct lent {
        link_record record{};
        std::string label, url;
    };
    std::array<lent, 32> lent_{};
    std::size_t next_lent_ = 0;
};

// The notes, glossary entries and citation sources of a document by their
// labels (the note's own text), each label with its notes in the order of
// the notes list, the one to use next, and the number of the note of that
// label used last. A few words a note, however many there are.
class note_labels {
public:
    struct label {
        std::uint32_t first;          // its first note
        std::uint32_t next;           // its next note not used yet, or none
        int used = 0;                 // the number of its note used last, or 0
    };
    static constexpr std::uint32_t none = 0xFFFFFFFFu;
    // Room for this many notes, so that adding them moves nothing.
    void reserve(std::size_t notes);
    void add(md_node* note);
    // Every note is added: what only adding needs goes.
    void added() { std::vector<std::uint32_t>().swap(last_); }
    label* find(std::string_view text);
    md_node* note(std::uint32_t i) const { return node_at(notes_[i]); }
    // The note after note i of the same label, or none.
    std::uint32_t after(std::uint32_t i) const { return same_[i]; }

private:
    std::uint32_t* slot_for(std::string_view text);
    std::vector<node_ref> notes_;
    std::vector<std::uint32_t> same_;   // the next note of the same label
    std::vector<std::uint32_t> last_;   // per label, its last note so far (while adding)
    std::vector<label> labels_;
    std::vector<std::uint32_t> slots_;  // label number plus one, by the hash of its text; 0 is empty
};

// Some nodes of the arena's range, one bit for each 8 bytes of it, in pages
// of one arena chunk's bits made when a node in that chunk first joins: a
// document of many notes costs a few bits a note written.
class node_set {
public:
    bool contains(const md_node* n) const;
    void insert(const md_node* n);

private:
    static constexpr unsigned page_bits = 15;  // node references a page covers
    using page = std::pair<std::uint32_t, std::unique_ptr<std::uint64_t[]>>;
    // Where the page of ref is, or would go.
    std::vector<page>::const_iterator page_place(node_ref ref) const;
    std::vector<page> pages_;  // by page number, in order
};

// The inline notes of plain text whose references stand in the document's
// own paragraphs (not nested in another block): expansion marks their labels
// instead of making and parsing each note, the writing makes a note where its
// reference is first written, and its text is parsed only while the note is
// written (note_content), so a document of many such notes holds no tree of
// them at once.
class lazy_inline_notes {
public:
    // Parses a note's text (its label and two line ends) as expansion parses an inline note's.
    using parser_function = std::function<md_node*(std::string_view text)>;
    lazy_inline_notes(std::string_view source, parser_function parse) : source_(source), parse_(std::move(parse)) {}
    // Marks the reference of this label (a slice of the source); false for one elsewhere.
    bool mark(std::string_view label);
    // The note of a marked reference, made the first time it is asked (a LAZYNOTE), or null.
    md_node* take(node_arena& arena, std::string_view label);
    md_node* parse(std::string_view text) const { return parse_(text); }

private:
    std::string_view source_;
    parser_function parse_;
    std::vector<std::uint64_t> marked_;  // a bit per source byte, at a marked label's first byte
};

// The used notes by number (1 is the first referenced), as references.
class used_note_list {
public:
    std::size_t size() const { return notes_.size(); }
    md_node* operator[](std::size_t i) const { return node_at(notes_[i]); }
    void push_back(md_node* note) { notes_.push_back(node_ref_of(note)); }

private:
    std::vector<node_ref> notes_;
};

// The document's metadata keys by their labels, made from the metadata block
// when first asked, so that each variable costs constant time however many
// keys and blocks the document has. The first key of a label wins.
class metadata_keys {
public:
    // The key node (its children are the value) named by name, or null.
    md_node* find(std::string_view name, md_node* tree);

private:
    const md_node* tree_ = nullptr;
    bool made_ = false;
    // (hash of the key's label, key) in order of hash, keys of one hash in document order.
    std::vector<std::pair<std::size_t, node_ref>> keys_;
};

// Hands out the items of a list that is read as it is written (a document's
// table of contents, see holds_folded_content): each item lives only while
// visit(context, item) runs.
using lazy_list_reader =
    std::function<void(const md_node* list, struct writer_state& state, void (*visit)(void*, md_node*), void* context)>;

struct writer_state {
    explicit writer_state(std::uint64_t options, node_arena& arena);

    node_arena& arena;
    std::uint64_t options;
    // The format being written; the shared cases read it (never null while writing).
    const writer_format* format = nullptr;
    // Per run, so that the caller's options stay as given: the whole document
    // is written (asked for, or turned on by metadata), and its head is closed.
    bool complete_document = false;
    bool head_closed = false;
    int base_heading_level = 1;
    int quote_language = 0;
    std::string table_alignment;
    bool has_table_alignment = false;
    int table_column = 0;
    char cell_type = 0;
    bool printing_notes = false;
    md_node* notes;
    md_node* abbreviations;
    md_node* result_tree = nullptr;
    int footnote_backref = 0;
    int footnote_para_counter = 0;
    int max_footnote_number = 0;
    bool obfuscate = false;
    int max_citation = 0;
    int block_context = 5;
    unsigned footnote_seed = 0;
    int toc_depth = 0;
    random_source random;
    // LaTeX, OpenDocument and LyX writers.
    bool in_footnote = false;
    bool in_heading = false;
    bool list_para_open = false;
    // OpenDocument writer: a paragraph or heading element is open, so a block
    // of inline content writes into it instead of opening one of its own.
    bool in_paragraph = false;
    bool has_latex_footer = false;
    // Beamer writer: notes are written without blank lines (its note command
    // takes one paragraph), and blocks are being set in a frame or in a block
    // shown in article mode only (elsewhere they need a frame of their own).
    bool beamer = false;
    bool in_frame = false;
    std::string latex_footer;
    // RTF writer: the inline start and end tags that open and close a group
    // (sorted), and whether highlights are marked (the header has colours).
    std::vector<node_ref> rtf_tag_pairs;
    bool rtf_highlights = false;

    // Lookup indexes over the lists above, so that each link or note costs
    // constant time however many definitions the document has.
    // Label -> the link target of that label met last: a LINK or REFERENCE node
    // whose record holds the target (extract_references).
    link_targets link_index;
    note_labels note_index;  // the notes by label, made from the notes list when first asked
    bool notes_indexed = false;
    metadata_keys metadata;
    used_note_list used_by_number;  // number - 1 -> used note

    lazy_list_reader read_lazy_list;
    lazy_inline_notes* lazy_notes = nullptr;
    // Nodes of the arena lent to folded content while it is written (see
    // for_each_child), kept for the next folded node.
    std::vector<md_node*> spare_nodes;
    std::vector<link_record*> spare_links;  // the same for the records of links
    // Notes written where they are referenced (see note_body_scope).
    std::vector<const md_node*> notes_open;
    node_set notes_written;  // every note written once
    std::size_t repeated_note_budget = 1u << 20;  // bytes that notes written again may still add
    // OpenDocument writer: by the number of a cited source's note (less one),
    // its endnote number (first cited is 1), or 0 while it is not cited.
    std::vector<std::uint32_t> citation_numbers;
    std::uint32_t citations_numbered = 0;
    // Problems met while writing, handed to the caller (never printed).
    std::vector<std::string> problems;

private:
    // The line ends already in place before the next block (2 at the start:
    // nothing to separate from). Only the block functions below touch it.
    int padding = 2;
    friend void pad_output(text_buffer& out, int n, writer_state& state);
    friend void text_written(writer_state& state);
    friend void line_ended(writer_state& state);
    friend void blank_line_written(writer_state& state);
};

// Notes, glossary entries and citation sources that a writer prints where
// they are referenced. A reference met while its note is being written (the
// note refers to itself, directly, through other notes or from its own
// table), one nested more than max_note_nesting notes deep, and a reference
// to a note written before (for notes that may be written again: once such
// repeats have used up their share of the output) get a plain reference mark
// instead of the body. So no note is written inside itself, the writer's
// recursion stays shallow and the output stays proportional to the source.
class note_body_scope {
public:
    static constexpr std::size_t max_note_nesting = 8;
    enum repeat { written_again, written_once };
    note_body_scope(const md_node* note, const text_buffer& out, writer_state& state, repeat rule = written_again);
    ~note_body_scope();
    note_body_scope(const note_body_scope&) = delete;
    note_body_scope& operator=(const note_body_scope&) = delete;
    bool writes_body() const { return writes_; }
    // The note was written completely before this reference.
    bool written_before() const { return repeated_; }
    // Not written because notes nest too deep here, and never written before:
    // the writer gives its text as plain text after the mark, so nothing is lost.
    bool too_deep() const { return deep_; }

private:
    const md_node* note_;
    const text_buffer& out_;
    writer_state& state_;
    std::size_t start_;
    bool writes_ = false;
    bool repeated_ = false;
    bool deep_ = false;
};
// Where a used note is read to be written: a LAZYNOTE becomes the inline note
// it stands for, its text parsed, for as long as the scope lasts; after, it is
// a LAZYNOTE again and the nodes made meanwhile go back to the arena, unless
// a note was first used meanwhile (the list of used notes refers to it).
class note_content {
public:
    note_content(md_node* note, writer_state& state);
    ~note_content();
    note_content(const note_content&) = delete;
    note_content& operator=(const note_content&) = delete;

private:
    md_node* note_ = nullptr;
    writer_state& state_;
    text_field label_{};
    node_arena::mark made_{};
    node_arena::link_mark made_links_{};
    std::size_t used_ = 0;
    std::string text_;  // what the parsed nodes' texts lie in
};
// A note's text without its markup, for a note written where it is too deep to
// nest, followed by the text of the notes it refers to that are not written yet
// (each once, as " (n: text)"), so that nothing is lost and nothing nests.
std::string note_plain_text(const md_node* note, writer_state& state);
// Escaping shared by the XML writers (OpenDocument, OPML): markup characters
// become entities, characters XML cannot hold (controls other than tab and
// line ends, U+FFFE, U+FFFF) are dropped and bytes that are not UTF-8 become
// U+FFFD, so the document stays well-formed whatever the source holds.
void print_xml_string(text_buffer& out, std::string_view text);
// The text an inline HTML node stands for in formats that cannot hold HTML: a
// character reference gives its character (UTF-8; a name HTML 4 does not
// know stays as written, so nothing is lost); a tag gives nothing.
std::string html_character_text(std::string_view html);
// One character of text at i, escaped as above; returns the bytes it took.
std::size_t print_xml_char(text_buffer& out, std::string_view text, std::size_t i);
// Length of the well-formed UTF-8 sequence at i (1 for ASCII), or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// Typographic marks that smart typography writes for quotes, dashes and the like.
enum class mark { single_open, single_close, double_open, double_close, en_dash, em_dash, ellipsis, apostrophe };

// How one format spells the marks: the four quotes for each quote language
// (0 English, then as quote_language_for_label numbers them), then the other
// marks. A null entry leaves the spelling to the writer (LyX writes an inset).
struct mark_glyphs {
    const char* quotes[6][4];
    const char* en_dash;
    const char* em_dash;
    const char* ellipsis;
    const char* apostrophe;
};
// HTML and OpenDocument spell the marks with the same character references.
extern const mark_glyphs xml_mark_glyphs;

// Markup written around what a node holds; a null opening leaves the node to the writer.
struct span_markup {
    const char* open = nullptr;
    const char* close = nullptr;
};

// How one output format is written: what its writer hands the shared cases
// (print_shared_node and the helpers below) so that a node kind the formats
// write alike is written in one place.
using node_function = void (*)(text_buffer& out, md_node* n, writer_state& state);

struct writer_format {
    const char* name;  // in problems
    // Writes one node and what it holds; the shared cases write children with it.
    node_function node;
    // Writes text escaped for the format.
    void (*text)(text_buffer& out, std::string_view text, writer_state& state);
    const mark_glyphs* marks = nullptr;
    // Around the children.
    span_markup strong = {}, emph = {};
    // Around the node's escaped text.
    span_markup code = {}, superscript = {}, subscript = {};
    // Blocks: the opening after a blank line, the children, the closing on a line of its own.
    span_markup ordered_list = {}, bullet_list = {}, quote = {};
    // A list item: on a line of its own, its first block right after the opening.
    span_markup list_item = {};
    // A rule, as a block of its own.
    const char* rule = nullptr;
    // A metadata variable the document does not define: this, the escaped name and "]".
    const char* undefined_variable = nullptr;
    // The mark of a note not written where it is referenced, printf-style with its number.
    const char* note_mark = nullptr;
    // The format's own functions for node kinds each format writes its way (null: none).
    node_function metakey = nullptr, link = nullptr, image = nullptr, note_reference = nullptr,
                  citation = nullptr, cell = nullptr;
};

// Folded content. Where the parser folds (every format, when the
// source defines no abbreviations), some nodes keep what they hold as their
// own text instead of child nodes:
// - a paragraph: the text of the one inline HTML element or text it holds
//   (folded_leaf_is_html tells which), or its text, blank, inline HTML, dash,
//   note reference, line break and script leaves packed (packed_leaves.hpp),
//   before the
//   children it has (HTML packs a long paragraph, or a plain block, as it is
//   parsed, and spans among the leaves);
// - a table row: its cells packed, each holding one text or nothing;
// - a cell, a definition term, an emphasis or a strong span: its one text;
//   a span also its text before the one reference it holds
//   (span_keeps_text_before_reference);
// - a heading: its one text, after its label (then its only child), if any;
// - a quotation: its first text, or an apostrophe with text, before its children;
// - a list item: its first block, before its other blocks (its children):
//   the packed leaves of a plain block that is its only block, or the one
//   text of a plain block, or of a paragraph with the line end after it;
// - an apostrophe: the text before and after its mark, the last "'" of its text;
// - a TEXTREFERENCE: a link "[a]" named by its one plain text, and the text
//   after it, and an EMAILLINK: an e-mail autolink (for_folded_link).
// Writers read the first four through for_each_child (and print_children),
// which hands out every child as the node it stands for; apostrophes through
// apostrophe_mark_at.

// Whether n keeps some of what it holds as its own text.
inline bool holds_folded_content(const md_node* n) {
    if (!n->has_text()) return false;
    switch (n->key) {
    case PARA: return !n->children || holds_packed_leaves(n->text());
    case PLAIN: return holds_packed_leaves(n->text());
    case EMPH: case STRONG: return !n->children || span_keeps_text_before_reference(n);
    case TABLEROW: return !n->children && holds_packed_leaves(n->text());
    case CELL: case SINGLEQUOTED: case DOUBLEQUOTED: return true;
    case H1: case H2: case H3: case H4: case H5: case H6: return true;
    case TERM: return !n->children;  // a term of one text
    case BULLETLIST: return true;  // a list read as it is written: its text is what it is read from
    case LISTITEM: return true;  // its first block's packed leaves or one text, before its other blocks
    default: return false;
    }
}
// Whether the first block a list item holding folded content keeps is a
// paragraph (else a plain block).
inline bool item_holds_paragraph(const md_node* item) {
    const std::string_view text = item->text();
    return !text.empty() && !holds_packed_leaves(text) && text.back() == '\n';
}
using child_visitor = void (*)(void* context, md_node* child);
// The children of a node holding folded content, in order. A node made for
// folded content lives only during the call, and its next is the node after
// it (made for the call as well), so a writer that looks one node ahead sees
// what it would see in a tree that is not folded.
void visit_folded_children(const md_node* n, writer_state& state, child_visitor visit, void* context);
// Calls visit(child) for every child of n, folded or not.
template <class Visit>
void for_each_child(const md_node* n, writer_state& state, Visit&& visit) {
    if (holds_folded_content(n)) {
        visit_folded_children(
            n, state, [](void* v, md_node* c) { (*static_cast<std::remove_reference_t<Visit>*>(v))(c); }, &visit);
        return;
    }
    for (md_node* c = n->children; c; c = c->next) visit(c);
}
// A TEXTREFERENCE ("[a]" named by its one plain text, and the text it took in
// after it) handed out as the link and the text node it stands for, in the
// same way: each lives only during the call and has the node after it as
// next. An EMAILLINK the same, as the link (and record) it stands for.
void visit_folded_link(const md_node* n, writer_state& state, child_visitor visit, void* context);
template <class Visit>
void for_folded_link(const md_node* n, writer_state& state, Visit&& visit) {
    visit_folded_link(
        n, state, [](void* v, md_node* c) { (*static_cast<std::remove_reference_t<Visit>*>(v))(c); }, &visit);
}
// Where the mark of an apostrophe is in its text: the text before it and
// after it are what the apostrophe keeps (both empty for a plain "'").
inline std::size_t apostrophe_mark_at(std::string_view text) {
    std::size_t at = text.rfind('\'');
    return at == std::string_view::npos ? text.size() : at;
}

// The nodes a format writes as its description says, and those written alike
// in every format that describes them: node lists, plain blocks, typography.
// False for a node the writer has to write itself.
bool print_shared_node(text_buffer& out, md_node* n, writer_state& state);
// Each child of n, by the format's node function.
void print_children(text_buffer& out, const md_node* n, writer_state& state);
void print_node_list(text_buffer& out, md_node* list, writer_state& state);
// CriticMarkup left in the tree (no accept or reject pass): the text reads as
// if the changes were accepted. False for other kinds.
bool print_critic_as_accepted(text_buffer& out, md_node* n, writer_state& state);
// The label of a heading: its own label when it has one, else from its text.
std::string heading_label(const md_node* heading);
// The nodes of a heading's text (past its label) as a list. A heading that
// keeps its one text (see holds_folded_content) has it stand for the text
// node, which lives as long as this does (nothing names it by reference: it
// is the list's only node, and has no children).
class heading_text_nodes {
public:
    explicit heading_text_nodes(const md_node* heading);
    heading_text_nodes(const heading_text_nodes&) = delete;
    heading_text_nodes& operator=(const heading_text_nodes&) = delete;
    md_node* list() { return list_; }

private:
    md_node* list_ = nullptr;
    md_node text_{};
};
// The label of a table caption: its own label when it has one, else from its text.
std::string caption_label(const md_node* caption_children);
// The alignment letter of a table column, or `otherwise` past the known columns.
char table_alignment_at(const writer_state& state, int column, char otherwise);
// The metadata settings every format reads but does not write: the base heading
// level (by "baseheaderlevel" or one of the format's own keys) and the quote
// language. False for other keys.
bool read_format_setting(std::string_view key, const md_node* value, writer_state& state,
                         std::initializer_list<std::string_view> heading_level_keys);
// The target of a link or picture, or null when its label names nothing; then
// label holds what it named. A node without a record gets an empty one.
link_record* reference_target(md_node* n, std::string& label, writer_state& state);
// A note not written at this reference (see note_body_scope): the format's
// note mark and, for one too deep to nest, its text in parentheses.
void print_note_mark(text_buffer& out, int number, const md_node* note, const note_body_scope& scope,
                     writer_state& state);
// A citation of a source the document does not hold, as it stood: "[locator][#key]".
void print_citation_source_form(text_buffer& out, const md_node* n, std::string_view key, writer_state& state);
// The source of a citation written as a note where it is first cited, between
// open and close (OpenDocument and RTF).
void print_source_note(text_buffer& out, md_node* source, int number, std::string_view open, std::string_view close,
                       writer_state& state);
// A citation in the formats that write its source as a note (OpenDocument and
// RTF): source_found(source, number) writes a citation of a source the
// document holds; the rest is written alike.
template <class SourceFound>
void print_citation_with_note(text_buffer& out, md_node* n, writer_state& state, SourceFound&& source_found);
// An unresolved reference (see print_unresolved_reference) in the format's text.
void print_unresolved(text_buffer& out, md_node* n, std::string_view opening, std::string_view label,
                      writer_state& state);
// The spelling of m in the document's quote language (may be null, see above).
const char* mark_text(mark m, const mark_glyphs& glyphs, const writer_state& state);
// Writes m, only with smart typography on.
void print_mark(text_buffer& out, mark m, const mark_glyphs& glyphs, const writer_state& state);
// The mark of a typography node (APOSTROPHE, ELLIPSIS, ENDASH, EMDASH); false for other kinds.
bool typography_mark(int key, mark& m);
// Writes a link or picture whose label names nothing back as its source was:
// the opening ("[" or "!["), the first label, then the second label, or what
// stood between the two labels and the reference label. The format supplies
// markup (written as is), one node, a list of nodes, escaped text and the
// reference label.
template <class Markup, class Node, class Tree, class Text, class Label>
void print_unresolved_reference(const md_node* n, std::string_view opening, Markup&& markup, Node&& node, Tree&& tree,
                                Text&& text, Label&& label) {
    markup(opening);
    if (n->children) node(n->children);
    markup("]");
    if (n->children && n->children->next) {
        markup("[");
        tree(n->children->next);
        markup("]");
        return;
    }
    // A reference of two labels keeps what stood between them.
    if (n->has_text()) text(n->text());
    if (!n->has_text() || (n->link && !n->link->label.null())) {
        markup("[");
        label();
        markup("]");
    }
}

void report_problem(writer_state& state, std::string problem);
// A node kind the writer has no case for: a fault in the engine, not in the document.
void report_unknown_node(writer_state& state, std::string_view format, int key);
void report_unknown_node(writer_state& state, int key);

// The used note with that number (1 is the first referenced), or null.
md_node* used_note(int number, writer_state& state);

// Separates a block from what came before by up to n line ends, counting those already in place.
void pad_output(text_buffer& out, int n, writer_state& state);
// What a writer wrote last, so that pad_output adds only the line ends still missing:
// text (or markup) that needs the full separation, one line end, or a blank line.
void text_written(writer_state& state);
void line_ended(writer_state& state);
void blank_line_written(writer_state& state);
// The markup of a block on its own: separated by up to `before` line ends,
// and what follows it is separated in full.
void print_block_markup(text_buffer& out, int before, std::string_view markup, writer_state& state);

void extract_abbreviations(md_node* tree, writer_state& state);
void apply_abbreviations(md_node* tree, writer_state& state);
void extract_references(md_node* tree, writer_state& state);
// The found record (read only, never kept: a heading's is lent), or null.
link_record* find_link_target(std::string_view label, writer_state& state);
link_record* resolve_link(const md_node* n, writer_state& state);
int note_number(std::string_view label, writer_state& state);
int note_reference_number(md_node* n, writer_state& state);
md_node* find_attribute(std::string_view name, md_node* attributes);
// Footnote id of note n: n, or a random id with OPT_RANDOM_FOOTNOTE_IDS.
int footnote_id(int n, const writer_state& state);

// The dispatch, writing into a buffer (empty on failure; failed() when the
// output could not grow or go to the sink).
// The size hint (the source's length) lets the output grow in one step.
// Problems met on the way are added to problems when given. With a sink the
// whole text has gone to it when the call returns.
// The end of every writing: what is left goes to the sink (or the output is
// emptied when it cannot, and a problem says why), and the problems met go to
// problems when given.
void finish_writing(text_buffer& out, writer_state& state, std::vector<std::string>* problems);
text_buffer write_node_tree_to_buffer(md_node* tree, node_arena& arena, int format, std::uint64_t options,
                                      std::size_t size_hint = 0, std::vector<std::string>* problems = nullptr,
                                      output_sink* sink = nullptr, lazy_list_reader read_lazy_list = {},
                                      lazy_inline_notes* lazy_notes = nullptr);

template <class SourceFound>
void print_citation_with_note(text_buffer& out, md_node* n, writer_state& state, SourceFound&& source_found) {
    if (!n->link || n->link->label.null()) return;
    std::string_view key = n->link->label.view();
    if (key.substr(0, 2) == "[#") {
        state.format->text(out, key, state);
    } else {
        state.printing_notes = true;
        int number = note_number(key, state);
        if (md_node* source = used_note(number, state)) {
            source->key = CITATIONSOURCE;
            source_found(source, number);
        } else if (n->key == NOCITATION) {
            state.format->text(out, key, state);
        } else {
            print_citation_source_form(out, n, key, state);
        }
        state.printing_notes = false;
    }
    if (n->next && n->next->key == CITATION) out.append(" ");
}

// The formats that write with the shared cases.
extern const writer_format html_format;
extern const writer_format latex_format;
extern const writer_format odf_format;
extern const writer_format rtf_format;

// Whole documents, one function a format (the LaTeX family's format 3 may
// become 4 or 5 by the metadata key latexmode).
void print_html_document(text_buffer& out, md_node* tree, writer_state& state);
void print_text_document(text_buffer& out, md_node* tree, writer_state& state);
void print_latex_document(text_buffer& out, md_node* tree, writer_state& state);
void print_memoir_document(text_buffer& out, md_node* tree, writer_state& state);
void print_beamer_document(text_buffer& out, md_node* tree, writer_state& state);
void print_opml_document(text_buffer& out, md_node* tree, writer_state& state);
void print_odf_document(text_buffer& out, md_node* tree, writer_state& state);
void print_rtf_document(text_buffer& out, md_node* tree, writer_state& state);
void print_lyx_document(text_buffer& out, md_node* tree, writer_state& state);
void print_toc_document(text_buffer& out, md_node* tree, writer_state& state);
// The table of contents of heading sections handed over one at a time: `read`
// calls its argument with each section in document order (a section is not
// needed once that call returns). Written as print_toc_document writes their
// list, with what write_node_tree_to_buffer does around it.
text_buffer write_toc_in_turn(node_arena& arena, std::uint64_t options, std::size_t size_hint,
                              std::vector<std::string>* problems, output_sink* sink,
                              const std::function<void(const std::function<void(md_node*)>&)>& read);
void print_critic_node_tree(text_buffer& out, const md_node* list, int format);

// The quote language a "quoteslanguage" value names (in label form: lower case, no blanks):
// 1 Dutch, 2 French, 3 German, 4 German guillemets, 5 Swedish; -1 for any other value, which
// leaves the language as it was.
int quote_language_for_label(std::string_view label);
// The text of a metadata value (nothing for none), less trailing blanks.
std::string metadata_value_text(const md_node* value);
// The value of the document's metadata key of name's label, or null.
std::unique_ptr<std::string> metadata_value(std::string_view name, writer_state& state);

int latex_format_for_mode(int format, md_node* tree);

} // namespace markdown
