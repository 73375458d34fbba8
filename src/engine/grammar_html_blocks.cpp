// Block-level HTML: whole elements from the block-tag table (nesting the same
// tag), comments, self-closing block tags and style sheets.
#include "engine/parser_impl.hpp"

#include <array>
#include <cstring>

namespace markdown::detail {

namespace {
// One row per block tag, spelled all lower case and all upper case, since mixed-case names are
// never matched; nesting says whether an inner element of the same name is parsed whole inside it.
struct block_tag {
    std::string_view lower;
    std::string_view upper;
    bool nesting;
};

// The first 42 rows nest and the last 6 are flat, and html_element_body relies on that order.
constexpr std::array<block_tag, 48> block_tags = {{
    {"address", "ADDRESS", true}, {"article", "ARTICLE", true}, {"aside", "ASIDE", true},
    {"canvas", "CANVAS", true}, {"blockquote", "BLOCKQUOTE", true}, {"center", "CENTER", true},
    {"dir", "DIR", true}, {"div", "DIV", true}, {"dl", "DL", true}, {"fieldset", "FIELDSET", true},
    {"figure", "FIGURE", true}, {"footer", "FOOTER", true}, {"form", "FORM", true},
    {"header", "HEADER", true}, {"hgroup", "HGROUP", true}, {"h1", "H1", true}, {"h2", "H2", true},
    {"h3", "H3", true}, {"h4", "H4", true}, {"h5", "H5", true}, {"h6", "H6", true},
    {"menu", "MENU", true}, {"noframes", "NOFRAMES", true}, {"noscript", "NOSCRIPT", true},
    {"ol", "OL", true}, {"pre", "PRE", true}, {"progress", "PROGRESS", true}, {"p", "P", true},
    {"section", "SECTION", true}, {"table", "TABLE", true}, {"ul", "UL", true}, {"video", "VIDEO", true},
    {"dd", "DD", true}, {"dt", "DT", true}, {"frameset", "FRAMESET", true}, {"li", "LI", true},
    {"tbody", "TBODY", true}, {"td", "TD", true}, {"tfoot", "TFOOT", true}, {"thead", "THEAD", true},
    {"th", "TH", true}, {"tr", "TR", true},
    // After the script element: the flat ones.
    {"head", "HEAD", false}, {"main", "MAIN", false}, {"nav", "NAV", false}, {"del", "DEL", false},
    {"ins", "INS", false}, {"mark", "MARK", false},
}};
// Each tag index gets its own memo rule id, M_TAG_FIRST plus the index, so results for different
// tags at one position never collide.
static_assert(M_TAG_FIRST + block_tags.size() <= memo_table::rule_limit, "every block tag has a memo rule id");
// Index of the first flat row; flat_close_ is indexed by tag_index minus this.
constexpr std::size_t nesting_count = 42;
} // namespace

// Matches a closing tag at p, such as "</div>" or "< /DIV\n>", and sets end just past the '>'; the
// name must be all lower or all upper case.
bool parser::close_tag_at(std::size_t p, std::string_view lower, std::string_view upper, std::size_t& end) const {
    if (at(p) != '<') return false;
    ++p;
    auto blanks = [&](std::size_t& q) {
        while (space_or_tab_at(q)) ++q;
        if (line_end_at(q)) {
            // At most one line end is crossed, with a CRLF counted as one.
            q += (at(q) == '\r' && at(q + 1) == '\n') ? 2 : 1;
            while (space_or_tab_at(q)) ++q;
        }
    };
    blanks(p);
    if (at(p) != '/') return false;
    ++p;
    if (!looking_at(p, lower) && !looking_at(p, upper)) return false;
    // Both spellings have the same length, so one advance serves either.
    p += lower.size();
    blanks(p);
    if (at(p) != '>') return false;
    end = p + 1;
    return true;
}

// Memoised wrapper around html_element_body; html_failed_at_end_ reports whether the failure came
// from reaching the end of input without a closing tag.
bool parser::html_element(int tag_index, bool nesting) {
    const block_tag& tag = block_tags[static_cast<std::size_t>(tag_index)];
    html_failed_at_end_ = false;
    if (cur() != '<') return false;
    {
        std::size_t p = pos_ + 1;
        while (space_or_tab_at(p) || line_end_at(p)) ++p;
        if (!looking_at(p, tag.lower) && !looking_at(p, tag.upper)) return false;
    }
    std::uint32_t rule = M_TAG_FIRST + static_cast<std::uint32_t>(tag_index);
    std::size_t start = pos_;
    if (const memo_table::entry* e = memo_.find(rule, start)) {
        if (e->end == memo_table::failed_at_end) html_failed_at_end_ = true;
        // A stored end at or above failed_at_end records a failure, and only failed_at_end also
        // means no closing tag was found.
        if (e->end >= memo_table::failed_at_end) return false;
        pos_ = e->end;
        return true;
    }
    // Gives 1 for a plain failure and 2 for a failure at the end of input, as held in the bit
    // sets.
    if (int known = html_failure_known(tag_index, start)) {
        html_failed_at_end_ = known == 2;
        return false;
    }
    bool reached_end = false;
    bool ok = html_element_body(tag_index, nesting, reached_end);
    // A failed body may have moved pos_, so the start is restored before anything is recorded.
    if (!ok) pos_ = start;
    if (ok) memo_.store(rule, start, static_cast<std::uint32_t>(pos_), nullptr);
    else remember_html_failure(tag_index, start, reached_end);
    // Set after the body runs, because nested calls inside it overwrite the flag.
    html_failed_at_end_ = !ok && reached_end;
    return ok;
}

namespace {
bool bit_at(const std::vector<std::uint64_t>& bits, std::size_t p) {
    // An empty vector means no bits were ever set for this tag.
    return !bits.empty() && (bits[p / 64] >> (p % 64) & 1);
}
} // namespace

int parser::html_failure_known(int tag_index, std::size_t p) const {
    if (!html_failures_) return 0;
    std::size_t tag = static_cast<std::size_t>(tag_index);
    if (!bit_at(html_failures_->failed[tag], p)) return 0;
    return bit_at(html_failures_->at_end[tag], p) ? 2 : 1;
}

// Failures first go to the memo; once a tag has had more than n_ / 128 + 64 of them, later ones go
// to bit sets. For n_ = 12800 that is 164 memo entries per tag.
void parser::remember_html_failure(int tag_index, std::size_t p, bool at_end) {
    static_assert(block_tags.size() == html_failures::tags);
    if (!html_failures_) html_failures_ = std::make_unique<html_failures>();
    std::size_t tag = static_cast<std::size_t>(tag_index);
    std::vector<std::uint64_t>& failed = html_failures_->failed[tag];
    // A memo entry takes 16 bytes or more: past n / 128 of them the bits cost less.
    if (failed.empty() && ++html_failures_->counts[tag] <= n_ / 128 + 64) {
        memo_.store(M_TAG_FIRST + static_cast<std::uint32_t>(tag_index), p,
                    at_end ? memo_table::failed_at_end : memo_table::failed, nullptr);
        return;
    }
    // Sized n_ / 64 + 1 words so that position n_ itself fits; for n_ = 128 that is 3 words.
    auto set = [&](std::vector<std::uint64_t>& bits) {
        if (bits.empty()) bits.assign(n_ / 64 + 1, 0);
        bits[p / 64] |= std::uint64_t{1} << (p % 64);
    };
    set(failed);
    if (at_end) set(html_failures_->at_end[tag]);
}

bool parser::html_element_body(int tag_index, bool nesting, bool& reached_end) {
    const block_tag& tag = block_tags[static_cast<std::size_t>(tag_index)];
    // Bounds recursion through nested elements, and the parse fails when the limit is hit.
    depth_guard guard(*this);
    if (!guard.ok) return false;
    ++pos_;
    SpaceAcrossLine();
    if (!match(tag.lower) && !match(tag.upper)) return false;
    SpaceAcrossLine();
    while (HtmlAttr()) {
    }
    if (!match('>')) return false;
    std::size_t end = 0;
    if (!nesting) {
        // Flat tags do not nest, so the first closing tag after the open tag ends the element.
        scan_cache& cache = flat_close_[static_cast<std::size_t>(tag_index) - nesting_count];
        std::size_t close = next_where(cache, pos_, [&](std::size_t q) {
            std::size_t e = 0;
            return close_tag_at(q, tag.lower, tag.upper, e);
        });
        // A position at or past n_ means no closing tag exists, which is recorded as a failure at
        // the end.
        if (close >= n_ || !close_tag_at(close, tag.lower, tag.upper, end)) {
            reached_end = true;
            return false;
        }
        pos_ = end;
        return true;
    }
    while (!eof()) {
        if (cur() == '<') {
            // An inner element of the same name is consumed whole, so its closing tag does not
            // close this one.
            if (html_element(tag_index, true)) continue;
            // An inner element of the same name found no closing tag up to
            // the end, so neither will this one.
            if (html_failed_at_end_) {
                reached_end = true;
                return false;
            }
            if (close_tag_at(pos_, tag.lower, tag.upper, end)) {
                pos_ = end;
                return true;
            }
        }
        // Jumps to the next '<', or to n_ when there is none, which ends the loop with reached_end
        // set.
        const void* next = pos_ + 1 < n_ ? std::memchr(s_ + pos_ + 1, '<', n_ - pos_ - 1) : nullptr;
        pos_ = next ? static_cast<std::size_t>(static_cast<const char*>(next) - s_) : n_;
    }
    reached_end = true;
    return false;
}

bool parser::HtmlBlockInTags() {
    if (cur() != '<') return false;
    // The memo keeps the result for this position, so later alternatives do not repeat the tag
    // scan.
    return memo_void(M_HTML_BLOCK_IN_TAGS, [&] {
        // Only tags that start with the name's first letter are tried.
        std::size_t p = pos_ + 1;
        while (space_or_tab_at(p) || line_end_at(p)) ++p;
        int c = at(p);
        auto may_be = [&](std::size_t i) { return block_tags[i].lower[0] == c || block_tags[i].upper[0] == c; };
        for (std::size_t i = 0; i < nesting_count; ++i)
            if (may_be(i) && html_element(static_cast<int>(i), true)) return true;
        // The script element is tried between the nesting and the flat tags.
        if (ScriptElement()) return true;
        for (std::size_t i = nesting_count; i < block_tags.size(); ++i)
            if (may_be(i) && html_element(static_cast<int>(i), false)) return true;
        return false;
    });
}

// Matches a self-closing block tag such as "<name attrs />", allowing blanks across lines, and
// restores pos_ when it fails.
bool parser::HtmlBlockSelfClosing() {
    std::size_t start = pos_;
    if (!match('<')) return false;
    SpaceAcrossLine();
    if (HtmlBlockName()) {
        SpaceAcrossLine();
        while (HtmlAttr()) {
        }
        if (match('/')) {
            SpaceAcrossLine();
            if (match('>')) return true;
        }
    }
    pos_ = start;
    return false;
}

bool parser::html_block_body() { return HtmlBlockInTags() || HtmlCommentSpan() || HtmlBlockSelfClosing(); }

// Tags that MarkdownHtmlTagOpen accepts are left to MarkdownHtmlBlock. The block must be followed
// by an empty line, and the empty lines after it are consumed but kept out of the stored text.
bool parser::HtmlBlock(md_node*& out) {
    if (cur() != '<') return false;
    std::size_t start = pos_;
    md_node* ignored = nullptr;
    if (MarkdownHtmlTagOpen(ignored, true)) {
        pos_ = start;
        return false;
    }
    if (!html_block_body()) return false;
    std::size_t end = pos_;
    if (!EmptyLine()) {
        pos_ = start;
        return false;
    }
    while (EmptyLine()) {
    }
    // With filtering on, the block becomes an empty list node, so no HTML is written.
    if (opt(OPT_FILTER_HTML)) out = node(LIST);
    else if (opt(OPT_MARKDOWN_IN_HTML)) out = node(RAW, ref(start, end));
    else out = node(HTMLBLOCK, ref(start, end));
    return true;
}

bool parser::MarkdownHtmlBlock(md_node*& out) {
    if (cur() != '<') return false;
    std::size_t start = pos_;
    md_node* ignored = nullptr;
    // Used only as a test here; pos_ is reset because the body is parsed again from '<'.
    bool markdown = MarkdownHtmlTagOpen(ignored, true);
    pos_ = start;
    if (!markdown || !html_block_body()) return false;
    std::size_t end = pos_;
    if (!EmptyLine()) {
        pos_ = start;
        return false;
    }
    while (EmptyLine()) {
    }
    out = node(RAW, ref(start, end));
    return true;
}

bool parser::StyleBlock(md_node*& out) {
    std::size_t start = pos_;
    if (!open_tag("style", "STYLE")) {
        pos_ = start;
        return false;
    }
    std::size_t end = 0;
    // The predicate throws its end away, so the found close is matched again to get end.
    std::size_t close = next_where(style_close_, pos_, [&](std::size_t q) {
        std::size_t e = 0;
        return close_tag_at(q, "style", "STYLE", e);
    });
    if (close >= n_ || !close_tag_at(close, "style", "STYLE", end)) {
        pos_ = start;
        return false;
    }
    pos_ = end;
    while (EmptyLine()) {
    }
    // A style sheet is raw HTML too: filtered with it as well as on its own.
    out = opt(OPT_FILTER_STYLES) || opt(OPT_FILTER_HTML) ? node(LIST) : node(HTMLBLOCK, ref(start, end));
    return true;
}

} // namespace markdown::detail
