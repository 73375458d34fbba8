// Smart punctuation (quotes, dashes, ellipses, apostrophes) and inline HTML:
// raw tags, comments, script elements and markdown-enabled opening tags.
#include "engine/parser_impl.hpp"

#include <array>
#include <cstring>

namespace markdown::detail {

namespace {
constexpr std::array<std::string_view, 35> block_names = {
    "address", "blockquote", "center", "dir", "div", "dl", "fieldset", "form", "h1", "h2", "h3", "h4",
    "h5", "h6", "hr", "isindex", "menu", "noframes", "noscript", "ol", "pre", "p", "table", "ul", "dd",
    "dt", "frameset", "li", "tbody", "td", "tfoot", "thead", "th", "tr", "script"};

bool is_alnum(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

// --- smart punctuation ----------------------------------------------------------

bool parser::SmartPunct(md_node*& out) {
    int c = cur();
    std::size_t start = pos_;
    switch (c) {
    case '.':
        if (match("...") || match(". . .")) {
            out = node(ELLIPSIS, ref(start, pos_));
            return true;
        }
        return false;
    case '-':
        if (match("---")) {
            out = node(EMDASH, ref(start, pos_));
            return true;
        }
        if (match("--") || (at(pos_ + 1) >= '0' && at(pos_ + 1) <= '9' && match('-'))) {
            out = node(ENDASH, ref(start, pos_));
            return true;
        }
        return false;
    case '\'':
        if (SingleQuoted(out)) return true;
        out = node(APOSTROPHE, ref(pos_, pos_ + 1));
        ++pos_;
        return true;
    case '"':
        return DoubleQuoted(out);
    case '`':
        return BackTickQuoted(out);
    default:
        return false;
    }
}

// A quotation of its items. Where only the HTML writer reads the tree, a
// quotation that starts with a text or an apostrophe that keeps text (see
// push_inline) is that node: its text is kept in place of a node of its own.
// The writer tells them apart by the "'" that only an apostrophe's text holds,
// so a text that holds one (an escaped quote) keeps its node.
md_node* parser::quotation(std::uint16_t kind, md_node* items) {
    bool text = items && items->key == STR && items->text().find('\'') == std::string_view::npos;
    bool apostrophe = items && items->key == APOSTROPHE && items->has_text();
    if (opt(OPT_INTERNAL_FOLDED) && (text || apostrophe) && !items->children && !items->link) {
        items->key = kind;
        items->children = items->next;
        items->next = nullptr;
        return items;
    }
    md_node* quoted = node(kind);
    quoted->children = items;
    return quoted;
}

// The items between a quotation's marks, each `mark` bytes long, read up to
// where stop finds the closing one: a quotation of the kind.
template <class Stop>
bool parser::quoted_items(std::uint16_t kind, sequence_rule rule, std::size_t mark, Stop&& stop, md_node*& value) {
    depth_guard guard(*this);
    if (!guard.ok) return false;
    pos_ += mark;
    node_list items;
    if (!sequence_until(rule, items, false, stop)) return false;
    pos_ += mark;
    value = quotation(kind, items.head);
    return true;
}

bool parser::SingleQuoted(md_node*& out) {
    if (cur() != '\'' || space_or_tab_at(pos_ + 1) || line_end_at(pos_ + 1)) return false;
    // No closing mark anywhere ahead: nothing to scan for.
    if (next_literal(quote_close_[0], pos_ + 1, "'") >= n_) return false;
    return memo_leaf(M_SINGLE_QUOTED, SINGLEQUOTED, out, [&](md_node*& value) {
        return quoted_items(SINGLEQUOTED, SEQ_SINGLE_QUOTED, 1, [&] {
            return cur() == '\'' && !alnum_byte_at(pos_ + 1) ? sequence_stop::closed : sequence_stop::go_on;
        }, value);
    }, [&](std::size_t start, std::size_t end) { return ref(start + 1, end - 1); });  // all between the marks
}

bool parser::DoubleQuoted(md_node*& out) {
    if (cur() != '"') return false;
    if (next_literal(quote_close_[1], pos_ + 1, "\"") >= n_) return false;
    return memo_leaf(M_DOUBLE_QUOTED, DOUBLEQUOTED, out, [&](md_node*& value) {
        return quoted_items(DOUBLEQUOTED, SEQ_DOUBLE_QUOTED, 1, [&] {
            if (cur() == '"') return sequence_stop::closed;
            return looking_at("''") || looking_at("``") ? sequence_stop::failed : sequence_stop::go_on;
        }, value);
    }, [&](std::size_t start, std::size_t end) { return ref(start + 1, end - 1); });  // all between the marks
}

bool parser::BackTickQuoted(md_node*& out) {
    if (!looking_at("``")) return false;
    if (next_literal(quote_close_[2], pos_ + 2, "''") >= n_) return false;
    return memo(M_BACKTICK_QUOTED, out, [&](md_node*& value) {
        return quoted_items(DOUBLEQUOTED, SEQ_BACKTICK_QUOTED, 2, [&] {
            if (looking_at("''")) return sequence_stop::closed;
            return cur() == '"' ? sequence_stop::failed : sequence_stop::go_on;
        }, value);
    });
}

// --- inline HTML ------------------------------------------------------------------

bool parser::HtmlBlockName() {
    int first = cur();
    bool lower = first >= 'a' && first <= 'z';
    if (!lower && !(first >= 'A' && first <= 'Z')) return false;
    // A name in lower case or in upper case, the first in the table's order.
    for (std::string_view name : block_names) {
        if (name.size() > n_ - pos_) continue;
        std::size_t i = 0;
        for (; i < name.size(); ++i) {
            char c = lower ? name[i] : static_cast<char>(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 'a' + 'A' : name[i]);
            if (s_[pos_ + i] != c) break;
        }
        if (i == name.size()) {
            pos_ += name.size();
            return true;
        }
    }
    return false;
}

bool parser::HtmlAttr() {
    ++steps_;
    std::size_t start = pos_;
    while (is_alnum(cur()) || cur() == '-' || cur() == ':') ++pos_;
    if (pos_ == start) return false;
    SpaceAcrossLine();
    std::size_t before_value = pos_;
    if (match('=')) {
        SpaceAcrossLine();
        int q = cur();
        bool ok = false;
        if (q == '"' || q == '\'') {
            const char* close = static_cast<const char*>(
                pos_ + 1 < n_ ? std::memchr(s_ + pos_ + 1, q, n_ - pos_ - 1) : nullptr);
            if (close) {
                pos_ = static_cast<std::size_t>(close - s_) + 1;
                ok = true;
            }
        }
        if (!ok) {
            // An unquoted value holds no "<", so a run of attributes never
            // reaches into the tags that follow it.
            std::size_t value = pos_;
            while (visible_at(pos_) && cur() != '>' && cur() != '<') ++pos_;
            ok = pos_ > value;
        }
        if (!ok) pos_ = before_value;
    }
    SpaceAcrossLine();
    return true;
}

bool parser::MarkdownOnAttr() {
    std::size_t start = pos_;
    if (!match("markdown") && !match("MARKDOWN")) return false;
    SpaceAcrossLine();
    if (!match('=')) {
        pos_ = start;
        return false;
    }
    SpaceAcrossLine();
    std::size_t save = pos_;
    if (match('"')) SpaceAcrossLine();
    else pos_ = save;
    if (!match('1')) {
        pos_ = start;
        return false;
    }
    save = pos_;
    SpaceAcrossLine();
    if (!match('"')) pos_ = save;
    SpaceAcrossLine();
    return true;
}

bool parser::MarkdownHtmlTagOpen(md_node*& out, bool answer_only) {
    if (cur() != '<') return false;
    {
        // A block tag name and a blank must open it; checked before anything is remembered.
        std::size_t start = pos_;
        ++pos_;
        SpaceAcrossLine();
        bool opens = HtmlBlockName() && space_or_tab_at(pos_);
        pos_ = start;
        if (!opens) return false;
    }
    return memo(M_MARKDOWN_TAG_OPEN, out, [&](md_node*& value) {
        std::string tag = "<";
        ++pos_;
        SpaceAcrossLine();
        std::size_t name = pos_;
        if (!HtmlBlockName()) return false;
        tag.append(s_ + name, pos_ - name);
        if (!space_or_tab_at(pos_)) return false;
        SpaceAcrossLine();
        for (;;) {
            std::size_t save = pos_;
            if (MarkdownOnAttr()) {
                pos_ = save;
                break;
            }
            std::size_t attr = pos_;
            if (!HtmlAttr()) break;
            tag += ' ';
            tag.append(s_ + attr, pos_ - attr);
        }
        if (!MarkdownOnAttr()) return false;
        for (;;) {
            std::size_t attr = pos_;
            if (!HtmlAttr()) break;
            tag += ' ';
            tag.append(s_ + attr, pos_ - attr);
        }
        if (!match('>')) return false;
        tag += '>';
        value = opt(OPT_FILTER_HTML) ? node(LIST) : node(HTML, arena_.store(tag));
        return true;
    }, answer_only);
}

bool parser::HtmlCommentSpan() {
    if (!looking_at("<!--")) return false;
    std::size_t found = next_literal(comment_close_, pos_ + 4, "-->");
    if (found >= n_) return false;
    pos_ = found + 3;
    return true;
}

// End of a closing script tag that starts at p, or 0.
std::size_t parser::script_close_end(std::size_t p) const {
    std::size_t end = 0;
    return close_tag_at(p, "script", "SCRIPT", end) ? end : 0;
}

bool parser::ScriptElement() {
    std::size_t start = pos_;
    if (!open_tag("script", "SCRIPT")) {
        pos_ = start;
        return false;
    }
    std::size_t close = next_where(script_close_, pos_, [&](std::size_t q) { return script_close_end(q) != 0; });
    if (close >= n_) {
        pos_ = start;
        return false;
    }
    pos_ = script_close_end(close);
    return true;
}

bool parser::RawHtml(md_node*& out) {
    if (cur() != '<') return false;
    return memo_leaf(M_RAW_HTML, HTML, out, [&](md_node*& value) {
        std::size_t start = pos_;
        bool ok = HtmlCommentSpan() || ScriptElement();
        if (!ok) {
            ++pos_;
            SpaceAcrossLine();
            match('/');
            std::size_t name = pos_;
            while (is_alnum(cur())) ++pos_;
            if (pos_ > name) {
                SpaceAcrossLine();
                while (HtmlAttr()) {
                }
                match('/');
                SpaceAcrossLine();
                ok = match('>');
            }
        }
        if (!ok) return false;
        value = opt(OPT_FILTER_HTML) ? node(LIST) : node(HTML, ref(start, pos_));
        return true;
    }, [&](std::size_t start, std::size_t end) { return ref(start, end); }, true);
}

} // namespace markdown::detail
