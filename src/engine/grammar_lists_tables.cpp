// Bullet and ordered lists (items kept as raw text for a second parse) and
// pipe tables with captions, alignment, header columns and column spans.
#include "engine/packed_leaves.hpp"
#include "engine/parser_impl.hpp"

#include <cstring>

namespace markdown::detail {

// --- lists ------------------------------------------------------------------------

bool parser::BulletMark() {
    std::size_t start = pos_;
    if (HorizontalRule()) {
        pos_ = start;
        return false;
    }
    UpTo3Spaces();
    int c = cur();
    if (c == '+' || c == '*' || c == '-') {
        ++pos_;
        return true;
    }
    pos_ = start;
    return false;
}

// After a list marker read from start: the blank a marker needs after it and
// the blanks that follow; without one, back to start.
bool parser::blanks_after_marker(std::size_t start) {
    if (space_or_tab_at(pos_)) {
        skip_blanks();
        return true;
    }
    pos_ = start;
    return false;
}

bool parser::Bullet() {
    const std::size_t start = pos_;
    return BulletMark() && blanks_after_marker(start);
}

bool parser::EnumeratorMark() {
    std::size_t start = pos_;
    UpTo3Spaces();
    std::size_t digits = pos_;
    while (cur() >= '0' && cur() <= '9') ++pos_;
    if (pos_ > digits && match('.')) return true;
    pos_ = start;
    return false;
}

bool parser::Enumerator() {
    const std::size_t start = pos_;
    return EnumeratorMark() && blanks_after_marker(start);
}

bool parser::EmptyList() { return EmptyLine(); }

bool parser::ItemStart() {
    if (Bullet() || Enumerator()) return true;
    std::size_t start = pos_;
    if (BulletMark() && empty_line_end(pos_)) return true;
    pos_ = start;
    if (EnumeratorMark() && empty_line_end(pos_)) return true;
    pos_ = start;
    return false;
}

// A list whose first item starts with the marker the rule takes, keyed kind.
template <class Marker>
bool parser::list_of(std::uint16_t kind, md_node*& out, Marker&& marker) {
    std::size_t start = pos_;
    bool marked = marker();
    pos_ = start;
    if (!marked || !(ListTight(out) || ListLoose(out))) return false;
    out->key = kind;
    return true;
}

bool parser::OrderedList(md_node*& out) {
    return list_of(ORDEREDLIST, out, [this] { return Enumerator(); });
}

bool parser::BulletList(md_node*& out) {
    return list_of(BULLETLIST, out, [this] { return Bullet(); });
}

bool parser::ListTight(md_node*& out) {
    std::size_t start = pos_;
    node_list items;
    md_node* item = nullptr;
    while (ListItem(item, true)) items.push(item);
    if (!items.head) return false;
    while (EmptyLine()) {
    }
    std::size_t end = pos_;
    md_node* ignored = nullptr;
    bool heading = Heading(ignored);
    pos_ = end;
    if (!heading) {
        bool another = Bullet();
        pos_ = end;
        another = another || Enumerator();
        pos_ = end;
        if (!another && BulletMark()) another = empty_line_end(pos_) != 0;
        pos_ = end;
        if (!another && EnumeratorMark()) another = empty_line_end(pos_) != 0;
        pos_ = end;
        if (another) {
            pos_ = start;
            return false;
        }
    }
    out = node(LIST);
    out->children = items.head;
    return true;
}

bool parser::ListLoose(md_node*& out) {
    node_list items;
    md_node* item = nullptr;
    while (ListItem(item, false)) {
        // A loose item's text ends in a blank line, so its last block parses as a paragraph.
        item->key = item->key == PENDING_ITEM_SLICE ? PENDING_LOOSE_ITEM_SLICE : PENDING_LOOSE_ITEM;
        items.push(item);
        while (EmptyLine()) {
        }
    }
    if (!items.head) return false;
    out = node(LIST);
    out->children = items.head;
    return true;
}

bool parser::ListItem(md_node*& out, bool tight) {
    std::size_t start = pos_;
    if (!ItemStart()) return false;
    item_text text;
    if (!ListBlock(text)) {
        pos_ = start;
        return false;
    }
    for (;;) {
        std::size_t save = pos_;
        if (tight && empty_line_end(pos_)) break;
        if (!ListContinuationBlock(text)) {
            pos_ = save;
            break;
        }
    }
    if (tight) {
        std::size_t save = pos_;
        item_text ignored;
        bool more = ListContinuationBlock(ignored);
        pos_ = save;
        if (more) {
            pos_ = start;
            return false;
        }
    }
    // An item of one slice is that slice (most items of short lists).
    if (text.pieces.size() == 2 && text.pieces[0] != item_text::block_mark) {
        out = node(PENDING_ITEM_SLICE, ref(text.pieces[0], text.pieces[1]));
        return true;
    }
    // Where the slices are, then the slices.
    std::string& recipe = scratch_.item_recipe;
    recipe.assign(sizeof(const char*), '\0');
    std::memcpy(recipe.data(), &s_, sizeof(const char*));
    recipe.append(reinterpret_cast<const char*>(text.pieces.data()), text.pieces.size() * sizeof(std::uint32_t));
    // The item itself, its blocks parsed when it is expanded (a LISTITEM then).
    out = node(PENDING_ITEM, arena_.store(recipe));
    return true;
}

bool parser::ListBlock(item_text& text) {
    std::size_t start = pos_;
    if (EmptyList()) {
        // An empty item: its first block is the empty text.
    } else {
        md_node* ignored = nullptr;
        bool setext = SetextHeadingAny(ignored);
        pos_ = start;
        text_ref line;
        if (setext || !SourceLine(line)) {
            pos_ = start;
            return false;
        }
        text.add(start, pos_);
    }
    text_ref line;
    while (ListBlockLine(line)) text.add(static_cast<std::size_t>(line.ptr - s_), pos_);
    return true;
}

bool parser::ListBlockLine(text_ref& line) {
    std::size_t start = pos_;
    if (empty_line_end(pos_)) return false;
    md_node* ignored = nullptr;
    bool stop = Heading(ignored);
    pos_ = start;
    if (!stop) {
        Indent();
        std::size_t p = pos_;
        stop = Bullet();
        pos_ = p;
        stop = stop || Enumerator();
        pos_ = p;
        if (!stop && BulletMark()) stop = EmptyList();
        pos_ = p;
        if (!stop && EnumeratorMark()) stop = EmptyList();
        pos_ = start;
    }
    if (!stop) {
        stop = HorizontalRule();
        pos_ = start;
    }
    if (stop) return false;
    Indent();
    if (!SourceLine(line)) {
        pos_ = start;
        return false;
    }
    return true;
}

bool parser::ListContinuationBlock(item_text& text) {
    std::size_t start = pos_;
    while (EmptyLine()) {
    }
    // Only an indented line that is not blank continues the item; most items
    // end without one, and are told so before anything is put together.
    {
        std::size_t at_block = pos_;
        bool indented = Indent() && !empty_line_end(pos_);
        pos_ = at_block;
        if (!indented) {
            pos_ = start;
            return false;
        }
    }
    item_text part;
    if (pos_ > start) part.add(start, pos_);
    else part.add_block_mark();
    bool any = false;
    for (;;) {
        std::size_t save = pos_;
        if (!Indent() || empty_line_end(pos_) || !ListBlock(part)) {
            pos_ = save;
            break;
        }
        any = true;
    }
    if (!any) {
        pos_ = start;
        return false;
    }
    text.append(part);
    return true;
}

// --- tables ------------------------------------------------------------------------

bool parser::TableLine() {
    std::size_t end = line_end_from(pos_);
    return pos_ < end && std::memchr(s_ + pos_, '|', end - pos_) != nullptr;
}

bool parser::EmptyCell(md_node*& out) {
    std::size_t start = pos_;
    skip_blanks();
    if (match('|')) {
        out = node(CELL);
        return true;
    }
    pos_ = start;
    return false;
}

bool parser::FullCell(md_node*& out) {
    std::size_t start = pos_;
    const std::size_t values = memo_.value_count();
    skip_blanks();
    node_list items;
    for (;;) {
        if (eof() || line_end_at(pos_) || cur() == '|') break;
        std::size_t save = pos_;
        md_node* ignored = nullptr;
        bool line_end = InlineLineEnd(ignored);
        pos_ = save;
        if (line_end) break;
        skip_blanks();
        bool bar = cur() == '|';
        pos_ = save;
        if (bar) break;
        md_node* element = nullptr;
        if (!InlineElement(element)) break;
        items.push(element);
    }
    if (!items.head) {
        pos_ = start;
        return false;
    }
    skip_blanks();
    match('|');
    // A table of short cells would otherwise cost two nodes a cell.
    out = node_of_items(CELL, items, values);
    return true;
}

// Where the writers read folded shapes, a node holding one text keeps the
// text itself. The text node goes only when it was the last made and nothing
// remembered since (values: the memo table's count before the items) may
// refer to it.
md_node* parser::node_of_items(std::uint16_t kind, const node_list& items, std::size_t values) {
    if (md_node* text = items.head; opt(OPT_INTERNAL_FOLDED) && !text->next && text->key == STR &&
                                    !text->children && !text->link && !text->str.null() &&
                                    memo_.value_count() == values && lookahead_value_ != text) {
        text_ref kept = text->str;
        if (arena_.release_last(text)) return node(kind, kept);
    }
    md_node* n = node(kind);
    n->children = items.head;
    return n;
}

bool parser::TableCell(md_node*& out) {
    std::size_t start = pos_;
    if (EmptyCell(out) || FullCell(out)) {
        std::size_t bars = pos_;
        while (cur() == '|') ++pos_;
        if (pos_ > bars) {
            md_node* span = node(CELLSPAN, ref(bars, pos_));
            span->next = out->children;
            out->children = span;
        }
        return true;
    }
    pos_ = start;
    return false;
}

bool parser::TableRow(md_node*& out) {
    std::size_t start = pos_;
    md_node* ignored = nullptr;
    if (SeparatorLine(ignored)) {
        pos_ = start;
        return false;
    }
    if (!TableLine()) return false;
    const node_arena::mark made = arena_.checkpoint();
    const std::size_t values = memo_.value_count();
    match('|');
    node_list cells;
    md_node* cell = nullptr;
    while (TableCell(cell)) cells.push(cell);
    skip_blanks();
    if (!cells.head || !LineEnd()) {
        pos_ = start;
        return false;
    }
    out = pack_row(cells.head, made, values);
    if (!out) {
        out = node(TABLEROW);
        out->children = cells.head;
    }
    return true;
}

// Where only the HTML writer reads the tree, a row whose cells each hold one
// text or nothing keeps them packed (packed_leaves.hpp: CELL for a text, 0
// for an empty cell) in the row's node: a cell node for every few bytes of a
// table of short cells is the most its tree would cost. The row's nodes go
// back to the arena when the memo table remembered nothing meanwhile. Null
// when the row does not qualify.
md_node* parser::pack_row(md_node* cells, const node_arena::mark& made, std::size_t values) {
    if (!opt(OPT_INTERNAL_FOLDED) || memo_.value_count() != values) return nullptr;
    const char* end = s_;
    for (const md_node* c = cells; c; c = c->next) {
        if (c->key != CELL || c->children || c->link) return nullptr;
        const char* p = c->str.ptr();
        if (p && (p < end || p + c->str.len > s_ + n_)) return nullptr;
        if (p) end = p + c->str.len;
    }
    // Made again for every row: the storage is kept between them.
    static thread_local std::string packed;
    const md_node* first = cells;
    while (first && !first->str.ptr()) first = first->next;
    packed_leaves_builder cells_packed(packed, first ? first->str.ptr() : s_);
    for (const md_node* c = cells; c; c = c->next)
        cells_packed.add(c->str.ptr() ? CELL : 0, c->str.ptr(), c->str.len);
    arena_.release_since(made);
    // A look-ahead made inside the row may have been among the nodes given back.
    lookahead_at_ = static_cast<std::size_t>(-1);
    md_node* row = node(TABLEROW, arena_.store(packed));
    if (packed.capacity() > 4096) std::string().swap(packed);  // a long row's is given back
    return row;
}

bool parser::TableBody(md_node*& out) {
    node_list rows;
    md_node* row = nullptr;
    while (TableRow(row)) rows.push(row);
    if (!rows.head) return false;
    out = node(TABLEBODY);
    out->children = rows.head;
    return true;
}

bool parser::AlignmentCell(char& letter) {
    std::size_t start = pos_;
    skip_blanks();
    if (cur() == '|') {
        pos_ = start;
        return false;
    }
    std::size_t cell = pos_;
    auto run = [&] {  // "-"+ / "="+
        int c = cur();
        if (c != '-' && c != '=') return false;
        while (cur() == c) ++pos_;
        return true;
    };
    auto run0 = [&] {  // "-"+ / "="*
        if (cur() == '-') {
            while (cur() == '-') ++pos_;
        } else {
            while (cur() == '=') ++pos_;
        }
        return true;
    };
    auto end = [&] { int c = cur(); return c != '-' && c != '=' && c != ':'; };
    auto attempt = [&](auto&& body, char result) {
        pos_ = cell;
        if (body()) {
            letter = result;
            return true;
        }
        return false;
    };
    bool ok = attempt([&] { return run() && match('+') && end(); }, 'N') ||
              attempt([&] { match(':'); return run() && match('+') && end(); }, 'L') ||
              attempt([&] { return match(':') && run0() && match('+') && match(':') && end(); }, 'C') ||
              attempt([&] { return run() && match(':') && match('+') && end(); }, 'R') ||
              attempt([&] { return run() && cur() != '-' && cur() != ':'; }, 'n') ||
              attempt([&] { match(':'); return run() && cur() != '-' && cur() != ':'; }, 'l') ||
              attempt([&] { return match(':') && run0() && match(':') && end(); }, 'c') ||
              attempt([&] { return run() && match(':') && end(); }, 'r');
    if (!ok) {
        pos_ = start;
        return false;
    }
    skip_blanks();
    match('|');
    return true;
}

bool parser::SeparatorLine(md_node*& out) {
    std::size_t start = pos_;
    if (!TableLine()) return false;
    match('|');
    std::string letters;
    for (;;) {
        std::size_t cell = pos_;
        skip_blanks();
        match(':');
        bool header = cur() == '=';
        pos_ = cell;
        char letter = 0;
        if (!AlignmentCell(letter)) break;
        if (header) letters += 'h';
        letters += letter;
    }
    skip_blanks();
    if (letters.empty() || !LineEnd()) {
        pos_ = start;
        return false;
    }
    out = node(TABLESEPARATOR, arena_.store(letters));
    return true;
}

bool parser::TableCaption(md_node*& out) {
    std::size_t start = pos_;
    if (!BracketedText()) return false;
    text_ref inner = ref(start + 1, pos_ - 1);
    md_node* label = nullptr;
    {
        std::size_t save = pos_;
        if (AutoLabel(label)) label->key = TABLELABEL;
        else pos_ = save;
    }
    skip_blanks();
    if (!LineEnd()) {
        pos_ = start;
        return false;
    }
    out = node(PENDING_CAPTION, inner);
    out->children = label;
    return true;
}

bool parser::Table(md_node*& out) {
    // Every table has a '|' at or after its start: without one, not even the
    // caption is read (that would index every bracket of the input).
    if (next_literal(pipe_, pos_, "|") >= n_) return false;
    std::size_t start = pos_;
    node_list captions;
    node_list parts;
    md_node* caption = nullptr;
    if (TableCaption(caption)) captions.push(caption);
    // The head's first row and the separator line both need a '|' on this line.
    if (!TableLine()) {
        pos_ = start;
        return false;
    }
    md_node* head = nullptr;
    if (TableBody(head)) head->key = TABLEHEAD;
    md_node* separator = nullptr;
    md_node* body = nullptr;
    if (!SeparatorLine(separator) || !TableBody(body)) {
        pos_ = start;
        return false;
    }
    parts.push(separator);
    parts.push(head);
    parts.push(body);
    for (;;) {
        std::size_t save = pos_;
        md_node* ignored = nullptr;
        if (!EmptyLine()) break;
        std::size_t at_body = pos_;
        bool is_caption = TableCaption(ignored);
        pos_ = at_body;
        md_node* more = nullptr;
        if (is_caption || !TableBody(more)) {
            pos_ = save;
            break;
        }
        std::size_t after = pos_;
        bool follows = TableCaption(ignored);
        pos_ = after;
        follows = follows || empty_line_end(pos_) != 0;
        if (!follows) follows = Heading(ignored);
        pos_ = after;
        if (!follows) {
            pos_ = save;
            break;
        }
        parts.push(more);
    }
    {
        std::size_t save = pos_;
        md_node* ignored = nullptr;
        bool ok = false;
        if (TableCaption(caption) && empty_line_end(pos_)) {
            captions.push(caption);
            ok = true;
        } else {
            pos_ = save;
            ok = empty_line_end(pos_) != 0 || Heading(ignored);
            pos_ = save;
        }
        if (!ok) {
            pos_ = start;
            return false;
        }
    }
    md_node* all = captions.head;
    if (all) last_node(all)->next = parts.head;
    else all = parts.head;
    out = node(TABLE);
    out->children = all;
    return true;
}

} // namespace markdown::detail
