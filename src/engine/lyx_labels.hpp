// The labels of a LyX document. LyX's reference style names a label by the
// kind of thing it marks: a heading's label starts with the first five
// letters of its level's name ("section:intro"), a picture's with "fig:" and
// a table's with "tab:". Links inside the document that name a heading, a
// picture or a table caption ("#intro") are rewritten to those labels before
// the document is written.
#pragma once

#include "engine/writer.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace markdown {

// The lowercased first five letters of a heading level's name.
std::string lyx_label_prefix(std::string_view level_name);
// The label of a heading at a level of that name ("#" in front when hash).
std::string lyx_label(std::string_view level_name, std::string_view label, bool hash);

class lyx_label_rewrites {
public:
    explicit lyx_label_rewrites(writer_state& state) : state_(state) {}
    lyx_label_rewrites(const lyx_label_rewrites&) = delete;
    lyx_label_rewrites& operator=(const lyx_label_rewrites&) = delete;

    // Rewrites the links of tree and the link definitions, and has the link
    // index rewrite the records it makes later for headings and captions
    // alike (it keeps a call into this object, which must outlive the
    // writing). level_names name the heading levels from 1 as they are now;
    // heading_level(heading) is a heading's level.
    void rewrite(md_node* tree, const std::vector<std::string>& level_names,
                 const std::function<int(const md_node*)>& heading_level);

private:
    void collect(md_node* list, const std::function<int(const md_node*)>& heading_level);
    void apply(md_node* list);
    void rewrite_url(link_record* record);
    const std::string* heading_rewrite(std::string_view url);
    const std::string* chained_rewrite(std::string_view url);

    writer_state& state_;
    // "#label" -> "#prefix:label" for headings and labelled images; the first
    // of a label holds. They are kept by the hash of "#label" (in the order
    // met within one hash) and the rewrite is made again when a link asks, with
    // the level names and base level of the time they were collected: a
    // document of many headings would otherwise hold two strings for each.
    struct rewrite_entry {
        std::size_t hash;
        node_ref node;
        int level;  // the heading's level, 0 for an image
    };
    std::vector<rewrite_entry> rewrites_;
    std::vector<std::string> rewrite_names_;
    std::string rewritten_;
    // Table captions, targets only ("#label" -> "#tab:label"): applied in turn,
    // so one rewrite's result may meet a later entry. Kept as the headings are,
    // by the hash of "#label" and then their order, the label made again from
    // the caption when asked.
    struct caption_entry {
        std::size_t hash;
        std::uint32_t index;  // the caption's place among the captions
        node_ref caption;
    };
    std::vector<caption_entry> captions_;
    std::string chained_;
};

} // namespace markdown
