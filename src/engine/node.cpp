#include "engine/node.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace markdown {

// --- Arena ------------------------------------------------------------------

md_node* node_arena::node(std::uint16_t kind) {
    if (block_used_ == block_size_) {
        block_size_ = block_size_ ? std::min<std::size_t>(block_size_ * 2, 65536) : 256;
        node_blocks_.emplace_back(new md_node[block_size_]);
        block_used_ = 0;
    }
    md_node* n = &node_blocks_.back()[block_used_++];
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
    if (!block_used_ || n != &node_blocks_.back()[block_used_ - 1]) return false;
    *n = md_node{};
    --block_used_;
    --nodes_in_use_;
    return true;
}

void node_arena::release_since(const mark& m) {
    if (node_blocks_.size() < m.blocks) return;
    // Nodes are handed out as they were made: cleared.
    std::size_t end = node_blocks_.size() > m.blocks ? m.size : block_used_;
    node_blocks_.resize(m.blocks);
    if (m.blocks) std::fill(node_blocks_.back().get() + m.used, node_blocks_.back().get() + end, md_node{});
    block_used_ = m.used;
    block_size_ = m.size;
    nodes_in_use_ = m.in_use;
}

link_record* node_arena::link(text_ref label, text_ref url, text_ref title, md_node* attributes) {
    links_.push_back(link_record{label, url, title, attributes});
    return &links_.back();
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

md_node* reverse_node_list(md_node* list) {
    md_node* reversed = nullptr;
    while (list) {
        md_node* next = list->next;
        list->next = reversed;
        reversed = list;
        list = next;
    }
    return reversed;
}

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

void append_node_text(std::string& out, const md_node* n) {
    if (!n) return;
    if (n->has_text()) {
        out.append(n->text());
        // A quotation's text is only its first text (kept in place of a node).
        if (n->key != SINGLEQUOTED && n->key != DOUBLEQUOTED) return;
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
        if (list->str.ptr) text.append(list->str.ptr, list->str.len);
        text += "'\n";
        text += tree_debug_text(list->children, depth + 1);
    }
    return text;
}

} // namespace markdown
