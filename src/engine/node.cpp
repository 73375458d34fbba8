#include "engine/node.hpp"
#include "engine/packed_leaves.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <sys/resource.h>

namespace markdown {

// --- Region -----------------------------------------------------------------

namespace detail {
char* node_region_base = nullptr;

void text_address_out_of_range() { throw std::bad_alloc(); }
} // namespace detail

namespace {

constexpr std::size_t chunk_bytes = 256 * 1024;
// Chunks kept resident for the next arena; the rest are given back to the
// system when their arena goes, so resident memory falls after a large text.
constexpr std::size_t warm_chunk_limit = 8;

// One address range for the process: 32-bit references in 8-byte units reach
// 32 GB. It is only reserved (no memory, no commit charge); chunks are made
// usable as arenas first need them. Where that much address space is not to
// be had (an address-space limit, a sanitizer or a valgrind tool managing the
// space), a smaller range is taken.
class node_region {
public:
    // Never destroyed: an arena may still be given back during exit (a
    // conversion thread outliving main, a static tree).
    static node_region& get() {
        static node_region* region = new node_region;
        return *region;
    }

    char* acquire() {
        std::lock_guard lock(mutex_);
        if (!base_ || (limit_ && in_use_ >= limit_)) throw std::bad_alloc();
        std::uint32_t index;
        if (warm_count_) {
            index = warm_[--warm_count_];
        } else if (cold_count_) {
            index = cold_[--cold_count_];
        } else {
            if (committed_ == chunks_) throw std::bad_alloc();
            index = static_cast<std::uint32_t>(committed_);
            if (mprotect(base_ + index * chunk_bytes, chunk_bytes, PROT_READ | PROT_WRITE) != 0)
                throw std::bad_alloc();
            ++committed_;
        }
        ++in_use_;
        char* chunk = base_ + index * chunk_bytes;
        // Under the address sanitizer, memory of the region that holds no
        // node or record is poisoned: a node used after its arena went, or
        // after a failed attempt gave it back, is reported.
        ASAN_POISON_MEMORY_REGION(chunk, chunk_bytes);
        return chunk;
    }

    void release(const std::vector<char*>& chunks) {
        if (chunks.empty()) return;
        std::lock_guard lock(mutex_);
        for (char* chunk : chunks) {
            ASAN_POISON_MEMORY_REGION(chunk, chunk_bytes);
            auto index = static_cast<std::uint32_t>(static_cast<std::size_t>(chunk - base_) / chunk_bytes);
            if (warm_count_ < warm_chunk_limit) {
                warm_[warm_count_++] = index;
            } else {
                madvise(chunk, chunk_bytes, MADV_DONTNEED);
                cold_[cold_count_++] = index;
            }
            --in_use_;
        }
    }

    detail::node_region_stats statistics() {
        std::lock_guard lock(mutex_);
        return {chunks_, committed_, in_use_, chunk_bytes};
    }

    void set_limit(std::size_t chunks) {
        std::lock_guard lock(mutex_);
        limit_ = chunks;
    }

private:
    node_region() {
        constexpr std::size_t smallest = std::size_t{64} << 20;
        std::size_t largest = std::size_t{32} << 30;
        // Under an address-space limit the range takes at most a quarter of
        // it: the rest belongs to the program.
        if (rlimit limit{}; getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            while (largest > smallest && largest > limit.rlim_cur / 4) largest /= 2;
        for (std::size_t bytes = largest; bytes >= smallest; bytes /= 2) {
            void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED) continue;
            // The free list of every chunk, touched only as far as it is used.
            // Not on the heap: a block taken there in the middle of a
            // conversion would outlive it and split the large blocks the
            // conversion frees.
            void* list = mmap(nullptr, bytes / chunk_bytes * sizeof(std::uint32_t), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (list == MAP_FAILED) {
                munmap(p, bytes);
                continue;
            }
            base_ = static_cast<char*>(p);
            chunks_ = bytes / chunk_bytes;
            cold_ = static_cast<std::uint32_t*>(list);
            break;
        }
        detail::node_region_base = base_;
        // Reference 0 means none: the first chunk is never handed out.
        committed_ = 1;
    }

    std::mutex mutex_;
    char* base_ = nullptr;
    std::size_t chunks_ = 0;
    std::size_t committed_ = 0;
    std::size_t in_use_ = 0;
    std::size_t limit_ = 0;
    std::uint32_t warm_[warm_chunk_limit] = {};
    std::size_t warm_count_ = 0;
    std::uint32_t* cold_ = nullptr;  // given back to the system
    std::size_t cold_count_ = 0;
};

constexpr std::size_t nodes_per_chunk = chunk_bytes / sizeof(md_node);
constexpr std::size_t links_per_chunk = chunk_bytes / sizeof(link_record);

} // namespace

namespace detail {
node_region_stats node_region_statistics() { return node_region::get().statistics(); }
void set_node_region_chunk_limit(std::size_t chunks) { node_region::get().set_limit(chunks); }
} // namespace detail

// --- Arena ------------------------------------------------------------------

node_arena::~node_arena() {
    node_region& region = node_region::get();
    region.release(node_chunks_);
    region.release(spare_chunks_);
    region.release(link_chunks_);
    region.release(spare_link_chunks_);
}

namespace {
// Room for one more, made before a chunk is taken, so that keeping it cannot fail.
void make_room(std::vector<char*>& chunks, std::size_t count) {
    if (chunks.capacity() < count) chunks.reserve(std::max<std::size_t>(count, chunks.capacity() * 2 + 8));
}
} // namespace

namespace {
// The next chunk of a list: a spare one given back before, or a new one.
// Giving back moves chunks to the spares: room is made for all of them first.
[[gnu::noinline]] char* take_chunk(std::vector<char*>& chunks, std::vector<char*>& spares) {
    char* chunk;
    if (!spares.empty()) {
        chunk = spares.back();
        spares.pop_back();
    } else {
        make_room(chunks, chunks.size() + 1);
        make_room(spares, chunks.size() + 1);
        chunk = node_region::get().acquire();
    }
    chunks.push_back(chunk);
    return chunk;
}
} // namespace

void node_arena::next_node_chunk() {
    char* chunk = take_chunk(node_chunks_, spare_chunks_);
    node_next_ = chunk;
    node_end_ = chunk + nodes_per_chunk * sizeof(md_node);
}

md_node* node_arena::node(std::uint16_t kind) {
    if (node_next_ == node_end_) [[unlikely]] next_node_chunk();
    ASAN_UNPOISON_MEMORY_REGION(node_next_, sizeof(md_node));
    md_node* n = ::new (node_next_) md_node;
    node_next_ += sizeof(md_node);
    ++nodes_in_use_;
    n->key = kind;
    return n;
}

md_node* node_arena::node(std::uint16_t kind, text_ref text) {
    md_node* n = node(kind);
    n->str = text;
    return n;
}

bool node_arena::release_last(md_node* n) {
    if (!node_chunks_.size() || node_next_ == node_chunks_.back() ||
        reinterpret_cast<char*>(n) != node_next_ - sizeof(md_node))
        return false;
    node_next_ -= sizeof(md_node);
    ASAN_POISON_MEMORY_REGION(node_next_, sizeof(md_node));
    --nodes_in_use_;
    return true;
}

namespace {
// Gives back what chunks hold past `next` in their chunk number `count`
// (counting from one): the rest of that chunk, and the chunks after it,
// which go to the spares. Returns the end of the chunk `next` lies in.
[[gnu::always_inline]] inline char* give_back(std::vector<char*>& chunks, std::vector<char*>& spares, std::size_t count, char* next, char* in_use_end,
                std::size_t used_bytes) {
    if (count) {
        char* end = chunks.size() > count ? chunks[count - 1] + used_bytes : in_use_end;
        ASAN_POISON_MEMORY_REGION(next, static_cast<std::size_t>(end - next));
    }
    while (chunks.size() > count) {
        ASAN_POISON_MEMORY_REGION(chunks.back(), chunk_bytes);
        spares.push_back(chunks.back());
        chunks.pop_back();
    }
    return count ? chunks.back() + used_bytes : nullptr;
}
} // namespace

void node_arena::release_since(const mark& m) {
    if (node_chunks_.size() < m.chunks) return;
    node_end_ = give_back(node_chunks_, spare_chunks_, m.chunks, m.next, node_next_, nodes_per_chunk * sizeof(md_node));
    node_next_ = m.next;
    nodes_in_use_ = m.in_use;
}

link_record* node_arena::link(text_ref label, text_ref url, text_ref title, md_node* attributes) {
    if (link_next_ == link_end_) [[unlikely]] {
        char* chunk = take_chunk(link_chunks_, spare_link_chunks_);
        link_next_ = chunk;
        link_end_ = chunk + links_per_chunk * sizeof(link_record);
    }
    ASAN_UNPOISON_MEMORY_REGION(link_next_, sizeof(link_record));
    auto* record = ::new (link_next_) link_record{label, url, title, {}};
    link_next_ += sizeof(link_record);
    record->attributes = attributes;
    return record;
}

void node_arena::release_links_since(const link_mark& m) {
    if (link_chunks_.size() < m.chunks) return;
    const char* released = m.next;
    auto made_since = [&](const void* p) {
        const char* at = static_cast<const char*>(p);
        for (std::size_t i = m.chunks; i < link_chunks_.size(); ++i)
            if (at >= link_chunks_[i] && at < link_chunks_[i] + chunk_bytes) return true;
        return m.chunks && at >= released && at < link_chunks_[m.chunks - 1] + chunk_bytes;
    };
    if (empty_link_ && made_since(empty_link_)) empty_link_ = nullptr;
    link_end_ = give_back(link_chunks_, spare_link_chunks_, m.chunks, m.next, link_next_,
                          links_per_chunk * sizeof(link_record));
    link_next_ = m.next;
}

link_record* node_arena::empty_link() {
    if (!empty_link_) empty_link_ = link({}, {}, {}, nullptr);
    return empty_link_;
}

text_ref node_arena::store(std::string_view text) {
    std::size_t need = text.size() + 1;
    if (need > chars_left_) {
        if (need > 16384) {
            char_blocks_.emplace_back(new char[need]);
            char* p = char_blocks_.back().get();
            std::memcpy(p, text.data(), text.size());
            p[text.size()] = '\0';
            return {p, static_cast<std::uint32_t>(text.size())};
        }
        char_blocks_.emplace_back(new char[65536]);
        chars_ = char_blocks_.back().get();
        chars_left_ = 65536;
    }
    char* p = chars_;
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    chars_ += need;
    chars_left_ -= need;
    return {p, static_cast<std::uint32_t>(text.size())};
}

std::string_view node_arena::keep(std::string&& text) {
    kept_.push_back(std::move(text));
    return kept_.back();
}

// --- Construction -------------------------------------------------------------

md_node* mk_str(node_arena& arena, std::string_view text) { return arena.node(STR, arena.store(text)); }

md_node* reverse_node_list(md_node* list) { return reverse_links(list); }

md_node* list_node_new(node_arena& arena, std::uint16_t kind, md_node* prepended_list) {
    md_node* n = arena.node(kind);
    n->children = reverse_node_list(prepended_list);
    return n;
}

md_node* node_set_next(md_node* a, md_node* b) {
    if (!a) return b;
    a->next = b;
    return a;
}

md_node* last_node(md_node* list) {
    if (!list) return nullptr;
    while (list->next) list = list->next;
    return list;
}

void node_list_append(md_node* x, md_node* y) {
    if (x && y) last_node(y)->next = x;
}

md_node* link_node_new(node_arena& arena, md_node* children, text_ref label, text_ref url, text_ref title,
                       md_node* attributes) {
    md_node* n = arena.node(LINK);
    n->children = children;
    n->link = arena.link(label, url, title, attributes);
    return n;
}

link_record* link_record_copy(node_arena& arena, const link_record* record) {
    if (!record) return nullptr;
    return arena.link(record->label, record->url, record->title, copy_node_list(arena, record->attributes));
}

md_node* label_link_node_new(node_arena& arena, std::string_view text) {
    std::string label = label_from_string(text);
    text_ref stored = arena.store(label);
    text_ref url = arena.store("#" + label);
    return link_node_new(arena, nullptr, stored, url, {}, nullptr);
}

md_node* copy_node(node_arena& arena, const md_node* n) {
    if (!n) return nullptr;
    md_node* copy = arena.node(n->key, n->str);
    copy->link = link_record_copy(arena, n->link);
    copy->children = copy_node_list(arena, n->children);
    copy->next = n->next;
    return copy;
}

md_node* copy_node_list(node_arena& arena, const md_node* list) {
    md_node* head = nullptr;
    md_node* tail = nullptr;
    for (; list; list = list->next) {
        md_node* copy = copy_node(arena, list);
        copy->next = nullptr;
        if (tail) tail->next = copy; else head = copy;
        tail = copy;
    }
    return head;
}

// --- Labels -------------------------------------------------------------------

namespace {
bool is_continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

std::string label_form(std::string_view text, bool keep_multibyte) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (i + 1 < text.size() && is_continuation(static_cast<unsigned char>(text[i + 1]))) {
            std::size_t j = i + 1;
            while (j < text.size() && is_continuation(static_cast<unsigned char>(text[j]))) ++j;
            if (keep_multibyte) out.append(text.substr(i, j - i));
            i = j;
            continue;
        }
        if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '_')
            out.push_back(static_cast<char>(c));
        ++i;
    }
    return out;
}
} // namespace

std::string label_from_string(std::string_view text) { return label_form(text, true); }
std::string label_from_string_ascii(std::string_view text) { return label_form(text, false); }

std::string collapse_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_run = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!in_run) out.push_back(' ');
            in_run = true;
        } else {
            out.push_back(c);
            in_run = false;
        }
    }
    return out;
}

std::string lowercase_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim_trailing_whitespace(std::string_view text) {
    while (!text.empty()) {
        char c = text.back();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        text.remove_suffix(1);
    }
    return text;
}

std::string_view trim_trailing_newlines(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

namespace {
// What a leaf of folded content reads as: its text, but for the links that
// stand for a link and its text.
std::string_view folded_leaf_text(std::uint16_t kind, std::string_view text) {
    switch (kind) {
    // A reference reads as its own text, what stood between its label and
    // the text after it: nothing here. Then comes that text.
    case TEXTREFERENCE: case EMPHREFERENCE: case STRONGREFERENCE: return text.substr(text.find(']') + 1);
    case TEXTLINK: return text.substr(1, text.find(']') - 1);  // its label
    default: return text;
    }
}
} // namespace

void append_node_text(std::string& out, const md_node* n) {
    if (!n) return;
    if (n->key == TEXTREFERENCE || n->key == TEXTLINK) {
        out.append(folded_leaf_text(n->key, n->text()));
        return;
    }
    if (n->has_text() && n->key >= H1 && n->key <= H6) {
        // A heading that keeps its one text: its label, then that text.
        append_node_list_text(out, n->children);
        out.append(n->text());
        return;
    }
    if (n->has_text()) {
        // A paragraph or table row folded while parsed keeps its leaves packed,
        // and so does a list item of one such plain block: their texts, then
        // the nodes after them, never the packing itself.
        if ((n->key == PARA || n->key == PLAIN || n->key == TABLEROW || n->key == LISTITEM) &&
            holds_packed_leaves(n->text())) {
            for_each_packed_leaf(n->text(), [&](std::uint16_t kind, std::string_view leaf) {
                out.append(folded_leaf_text(kind, leaf));
            });
            append_node_list_text(out, n->children);
            return;
        }
        if (n->key == LISTITEM) {
            // A list item's first block of one text (a paragraph's followed
            // by its line end), then its other blocks.
            std::string_view text = n->text();
            if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
            out.append(text);
            append_node_list_text(out, n->children);
            return;
        }
        // A block quote's marker keeps the quote mark as its text ("> "); the
        // quote reads as the blocks it holds.
        if (n->key == BLOCKQUOTEMARKER) {
            append_node_list_text(out, n->children);
            return;
        }
        out.append(n->text());
        // A quotation's text is only its first text (kept in place of a node), and so is a span's before a reference.
        if (n->key != SINGLEQUOTED && n->key != DOUBLEQUOTED && !span_keeps_text_before_reference(n)) return;
    }
    append_node_list_text(out, n->children);
    if (n->key == LINK && !n->children && n->link) out.append(n->link->label.view());
}

void append_node_list_text(std::string& out, const md_node* list) {
    for (; list; list = list->next) append_node_text(out, list);
}

std::string node_list_text(const md_node* list) {
    std::string out;
    append_node_list_text(out, list);
    return out;
}

std::string label_from_node_list(const md_node* list) { return label_from_string(node_list_text(list)); }
std::string label_from_node_list_ascii(const md_node* list) { return label_from_string_ascii(node_list_text(list)); }

std::string label_from_node(const md_node* n) {
    std::string text;
    append_node_text(text, n);
    return label_from_string(text);
}

std::string label_from_node_ascii(const md_node* n) {
    std::string text;
    append_node_text(text, n);
    return label_from_string_ascii(text);
}

std::string engine_version() { return "5.1.0"; }

// --- Metadata -----------------------------------------------------------------

md_node* find_metadata_node(std::string_view name, md_node* tree) {
    md_node* metadata = nullptr;
    for (md_node* n = tree; n; n = n->next)
        if (n->key == METADATA) {
            metadata = n;
            break;
        }
    if (!metadata) return nullptr;
    std::string wanted = label_from_string(name);
    for (md_node* key = metadata->children; key; key = key->next)
        if (label_from_string(key->text()) == wanted) return key;
    return nullptr;
}

std::unique_ptr<std::string> metadata_value(std::string_view name, md_node* tree) {
    md_node* key = find_metadata_node(name, tree);
    if (!key) return nullptr;
    std::string text;
    append_node_text(text, key->children);
    return std::make_unique<std::string>(trim_trailing_whitespace(text));
}

std::string metadata_keys_text(md_node* tree) {
    std::string out;
    for (md_node* n = tree; n; n = n->next)
        if (n->key == METADATA) {
            for (md_node* key = n->children; key; key = key->next) {
                out += label_from_string(key->text());
                out += '\n';
            }
            break;
        }
    return out;
}

bool tree_has_kind(const md_node* list, std::uint16_t kind) {
    for (; list; list = list->next)
        if (list->key == kind || tree_has_kind(list->children, kind)) return true;
    return false;
}

std::size_t count_kind_in_tree(const md_node* list, std::uint16_t kind) {
    std::size_t count = 0;
    for (; list; list = list->next) count += (list->key == kind) + count_kind_in_tree(list->children, kind);
    return count;
}

std::string tree_debug_text(const md_node* list, int depth) {
    std::string text;
    for (; list; list = list->next) {
        text.append(static_cast<std::size_t>(depth) * 2, ' ');
        text += "node (" + std::to_string(list->key) + ") '";
        if (!list->str.null()) text.append(list->str.view());
        text += "'\n";
        text += tree_debug_text(list->children, depth + 1);
    }
    return text;
}

} // namespace markdown
