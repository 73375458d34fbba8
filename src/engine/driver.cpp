// The conversion entry, the full parse and the raw-block expansion.
#include "engine/markdown.hpp"
#include "engine/packed_leaves.hpp"
#include "engine/parser.hpp"
#include "engine/text_buffer.hpp"
#include "engine/writer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_set>
#include <optional>

namespace markdown {

namespace {
// The conversion behind every entry point; it lets std::bad_alloc through, so
// that a conversion inside another fails the outer one with it. The text is
// returned whole, or, with a sink, handed to it as it is written (nothing is
// returned then). complete, when given, tells whether the text is complete.
std::string convert(std::string_view source, std::string* owned, std::uint64_t options, int format,
                    std::vector<std::string>* problems, output_sink* sink = nullptr, bool* complete = nullptr);
} // namespace

namespace detail {

namespace {

// Heading and table labels of the main parse become link targets, listed
// newest first after the last block, as the parse collected them.
md_node* collect_label_references(node_arena& arena, md_node* tree, bool for_writing) {
    md_node* refs = nullptr;
    // For the writers here, a reference without a record, holding the label
    // as written: its target ("#" and the label's form) is made when a link
    // finds it (link_targets), so many labels cost a node each.
    auto add = [&](const md_node* label) {
        md_node* reference = arena.node(REFERENCE);
        if (for_writing) {
            reference->str = label->str;
        } else {
            std::string form = label_from_string(label->text());
            reference->link = arena.link(arena.store(form), arena.store("#" + form), {}, nullptr);
        }
        reference->next = refs;
        refs = reference;
    };
    auto visit = [&](md_node* n) {
        if (n->key >= H1 && n->key <= H6) {
            if (n->children && n->children->key == AUTOLABEL) add(n->children);
        } else if (n->key == TABLE) {
            for (md_node* c = n->children; c && c->key == TABLECAPTION; c = c->next)
                if (c->children && c->children->key == TABLELABEL) add(c->children);
        }
    };
    for (md_node* n = tree; n; n = n->next) {
        visit(n);
        if (n->key == HEADINGSECTION)
            for (md_node* c = n->children; c; c = c->next) visit(c);
    }
    return refs;
}

struct expand_context {
    node_arena& arena;
    std::uint64_t options;
    toc_texts tocs;
    // The labels of the notes the document defines where the writers collect
    // them (at its top): a reference to one of them is never its own note.
    std::unordered_set<std::string_view> defined_notes{};
    // Bytes that tables of contents may still add: every "{{TOC}}" writes the
    // whole table, so many markers over many headings would grow as their
    // product. Past the bound a marker stays as it was written.
    std::size_t toc_budget = 64u << 10;
    // The texts parsed are the conversion's own copies, which nothing reads
    // again once their parse is over: list items are put together in place.
    bool in_place = false;
    // Read for the writers of this conversion (not handed to a caller): the
    // document's own table of contents (not one in a nested block) may stay a
    // list whose items are read as it is written (visit_lazy_toc_list), and a
    // list item holds its blocks without a list node around them.
    bool for_writing = false;
    // Used by one nested parse after another (each parser is gone before
    // its result is expanded).
    parser_scratch scratch{};
    // Facts of the text whose parts are parsed, when one parser read it whole.
    std::optional<known_text> known{};
    std::vector<std::uint32_t> item_pieces{};  // list_item_text's, kept for the next item
    // Where the writing makes the inline notes of the document's own
    // paragraphs (null: every inline note is made here).
    lazy_inline_notes* lazy_notes = nullptr;
};

// A list item's text from its pieces (item_text): over the lines it comes
// from when they may be overwritten, and the writing never passes a piece
// not yet read; in new storage otherwise.
text_ref list_item_text(expand_context& context, const md_node* n) {
    const char* base = nullptr;
    std::memcpy(&base, n->str.ptr(), sizeof base);
    std::vector<std::uint32_t>& pieces = context.item_pieces;
    pieces.resize((n->str.len - sizeof base) / sizeof(std::uint32_t));
    if (!pieces.empty())  // an empty item has none
        std::memcpy(pieces.data(), n->str.ptr() + sizeof base, pieces.size() * sizeof(std::uint32_t));
    const bool loose = n->key == PENDING_LOOSE_ITEM;
    auto is_mark = [&](std::size_t i) { return pieces[i] == item_text::block_mark; };
    std::size_t total = loose ? 2 : 0;
    for (std::size_t i = 0; i < pieces.size(); i += 2) total += is_mark(i) ? 1 : pieces[i + 1] - pieces[i];
    // The item's marker comes before its first piece: writing starts there.
    std::size_t begin = 0, end = 0;
    for (std::size_t i = 0; i < pieces.size(); i += 2)
        if (!is_mark(i)) {
            if (!end) begin = pieces[i];
            end = pieces[i + 1];
        }
    bool in_place = context.in_place && end && begin;
    if (in_place) {
        --begin;
        std::size_t written = begin;
        for (std::size_t i = 0; i < pieces.size() && in_place; i += 2) {
            if (is_mark(i)) {
                ++written;
                continue;
            }
            in_place = written <= pieces[i];
            written += pieces[i + 1] - pieces[i];
        }
        in_place = in_place && begin + total <= end;
    }
    char* out = in_place ? const_cast<char*>(base) + begin : const_cast<char*>(context.arena.store(std::string(total, ' ')).ptr);
    std::size_t w = 0;
    for (std::size_t i = 0; i < pieces.size(); i += 2) {
        if (is_mark(i)) {
            out[w++] = '\x01';
            continue;
        }
        std::memmove(out + w, base + pieces[i], pieces[i + 1] - pieces[i]);
        w += pieces[i + 1] - pieces[i];
    }
    if (loose) {
        out[w++] = '\n';
        out[w++] = '\n';
    }
    // A few kilobytes are kept for the next item; a long item's are given back.
    if (pieces.capacity() > 1024) std::vector<std::uint32_t>().swap(pieces);
    return {out, static_cast<std::uint32_t>(total)};
}

// A loose list item of one slice: its text and the blank line that makes its
// last block a paragraph, in new storage.
std::string_view loose_slice_text(expand_context& context, std::string_view slice) {
    std::string text;
    text.reserve(slice.size() + 2);
    text.append(slice);
    text.append("\n\n");
    return context.arena.store(text).view();
}

// A paragraph that holds its content folded (one HTML element's text, one
// text, or packed leaves: see Doc) as nodes again, for the places that take a
// paragraph's content out of it.
// A paragraph (or plain block) packed as it was parsed keeps its later leaves
// as children.
void unfold_paragraph(node_arena& arena, md_node* para) {
    if ((para->key != PARA && para->key != PLAIN) || !para->has_text()) return;
    std::string_view text = para->text();
    node_list leaves;
    if (holds_packed_leaves(text)) {
        for_each_packed_leaf(text, [&](std::uint16_t kind, std::string_view leaf) {
            const text_ref kept{leaf.data(), static_cast<std::uint32_t>(leaf.size())};
            if (const std::uint16_t span = reference_span_kind(kind)) {
                md_node* n = arena.node(span);
                n->children = arena.node(TEXTREFERENCE, kept);
                leaves.push(n);
            } else {
                leaves.push(arena.node(kind, kept));
            }
        });
    } else if (para->key == PARA && !para->children) {
        leaves.push(arena.node(folded_leaf_is_html(text) ? HTML : STR, para->str));
    } else {
        return;
    }
    para->str = {};
    if (leaves.tail) {
        leaves.tail->next = para->children;
        para->children = leaves.head;
    }
}

md_node* parse_pieces(expand_context& context, std::string_view text, int nesting, text_ref* first_text = nullptr);
void expand(expand_context& context, md_node*& list, int nesting);

// The parser goes (memo table, scan indexes) before its result is expanded:
// expansion parses again, and only the tree is needed for that. With
// first_text, a list item's: see run_doc_taking_first_text.
md_node* parse_doc(expand_context& context, std::string_view text, std::uint64_t options, int nesting,
                   text_ref* first_text = nullptr) {
    md_node* result = nullptr;
    {
        parser p(context.arena, text, options, nesting, &context.scratch, context.known ? &*context.known : nullptr);
        result = first_text ? p.run_doc_taking_first_text(*first_text) : p.run_doc();
    }
    // A table of contents reads the whole text: made before the text's list
    // items are put together in it.
    for (md_node* n = result; n; n = n->next)
        if (n->key == TOC && n->children && n->children->key == PENDING_TOC && !context.tocs.count(text.data()))
            context.tocs.emplace(text.data(), toc_text(context.arena, text));
    expand(context, result, nesting);
    return result;
}

// Past the nesting bound a raw block stays plain text.
md_node* plain_text(node_arena& arena, std::string_view text) {
    md_node* plain = arena.node(PLAIN);
    text_ref kept{text.empty() ? "" : text.data(), static_cast<std::uint32_t>(text.size())};
    plain->children = arena.node(STR, kept);
    return plain;
}

md_node* parse_pieces(expand_context& context, std::string_view text, int nesting, text_ref* first_text) {
    if (nesting > max_parse_nesting) return text.empty() ? nullptr : plain_text(context.arena, text);
    node_list children;
    std::string_view cursor = text;
    for (bool first = true; auto piece = split_token(cursor, "\x01"); first = false)
        children.append_list(
            parse_doc(context, *piece, context.options | OPT_NO_METADATA, nesting, first ? first_text : nullptr));
    return children.head;
}

// Whether a span's text is words with one blank between them, which its
// parse makes one text of, all of it: a letter first (no block opens there,
// and a text of one line is a plain block), then bytes that are text under
// every option and blanks before them. Only where the tree takes the
// folded shapes (a span then keeps its one text).
bool plain_span_text(const expand_context& context, std::string_view text) {
    if (!(context.options & OPT_INTERNAL_FOLDED) || (context.options & OPT_INTERNAL_WORD_RUNS) || text.empty())
        return false;
    const auto first = static_cast<unsigned char>(text[0]);
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool plain = byte_classes[c] == byte_text && c != '$';
        if (plain) continue;
        if (c != ' ' || i + 1 == text.size()) return false;
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (byte_classes[next] != byte_text || next == '$') return false;
    }
    return true;
}

// Whether a span's parse (result, unfolded) is one block of a text and, right
// after it, a reference named by its own text ("*[[a]]*": "[" and "[a]]"),
// which the span can keep itself (span_keeps_text_before_reference); text and
// reference are theirs.
bool text_before_reference(const expand_context& context, const md_node* result, text_ref& text,
                           text_ref& reference) {
    if (!(context.options & OPT_INTERNAL_FOLDED) || result->next || !result->str.null() || result->link ||
        (result->key != PARA && result->key != PLAIN))
        return false;
    const md_node* first = result->children;
    const md_node* second = first ? first->next : nullptr;
    if (!second || first->key != STR || first->children || first->link || first->str.null() ||
        second->key != TEXTREFERENCE || second->next || second->children || second->link ||
        first->str.ptr() + first->str.len != second->str.ptr())
        return false;
    text = first->str;
    reference = second->str;
    return true;
}

// The pending node n becomes the span and takes the content of the span's
// first block (result, parsed and unfolded); that block, when it was made
// last, is given back. The blocks after the first follow the span. Returns
// the last node that took n's place.
md_node* make_span(expand_context& context, md_node* n, md_node* result) {
    n->key = n->key == PENDING_STRONG ? STRONG : EMPH;
    n->str = result->str;
    n->link = result->link;
    n->children = result->children;
    md_node* rest = result->next;
    context.arena.release_last(result);
    // Where a span holds nothing but text and only the HTML writer
    // reads it, the span keeps the text itself: dense emphasis
    // would otherwise cost two nodes for every span.
    if (md_node* text = n->children; (context.options & OPT_INTERNAL_FOLDED) && text && text->key == STR &&
                                      !text->next && !text->children && !text->link && n->str.null()) {
        text_ref kept = text->str;
        if (context.arena.release_last(text)) {
            n->children = nullptr;
            n->str = kept;
        }
    }
    md_node* last = n;
    if (rest) {
        last = last_node(rest);
        last->next = n->next;
        n->next = rest;
    }
    return last;
}

// The spans among a paragraph's packed leaves (HTML only: see
// packable_leaf), each parsed as a span node would be. A span that holds
// nothing but a text of its own is packed again as the span keeping that
// text, and the parse made for it is given back; dense emphasis then costs a
// few bytes a span instead of a node. The packed text is the paragraph's own:
// while every leaf keeps its text only kinds change, in place. From the first
// span that holds more, the leaves become the paragraph's first children:
// that span is made from the parse already done (a parse may rewrite list
// items' text in place, so it is never done twice), and the rest are
// expanded as nodes. Says whether the paragraph's children are expanded.
bool expand_packed_spans(expand_context& context, md_node* para, int nesting) {
    std::string_view packed = para->text();
    bool spans = false;
    for_each_packed_leaf(packed, [&](std::uint16_t kind, std::string_view) {
        spans = spans || kind == PENDING_STRONG || kind == PENDING_EMPH;
    });
    if (!spans) return false;
    node_arena& arena = context.arena;
    char* in_place = const_cast<char*>(packed.data());
    std::size_t packed_end = packed.size();  // in place, where the leaves kept end
    std::string repacked;  // once a leaf's text changes or goes; not shared: a span's parse may expand again
    std::optional<packed_leaves_builder> leaves;
    const char* kept_end = nullptr;  // where the last leaf kept ends
    std::size_t kept_count = 0;
    node_list taken;  // the first span that became a node, and the blocks that follow it
    node_list rest;   // leaves after it, to be expanded as nodes
    for_each_packed_leaf(packed, [&](std::uint16_t kind, std::string_view leaf, std::size_t at) {
        text_ref text{leaf.data(), static_cast<std::uint32_t>(leaf.size())};
        if (taken.head) {
            rest.push(arena.node(kind, text));
            return;
        }
        if (!kept_end) kept_end = leaf.data();  // the packed text's first address
        auto copy_from_here = [&] {
            if (!leaves) leaves.emplace(repacked, packed.substr(0, at), kept_end);
        };
        auto keep = [&](std::uint16_t kept_kind, std::string_view kept) {
            if (kept.data() != leaf.data() || kept.size() != leaf.size()) copy_from_here();
            if (leaves) leaves->add(kept_kind, kept.data(), kept.size());
            else in_place[at] = static_cast<char>(kept_kind);
            kept_end = kept.data() + kept.size();
            ++kept_count;
        };
        if (kind != PENDING_STRONG && kind != PENDING_EMPH) {
            keep(kind, leaf);
            return;
        }
        // Past the nesting bound a span is left out, as its node would be.
        if (nesting + 1 > max_parse_nesting) {
            copy_from_here();
            return;
        }
        if (plain_span_text(context, leaf)) {
            keep(kind == PENDING_STRONG ? STRONG : EMPH, leaf);
            return;
        }
        const node_arena::mark made = arena.checkpoint();
        md_node* result = parse_doc(context, leaf, context.options | OPT_NO_METADATA | OPT_INTERNAL_SPAN_TEXT, nesting + 1);
        if (!result) {
            copy_from_here();
            return;
        }
        unfold_paragraph(arena, result);
        const md_node* only = result->children;
        if (!result->next && result->str.null() && !result->link && only && only->key == STR && !only->next &&
            !only->children && !only->link && only->str.ptr() >= leaf.data() &&
            only->str.ptr() + only->str.len <= leaf.data() + leaf.size()) {
            keep(kind == PENDING_STRONG ? STRONG : EMPH, only->str.view());
            arena.release_since(made);
            return;
        }
        // A span of one reference named by its own text ("*[a]*") is one leaf as well.
        if (!result->next && result->str.null() && !result->link && only && only->key == TEXTREFERENCE &&
            !only->next && only->str.ptr() == leaf.data() && only->str.len == leaf.size()) {
            keep(kind == PENDING_STRONG ? STRONGREFERENCE : EMPHREFERENCE, leaf);
            arena.release_since(made);
            return;
        }
        md_node* span = arena.node(kind, text);
        md_node* last = make_span(context, span, result);
        taken.head = span;
        taken.tail = last;
        if (!leaves) packed_end = at;
    });
    if (!kept_count) para->str = {};
    else if (leaves) para->str = arena.store(repacked);
    else para->str.len = static_cast<std::uint32_t>(packed_end);
    if (!taken.head) return false;
    taken.tail->next = nullptr;
    if (rest.tail) rest.tail->next = para->children;
    else rest.head = para->children;
    md_node* after = rest.head;
    expand(context, after, nesting);
    taken.tail->next = after;
    para->children = taken.head;
    return true;
}

// Whether a reference's label names a note the writers will find (as
// note_number looks it up).
bool note_defined(const expand_context& context, std::string_view label) {
    if (context.defined_notes.empty()) return false;
    std::string collapsed = collapse_whitespace(label);
    return context.defined_notes.count(collapsed) || context.defined_notes.count(label_from_string(collapsed));
}

// Whether the inline note of a reference with this label is left for the
// writing to make (lazy_inline_notes): one of plain words (whose parse is a
// paragraph of that text, which no pass over the tree before the writing
// looks into) in a paragraph of the document's own. The label is marked.
bool leave_inline_note(expand_context& context, std::string_view label, int nesting) {
    return context.lazy_notes && nesting == 0 && context.for_writing && plain_span_text(context, label) &&
           context.lazy_notes->mark(label);
}

// Whether packed leaves hold a reference that is its own note, made here: it
// needs a node to hold the note (see the NOTEREFERENCE case of expand).
bool holds_inline_note(expand_context& context, std::string_view packed, int nesting) {
    if (packed.find(static_cast<char>(NOTEREFERENCE)) == std::string_view::npos) return false;
    bool found = false;
    for_each_packed_leaf(packed, [&](std::uint16_t kind, std::string_view text) {
        found = found ||
                (kind == NOTEREFERENCE && !note_defined(context, text) && !leave_inline_note(context, text, nesting));
    });
    return found;
}

void expand(expand_context& context, md_node*& list, int nesting) {
    md_node head;  // its next stands for list while the loop runs
    head.next = list;
    node_field* link = &head.next;
    while (md_node* n = *link) {
        switch (n->key) {
        case RAW: {
            std::string_view text = n->text();
            n->key = LIST;
            n->str = {};
            n->children = parse_pieces(context, text, nesting + 1);
            link = &n->next;
            continue;
        }
        case PENDING_ITEM:
        case PENDING_LOOSE_ITEM:
        case PENDING_ITEM_SLICE:
        case PENDING_LOOSE_ITEM_SLICE: {
            std::string_view text = n->key == PENDING_ITEM_SLICE         ? n->text()
                                    : n->key == PENDING_LOOSE_ITEM_SLICE ? loose_slice_text(context, n->text())
                                                                         : list_item_text(context, n).view();
            n->key = LISTITEM;
            n->str = {};
            // For the writers, an item whose first block is a plain block or
            // paragraph of one text keeps that text, and its other blocks.
            text_ref first{};
            md_node* blocks = parse_pieces(context, text, nesting + 1, context.for_writing ? &first : nullptr);
            if (!first.null()) {
                n->str = first;
                n->children = blocks;
                link = &n->next;
                continue;
            }
            // For the writers, a list item holds its blocks (no list node
            // between them and it) unless the first would read as that node
            // (a list node or a text); one that is a plain block of packed
            // leaves holds them itself (see holds_folded_content).
            if (context.for_writing && (!blocks || (blocks->key != LIST && blocks->key != STR))) {
                if (blocks && blocks->key == PLAIN && !blocks->next && !blocks->children && !blocks->link &&
                    holds_packed_leaves(blocks->text())) {
                    n->str = blocks->str;
                    context.arena.release_last(blocks);
                } else {
                    n->children = blocks;
                }
            } else {
                n->children = context.arena.node(LIST);
                n->children->children = blocks;
            }
            link = &n->next;
            continue;
        }
        case NOTEREFERENCE:
            if (!n->children && !note_defined(context, n->text()) && !leave_inline_note(context, n->text(), nesting)) {
                // An inline note: its own text, parsed as a note's would be.
                md_node* source = context.arena.node(NOTESOURCE, text_ref{"", 0});
                source->children =
                    context.arena.node(RAW, context.arena.store(std::string(n->text()) + "\n\n"));
                n->children = source;
            }
            break;
        case PENDING_STRONG:
        case PENDING_EMPH:
        case PENDING_CAPTION: {
            if (n->key != PENDING_CAPTION && nesting + 1 <= max_parse_nesting && plain_span_text(context, n->text())) {
                // The span keeps its text, as make_span leaves a span of one text.
                n->key = n->key == PENDING_STRONG ? STRONG : EMPH;
                link = &n->next;
                continue;
            }
            // Span and caption text is never a document's start: no metadata.
            const node_arena::mark made = context.arena.checkpoint();
            md_node* result = nesting + 1 > max_parse_nesting
                                  ? nullptr
                                  : parse_doc(context, n->text(), context.options | OPT_NO_METADATA | OPT_INTERNAL_SPAN_TEXT,
                                              nesting + 1);
            if (!result) {
                *link = n->next;
                continue;
            }
            unfold_paragraph(context.arena, result);
            if (text_ref text, reference; n->key != PENDING_CAPTION && text_before_reference(context, result, text, reference)) {
                // Nothing refers to the parse's nodes: the span keeps the
                // text and holds a reference of its own, two nodes where
                // the span, its text and reference were three and a block.
                context.arena.release_since(made);
                n->key = n->key == PENDING_STRONG ? STRONG : EMPH;
                n->str = text;
                n->children = context.arena.node(TEXTREFERENCE, reference);
                link = &n->next;
                continue;
            }
            if (n->key == PENDING_CAPTION) {
                // Only the first block of a caption is kept.
                result->next = nullptr;
                result->key = TABLECAPTION;
                if (md_node* label = n->children) {
                    label->next = result->children;
                    result->children = label;
                }
            } else {
                link = &make_span(context, n, result)->next;
                continue;
            }
            md_node* last = last_node(result);
            last->next = n->next;
            *link = result;
            link = &last->next;
            continue;
        }
        case PENDING_TOC: {
            const char* source = n->str.ptr();
            auto found = context.tocs.find(source);
            if (found == context.tocs.end()) found = context.tocs.emplace(source, toc_text(context.arena, n->text())).first;
            if (found->second.len > context.toc_budget) {
                n->key = STR;
                n->str = {"{{TOC}}", 7};
                link = &n->next;
                continue;
            }
            context.toc_budget -= found->second.len;
            if (context.for_writing && nesting == 0 && lazy_toc_text(found->second.view())) {
                // The list the text parses into, its items read as it is written.
                n->key = LIST;
                n->str = {};
                n->children = context.arena.node(BULLETLIST, found->second);
                link = &n->next;
                continue;
            }
            n->key = RAW;
            // Its list items are put together in the text as it is parsed:
            // each marker reads its own copy (the bound above holds them).
            n->str = context.in_place ? context.arena.store(found->second.view()) : found->second;
            continue;  // expanded as a raw block on the next round
        }
        case PARA:
        case PLAIN:
            if ((context.options & OPT_INTERNAL_FOLDED) && holds_packed_leaves(n->text())) {
                if (holds_inline_note(context, n->text(), nesting)) {
                    unfold_paragraph(context.arena, n);  // its leaves are expanded as nodes below
                } else if (expand_packed_spans(context, n, nesting)) {
                    link = &n->next;
                    continue;
                }
            }
            break;
        default:
            break;
        }
        if (n->children) {
            md_node* children = n->children;
            expand(context, children, nesting);
            n->children = children;
        }
        link = &n->next;
    }
    list = head.next;
}

} // namespace

// Whether a table of contents can be read an item at a time: every line a
// bullet item "* [text][label]" after as many tabs as its depth, the first at
// the top and each at most one deeper than the line before, and the text and
// label plain (letters, digits, blanks, text beyond ASCII and punctuation that
// opens nothing). Parsed whole, such a text is one list whose items are their
// own lines and the deeper lines after them; each item's first line is parsed
// on its own and holds a link and text, whose writing leaves nothing behind.
bool lazy_toc_text(std::string_view text) {
    if (text.empty() || text.back() != '\n') return false;
    auto plain = [](std::string_view part) {
        for (unsigned char c : part)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
                  std::string_view(" .,;:?()-/+=@").find(static_cast<char>(c)) != std::string_view::npos))
                return false;
        return true;
    };
    std::size_t depth = 0;
    for (std::size_t line = 0; line < text.size();) {
        std::size_t end = text.find('\n', line);
        std::size_t tabs = 0;
        while (line + tabs < end && text[line + tabs] == '\t') ++tabs;
        std::string_view content = text.substr(line + tabs, end - line - tabs);
        if (tabs > depth + (line == 0 ? 0 : 1) || content.substr(0, 3) != "* [" || content.back() != ']') return false;
        std::size_t middle = content.find("][", 3);
        if (middle == std::string_view::npos || !plain(content.substr(3, middle - 3)) ||
            !plain(content.substr(middle + 2, content.size() - middle - 3)))
            return false;
        depth = tabs;
        line = end + 1;
    }
    return true;
}

text_ref toc_text(node_arena& arena, std::string_view text) {
    std::string_view kept = arena.keep(convert(text, nullptr, 0, OUTPUT_TOC, nullptr));
    return {kept.data(), static_cast<std::uint32_t>(kept.size())};
}

void visit_lazy_toc_list(node_arena& arena, std::uint64_t options, const md_node* list, writer_state& state,
                         child_visitor visit, void* visit_context) {
    const std::string_view text = list->text();
    auto depth_at = [&](std::size_t line) {
        std::size_t tabs = 0;
        while (text[line + tabs] == '\t') ++tabs;
        return tabs;
    };
    const std::size_t depth = depth_at(0);
    // Parsed with the document's options as the list item's first line would
    // be, at the nesting it would have (two for the list and its item, one
    // more for each list it is nested in); word runs would need the writing
    // that follows a whole tree's parse, so the text is read word by word.
    options &= ~OPT_INTERNAL_WORD_RUNS;
    for (std::size_t line = 0; line < text.size();) {
        std::size_t end = text.find('\n', line) + 1;
        std::size_t nested = end;
        while (nested < text.size() && depth_at(nested) > depth) nested = text.find('\n', nested) + 1;
        const node_arena::mark made = arena.checkpoint();
        const node_arena::link_mark made_links = arena.link_checkpoint();
        md_node* blocks = nullptr;
        {
            expand_context context{arena, options, {}};
            const std::size_t content = line + depth + 2;
            blocks = parse_doc(context, text.substr(content, end - content), options | OPT_NO_METADATA,
                               static_cast<int>(2 + depth));
        }
        if (nested > end) {
            md_node* deeper = arena.node(BULLETLIST, text_ref{text.data() + end, static_cast<std::uint32_t>(nested - end)});
            if (blocks) last_node(blocks)->next = deeper;
            else blocks = deeper;
        }
        md_node* item = arena.node(LISTITEM);
        item->children = blocks;
        visit(visit_context, item);
        // The item and what was made to write it go before the next is read.
        state.spare_nodes.clear();
        arena.release_since(made);
        arena.release_links_since(made_links);
        line = nested;
    }
}

void expand_tree(node_arena& arena, md_node*& list, std::uint64_t options, int nesting, std::size_t source_size,
                 bool in_place, const known_text* known, toc_texts made, bool for_writing,
                 lazy_inline_notes* lazy_notes) {
    expand_context context{arena, options, std::move(made)};
    context.for_writing = for_writing;
    context.lazy_notes = lazy_notes;
    auto define = [&](const md_node* n) {
        if ((n->key == NOTESOURCE || n->key == GLOSSARYSOURCE) && n->has_text()) context.defined_notes.insert(n->text());
    };
    for (const md_node* n = list; n; n = n->next) {
        define(n);
        if (n->key == HEADINGSECTION)
            for (const md_node* c = n->children; c; c = c->next) define(c);
    }
    context.in_place = in_place;
    if (known) context.known = *known;
    context.toc_budget = std::max<std::size_t>(context.toc_budget, 2 * source_size);
    expand(context, list, nesting);
}

std::function<md_node*(std::string_view text)> inline_note_parser(node_arena& arena, std::uint64_t options) {
    // Braces: the context is an aggregate, which make_shared cannot build from arguments on every compiler.
    std::shared_ptr<expand_context> context(new expand_context{arena, options, toc_texts{}});
    context->for_writing = true;
    // As the NOTEREFERENCE and RAW cases of expand make it for a reference at
    // the top (its text holds no reference, table of contents or list item).
    return [context](std::string_view text) { return parse_pieces(*context, text, 1); };
}

md_node* parse_fragment(node_arena& arena, std::string_view text, std::uint64_t options, int nesting) {
    expand_context context{arena, options, {}};
    return parse_doc(context, text, options, nesting);
}

} // namespace detail

namespace {

// The text with every tab widened to the next column that is a multiple of
// four (columns counted in bytes from the line's start), then the two
// closing newlines. Only the bytes between tabs are looked at one search at a
// time: a document with a few tabs costs a copy, not a pass byte by byte.
std::string expand_tabs(std::string_view text, std::size_t tabs_from) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    std::size_t from = 0;
    std::size_t column = 0;  // of the byte at from, when no line end lies between
    for (std::size_t tab = tabs_from; tab != std::string_view::npos; tab = text.find('\t', from)) {
        std::string_view run = text.substr(from, tab - from);
        const void* line_end = memrchr(run.data(), '\n', run.size());
        column = line_end ? static_cast<std::size_t>(run.data() + run.size() - static_cast<const char*>(line_end)) - 1
                          : column + run.size();
        out.append(run);
        out.append(4 - column % 4, ' ');
        column = 0;
        from = tab + 1;
    }
    out.append(text.substr(from));
    out += "\n\n";
    return out;
}

} // namespace

std::string preformat_text(std::string_view text) {
    std::size_t stop = text.find('\0');
    if (stop != std::string_view::npos) text = text.substr(0, stop);
    std::size_t tab = text.find('\t');
    if (tab != std::string_view::npos) return expand_tabs(text, tab);
    std::string out;
    out.reserve(text.size() + 2);
    out.append(text);
    out += "\n\n";
    return out;
}

namespace {

// preformat_text for a text the caller gives up: without tabs its own storage
// takes the closing newlines, so a large source is not held twice; with tabs
// it is given back as soon as the widened copy is made.
std::string preformat_owned(std::string&& text) {
    if (std::size_t stop = text.find('\0'); stop != std::string::npos) text.resize(stop);
    if (std::size_t tab = text.find('\t'); tab != std::string::npos) {
        std::string out = expand_tabs(text, tab);
        std::string().swap(text);
        return out;
    }
    text.append(2, '\n');
    return std::move(text);
}

} // namespace

md_node* parse_markdown_fragment(node_arena& arena, std::string_view text, std::uint64_t options) {
    return detail::parse_fragment(arena, text, options, 0);
}

void expand_raw_blocks(node_arena& arena, md_node*& list, std::uint64_t options) {
    detail::expand_tree(arena, list, options, 0);
}

namespace {

// Metadata ends at the first blank line; the text after it is never read for
// metadata, so it is not copied either (a whole large document was, per look-up).
std::string_view metadata_head(std::string_view text) {
    for (std::size_t line = 0; line < text.size();) {
        std::size_t end = text.find('\n', line);
        std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (text.substr(line, stop - line).find_first_not_of(" \t\r") == std::string_view::npos)
            return text.substr(0, line);
        if (end == std::string_view::npos) break;
        line = end + 1;
    }
    return text;
}

md_node* parse_metadata_only(node_arena& arena, std::string_view text, std::uint64_t options) {
    std::string_view kept = arena.keep(preformat_text(metadata_head(text)));
    detail::parser p(arena, kept, options, 0);
    return p.run_doc_for_metadata_only();
}

} // namespace

std::optional<std::string> markdown_metadata_value(std::string_view text, std::uint64_t options,
                                                   std::string_view key) {
    node_arena arena;
    md_node* tree = parse_metadata_only(arena, text, options);
    std::unique_ptr<std::string> value = metadata_value(key, tree);
    if (!value) return std::nullopt;
    return *value;
}

bool markdown_has_metadata(std::string_view text, std::uint64_t options) {
    node_arena arena;
    md_node* tree = parse_metadata_only(arena, text, options);
    return tree && tree->key == METADATA;
}

std::string markdown_metadata_keys(std::string_view text, std::uint64_t options) {
    node_arena arena;
    return metadata_keys_text(parse_metadata_only(arena, text, options));
}

namespace {

// Whether a definition of an abbreviation that the writing applies can stand
// in the text: one opens a block, at the start of a line of the document or
// of a block quote's text (past its marks and blanks), and its label closes
// with "]" and, past blanks, ":" before a blank line ends its paragraph.
// Abbreviations are matched word by word, which the folded tree shapes would
// hide; "*[Symbol.iterator]() {" in code or "**[docs](...)**" define none.
// Each paragraph is searched once at most.
bool may_define_abbreviations(std::string_view text, std::uint64_t options) {
    if (options & OPT_COMPATIBILITY) return false;
    auto paragraph_end = [&](std::size_t from) {
        for (std::size_t line = text.find('\n', from); line != std::string_view::npos; line = text.find('\n', line + 1)) {
            std::size_t p = line + 1;
            while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
            if (p < text.size() && text[p] == '\n') return line;
        }
        return text.size();
    };
    std::size_t searched = 0;  // no label closes in a definition's way before this
    for (std::size_t at = text.find("*["); at != std::string_view::npos; at = text.find("*[", at + 2)) {
        if (at < searched) continue;
        std::size_t line = at;
        while (line > 0 && (text[line - 1] == ' ' || text[line - 1] == '\t' || text[line - 1] == '>')) --line;
        if (!(line == 0 || text[line - 1] == '\n' || text[line - 1] == '\r' ||
              (line == 3 && text.substr(0, 3) == "\xEF\xBB\xBF")))
            continue;
        const std::size_t end = paragraph_end(at);
        for (std::size_t close = text.find(']', at + 2); close < end; close = text.find(']', close + 1)) {
            std::size_t p = close + 1;
            while (p < end && (text[p] == ' ' || text[p] == '\t')) ++p;
            if (p < end && text[p] == ':') return true;
        }
        searched = end;
    }
    return false;
}

// The text a document is parsed from (kept by the arena) and the options it
// is parsed with.
struct prepared_source {
    std::string_view kept;
    std::uint64_t parse_options;
};

prepared_source prepare_source(node_arena& arena, std::string_view text, std::string* owned, std::uint64_t options,
                               int format, bool* word_runs) {
    std::string resolved;  // the source with its CriticMarkup changes resolved
    std::string_view source = text;
    if (options & (OPT_CRITIC_ACCEPT | OPT_CRITIC_REJECT)) {
        node_arena critic_arena;
        detail::parser p(critic_arena, text, options, 0);
        md_node* marks = nullptr;
        if (p.run_doc_for_critic(marks)) {
            int critic_format = ((options & OPT_CRITIC_ACCEPT) && (options & OPT_CRITIC_REJECT) && format == OUTPUT_HTML)
                                    ? OUTPUT_CRITIC_HIGHLIGHT
                                : (options & OPT_CRITIC_REJECT) ? OUTPUT_CRITIC_REJECT
                                                                : OUTPUT_CRITIC_ACCEPT;
            resolved = write_node_tree(marks, critic_arena, critic_format, options);
            source = resolved;
        }
    }

    std::string_view kept =
        arena.keep(owned && source.data() == text.data() ? preformat_owned(std::move(*owned)) : preformat_text(source));
    // Writers that read text runs, blanks and line ends only as text let the
    // parser fold them into one text node, and those that read folded content
    // (writer.hpp) take the folded tree shapes. LyX writes a line end as a
    // blank of its own, so its runs end at line ends. Abbreviations are matched word by word.
    std::uint64_t parse_options = options;
    if (!may_define_abbreviations(kept, options)) {
        parse_options |= detail::OPT_INTERNAL_FOLDED;
        if (format == OUTPUT_LYX) parse_options |= detail::OPT_INTERNAL_RUNS_WITHIN_LINES;
    } else if (word_runs && format != OUTPUT_OPML) {
        // Where abbreviations may be defined, words and blanks still share a
        // node as word runs, which the writing splits where a word matches.
        parse_options |= detail::OPT_INTERNAL_WORD_RUNS;
        if (format == OUTPUT_LYX) parse_options |= detail::OPT_INTERNAL_RUNS_WITHIN_LINES;
        *word_runs = true;
    }
    // A table of contents writes headings back as their source, and plain
    // text has no raised or lowered text: in both a "^" or "~" stays the
    // character that was typed, and a script the source left open stays open.
    if (format == OUTPUT_TOC || format == OUTPUT_TEXT) parse_options |= detail::OPT_INTERNAL_SCRIPTS_AS_TEXT;
    return {kept, parse_options};
}

std::uint64_t with_beamer_sections(std::string_view text, std::uint64_t options) {
    if (auto mode = markdown_metadata_value(text, options, "latexmode"); mode && label_from_string(*mode) == "beamer")
        options |= OPT_HEADING_SECTIONS;
    return options;
}

// The full parse. When owned is given, text is its content and the parse may
// take it over instead of copying it.
md_tree parse_document(std::string_view text, std::string* owned, std::uint64_t options, int format,
                       bool* word_runs = nullptr, std::uint64_t* parsed_with = nullptr,
                       std::unique_ptr<lazy_inline_notes>* lazy_notes = nullptr) {
    md_tree tree;
    node_arena& arena = *tree.arena;
    options = with_beamer_sections(text, options);

    // The CriticMarkup writers take the source as text and marks, as the
    // pre-pass reads it; a document parse would leave them nothing to write.
    if (format == OUTPUT_CRITIC_ACCEPT || format == OUTPUT_CRITIC_REJECT || format == OUTPUT_CRITIC_HIGHLIGHT) {
        std::string_view text_kept = arena.keep(owned ? std::move(*owned) : std::string(text));
        detail::parser p(arena, text_kept, options, 0);
        md_node* marks = nullptr;
        if (p.run_doc_for_critic(marks)) tree.root = marks;
        return tree;
    }

    const auto [kept, parse_options] = prepare_source(arena, text, owned, options, format, word_runs);
    // The document's table of contents is made before the document is parsed
    // (not beside its tree), from the text before list items are put together
    // in it.
    detail::toc_texts tocs;
    if (format != OUTPUT_TOC && format != OUTPUT_OPML && !(options & OPT_COMPATIBILITY) &&
        kept.find("{{TOC}}") != std::string_view::npos)
        tocs.emplace(kept.data(), detail::toc_text(arena, kept));
    md_node* result = nullptr;
    detail::known_text facts;
    {
        detail::parser p(arena, kept, parse_options, 0);
        if (format == OUTPUT_TOC) result = p.run_doc_for_toc();
        else if (format == OUTPUT_OPML) result = p.run_doc_for_opml();
        else result = p.run_doc();
        facts = p.facts();
    }
    // Read for writing here (with the options written down for it), the
    // document's table of contents may stay a list read as it is written,
    // and inline notes of plain text are made by the writing.
    if (lazy_notes && parsed_with)
        *lazy_notes = std::make_unique<lazy_inline_notes>(kept, detail::inline_note_parser(arena, parse_options));
    detail::expand_tree(arena, result, parse_options, 0, kept.size(), true, &facts, std::move(tocs),
                        parsed_with != nullptr, lazy_notes ? lazy_notes->get() : nullptr);
    if (parsed_with) *parsed_with = parse_options;
    if (format != OUTPUT_TOC && format != OUTPUT_OPML) {
        md_node* references = detail::collect_label_references(arena, result, parsed_with != nullptr);
        if (references) {
            if (result) last_node(result)->next = references;
            else result = references;
        }
    }
    tree.root = result;
    return tree;
}

// A table of contents written as its heading sections are read, each gone
// before the next is read.
text_buffer write_toc(std::string_view text, std::string* owned, std::uint64_t options,
                      std::vector<std::string>* problems, output_sink* sink) {
    node_arena arena;
    options = with_beamer_sections(text, options);
    const prepared_source prepared = prepare_source(arena, text, owned, options, OUTPUT_TOC, nullptr);
    return write_toc_in_turn(arena, options, text.size(), problems, sink, [&](const auto& each) {
        detail::parser p(arena, prepared.kept, prepared.parse_options, 0);
        p.run_doc_for_toc([&](md_node* section) {
            md_node* list = section;
            detail::expand_tree(arena, list, prepared.parse_options, 0, prepared.kept.size(), true);
            each(list);
        });
    });
}

std::string convert(std::string_view source, std::string* owned, std::uint64_t options, int format,
                    std::vector<std::string>* problems, output_sink* sink, bool* complete) {
    if (complete) *complete = false;
    if (format < OUTPUT_HTML || format > OUTPUT_TOC) {
        if (problems) problems->push_back("unknown output format " + std::to_string(format));
        return {};
    }
    const std::size_t source_size = source.size();
    text_buffer written;
    if (format == OUTPUT_TOC) {
        written = write_toc(source, owned, options, problems, sink);
    } else {
        bool word_runs = false;
        std::uint64_t parse_options = 0;
        std::unique_ptr<lazy_inline_notes> lazy_notes;
        md_tree tree = parse_document(source, owned, options, format, &word_runs, &parse_options, &lazy_notes);
        if (word_runs) options |= detail::OPT_INTERNAL_WORD_RUNS;
        node_arena& arena = *tree.arena;
        if (tree.root)
            written = write_node_tree_to_buffer(
                tree.root, arena, format, options, source_size, problems, sink,
                [&](const md_node* list, writer_state& state, child_visitor visit, void* context) {
                    detail::visit_lazy_toc_list(arena, parse_options, list, state, visit, context);
                },
                lazy_notes.get());
    }
    if (written.failed()) return {};
    if (complete) *complete = true;
    // The tree is gone before the text is copied out.
    return written.take();
}

// convert that fails cleanly when memory, or room for nodes, runs out: no
// text (the front a sink was given stays incomplete), and a problem says why.
std::string convert_guarded(std::string_view source, std::string* owned, std::uint64_t options, int format,
                            std::vector<std::string>* problems, output_sink* sink = nullptr,
                            bool* complete = nullptr) {
    try {
        return convert(source, owned, options, format, problems, sink, complete);
    } catch (const std::bad_alloc&) {
        if (complete) *complete = false;
        if (problems) problems->push_back("the conversion ran out of memory");
        return {};
    }
}

} // namespace

md_tree parse_markdown_document(std::string_view text, std::uint64_t options, int format) {
    return parse_document(text, nullptr, options, format);
}

std::string convert_markdown_text(std::string_view source, std::uint64_t options, int format,
                                  std::vector<std::string>* problems) {
    return convert_guarded(source, nullptr, options, format, problems);
}

std::string convert_owned_markdown_text(std::string&& source, std::uint64_t options, int format,
                                        std::vector<std::string>* problems) {
    std::string owned = std::move(source);
    return convert_guarded(owned, &owned, options, format, problems);
}

bool convert_markdown_to_sink(std::string_view source, std::uint64_t options, int format, output_sink& sink,
                              std::vector<std::string>* problems) {
    bool complete = false;
    convert_guarded(source, nullptr, options, format, problems, &sink, &complete);
    return complete;
}

bool convert_owned_markdown_to_sink(std::string&& source, std::uint64_t options, int format, output_sink& sink,
                                    std::vector<std::string>* problems) {
    std::string owned = std::move(source);
    bool complete = false;
    convert_guarded(owned, &owned, options, format, problems, &sink, &complete);
    return complete;
}

} // namespace markdown
