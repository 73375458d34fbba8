#include "engine/lyx_labels.hpp"

#include <algorithm>

namespace markdown {

std::string lyx_label_prefix(std::string_view level_name) {
    return lowercase_ascii(level_name.substr(0, 5));
}

std::string lyx_label(std::string_view level_name, std::string_view label, bool hash) {
    if (!label.empty() && label[0] == '#') label.remove_prefix(1);
    std::string out = hash ? "#" : "";
    out += lyx_label_prefix(level_name);
    out += ':';
    out += label;
    return out;
}

void lyx_label_rewrites::collect(md_node* list, const std::function<int(const md_node*)>& heading_level) {
    for (md_node* n = list; n; n = n->next) {
        if (n->key >= H1 && n->key <= H6) {
            rewrites_.push_back({std::hash<std::string>()("#" + heading_label(n)), node_ref_of(n), heading_level(n)});
        } else if ((n->key == IMAGE || n->key == IMAGEBLOCK) && n->link && !n->link->label.null()) {
            std::string label = label_from_string(n->link->label.view());
            rewrites_.push_back({std::hash<std::string>()("#" + label), node_ref_of(n), 0});
        } else if (n->key == TABLE && n->children && n->children->key == TABLECAPTION) {
            captions_.push_back({std::hash<std::string>()("#" + caption_label(n->children->children)),
                                 static_cast<std::uint32_t>(captions_.size()), node_ref_of(n->children)});
        }
        if (n->children) collect(n->children, heading_level);
    }
}

// What a link to url becomes when a heading or labelled image is "#label", or null.
const std::string* lyx_label_rewrites::heading_rewrite(std::string_view url) {
    // One lookup per link: a scan of every heading for every link grew as their product.
    const std::size_t hash = std::hash<std::string_view>()(url);
    auto at = std::lower_bound(rewrites_.begin(), rewrites_.end(), hash,
                               [](const rewrite_entry& e, std::size_t h) { return e.hash < h; });
    for (; at != rewrites_.end() && at->hash == hash; ++at) {
        const md_node* n = node_at(at->node);
        std::string label = at->level ? heading_label(n) : label_from_string(n->link->label.view());
        if (url.size() != label.size() + 1 || url[0] != '#' || url.substr(1) != label) continue;
        rewritten_ = at->level ? lyx_label(rewrite_names_[static_cast<std::size_t>(at->level - 1)], label, true)
                               : "#fig:" + label;
        return &rewritten_;
    }
    return nullptr;
}

void lyx_label_rewrites::rewrite_url(link_record* record) {
    if (!record || record->url.null()) return;
    if (const std::string* found = heading_rewrite(record->url.view())) record->url = state_.arena.store(*found);
}

void lyx_label_rewrites::apply(md_node* list) {
    for (md_node* n = list; n; n = n->next) {
        if (n->key == LINK) rewrite_url(n->link);
        if (n->children) apply(n->children);
    }
}

namespace {
// Whether anything in list may look a link target up: a link, a picture, or
// a list read as it is written (a table of contents, whose items are links).
bool may_name_targets(const md_node* list) {
    for (; list; list = list->next) {
        switch (list->key) {
        case LINK: case IMAGE: case IMAGEBLOCK: case TEXTREFERENCE: return true;
        case BULLETLIST:
            if (holds_folded_content(list)) return true;
            break;
        default: break;
        }
        if (may_name_targets(list->children)) return true;
    }
    return false;
}
} // namespace

void lyx_label_rewrites::rewrite(md_node* tree, const std::vector<std::string>& level_names,
                                 const std::function<int(const md_node*)>& heading_level) {
    // Only a link asks for a rewrite: a document of many headings and no
    // links keeps none of them.
    if (may_name_targets(tree) || may_name_targets(state_.abbreviations) || may_name_targets(state_.notes))
        collect(tree, heading_level);
    std::stable_sort(rewrites_.begin(), rewrites_.end(),
                     [](const rewrite_entry& a, const rewrite_entry& b) { return a.hash < b.hash; });
    rewrite_names_ = level_names;
    apply(tree);
    std::stable_sort(captions_.begin(), captions_.end(),
                     [](const caption_entry& a, const caption_entry& b) { return a.hash < b.hash; });
    state_.link_index.for_each_definition([&](md_node* n) {
        rewrite_url(n->link);
        if (const std::string* result = chained_rewrite(n->link->url.view())) n->link->url = state_.arena.store(*result);
    });
    // Headings and captions are given their records when found: the same rewrites then.
    state_.link_index.rewrite_url = [this](std::string& url) {
        if (const std::string* found = heading_rewrite(url)) url = *found;
        if (const std::string* result = chained_rewrite(url)) url = *result;
    };
}

// The rewrites of table targets in turn: the next one at or after `next`
// whose source is the url so far; the last url reached, or null.
const std::string* lyx_label_rewrites::chained_rewrite(std::string_view url) {
    std::string current(url);
    bool rewritten = false;
    for (std::uint32_t next = 0;;) {
        const std::size_t hash = std::hash<std::string>()(current);
        auto at = std::lower_bound(captions_.begin(), captions_.end(), std::make_pair(hash, next),
                                   [](const caption_entry& e, const std::pair<std::size_t, std::uint32_t>& key) {
                                       return e.hash < key.first || (e.hash == key.first && e.index < key.second);
                                   });
        bool found = false;
        for (; at != captions_.end() && at->hash == hash; ++at) {
            std::string label = caption_label(node_at(at->caption)->children);
            if (current.size() != label.size() + 1 || current[0] != '#' || current.compare(1, label.size(), label) != 0)
                continue;
            current = "#tab:" + label;
            next = at->index + 1;
            found = true;
            break;
        }
        if (!found) break;
        rewritten = true;
    }
    if (!rewritten) return nullptr;
    chained_ = std::move(current);
    return &chained_;
}

} // namespace markdown
