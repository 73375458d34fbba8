// Document start rule, block choice, metadata, headings, paragraphs, block
// quotes, code blocks, rules, lone images and the table-of-contents marker.
#include "engine/packed_leaves.hpp"
#include "engine/parser_impl.hpp"

#include <array>
#include <cstring>
#include <string_view>

namespace markdown::detail {

namespace {
constexpr text_ref line_feed{"\n", 1};
bool key_char(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ' ' ||
           c == '-' || c == '.';
}
bool alnum(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
} // namespace

// --- start rule ---------------------------------------------------------------------

bool parser::Doc(md_node*& out) {
    std::size_t start = pos_;
    if (start == 0 && looking_at("\xEF\xBB\xBF")) pos_ += 3;
    if (eof()) {
        pos_ = start;
        return false;
    }
    node_list blocks;
    bool has_metadata = false;
    if (!opt(OPT_COMPATIBILITY) && !opt(OPT_NO_METADATA) && metadata_ahead()) {
        md_node* metadata = nullptr;
        if (MetaData(metadata)) {
            blocks.push(metadata);
            has_metadata = true;
        }
    }
    for (;;) {
        std::size_t save = pos_;
        while (EmptyLine()) {
        }
        const std::size_t block_start = pos_;
        const node_arena::mark made = arena_.checkpoint();
        const std::size_t values = values_remembered();
        md_node* block = nullptr;
        if (!Block(block, false)) {
            pos_ = save;
            break;
        }
        block = pack_paragraph(block, block_start, made, values);
        // No rule looks back before a finished block.
        memo_.forget_before(pos_);
        lookahead_at_ = static_cast<std::size_t>(-1);
        // A list item's first block of one text went to its item.
        first_text_ = nullptr;
        if (!block) continue;
        // Where only the HTML writer reads the tree, a paragraph that is one
        // inline HTML element becomes that element's node, keyed PARA and
        // holding the element's text: lines of unclosed tags would otherwise
        // cost two nodes each. The paragraph's own node goes when it was the
        // last made; the rules that remembered it are never asked again once
        // its block is finished.
        if (md_node* html = block->key == PARA ? block->children : nullptr;
            html && opt(OPT_INTERNAL_FOLDED) && html->key == HTML && !html->next && !html->children &&
            !html->link && !html->str.null() && !block->link && block->str.null() && arena_.release_last(block)) {
            html->key = PARA;
            block = html;
        }
        blocks.push(block);
    }
    while (EmptyLine()) {
    }
    if (has_metadata) blocks.push(node(DOCUMENTEND));
    out = blocks.head;
    return true;
}

// Where only the HTML writer reads the tree, a paragraph (or plain block, as
// a tight list item holds) of text-like leaves (packed_leaves.hpp) becomes one
// node holding them packed. Every node made
// for the block goes back to the arena, failed attempts included, when the
// only value the memo table remembered meanwhile is the paragraph's own
// content: its rule is never asked again once the block is finished, and
// nothing else refers to those nodes.
md_node* parser::pack_paragraph(md_node* block, std::size_t block_start, const node_arena::mark& made,
                                std::size_t values) {
    if (!opt(OPT_INTERNAL_FOLDED) || (block->key != PARA && (block->key != PLAIN || opt(OPT_INTERNAL_SPAN_TEXT))) ||
        !block->children ||
        block->next || block->link ||
        !block->str.null() || values_remembered() != values + 1)
        return block;
    const char* end = s_;
    std::size_t leaves = 0;
    for (const md_node* leaf = block->children; leaf; leaf = leaf->next, ++leaves) {
        if (!packable_leaf(leaf) || leaf->str.ptr() < end) return block;
        end = leaf->str.ptr() + leaf->str.len;
    }
    // A paragraph of one HTML element is folded more cheaply by Doc: it keeps
    // the element's text as it stands.
    if (leaves == 1 && block->children->key == HTML) return block;
    bool remembered = false;
    for (std::size_t p = block_start; p <= block_start + 3 && !remembered; ++p) {
        const memo_table::entry* e = memo_.find(M_INLINES, p);
        remembered = e && memo_.value_of(e) == block;
    }
    if (!remembered) return block;
    if (first_text_ && leaves == 1 && block->children->key == STR) {
        // A list item's first block of one text: the item keeps the text
        // (a paragraph's with the line end after it), and the block goes.
        const md_node* only = block->children;
        const char* text = only->str.ptr();
        const std::size_t length = only->str.len;
        const bool paragraph = block->key == PARA;
        if (length && text[0] != packed_leaves_mark && text[length - 1] != '\n' && text[length - 1] != '\r' &&
            (!paragraph || (text + length < s_ + n_ && text[length] == '\n'))) {
            *first_text_ = text_ref{text, static_cast<std::uint32_t>(length + (paragraph ? 1 : 0))};
            arena_.release_since(made);
            return nullptr;
        }
    }
    const std::uint16_t kind = block->key;
    // A paragraph of one text keeps that text itself (packing would add a
    // copy): a run of one-word paragraphs would otherwise cost a node and
    // eleven bytes each.
    if (const md_node* leaf = block->children;
        kind == PARA && leaves == 1 && leaf->key == STR && may_fold_as_one_text(leaf->text())) {
        const text_ref text = leaf->str;
        arena_.release_since(made);
        return node(PARA, text);
    }
    // Made again for every paragraph: the storage is kept between them.
    static thread_local std::string packed;
    packed_leaves_builder leaves_packed(packed, block->children->str.ptr());
    for (const md_node* leaf = block->children; leaf; leaf = leaf->next)
        leaves_packed.add(leaf->key, leaf->str.ptr(), leaf->str.len);
    arena_.release_since(made);
    md_node* folded = node(kind, arena_.store(packed));
    if (packed.capacity() > 4096) std::string().swap(packed);  // a long paragraph's is given back
    return folded;
}

// A leaf that packed leaves can stand for: text-like, holding a slice of the
// parsed text, or a span not yet parsed, whose expansion packs it again as
// the span that keeps its text, or takes it out as a node, or a note
// reference (its label; one that is its own note is taken out as a node when
// it is expanded). Leaves are packed only in a folded tree. Line breaks,
// scripts, code, math, quotations of one text and links of one node are
// packed only in a long run (pack_inlines), where they hold the memory down:
// a paragraph of ordinary length keeps them as nodes, which costs less to
// make and to read.
bool parser::packable_leaf(const md_node* leaf, bool long_run) const {
    switch (leaf->key) {
    case STR: case SPACE: case HTML: case ENDASH: case EMDASH: case ELLIPSIS:
    case PENDING_STRONG: case PENDING_EMPH: case NOTEREFERENCE: break;
    case LINEBREAK: case SUPERSCRIPT: case SUBSCRIPT: case EMAILLINK: case TEXTLINK: case CODE: case MATHSPAN:
    case SINGLEQUOTED: case DOUBLEQUOTED:
        if (!long_run) return false;
        break;
    default: return false;
    }
    const char* p = leaf->str.ptr();
    return !leaf->children && !leaf->link && p && p >= s_ && p + leaf->str.len <= s_ + n_;
}

// Packs the leaves of a run of inlines made since the last packing (see
// inline_packing), all of them when the run is over (last), all but the
// latest otherwise: that one may still take the text after it, so it is
// made again as the first node after the packing. Packing stops for good
// when a leaf cannot be packed or the memo table kept a value meanwhile
// (which may be one of these nodes); it waits while the look-ahead holds an
// element not yet taken.
void parser::pack_inlines(inline_packing& packing, node_list& items, bool last) {
    constexpr std::size_t never = static_cast<std::size_t>(-1);
    if (!items.head) return;
    if (memo_.value_count() != packing.values) {
        packing.due = never;
        return;
    }
    if (!last && lookahead_at_ != never && lookahead_at_ >= pos_) return;  // again after the next element
    const char* end = packing.packed ? packed_leaves_->end() : s_;
    for (const md_node* leaf = items.head; leaf; leaf = leaf->next) {
        if (!packable_leaf(leaf, true) || leaf->str.ptr() < end) {
            packing.due = never;
            return;
        }
        end = leaf->str.ptr() + leaf->str.len;
    }
    if (!packing.packed) {
        packing.packed = true;
        inline_packing_busy_ = true;
        packed_leaves_.emplace(packed_, items.head->str.ptr());
    }
    md_node* kept = last ? nullptr : items.tail;
    for (const md_node* leaf = items.head; leaf != kept; leaf = leaf->next)
        packed_leaves_->add(leaf->key, leaf->str.ptr(), leaf->str.len);
    const std::uint16_t kept_kind = kept ? kept->key : 0;
    const text_ref kept_text = kept ? text_ref(kept->str) : text_ref{};
    arena_.release_since(packing.made);
    // An element matched ahead now lies behind: it is never taken.
    lookahead_at_ = never;
    packing.made = arena_.checkpoint();
    packing.due = arena_.node_count() + inline_packing_nodes;
    items = node_list{};
    if (kept) items.push(node(kept_kind, kept_text));
}

// Bytes that open no block but a paragraph, a definition list's term, a
// setext heading or a table row when they come first on a line (past up to
// three spaces): the other blocks each need a mark there ('>', '`', '[', '*',
// '-', '+', '_', '#', a digit, '<', '!', '{') or an indent.
constexpr std::array<bool, 256> plain_line_start = [] {
    std::array<bool, 256> plain{};
    for (int c = 'a'; c <= 'z'; ++c) plain[static_cast<std::size_t>(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c) plain[static_cast<std::size_t>(c)] = true;
    for (int c = 0x80; c <= 0xFF; ++c) plain[static_cast<std::size_t>(c)] = true;
    for (unsigned char c : std::string_view("\\\"'($&@/.,")) plain[c] = true;
    return plain;
}();

bool parser::Block(md_node*& out, bool in_section) {
    int c = cur();
    if (c < 0) return false;
    bool compat = opt(OPT_COMPATIBILITY);
    {
        // Most blocks are paragraphs: a line that starts with plain text is
        // tried only as the blocks that such a line can open, in their order.
        std::size_t p = pos_;
        for (int i = 0; i < 3 && at(p) == ' '; ++i) ++p;
        int first = at(p);
        if (first >= 0 && plain_line_start[static_cast<std::size_t>(first)]) {
            if (!compat && DefinitionList(out)) return true;
            if (!in_section) {
                if (opt(OPT_HEADING_SECTIONS) && HeadingSection(out)) return true;
                if (Heading(out)) return true;
            }
            if (!compat && Table(out)) return true;
            // No HTML block: its '<' would come first on the line.
            if (Para(out)) return true;
            return Plain(out);
        }
    }
    if (BlockQuote(out)) return true;
    if (!compat && Fenced(out)) return true;
    if (Verbatim(out)) return true;
    if (!compat && DefinitionList(out)) return true;
    if (!compat && Glossary(out)) return true;
    if (Note(out)) return true;
    if (LinkReference(out)) return true;
    if (!compat && Abbreviation(out)) return true;
    {
        std::size_t save = pos_;
        if (HorizontalRule()) {
            out = node(HORIZONTALRULE);
            return true;
        }
        pos_ = save;
    }
    if (!in_section) {
        if (opt(OPT_HEADING_SECTIONS) && HeadingSection(out)) return true;
        if (Heading(out)) return true;
    }
    if (OrderedList(out)) return true;
    if (BulletList(out)) return true;
    if (HtmlBlock(out)) return true;
    if (MarkdownHtmlBlock(out)) return true;
    if (StyleBlock(out)) return true;
    if (!compat && Table(out)) return true;
    if (!compat && ImageBlock(out)) return true;
    if (!compat && TOC(out)) return true;
    {
        std::size_t save = pos_;
        skip_blanks();
        bool html = HtmlBlockInTags();
        pos_ = save;
        if (!html && Para(out)) return true;
    }
    return Plain(out);
}

// Whether a heading starts at pos_, which stays where it is.
bool parser::heading_ahead() {
    const std::size_t at = pos_;
    md_node* ignored = nullptr;
    const bool heading = Heading(ignored);
    pos_ = at;
    return heading;
}

bool parser::HeadingSection(md_node*& out) {
    node_list items;
    md_node* heading = nullptr;
    if (!Heading(heading)) return false;
    items.push(heading);
    for (;;) {
        std::size_t save = pos_;
        while (EmptyLine()) {
        }
        md_node* block = nullptr;
        if (heading_ahead() || !Block(block, true)) {
            pos_ = save;
            break;
        }
        items.push(block);
    }
    out = node(HEADINGSECTION);
    out->children = items.head;
    return true;
}

// --- metadata -------------------------------------------------------------------

bool parser::MetaDataStart() {
    std::size_t start = pos_;
    if (match("---") && EmptyLine()) return true;
    pos_ = start;
    return false;
}

bool parser::MetaDataEnd() {
    std::size_t start = pos_;
    if ((match("---") || match("...")) && EmptyLine()) return true;
    pos_ = start;
    return false;
}

bool parser::MetaDataKey(md_node*& out) {
    std::size_t start = pos_;
    if (!alnum(cur())) return false;
    ++pos_;
    for (;;) {
        std::size_t save = pos_;
        skip_blanks();
        if (!key_char(cur())) {
            pos_ = save;
            break;
        }
        while (key_char(cur())) ++pos_;
    }
    out = node(METAKEY, ref(start, pos_));
    return true;
}

bool parser::KeyLineStart() {
    std::size_t start = pos_;
    md_node* key = nullptr;
    bool ok = MetaDataKey(key);
    if (ok) {
        skip_blanks();
        ok = match(':');
    }
    pos_ = start;
    return ok;
}

bool parser::metadata_ahead() {
    std::size_t start = pos_;
    MetaDataStart();
    md_node* key = nullptr;
    bool ok = MetaDataKey(key);
    // Only the answer is wanted (the outline and contents readings ask at
    // every block).
    if (key) arena_.release_last(key);
    if (ok) {
        skip_blanks();
        ok = match(':');
        if (ok) {
            skip_blanks();
            ok = !line_end_at(pos_);
        }
    }
    pos_ = start;
    return ok;
}

bool parser::MetaDataValue(md_node*& out) {
    std::size_t start = pos_;
    std::size_t first = pos_;
    while (!eof() && !line_end_at(pos_)) ++pos_;
    std::string text(s_ + first, pos_ - first);
    if (!LineEnd()) {
        pos_ = start;
        return false;
    }
    // A line feed joins the first line to a continuation line.
    {
        std::size_t save = pos_;
        text_ref line;
        if (!empty_line_end(pos_) && !KeyLineStart()) {
            skip_blanks();
            if (SourceLine(line)) text += '\n';
        }
        pos_ = save;
    }
    for (;;) {
        std::size_t save = pos_;
        if (empty_line_end(pos_) || KeyLineStart() || MetaDataEnd()) {
            pos_ = save;
            break;
        }
        skip_blanks();
        text_ref line;
        if (!SourceLine(line)) {
            pos_ = save;
            break;
        }
        text.append(line.view());
    }
    out = node(METAVALUE, arena_.store(text));
    return true;
}

bool parser::MetaDataKeyValue(md_node*& out) {
    std::size_t start = pos_;
    md_node* key = nullptr;
    md_node* value = nullptr;
    if (MetaDataKey(key)) {
        skip_blanks();
        if (match(':')) {
            skip_blanks();
            if (MetaDataValue(value)) {
                key->children = value;
                out = key;
                return true;
            }
        }
    }
    pos_ = start;
    return false;
}

bool parser::MetaData(md_node*& out) {
    std::size_t start = pos_;
    if (!MetaDataStart()) {
        std::size_t p = pos_;
        while (p < n_ && ((s_[p] >= 'a' && s_[p] <= 'z') || (s_[p] >= 'A' && s_[p] <= 'Z'))) ++p;
        if (p > pos_ && looking_at(p, "://")) return false;
        md_node* ignored = nullptr;
        if (SetextHeadingAny(ignored)) {
            pos_ = start;
            return false;
        }
        pos_ = start;
    }
    node_list keys;
    md_node* entry = nullptr;
    while (MetaDataKeyValue(entry)) keys.push(entry);
    if (!keys.head) {
        pos_ = start;
        return false;
    }
    MetaDataEnd();
    out = node(METADATA);
    out->children = keys.head;
    return true;
}

// --- headings ---------------------------------------------------------------------

bool parser::Heading(md_node*& out) { return SetextHeadingAny(out) || AtxHeading(out); }

// Extends tail, the text before pos_, over the plain elements from pos_ (those
// push_inline would merge into it one by one) up to a place where stops_at
// holds; false when tail takes no text there or no such element follows.
template <class Stop>
bool parser::extend_with_plain(md_node* tail, Stop&& stops_at) {
    if (!tail || !takes_text(tail) || tail->str.ptr() + tail->str.len != s_ + pos_ || !joins_at(pos_)) return false;
    std::size_t end = pos_;
    while (!stops_at(end)) {
        std::size_t next = plain_element_end(end);
        if (!next) break;
        ++steps_;
        end = next;
    }
    if (end == pos_) return false;
    extend_text(tail, end - pos_);
    pos_ = end;
    return true;
}

// A heading's words and blanks join as a paragraph's do; its other elements
// keep the shapes they have (a document of many headings costs a node for
// every word otherwise).
void parser::push_heading_text(node_list& items, md_node* n) {
    const md_node* tail = items.tail;
    if (n && tail && (n->key == STR || n->key == SPACE) &&
        (tail->key == STR || tail->key == SPACE || tail->key == WORDRUN))
        push_inline(items, n);
    else
        items.push(n);
}

// A setext heading's underline: up to three spaces, a run of the mark,
// blanks and the line end.
template <char mark>
bool parser::underline_of() {
    std::size_t start = pos_;
    UpTo3Spaces();
    if (match(mark)) {
        while (match(mark)) {
        }
        skip_blanks();
        if (LineEnd()) return true;
    }
    pos_ = start;
    return false;
}

bool parser::EqualsUnderline() { return underline_of<'='>(); }

bool parser::DashUnderline() { return underline_of<'-'>(); }

bool parser::SetextHeadingAny(md_node*& out) {
    std::size_t start = pos_;
    UpTo3Spaces();
    // Both kinds need an underline of '=' or '-' on the next line, alone on
    // it but for blanks: one look there rules out most lines for both (each
    // would have read the line, and the next list item's "- " reads as the
    // start of one).
    {
        std::size_t p = line_end_from(pos_);
        int c = -1;
        if (p < n_) {
            p += (s_[p] == '\r' && at(p + 1) == '\n') ? 2 : 1;
            for (int i = 0; i < 3 && at(p) == ' '; ++i) ++p;
            c = at(p);
            if (c == '=' || c == '-') {
                while (at(p) == c) ++p;
                while (space_or_tab_at(p)) ++p;
                if (!line_end_at(p)) c = -1;
            }
        }
        if (c != '=' && c != '-') {
            steps_ += 2;
            pos_ = start;
            return false;
        }
    }
    // A list, a table or a list item's line asks whether a heading follows
    // it, and the block after them reads the same heading again.
    if (memo(M_SETEXT_HEADING, out, [&](md_node*& value) { return SetextHeading(true, value) || SetextHeading(false, value); }))
        return true;
    pos_ = start;
    return false;
}

bool parser::SetextHeading(bool level_one, md_node*& out) {
    std::size_t start = pos_;
    {
        text_ref line;
        bool underlined = SourceLine(line) && (level_one ? EqualsUnderline() : DashUnderline());
        pos_ = start;
        if (!underlined) return false;
    }
    bool compat = opt(OPT_COMPATIBILITY);
    const bool merging = opt(OPT_INTERNAL_FOLDED);
    const std::size_t values = memo_.value_count();
    node_list items;
    bool any = false;
    for (;;) {
        // Words, blanks and lone punctuation join the text before them as
        // they would one by one: none of them ends the line, and only a blank
        // before '[' may start the heading's label.
        if (md_node* tail = items.tail; merging && tail &&
                                        (tail->key == STR || tail->key == SPACE || tail->key == WORDRUN) &&
                                        extend_with_plain(tail, [&](std::size_t p) { return at(p) == ' ' && at(p + 1) == '['; }))
            continue;
        std::size_t save = pos_;
        md_node* ignored = nullptr;
        if (InlineLineEnd(ignored)) {
            pos_ = save;
            break;
        }
        pos_ = save;
        if (!compat) {
            std::size_t p = pos_;
            while (space_or_tab_at(p)) ++p;
            if (auto_label_end(p)) break;
        }
        md_node* element = nullptr;
        if (!InlineElement(element)) break;
        push_heading_text(items, element);
        any = true;
    }
    if (!any) {
        pos_ = start;
        return false;
    }
    const text_ref own_text = take_heading_text(items, values);
    skip_blanks();
    {
        std::size_t save = pos_;
        md_node* label = nullptr;
        if (AutoLabel(label)) {
            items.push_front(label);
            skip_blanks();
        } else {
            pos_ = save;
        }
    }
    skip_blanks();
    if (!LineEnd() || !(level_one ? EqualsUnderline() : DashUnderline())) {
        pos_ = start;
        return false;
    }
    out = node(level_one ? H1 : H2, own_text);
    out->children = items.head;
    return true;
}

// Where the writers read folded shapes, a heading of one text keeps that
// text itself, after its label (see holds_folded_content): a document of
// short headings would otherwise cost two nodes a heading. As in
// node_of_items, the text node goes only when it was the last made and
// nothing remembered since (values: the memo table's count before the
// items) may refer to it; items are then empty. No text when it stays.
text_ref parser::take_heading_text(node_list& items, std::size_t values) {
    md_node* text = items.head;
    if (!opt(OPT_INTERNAL_FOLDED) || !text || text->next || text->key != STR || text->children || text->link ||
        text->str.null() || memo_.value_count() != values || lookahead_value_ == text)
        return {};
    const text_ref kept = text->str;
    if (!arena_.release_last(text)) return {};
    items = node_list{};
    return kept;
}

// Where a heading's label ("[id]") that starts at p ends (past its "]"), or
// 0; its text lies between p + 1 and the returned place less one. Asked
// ahead of the label as well, so it makes no node.
std::size_t parser::auto_label_end(std::size_t p) const {
    if (at(p) != '[') return 0;
    const int c = at(p + 1);
    if (c < 0 || c == '\n' || c == '\r' || c == '^' || c == '#' || c == '%') return 0;
    std::size_t q = p + 2;
    while (q < n_ && !line_end_at(q) && s_[q] != ']' && s_[q] != '[') ++q;
    if (q == p + 2 || at(q) != ']') return 0;
    std::size_t after = q + 1;
    while (space_or_tab_at(after)) ++after;
    if (at(after) == '(' || at(after) == '[') return 0;
    return q + 1;
}

bool parser::AutoLabel(md_node*& out) {
    const std::size_t end = auto_label_end(pos_);
    if (!end) return false;
    out = node(AUTOLABEL, ref(pos_ + 1, end - 1));
    pos_ = end;
    return true;
}

// Whether an ATX heading's text ends at p: its closing hashes or its label
// ("[id]") and what may follow them are all that is left of the line.
bool parser::atx_text_ends_at(std::size_t p) {
    auto closing_at = [&](std::size_t q) {
        while (space_or_tab_at(q)) ++q;
        while (at(q) == '#') ++q;
        while (space_or_tab_at(q)) ++q;
        return line_end_at(q);
    };
    if (!opt(OPT_COMPATIBILITY)) {
        std::size_t q = p;
        while (space_or_tab_at(q)) ++q;
        if (at(q) == '[') {
            const std::size_t end = auto_label_end(q);
            if (end && closing_at(end)) return true;
        }
    }
    return closing_at(p);
}

bool parser::AtxInline(md_node*& out) {
    if (eof() || line_end_at(pos_) || atx_text_ends_at(pos_)) return false;
    return InlineElement(out);
}

bool parser::AtxHeading(md_node*& out) {
    std::size_t start = pos_;
    md_node* heading = nullptr;
    if (!AtxStart(heading)) return false;
    skip_blanks();
    node_list items;
    md_node* element = nullptr;
    const bool merging = opt(OPT_INTERNAL_FOLDED);
    const std::size_t values = memo_.value_count();
    for (;;) {
        // Words and blanks join the text before them, as in a paragraph,
        // up to where the heading's text ends.
        if (merging && extend_with_plain(items.tail, [&](std::size_t p) { return atx_text_ends_at(p); })) continue;
        if (!AtxInline(element)) break;
        if (merging) push_inline(items, element);
        else items.push(element);
    }
    if (!items.head) {
        pos_ = start;
        return false;
    }
    const text_ref own_text = take_heading_text(items, values);
    {
        std::size_t save = pos_;
        skip_blanks();
        md_node* label = nullptr;
        if (AutoLabel(label)) items.push_front(label);
        else pos_ = save;
    }
    skip_blanks();
    while (match('#')) {
    }
    skip_blanks();
    if (!LineEnd()) {
        pos_ = start;
        return false;
    }
    if (!own_text.null()) heading->str = own_text;
    heading->children = items.head;
    out = heading;
    return true;
}

// --- paragraphs -------------------------------------------------------------------

bool parser::Para(md_node*& out) {
    std::size_t start = pos_;
    UpTo3Spaces();
    md_node* inlines = nullptr;
    if (Inlines(inlines) && EmptyLine()) {
        while (EmptyLine()) {
        }
        // Every user of Inlines sets the kind itself, so the remembered node may be re-keyed.
        inlines->key = PARA;
        out = inlines;
        return true;
    }
    pos_ = start;
    return false;
}

bool parser::Plain(md_node*& out) {
    md_node* inlines = nullptr;
    if (!Inlines(inlines)) return false;
    inlines->key = PLAIN;
    out = inlines;
    return true;
}

// --- block quotes ---------------------------------------------------------------------

bool parser::BlockQuote(md_node*& out) {
    std::size_t start = pos_;
    std::string text;
    text_ref marker;
    bool any = false;
    std::size_t first = 0;  // where the quoted text starts in the source
    for (;;) {
        std::size_t group = pos_;
        UpTo3Spaces();
        if (cur() != '>') {
            pos_ = group;
            break;
        }
        std::size_t mark = pos_;
        ++pos_;
        match(' ');
        marker = ref(mark, pos_);
        if (!any) first = pos_;
        text_ref line;
        if (!SourceLine(line)) {
            // A marker at the very end of the input: Line needs a byte.
            pos_ = group;
            break;
        }
        text.append(line.view());
        any = true;
        for (;;) {
            std::size_t save = pos_;
            UpTo3Spaces();
            bool quoted = cur() == '>';
            pos_ = save;
            if (quoted || empty_line_end(pos_) || !SourceLine(line)) {
                pos_ = save;
                break;
            }
            text.append(line.view());
        }
        while (EmptyLine()) text += '\n';
    }
    if (!any) {
        pos_ = start;
        return false;
    }
    // The quoted text ends with an empty line; one it has already is enough.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\n\n") != 0) text += '\n';
    // A quote whose text stands unbroken in the source (one line, often one
    // quote inside another) is read from there: a copy per nesting level made
    // deep quotes cost many times their size.
    const bool unbroken = n_ - first >= text.size() && std::memcmp(s_ + first, text.data(), text.size()) == 0;
    md_node* raw = node(RAW, unbroken ? ref(first, first + text.size()) : arena_.store(text));
    md_node* quote_marker = node(BLOCKQUOTEMARKER, marker);
    quote_marker->children = raw;
    out = node(BLOCKQUOTE);
    out->children = quote_marker;
    return true;
}

// --- code blocks ------------------------------------------------------------------------

bool parser::Verbatim(md_node*& out) {
    std::size_t start = pos_;
    while (EmptyLine()) {
    }
    std::string text;
    bool any = false;
    for (;;) {
        std::size_t chunk = pos_;
        std::string part;
        while (EmptyLine()) part += '\n';
        md_node* line = nullptr;
        bool lines = false;
        while (NonblankIndentedLine(line)) {
            part.append(line->text());
            lines = true;
        }
        if (!lines) {
            pos_ = chunk;
            break;
        }
        text += part;
        any = true;
    }
    if (!any) {
        pos_ = start;
        return false;
    }
    while (EmptyLine()) {
    }
    out = node(VERBATIM, arena_.store(text));
    return true;
}

bool parser::Fenced(md_node*& out) {
    std::size_t start = pos_;
    UpTo3Spaces();
    if (cur() != '`') {
        pos_ = start;
        return false;
    }
    std::size_t fence = pos_;
    for (int count = 3; count <= 5; ++count) {
        pos_ = fence;
        if (fenced_with(count, out)) return true;
    }
    pos_ = start;
    return false;
}

bool parser::fenced_with(int count, md_node*& out) {
    if (!backticks_at(pos_, count)) return false;
    pos_ += count;
    skip_blanks();
    // The rest of the opening line holds no backtick.
    std::size_t type = pos_;
    while (!eof() && !line_end_at(pos_) && cur() != '`') ++pos_;
    if (!line_end_at(pos_)) return false;
    pos_ = type;
    text_ref type_line;
    if (!SourceLine(type_line)) return false;
    auto fence_at = [&](std::size_t p) {
        for (int i = 0; i < 3 && at(p) == ' '; ++i) ++p;
        return backticks_at(p, count);
    };
    std::size_t content = pos_;
    while (!eof() && !fence_at(pos_)) {
        pos_ = line_end_from(pos_);
        LineEnd();
    }
    std::size_t content_end = pos_;
    UpTo3Spaces();
    if (!backticks_at(pos_, count)) return false;
    pos_ += count;
    skip_blanks();
    if (!LineEnd()) return false;
    out = node(FENCED, ref(content, content_end));
    out->children = node(FENCETYPE, type_line);
    return true;
}

bool parser::HorizontalRule() {
    std::size_t start = pos_;
    UpTo3Spaces();
    int mark = cur();
    if (mark == '*' || mark == '-' || mark == '_') {
        int count = 0;
        for (;;) {
            std::size_t save = pos_;
            skip_blanks();
            if (!match(static_cast<char>(mark))) {
                pos_ = save;
                break;
            }
            ++count;
        }
        if (count >= 3) {
            skip_blanks();
            if (LineEnd()) {
                while (EmptyLine()) {
                }
                return true;
            }
        }
    }
    pos_ = start;
    return false;
}

bool parser::ImageBlock(md_node*& out) {
    std::size_t start = pos_;
    md_node* image = nullptr;
    if (Image(image)) {
        skip_blanks();
        if (LineEnd() && EmptyLine()) {
            while (EmptyLine()) {
            }
            out = shallow_copy(image);
            if (out->key == IMAGE) out->key = IMAGEBLOCK;
            return true;
        }
    }
    pos_ = start;
    return false;
}

bool parser::TOC(md_node*& out) {
    std::size_t start = pos_;
    if (match("{{TOC}}")) {
        skip_blanks();
        if (LineEnd()) {
            out = node(markdown::TOC);
            out->children = node(PENDING_TOC, ref(0, n_));
            return true;
        }
    }
    pos_ = start;
    return false;
}

} // namespace markdown::detail
