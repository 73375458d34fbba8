// The engine's document tree: node kinds, option bits, output formats, the
// node and link records, and the arena that owns every node of a conversion.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace markdown {

enum node_kind : std::uint16_t {
    LIST = 1, STR = 2, APOSTROPHE = 3, DOCUMENTEND = 4, PARA = 5, PLAIN = 6, LINEBREAK = 7, SPACE = 8,
    HEADINGSECTION = 9, H1 = 10, H2 = 11, H3 = 12, H4 = 13, H5 = 14, H6 = 15,
    METADATA = 17, METAKEY = 18, METAVALUE = 19, MATHSPAN = 20, STRONG = 21, EMPH = 22, LINK = 23,
    SOURCE = 24, TITLE = 25, AUTOLABEL = 27, IMAGE = 28, IMAGEBLOCK = 29, NOTEREFERENCE = 30, CODE = 31,
    HTML = 32, ELLIPSIS = 33, ENDASH = 34, EMDASH = 35, SINGLEQUOTED = 36, DOUBLEQUOTED = 37,
    BLOCKQUOTE = 38, BLOCKQUOTEMARKER = 39, RAW = 40, VERBATIM = 41, FENCETYPE = 42, FENCED = 43,
    DEFINITIONLIST = 44, TERM = 45, DEFINITION = 46, HORIZONTALRULE = 47, ORDEREDLIST = 48,
    BULLETLIST = 49, LISTITEM = 50, HTMLBLOCK = 51, TABLE = 52, TABLECAPTION = 53, TABLELABEL = 54,
    TABLESEPARATOR = 55, CELL = 56, CELLSPAN = 57, TABLEROW = 58, TABLEBODY = 59, TABLEHEAD = 60,
    REFERENCE = 61, NOTESOURCE = 62, CITATIONSOURCE = 63, SOURCEBRANCH = 64, NOTELABEL = 65,
    GLOSSARYLABEL = 66, ATTRVALUE = 67, ATTRKEY = 68, GLOSSARYSOURCE = 69, GLOSSARYSORTKEY = 70,
    GLOSSARYTERM = 71, CITATION = 72, NOCITATION = 73, CRITICADDITION = 74, CRITICDELETION = 75,
    CRITICSUBSTITUTION = 76, CRITICHIGHLIGHT = 77, CRITICCOMMENT = 78, SUPERSCRIPT = 79,
    SUBSCRIPT = 80, VARIABLE = 81, ABBREVIATION = 82, ABBR = 83, ABBRSTART = 84, ABBRSTOP = 85,
    TOC = 86, DETACHED = 87,
    // Made only where the HTML writer alone reads the tree: a reference named
    // by its own label of one plain text ("[a]", with no "[]" after it) and
    // the text that follows it, as one slice of the source. The label ends at
    // the slice's first "]". It stands for a LINK holding that text, followed
    // by a text node, and costs one node where those cost two.
    TEXTREFERENCE = 88,
    // Made where writers read folded content: an e-mail autolink ("<a@b.c>"
    // or "<mailto:a@b.c>"), its text the address. It stands for a LINK to
    // "mailto:" and the address, holding a text node of the address, and
    // costs one node and no record or stored text where those cost two
    // nodes, a record and a copy of the address.
    EMAILLINK = 89,
    // Only among a paragraph's packed leaves (packed_leaves.hpp): an emphasis
    // or strong span whose text is one TEXTREFERENCE ("*[a]*"), its text the
    // reference's. Each is read as the span holding that reference.
    EMPHREFERENCE = 90, STRONGREFERENCE = 91,
    // Made where writers read folded content: a link written "[text](url)",
    // its label one plain text of the source and its url plain, with no title
    // and no blanks, its text that whole slice. It stands for a LINK to the
    // url (its title empty) holding a text node of the label, and costs one
    // node where those cost two and a record.
    TEXTLINK = 92,
    node_kind_count = 93,
};

// The span a packed leaf of EMPHREFERENCE or STRONGREFERENCE kind stands for
// (it holds a TEXTREFERENCE of the leaf's text), or 0 for a leaf of another kind.
inline std::uint16_t reference_span_kind(std::uint16_t kind) {
    return kind == EMPHREFERENCE ? EMPH : kind == STRONGREFERENCE ? STRONG : 0;
}

// Between parsing and writing only, in a source that may define abbreviations:
// a text node holding several words and the single blanks or line ends between
// them, each of which would otherwise be a node of its own (abbreviations are
// matched word by word). Applying abbreviations splits it where a word
// matches; writing then reads it as STR, the kind it is given back.
constexpr std::uint16_t WORDRUN = 206;
// While writing only: an inline note of plain text made where its reference
// is written, its text (the reference's label) not parsed yet. It is a
// NOTESOURCE holding the parsed text while it is written (note_content).
constexpr std::uint16_t LAZYNOTE = 208;
namespace detail {
// The parse may make WORDRUN nodes: set by the driver for the parse and the writing.
constexpr std::uint64_t OPT_INTERNAL_WORD_RUNS = 1ull << 45;
} // namespace detail

constexpr std::uint64_t OPT_COMPATIBILITY = 0x1;
constexpr std::uint64_t OPT_COMPLETE_DOCUMENT = 0x2;
constexpr std::uint64_t OPT_SNIPPET = 0x4;
constexpr std::uint64_t OPT_SMART_TYPOGRAPHY = 0x10;
constexpr std::uint64_t OPT_FOOTNOTES = 0x20;
constexpr std::uint64_t OPT_NO_HEADING_IDS = 0x40;
constexpr std::uint64_t OPT_FILTER_STYLES = 0x80;
constexpr std::uint64_t OPT_FILTER_HTML = 0x100;
constexpr std::uint64_t OPT_MARKDOWN_IN_HTML = 0x200;
constexpr std::uint64_t OPT_NO_METADATA = 0x400;
constexpr std::uint64_t OPT_OBFUSCATE_EMAIL = 0x800;
constexpr std::uint64_t OPT_CRITIC = 0x1000;
constexpr std::uint64_t OPT_CRITIC_ACCEPT = 0x2000;
constexpr std::uint64_t OPT_CRITIC_REJECT = 0x4000;
constexpr std::uint64_t OPT_RANDOM_FOOTNOTE_IDS = 0x8000;
constexpr std::uint64_t OPT_HEADING_SECTIONS = 0x10000;
constexpr std::uint64_t OPT_ESCAPED_LINE_BREAKS = 0x20000;
constexpr std::uint64_t OPT_NO_STRONG = 0x40000;
constexpr std::uint64_t OPT_NO_EMPH = 0x80000;

enum output_format : int {
    OUTPUT_HTML = 1, OUTPUT_TEXT = 2, OUTPUT_LATEX = 3, OUTPUT_MEMOIR = 4, OUTPUT_BEAMER = 5,
    OUTPUT_OPML = 6, OUTPUT_ODF = 7, OUTPUT_RTF = 8, OUTPUT_CRITIC_ACCEPT = 9,
    OUTPUT_CRITIC_REJECT = 10, OUTPUT_CRITIC_HIGHLIGHT = 11, OUTPUT_LYX = 12, OUTPUT_TOC = 13,
};

// A borrowed or arena-owned byte string that may be null (distinct from empty).
// Packed so that a link record stays at 40 bytes.
struct __attribute__((packed)) text_ref {
    const char* ptr = nullptr;
    std::uint32_t len = 0;

    bool null() const { return ptr == nullptr; }
    std::string_view view() const { return ptr ? std::string_view(ptr, len) : std::string_view(); }
    bool empty() const { return len == 0; }
};

struct md_node;
struct link_record;

// Every node and link record of every arena lives in one address range that
// is reserved once for the process, so that a node names another by a 32-bit
// offset from the range's start (in 8-byte units, 0 for none) instead of a
// pointer: dense hostile text makes a node every few input bytes, and this is
// what keeps a node at 24 bytes. The range is handed to arenas in chunks.
using node_ref = std::uint32_t;

namespace detail {
extern char* node_region_base;
[[noreturn]] void text_address_out_of_range();

inline void* region_address(std::uint32_t ref) {
    return ref ? node_region_base + std::size_t{ref} * 8 : nullptr;
}
inline std::uint32_t region_offset(const void* p) {
    return p ? static_cast<std::uint32_t>(static_cast<std::size_t>(static_cast<const char*>(p) - node_region_base) >> 3)
             : 0;
}

// What the region holds now, for tests and measurements.
struct node_region_stats {
    std::size_t reserved_chunks = 0;  // 0 when no range could be reserved
    std::size_t committed_chunks = 0;  // made usable once, in use or free
    std::size_t chunks_in_use = 0;     // held by live arenas
    std::size_t chunk_bytes = 0;
};
node_region_stats node_region_statistics();
// Lets at most this many chunks be in use at once (the range full, as it may
// be on a machine with little address space); 0 lifts the limit.
void set_node_region_chunk_limit(std::size_t chunks);
} // namespace detail

inline md_node* node_at(node_ref ref) { return static_cast<md_node*>(detail::region_address(ref)); }
inline node_ref node_ref_of(const md_node* n) { return detail::region_offset(n); }

// A node's next, children or a link's attributes: reads and assigns as an
// md_node*, stored as a node_ref. Copying one copies the reference, which
// means the same node wherever it is stored.
struct node_field {
    node_ref ref = 0;

    node_field() = default;
    node_field(std::nullptr_t) {}  // "c ? n->children : nullptr"

    operator md_node*() const { return node_at(ref); }
    md_node* operator->() const { return node_at(ref); }
    node_field& operator=(md_node* n) {
        ref = node_ref_of(n);
        return *this;
    }
};

// A node's link record, stored the same way.
struct link_field {
    std::uint32_t ref = 0;

    operator link_record*() const { return static_cast<link_record*>(detail::region_address(ref)); }
    link_record* operator->() const { return *this; }
    link_field& operator=(link_record* record) {
        ref = detail::region_offset(record);
        return *this;
    }
};

// A node's text: the address in the upper 48 bits of a word whose lower 16
// bits hold the node's kind (user-space addresses on the 64-bit targets Linux
// runs this on fit in 48 bits), then the length. Assigning a text, or another
// node's text, leaves the kind alone.
struct __attribute__((packed, aligned(4))) text_field {
    std::uint64_t kind_bits : 16;
    std::uint64_t address : 48;
    std::uint32_t len;

    const char* ptr() const { return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address)); }
    bool null() const { return address == 0; }
    std::string_view view() const { return address ? std::string_view(ptr(), len) : std::string_view(); }
    bool empty() const { return len == 0; }
    operator text_ref() const { return {ptr(), len}; }
    void set(const char* p, std::uint32_t length) {
        auto a = reinterpret_cast<std::uintptr_t>(p);
        if (a >> 48) [[unlikely]] detail::text_address_out_of_range();
        address = a;
        len = length;
    }
    text_field& operator=(const text_ref& text) {
        set(text.ptr, text.len);
        return *this;
    }
    text_field& operator=(const text_field& other) {
        address = other.address;
        len = other.len;
        return *this;
    }
    // "= {}": no text.
    text_field& operator=(std::nullptr_t) {
        address = 0;
        len = 0;
        return *this;
    }
};

struct link_record {
    text_ref label;
    text_ref url;
    text_ref title;
    node_field attributes;  // ATTRKEY nodes
};

struct md_node {
    union {
        text_field str = {};
        std::uint16_t key;  // the kind: the low 16 bits of str's first word
    };
    node_field children;
    node_field next;
    link_field link;

    std::string_view text() const { return str.view(); }
    bool has_text() const { return !str.null(); }
};

// An emphasis or strong span that keeps the text before the one reference it
// holds, named by its own text right after that text ("*[[a]]*": "[" and the
// reference "[a]]"): it stands for the span holding a text node and the
// reference.
inline bool span_keeps_text_before_reference(const md_node* n) {
    const md_node* reference = n->children;
    return (n->key == EMPH || n->key == STRONG) && n->has_text() && reference && reference->key == TEXTREFERENCE &&
           !reference->next && n->str.ptr() + n->str.len == reference->str.ptr();
}

static_assert(sizeof(md_node) == 24);
static_assert(std::endian::native == std::endian::little, "a node's kind is the low bytes of its text word");
static_assert(sizeof(link_record) == 40);

// Owns every node, link record and string made while one document is parsed
// and written. Nothing in a tree is released on its own; the arena goes as a
// whole, so failed grammar paths and detached nodes cost no bookkeeping.
// Nodes and link records come from chunks of the process-wide region; they go
// back to it with the arena. Making a node or record throws std::bad_alloc
// when the region is full.
class node_arena {
public:
    node_arena() = default;
    ~node_arena();
    node_arena(const node_arena&) = delete;
    node_arena& operator=(const node_arena&) = delete;

    md_node* node(std::uint16_t kind);
    md_node* node(std::uint16_t kind, text_ref text);
    md_node* node(std::uint16_t kind, std::string_view text) { return node(kind, store(text)); }
    link_record* link(text_ref label, text_ref url, text_ref title, md_node* attributes);
    // The one record, with nothing in it, of every reference named by its own
    // text ("[a]"): dense text makes one every few bytes. Read only.
    link_record* empty_link();
    // Copies the bytes into arena storage and NUL-terminates them.
    text_ref store(std::string_view text);
    // Keeps a whole string alive for as long as the arena (for views into it).
    std::string_view keep(std::string&& text);
    // Gives back the most recent node when it is the one passed (merging text
    // runs); says whether it did.
    bool release_last(md_node* n);
    // A point to come back to: every node made after it can be given back at
    // once, when nothing kept refers to them (a parse attempt that failed).
    struct mark {
        std::size_t chunks;
        char* next;
        std::size_t in_use;
    };
    mark checkpoint() const { return {node_chunks_.size(), node_next_, nodes_in_use_}; }
    void release_since(const mark& m);
    // The same for link records, apart (most marks are taken where no record is made).
    struct link_mark {
        std::size_t chunks;
        char* next;
    };
    link_mark link_checkpoint() const { return {link_chunks_.size(), link_next_}; }
    void release_links_since(const link_mark& m);
    std::size_t node_count() const { return nodes_in_use_; }

private:
    [[gnu::noinline]] void next_node_chunk();
    std::vector<char*> node_chunks_;
    std::vector<char*> spare_chunks_;  // given back by release_since, used again first
    char* node_next_ = nullptr;
    char* node_end_ = nullptr;
    std::size_t nodes_in_use_ = 0;
    std::vector<char*> link_chunks_;
    std::vector<char*> spare_link_chunks_;  // given back by release_links_since, used again first
    char* link_next_ = nullptr;
    char* link_end_ = nullptr;
    link_record* empty_link_ = nullptr;
    std::vector<std::unique_ptr<char[]>> char_blocks_;
    char* chars_ = nullptr;
    std::size_t chars_left_ = 0;
    std::deque<std::string> kept_;
};

// --- Node construction and list helpers ----------------------------------

md_node* mk_str(node_arena& arena, std::string_view text);
// A list linked by its `next` members, in the other order.
template <class Link>
Link* reverse_links(Link* list) {
    Link* reversed = nullptr;
    while (list) {
        Link* next = list->next;
        list->next = reversed;
        reversed = list;
        list = next;
    }
    return reversed;
}
md_node* reverse_node_list(md_node* list);
md_node* list_node_new(node_arena& arena, std::uint16_t kind, md_node* prepended_list);
md_node* node_set_next(md_node* a, md_node* b);
void node_list_append(md_node* x, md_node* y);  // attaches x after the last node of y
md_node* last_node(md_node* list);
md_node* link_node_new(node_arena& arena, md_node* children, text_ref label, text_ref url, text_ref title,
                       md_node* attributes);
link_record* link_record_copy(node_arena& arena, const link_record* record);
md_node* label_link_node_new(node_arena& arena, std::string_view text);
md_node* copy_node(node_arena& arena, const md_node* n);
md_node* copy_node_list(node_arena& arena, const md_node* list);

// --- Text and labels ------------------------------------------------------

std::string label_from_string(std::string_view text);
std::string label_from_string_ascii(std::string_view text);
std::string collapse_whitespace(std::string_view text);
std::string lowercase_ascii(std::string_view text);
std::string_view trim_trailing_whitespace(std::string_view text);
std::string_view trim_trailing_newlines(std::string_view text);
void append_node_text(std::string& out, const md_node* n);
void append_node_list_text(std::string& out, const md_node* list);
std::string node_list_text(const md_node* list);
std::string label_from_node_list(const md_node* list);
std::string label_from_node_list_ascii(const md_node* list);
std::string label_from_node(const md_node* n);
std::string label_from_node_ascii(const md_node* n);
inline bool option_enabled(std::uint64_t options, std::uint64_t bit) { return (options & bit) != 0; }
std::string engine_version();

// --- Metadata and tree queries --------------------------------------------

md_node* find_metadata_node(std::string_view name, md_node* tree);
// Null when the key is absent.
std::unique_ptr<std::string> metadata_value(std::string_view name, md_node* tree);
std::string metadata_keys_text(md_node* tree);
bool tree_has_kind(const md_node* list, std::uint16_t kind);
std::size_t count_kind_in_tree(const md_node* list, std::uint16_t kind);
// The tree as indented text, one node a line (kind and text), for debugging.
std::string tree_debug_text(const md_node* list, int depth = 0);

} // namespace markdown
