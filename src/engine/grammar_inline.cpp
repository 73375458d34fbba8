// Inline spine: the sequence of inline elements, text runs, blanks, line ends,
// escapes, entities and lone markup characters.
#include "engine/parser_impl.hpp"

namespace markdown::detail {

namespace {
constexpr text_ref one_blank{" ", 1};
constexpr text_ref line_feed{"\n", 1};
} // namespace

bool parser::Inlines(md_node*& out) {
    // Para and Plain both start with it at the same place.
    return memo(M_INLINES, out, [&](md_node*& value) { return inlines_body(value); }, true);
}

// A word run starts with a word: a text of its own takes more only when it is a word.
bool parser::word_run_takes(const md_node* n) const {
    return opt(OPT_INTERNAL_WORD_RUNS) && n->key == STR && pure_word(n->text());
}

namespace {
bool blank_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
} // namespace

// A text without blanks, the piece a word run holds between its blanks.
bool parser::pure_word(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (blank_byte(c)) return false;
    return true;
}

// Whether a text node of the source may join a word run as one of its pieces:
// a word, or a single blank or line end.
bool parser::word_run_piece(const md_node* n) {
    if (n->key == STR) return pure_word(n->text());
    return n->key == SPACE && n->str.len == 1 && blank_byte(n->text()[0]);
}

bool parser::joins_within_run(char before, char c) const {
    // Words and blanks take turns in a word run.
    if (opt(OPT_INTERNAL_WORD_RUNS) && blank_byte(before) == blank_byte(c)) return false;
    return !opt(OPT_INTERNAL_RUNS_WITHIN_LINES) || (before != '\n' && c != '\n' && (before != '<' || c != '!'));
}

void parser::extend_text(md_node* n, std::size_t length) {
    n->str.len += static_cast<std::uint32_t>(length);
    if (opt(OPT_INTERNAL_WORD_RUNS)) [[unlikely]]
        n->key = WORDRUN;
    else if (n->key == SPACE)
        n->key = STR;  // a blank or line feed reads the same either way
}

// Text, blanks and soft line ends that follow each other in the source join
// the node before them, so long paragraphs cost few nodes.
void parser::push_inline(node_list& items, md_node* n) {
    md_node* tail = items.tail;
    if (n && tail && (n->key == STR || n->key == SPACE) && !n->children &&
        tail->str.ptr() + tail->str.len == n->str.ptr() && takes_text(tail) && n->str.ptr() >= s_ && n->str.ptr() < s_ + n_ &&
        joins_at(static_cast<std::size_t>(n->str.ptr() - s_)) &&
        (!opt(OPT_INTERNAL_WORD_RUNS) || word_run_piece(n))) {
        extend_text(tail, n->str.len);
        arena_.release_last(n);
        return;
    }
    if (n && tail && n->key == APOSTROPHE && n->str.len == 1 && (tail->key == STR || tail->key == SPACE) &&
        takes_text(tail) && takes_text(n) && tail->str.ptr() + tail->str.len == n->str.ptr() &&
        joins_at(static_cast<std::size_t>(n->str.ptr() - s_))) {
        extend_text(tail, 1);
        tail->key = APOSTROPHE;
        arena_.release_last(n);
        return;
    }
    items.push(n);
}

// A word with scripts after it ("a^b", a list of its pieces) joins a
// folded paragraph's run as its pieces, which may be packed there: dense
// scripts would otherwise cost a list node and a node for each piece. The
// writers read a word's pieces alike whether a list holds them or not.
[[gnu::always_inline]] inline void parser::push_inline_element(node_list& items, md_node* n) {
    if (n == word_pieces_) [[unlikely]]
        push_word_pieces(items, n);
    else
        push_inline(items, n);
}

void parser::push_word_pieces(node_list& items, md_node* n) {
    word_pieces_ = no_word_pieces();
    // The node may have been given back and made again as another since Str made it.
    bool pieces = n->key == LIST && !n->has_text() && !n->link && n->children;
    for (const md_node* piece = n->children; piece && pieces; piece = piece->next)
        pieces = !piece->children && !piece->link &&
                 (piece->key == STR || piece->key == SUPERSCRIPT || piece->key == SUBSCRIPT || piece->key == APOSTROPHE);
    if (!pieces) {
        push_inline(items, n);
        return;
    }
    md_node* piece = n->children;
    arena_.release_last(n);
    while (piece) {
        md_node* next = piece->next;
        push_inline(items, piece);
        piece = next;
    }
}

std::size_t parser::plain_run_end(std::size_t p) {
    if (opt(OPT_INTERNAL_WORD_RUNS | OPT_COMPATIBILITY)) [[unlikely]] {
        for (;;) {
            std::size_t end = plain_element_end(p);
            if (!end) return p;
            ++steps_;
            p = end;
            // A word run takes words and blanks in turn.
            if (p == lookahead_at_ || (opt(OPT_INTERNAL_WORD_RUNS) && !joins_at(p))) return p;
        }
    }
    // plain_element_end one element after the other, in one loop: most of a
    // paragraph's bytes pass here, a word and a blank at a time.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(s_);
    const std::uint8_t* table = run_table_;
    const std::size_t n = n_, stop = lookahead_at_;
    const bool smart = opt(OPT_SMART_TYPOGRAPHY);
    std::size_t elements = 0;
    for (;;) {
        if (p >= n) break;
        const unsigned char c = s[p];
        std::size_t end;
        if (c == ' ') {
            // One blank, unless blanks, a line end or backslash (breaks) or an
            // emphasis mark (a line of them) follow.
            if (p + 1 >= n) break;
            const unsigned char next = s[p + 1];
            if (byte_classes[next] != byte_text &&
                (next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '\\' || next == '_' || next == '*'))
                break;
            end = p + 1;
        } else if (table[c] == 0 || (table[c] == 2 && markup_char_len(p) == 0)) {
            if (c == '$') break;
            // A run of text bytes that no '_', '\'', '^' or '~' follows.
            end = p + 1;
            for (;;) {
                while (end + 4 <= n && table[s[end]] == 0 && table[s[end + 1]] == 0 && table[s[end + 2]] == 0 &&
                       table[s[end + 3]] == 0)
                    end += 4;
                while (end < n && table[s[end]] == 0) ++end;
                if (end >= n || table[s[end]] == 1 || markup_char_len(end)) break;
                ++end;
            }
            if (end < n) {
                const unsigned char after = s[end];
                if (after == '_' || after == '\'' || after == '^' || after == '~') break;
            }
        } else if (c == '(' || c == ')' || c == ',' || c == ';' || c == '?' || c == '/' || c == '#') {
            end = p + 1;
        } else if (c == '.') {
            if (smart && (looking_at(p, "...") || looking_at(p, ". . ."))) break;
            end = p + 1;
        } else {
            break;
        }
        ++elements;
        p = end;
        if (p == stop) break;
    }
    steps_ += elements;
    return p;
}

bool parser::inlines_body(md_node*& out) {
    std::size_t start = pos_;
    node_list items;
    bool any = false;
    const bool merging = opt(OPT_INTERNAL_FOLDED | OPT_INTERNAL_WORD_RUNS);
    inline_packing packing;
    if (opt(OPT_INTERNAL_FOLDED) && !inline_packing_busy_) {
        packing.made = arena_.checkpoint();
        packing.due = arena_.node_count() + inline_packing_nodes;
        packing.values = memo_.value_count();
    }
    for (;;) {
        std::size_t save = pos_;
        md_node* value = nullptr;
        int c = cur();
        // A blank before a word is never a line end.
        bool may_end = c == '\t' || c == '\n' || c == '\r' || c == '\\' ||
                       (c == ' ' && !(pos_ + 1 < n_ && byte_classes[static_cast<unsigned char>(s_[pos_ + 1])] == byte_text));
        if (may_end && InlineLineEnd(value)) {
            // A line end belongs to the paragraph only when an element follows.
            std::size_t after = pos_;
            md_node* next = nullptr;
            bool follows;
            if (lookahead_at_ == after) {
                follows = lookahead_ok_;
            } else {
                follows = InlineElement(next);
                lookahead_at_ = after;
                lookahead_ok_ = follows;
                lookahead_end_ = pos_;
                lookahead_value_ = next;
                pos_ = after;
            }
            if (follows) {
                push_inline(items, value);
                any = true;
                continue;
            }
            pos_ = save;
            break;
        }
        pos_ = save;
        if (lookahead_at_ == pos_ && lookahead_ok_) {
            // Replay the element the look-ahead already matched here.
            pos_ = lookahead_end_;
            push_inline_element(items, lookahead_value_);
            lookahead_at_ = static_cast<std::size_t>(-1);
            any = true;
            if (arena_.node_count() >= packing.due) pack_inlines(packing, items, false);
            continue;
        }
        // Words and the blanks between them extend the text run before them
        // in place: no node is made only to be merged.
        if (md_node* tail = items.tail; merging && tail && tail->str.ptr() + tail->str.len == s_ + pos_ && takes_text(tail) &&
                                      joins_at(pos_)) {
            // The words and blanks after it go the same way, up to a place
            // the look-ahead has already matched.
            if (std::size_t end = plain_run_end(pos_); end != pos_) {
                extend_text(tail, end - pos_);
                pos_ = end;
                continue;
            }
        }
        if (!InlineElement(value)) break;
        push_inline_element(items, value);
        any = true;
        if (arena_.node_count() >= packing.due) pack_inlines(packing, items, false);
    }
    if (!any) {
        pos_ = start;
        return false;
    }
    // The line end that closes the paragraph leaves no node.
    std::size_t save = pos_;
    bool done = false;
    if (match("  ")) {
        if (LineContinues()) done = true;
        else pos_ = save;
    }
    if (!done && !opt(OPT_COMPATIBILITY) && opt(OPT_ESCAPED_LINE_BREAKS)) {
        skip_blanks();
        if (match('\\') && LineContinues()) done = true;
        else pos_ = save;
    }
    if (!done) {
        skip_blanks();
        if (LineEnd() && eof()) done = true;
        else pos_ = save;
    }
    if (!done && !LineContinues()) pos_ = save;
    md_node* list;
    if (packing.packed) {
        // A long run that was packed: the rest joins the packed leaves when it can.
        pack_inlines(packing, items, true);
        packed_leaves_.reset();
        // A long paragraph's leaves are handed to the arena as they stand
        // rather than copied: a copy would hold them twice at the parse's end.
        if (packed_.size() > (64u << 10)) {
            std::string_view kept = arena_.keep(std::move(packed_));
            list = node(LIST, text_ref{kept.data(), static_cast<std::uint32_t>(kept.size())});
            packed_ = std::string();
        } else {
            list = node(LIST, arena_.store(packed_));
        }
        inline_packing_busy_ = false;
    } else {
        list = node(LIST);
    }
    list->children = items.head;
    out = list;
    return true;
}

bool parser::InlineElement(md_node*& out, bool no_emph) {
    ++steps_;
    int c = cur();
    if (c < 0) return false;
    if (c == ' ') {
        // The blank between two words, the commonest element: before a byte that is text
        // under any options, no line end, rule or other element can start here.
        int next = at(pos_ + 1);
        if (next >= 0 && byte_classes[static_cast<std::size_t>(next)] == byte_text) {
            out = node(SPACE, ref(pos_, pos_ + 1));
            ++pos_;
            return true;
        }
    }
    if (c == '{' && opt(OPT_CRITIC) && CriticMarkup(out)) return true;
    if (c == '$' && !opt(OPT_COMPATIBILITY) && MathInline(out)) return true;
    if (Str(out)) return true;
    if (c == '\\' && !opt(OPT_COMPATIBILITY) && MathSpan(out)) return true;
    if ((c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\\') && InlineLineEnd(out)) return true;
    if ((c == '_' || c == '*' || c == ' ' || c == '\t') && UlOrStarLine(out)) return true;
    if ((c == ' ' || c == '\t') && Space(out)) return true;
    if (c == '*' || c == '_') {
        if (!no_emph && EmphAndStrong(static_cast<char>(c), out)) return true;
        if (Strong(out)) return true;
        if (!no_emph && Emph(out)) return true;
    }
    if (c == '[' && !opt(OPT_COMPATIBILITY)) {
        if (CitationReference(out)) return true;
        if (Variable(out)) return true;
    }
    if (c == '!' && Image(out)) return true;
    if ((c == '[' || c == '<') && AnyLink(out)) return true;
    if (c == '[' && NoteReference(out)) return true;
    if (c == '`' && Code(out)) return true;
    if (c == '<') {
        if (MarkdownHtmlTagOpen(out)) return true;
        if (RawHtml(out)) return true;
    }
    if (c == '&' && Entity(out)) return true;
    if (c == '\\' && EscapedChar(out)) return true;
    if (opt(OPT_SMART_TYPOGRAPHY) && SmartPunct(out)) return true;
    return Symbol(out);
}

bool parser::InlineLineEnd(md_node*& out) {
    // Every break and line end is blanks before a line-end byte or a backslash:
    // most elements are words, and this look costs less than trying the rules.
    std::size_t p = pos_;
    while (p < n_ && (s_[p] == ' ' || s_[p] == '\t')) ++p;
    if (p >= n_ || (s_[p] != '\n' && s_[p] != '\r' && s_[p] != '\\')) return false;
    if (LineBreak(out)) return true;
    if (TerminalEndline()) {
        out = nullptr;
        return true;
    }
    return NormalEndline(out);
}

bool parser::LineBreak(md_node*& out) {
    std::size_t start = pos_;
    if (match("  ") && NormalEndline(out)) {
        out->key = LINEBREAK;
        return true;
    }
    pos_ = start;
    if (!opt(OPT_COMPATIBILITY) && opt(OPT_ESCAPED_LINE_BREAKS)) {
        skip_blanks();
        if (match('\\') && NormalEndline(out)) {
            out->key = LINEBREAK;
            return true;
        }
    }
    pos_ = start;
    return false;
}

bool parser::TerminalEndline() {
    std::size_t start = pos_;
    skip_blanks();
    if (LineEnd() && eof()) return true;
    pos_ = start;
    return false;
}

bool parser::NormalEndline(md_node*& out) {
    std::size_t start = pos_;
    if (!LineContinues()) return false;
    out = node(SPACE, pos_ == start + 1 && s_[start] == '\n' ? ref(start, pos_) : line_feed);
    return true;
}

bool parser::LineContinues() {
    std::size_t start = pos_;
    skip_blanks();
    if (!LineEnd()) {
        pos_ = start;
        return false;
    }
    std::size_t p = pos_;
    bool stop = empty_line_end(p) || at(p) == '>' || at_atx_start(p);
    if (!stop) {
        // A setext underline on the line after next ends the paragraph here.
        text_ref line;
        if (SourceLine(line)) {
            int u = cur();
            if (u == '=' || u == '-') {
                while (cur() == u) ++pos_;
                if (LineEnd()) stop = true;
            }
        }
        pos_ = p;
    }
    if (stop) {
        pos_ = start;
        return false;
    }
    return true;
}

bool parser::Str(md_node*& out) {
    std::size_t start = pos_;
    pos_ = text_run_end(pos_);
    if (pos_ == start) return false;
    md_node* first = node(STR, ref(start, pos_));
    if (opt(OPT_COMPATIBILITY)) {
        out = first;
        return true;
    }
    // Only these bytes can start a piece that joins the run.
    auto joins = [&] {
        int c = cur();
        return c == '_' || c == '\'' || c == '^' || c == '~';
    };
    if (!joins()) {
        out = first;
        return true;
    }
    node_list pieces;
    pieces.push(first);
    bool several = false;
    // The pieces read() finds one after another.
    auto take_pieces = [&](auto read) {
        for (md_node* piece = nullptr; read(piece); piece = nullptr) {
            pieces.push(piece);
            several = true;
        }
    };
    take_pieces([&](md_node*& piece) { return StrChunk(piece) || AposChunk(piece); });
    // A table of contents writes a heading back as its source, and plain text
    // writes no raised or lowered text: for both, scripts stay text, each with
    // the marks it was written with.
    if (!opt(OPT_INTERNAL_SCRIPTS_AS_TEXT))
        take_pieces([&](md_node*& piece) { return Superscript(piece) || Subscript(piece); });
    if (!several) {
        out = first;
        return true;
    }
    // A word with one apostrophe inside ("don't"), where the writers read that
    // shape, is one apostrophe that keeps the text on both sides of its mark
    // instead of a list of three nodes: prose would otherwise cost a list and
    // three nodes for every such word.
    if (md_node* mark = first->next; mark && mark->key == APOSTROPHE && !mark->has_text() && mark->next &&
                                     mark->next->key == STR && !mark->next->next && opt(OPT_INTERNAL_FOLDED)) {
        if (arena_.release_last(mark->next)) arena_.release_last(mark);
        first->key = APOSTROPHE;
        first->str = ref(start, pos_);
        first->next = nullptr;
        out = first;
        return true;
    }
    md_node* list = node(LIST);
    list->children = pieces.head;
    if (opt(OPT_INTERNAL_FOLDED)) word_pieces_ = list;
    out = list;
    return true;
}

bool parser::StrChunk(md_node*& out) {
    std::size_t start = pos_;
    for (;;) {
        if (text_char_at(pos_)) {
            ++pos_;
            continue;
        }
        std::size_t save = pos_;
        if (cur() == '_') {
            while (cur() == '_') ++pos_;
            if (!sentence_punct_at(pos_) && alnum_byte_at(pos_)) continue;
        }
        pos_ = save;
        break;
    }
    if (pos_ == start) return false;
    out = node(STR, ref(start, pos_));
    return true;
}

bool parser::AposChunk(md_node*& out) {
    if (!opt(OPT_SMART_TYPOGRAPHY) || cur() != '\'' || !alnum_byte_at(pos_ + 1)) return false;
    ++pos_;
    out = node(APOSTROPHE);
    return true;
}

bool parser::script_mark(char mark, std::uint16_t kind, md_node*& out) {
    if (cur() != mark) return false;
    std::size_t p = pos_ + 1;
    std::size_t q = p;
    while (q < n_ && s_[q] != mark && visible_at(q)) ++q;
    if (q > p && at(q) == mark) {
        out = node(kind, ref(p, q));
        pos_ = q + 1;
        return true;
    }
    q = p;
    while (q < n_ && s_[q] != mark && word_char_at(q)) ++q;
    if (q == p) return false;
    out = node(kind, ref(p, q));
    pos_ = at(q) == mark ? q + 1 : q;
    return true;
}

bool parser::Superscript(md_node*& out) { return script_mark('^', SUPERSCRIPT, out); }
bool parser::Subscript(md_node*& out) { return script_mark('~', SUBSCRIPT, out); }

bool parser::Space(md_node*& out) {
    if (!space_or_tab_at(pos_)) return false;
    std::size_t start = pos_;
    skip_blanks();
    out = node(SPACE, pos_ == start + 1 && s_[start] == ' ' ? ref(start, pos_) : one_blank);
    return true;
}

bool parser::UlOrStarLine(md_node*& out) {
    std::size_t start = pos_;
    for (char mark : {'_', '*'}) {
        pos_ = start;
        if (looking_at(std::string_view(mark == '_' ? "____" : "****", 4))) {
            while (cur() == mark) ++pos_;
            out = node(STR, ref(start, pos_));
            return true;
        }
        if (SpaceOrTab() && cur() == mark) {
            while (cur() == mark) ++pos_;
            if (space_or_tab_at(pos_)) {
                out = node(STR, ref(start, pos_));
                return true;
            }
        }
    }
    pos_ = start;
    return false;
}

bool parser::Entity(md_node*& out) {
    std::size_t start = pos_;
    auto is_hex = [](int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    auto is_digit = [](int c) { return c >= '0' && c <= '9'; };
    auto is_alnum = [](int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // One or more characters of a kind, then the ";" that ends the reference.
    auto characters_then_semicolon = [&](auto is_kind) {
        const std::size_t first = pos_;
        while (is_kind(cur())) ++pos_;
        return pos_ > first && match(';');
    };
    if (!match('&')) return false;
    std::size_t body = pos_;
    bool read = false;
    if (cur() == '#' && (at(pos_ + 1) == 'x' || at(pos_ + 1) == 'X')) {
        pos_ += 2;
        read = characters_then_semicolon(is_hex);
    }
    if (!read) {
        pos_ = body;
        read = match('#') && characters_then_semicolon(is_digit);
    }
    if (!read) {
        pos_ = body;
        read = characters_then_semicolon(is_alnum);
    }
    if (!read) {
        pos_ = start;
        return false;
    }
    out = node(HTML, ref(start, pos_));
    return true;
}

bool parser::EscapedChar(md_node*& out) {
    if (cur() != '\\') return false;
    int c = at(pos_ + 1);
    static constexpr std::string_view escapable = "\n!\"#$'()*+-.<>[\\]^_`{|}~";
    if (c < 0 || escapable.find(static_cast<char>(c)) == std::string_view::npos) return false;
    out = node(STR, ref(pos_ + 1, pos_ + 2));
    pos_ += 2;
    return true;
}

bool parser::Symbol(md_node*& out) {
    std::size_t len = markup_char_len(pos_);
    if (!len) return false;
    out = node(STR, ref(pos_, pos_ + len));
    pos_ += len;
    return true;
}

} // namespace markdown::detail
