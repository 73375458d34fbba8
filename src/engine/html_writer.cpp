// The HTML writer: one walk over a prepared tree, blocks separated with
// pad_output, then the endnotes.
#include "engine/packed_leaves.hpp"
#include "engine/writer.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace markdown {

namespace {

void print_html_node(text_buffer& out, md_node* n, writer_state& state);

// The high bit of each byte of a little-endian word that is '"', '&', '<' or
// '>'. The pairs differ in one bit each ('"' 0x22 and '&' 0x26, '<' 0x3C and
// '>' 0x3E), so two tests for a zero byte cover the four; the tests add
// within each byte's low seven bits, so no byte's answer spills into another.
std::uint64_t markup_bytes(std::uint64_t word) {
    // The two masks cover the low seven bits and the lowest bit of each of the eight bytes; or-ing
    // a repeated byte into a word acts on every byte at once.
    constexpr std::uint64_t ones = 0x0101010101010101ull, lows = 0x7F7F7F7F7F7F7F7Full;
    // For each byte, adding 0x7F to its low seven bits sets the high bit unless those bits are
    // zero; or-ing in the byte and 0x7F and then inverting leaves the high bit set only on bytes
    // that were wholly zero.
    auto zero_bytes = [](std::uint64_t x) { return ~(((x & lows) + lows) | x | lows); };
    // Worked case: '"' (0x22) or 0x04 is 0x26, and xor 0x26 gives zero; '<' (0x3C) or 0x02 is
    // 0x3E, and xor 0x3E gives zero. Any other byte stays nonzero in both tests, since only 0x22
    // and 0x26 become 0x26 under the first or, and only 0x3C and 0x3E become 0x3E under the
    // second.
    return zero_bytes((word | 0x04 * ones) ^ (0x26 * ones)) | zero_bytes((word | 0x02 * ones) ^ (0x3E * ones));
}

// Where the first '"', '&', '<' or '>' of text is at or after i (text.size()
// for none): sixteen bytes at a time where the processor compares them at
// once, else eight at a time in a word. The last piece of a text that is
// long enough is read as the last whole sixteen or eight bytes, those before
// i left out.
std::size_t next_markup_character(std::string_view text, std::size_t i) {
    const char* p = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    // The sixteen-byte path needs at least sixteen bytes so that the final overlapping load at n -
    // 16 stays inside the text.
    if (n >= 16) {
        const __m128i quote = _mm_set1_epi8('"'), amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'),
                      gt = _mm_set1_epi8('>');
        auto hits_at = [&](std::size_t at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, amp)),
                                              _mm_or_si128(_mm_cmpeq_epi8(bytes, lt), _mm_cmpeq_epi8(bytes, gt)));
            // movemask packs the high bit of compared byte k into bit k, so countr_zero of the
            // mask is the offset of the first hit in the block.
            return static_cast<unsigned>(_mm_movemask_epi8(hits));
        };
        for (; i + 16 <= n; i += 16)
            if (const unsigned mask = hits_at(i)) return i + static_cast<std::size_t>(std::countr_zero(mask));
        // Tail example: with n = 20, i is 16 after the loop; the load starts at 4, and shifting
        // the mask right by 12 makes bit 0 stand for byte 16, dropping the bytes already searched.
        if (i < n)
            if (const unsigned mask = hits_at(n - 16) >> (i - (n - 16)))
                return i + static_cast<std::size_t>(std::countr_zero(mask));
        return n;
    }
#endif
    // The same scheme with eight-byte words, used without SSE2 or for texts of eight to fifteen
    // bytes.
    if (n >= 8) {
        std::uint64_t word;
        for (; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, sizeof word);
            // markup_bytes sets bit 8k+7 for a hit in byte k, so countr_zero shifted right by
            // three gives k; a hit in byte 2 sets bit 23, and 23 >> 3 = 2.
            if (const std::uint64_t found = markup_bytes(word))
                return i + (static_cast<std::size_t>(std::countr_zero(found)) >> 3);
        }
        if (i < n) {
            // Overlapping tail as above: the word ends at n, and shifting by eight bits per byte
            // before i drops hits already passed.
            std::memcpy(&word, p + n - 8, sizeof word);
            if (const std::uint64_t found = markup_bytes(word) >> (8 * (i - (n - 8))))
                return i + (static_cast<std::size_t>(std::countr_zero(found)) >> 3);
        }
        return n;
    }
    // Texts under eight bytes are checked one byte at a time.
    for (; i < n; ++i)
        if (p[i] == '"' || p[i] == '&' || p[i] == '<' || p[i] == '>') return i;
    return n;
}

void print_html_string(text_buffer& out, std::string_view text, writer_state& state) {
    // Hiding needs both the per-anchor flag, which print_anchor sets for mailto targets, and the
    // document option.
    bool hide = state.obfuscate && (state.options & OPT_OBFUSCATE_EMAIL);
    if (!hide) {
        // Runs between the characters that need an entity go out in one piece.
        std::size_t done = 0;
        // Example: "a<b" finds '<' at 1, writes "a" and then "&lt;", and sets done to 2; the next
        // search from 2 returns 3, the size, so the loop ends and the last append writes "b".
        for (std::size_t i = next_markup_character(text, 0); i < text.size(); i = next_markup_character(text, done)) {
            out.append(text.substr(done, i - done));
            switch (text[i]) {
            case '"': out.append("&quot;"); break;
            case '&': out.append("&amp;"); break;
            case '<': out.append("&lt;"); break;
            // '>' is the only other character next_markup_character stops at.
            default: out.append("&gt;"); break;
            }
            done = i + 1;
        }
        out.append(text.substr(done));
        return;
    }
    // Hidden text is written one character at a time, with each ASCII character other than blanks
    // and newlines turned into a numeric entity.
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("&quot;"); break;
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        default:
            // Blanks and line ends stay as they are, as they do between words.
            if (hide && c < 0x80 && c != ' ' && c != '\n') {
                // c < 0x80: two hexadecimal digits or up to three decimal ones.
                static constexpr char hex[] = "0123456789abcdef";
                // A random bit for each character chooses hex or decimal, so the form varies from
                // character to character: 'a' (97) becomes "&#x61;" or "&#97;".
                if (state.random.next() & 1) {
                    out.append("&#x");
                    // The leading hex digit is dropped below 16, so a tab (9) gives "&#x9;".
                    if (c >= 16) out.append_char(hex[c >> 4]);
                    out.append_char(hex[c & 15]);
                } else {
                    out.append("&#");
                    out.append_number(c);
                }
                out.append_char(';');
            } else {
                // Bytes at or above 0x80, such as the parts of UTF-8 sequences, are copied
                // unchanged, as are blanks and newlines.
                out.append_char(ch);
            }
        }
    }
}

// Flattens a value's node tree into one string through append_node_text, for output that takes the
// raw text.
std::string metadata_text(const md_node* value) {
    std::string text;
    append_node_text(text, value);
    return text;
}

// Besides its answer, this rewrites each key's str to its label_from_string form, stored in the
// arena, so later comparisons in print_metakey see the normalized key; callers therefore run it on
// every path, even where they drop the result.
bool metadata_has_printable_keys(md_node* metadata, node_arena& arena) {
    bool printable = false;
    for (md_node* key = metadata->children; key; key = key->next) {
        std::string form = label_from_string(key->text());
        key->str = arena.store(form);
        // These six setting keys write nothing into the head; any other key means there is
        // something to write there.
        if (form != "baseheaderlevel" && form != "xhtmlheaderlevel" && form != "htmlheaderlevel" &&
            form != "latexheaderlevel" && form != "odfheaderlevel" && form != "quoteslanguage")
            printable = true;
    }
    return printable;
}

void print_document_opening(text_buffer& out, writer_state& state) {
    // The lang attribute is added only when the metadata holds a lang value, with trailing
    // whitespace trimmed and markup characters escaped.
    std::unique_ptr<std::string> lang = metadata_value("lang", state.result_tree);
    if (lang) {
        out.append("<!DOCTYPE html>\n<html lang=\"");
        print_html_string(out, trim_trailing_whitespace(*lang), state);
        out.append("\">\n<head>\n\t<meta charset=\"utf-8\"/>\n");
    } else {
        out.append("<!DOCTYPE html>\n<html>\n<head>\n\t<meta charset=\"utf-8\"/>\n");
    }
}

void print_metakey(text_buffer& out, md_node* n, writer_state& state) {
    std::string_view key = n->text();
    md_node* value = n->children;
    // When read_format_setting returns true, the key writes nothing; this test comes before the
    // snippet test, so the snippet test does not skip those keys.
    if (read_format_setting(key, value, state, {"xhtmlheaderlevel", "htmlheaderlevel"})) return;
    // Snippets have no head, so every other key is left out.
    if (state.options & OPT_SNIPPET) return;
    if (key == "title") {
        out.append("\t<title>");
        // The title value goes through the node printer, so its text passes through the same
        // escaping as body text.
        print_html_node(out, value, state);
        out.append("</title>\n");
    } else if (key == "css") {
        out.append("\t<link type=\"text/css\" rel=\"stylesheet\" href=\"");
        print_html_node(out, value, state);
        out.append("\"/>\n");
    } else if (key == "xhtmlheader" || key == "htmlheader") {
        // Markup of the author's own, like an HTML block: filtered with the rest.
        if (!(state.options & OPT_FILTER_HTML)) {
            // The value's raw text is written with only its trailing whitespace trimmed, with no
            // escaping.
            out.append(trim_trailing_whitespace(metadata_text(value)));
            out.append("\n");
        }
    } else if (key == "mmdfooter" || key == "mmdheader" || key == "lang" || key == "transcludebase" ||
               key == "latexmode" || key == "latexinput" || key == "latexfooter" || key == "bibtex") {
    } else {
        // Any remaining key becomes a meta element named after its normalized key, with the value
        // as its content.
        out.append("\t<meta name=\"");
        print_html_string(out, key, state);
        out.append("\" content=\"");
        print_html_node(out, value, state);
        out.append("\"/>\n");
    }
}

void print_metadata(text_buffer& out, md_node* n, writer_state& state) {
    // In a snippet the keys are normalized and walked for their settings, and no head is opened or
    // closed.
    if (state.options & OPT_SNIPPET) {
        metadata_has_printable_keys(n, state.arena);
        print_children(out, n, state);
        return;
    }
    // The opening is written here only if print_html_document has not written it already and some
    // key would appear in the head; a block of setting keys alone leaves the output a fragment.
    if (!state.complete_document && metadata_has_printable_keys(n, state.arena)) {
        print_document_opening(out, state);
        state.complete_document = true;
    } else {
        // Keys are normalized even when no opening is written, because print_metakey compares
        // against the normalized forms.
        metadata_has_printable_keys(n, state.arena);
    }
    // Marked closed before the keys are written, so the check at the top of print_html_node does
    // not emit </head><body> ahead of the first key; the closing is written after the keys
    // instead.
    state.head_closed = true;
    print_children(out, n, state);
    if (state.complete_document) out.append("</head>\n<body>\n\n");
}

// The paragraphs in list, those a list item keeps folded included.
std::size_t count_paragraphs(const md_node* list) {
    std::size_t count = 0;
    for (; list; list = list->next) {
        // Each node adds one if it is a paragraph, or a list item whose folded text
        // item_holds_paragraph accepts, plus whatever its children hold; a note with one paragraph
        // and a list of two such items counts three.
        count += list->key == PARA || (list->key == LISTITEM && list->has_text() && item_holds_paragraph(list));
        count += count_paragraphs(list->children);
    }
    return count;
}

void print_heading_tag(text_buffer& out, std::string_view opening, int level, std::string_view closing) {
    out.append(opening);
    out.append_number(level);
    out.append(closing);
}

void print_heading(text_buffer& out, md_node* n, writer_state& state) {
    int level = n->key - 9 + state.base_heading_level - 1;
    // The base level shifts every heading, and anything beyond h6 is written as h6.
    if (level > 6) level = 6;
    pad_output(out, 2, state);
    const bool labelled = n->children && n->children->key == AUTOLABEL;
    // An id is written unless compatibility mode is on, or heading ids are off and the heading has
    // no AUTOLABEL child; an explicit label keeps its id even under OPT_NO_HEADING_IDS.
    if ((state.options & OPT_COMPATIBILITY) || (!labelled && (state.options & OPT_NO_HEADING_IDS))) {
        print_heading_tag(out, "<h", level, ">");
    } else {
        print_heading_tag(out, "<h", level, " id=\"");
        print_html_string(out, heading_label(n), state);
        out.append("\">");
    }
    heading_text_nodes text(n);
    for (md_node* c = text.list(); c; c = c->next) print_html_node(out, c, state);
    print_heading_tag(out, "</h", level, ">");
    text_written(state);
}

// Math is written as text: the typesetting script reads the element's text,
// so markup characters in it are escaped like any other text.
void print_math(text_buffer& out, const md_node* n, writer_state& state) {
    std::string_view text = n->text();
    // "$$x$$" (size 5) yields "x" between \[ and \]; four characters is the smallest text with
    // both pairs of dollar signs.
    if (text.size() >= 4 && text.substr(0, 2) == "$$") {
        out.append("<span class=\"math\">\\[");
        print_html_string(out, text.substr(2, text.size() - 4), state);
        out.append("\\]</span>");
    } else if (text.size() >= 2 && text[0] == '$') {
        out.append("<span class=\"math\">\\(");
        print_html_string(out, text.substr(1, text.size() - 2), state);
        out.append("\\)</span>");
    } else if (text.size() >= 3) {
        bool bracket = text.back() == ']';
        out.append("<span class=\"math\">");
        print_html_string(out, text.substr(0, text.size() - 3), state);
        out.append(bracket ? "\\]</span>" : "\\)</span>");
    }
}

// An anchor to target around what inside() writes.
template <class Inside>
void print_anchor(text_buffer& out, const link_record* target, writer_state& state, Inside&& inside) {
    out.append("<a");
    if (!target->url.null()) {
        out.append(" href=\"");
        if (target->url.view().substr(0, 7) == "mailto:") state.obfuscate = true;
        print_html_string(out, target->url.view(), state);
        out.append("\"");
    }
    // A title that is present but empty writes no title attribute.
    if (!target->title.null() && !target->title.empty()) {
        out.append(" title=\"");
        print_html_string(out, target->title.view(), state);
        out.append("\"");
    }
    // The attributes are ATTRKEY nodes, each written by print_html_node as key="value", except
    // height and width.
    for (md_node* a = target->attributes; a; a = a->next) print_html_node(out, a, state);
    out.append(">");
    inside();
    out.append("</a>");
    state.obfuscate = false;
}

void print_link(text_buffer& out, md_node* n, writer_state& state) {
    link_record* target = nullptr;
    if (n->link) {
        // A record with a url and no label is an inline link and is its own target; any other
        // record is looked up through resolve_link, which may give null.
        if (n->link->label.null() && !n->link->url.null()) target = n->link;
        else target = resolve_link(n, state);
    }
    if (!target) {
        // The source form of a link whose label names nothing.
        std::string label = n->link && !n->link->label.null() ? std::string(n->link->label.view())
                                                                : node_list_text(n->children);
        print_unresolved(out, n, "[", label, state);
        return;
    }
    print_anchor(out, target, state, [&] { print_children(out, n, state); });
}

// A TEXTREFERENCE, written as the reference and the text node it stands for.
void print_text_reference(text_buffer& out, md_node* n, writer_state& state) {
    std::string_view text = n->text();
    // The text is read as '[' label ']' followed by more text; "[Foo] bar" gives the label "Foo"
    // and then writes " bar" after it.
    std::size_t close = text.find(']');
    std::string_view label = text.substr(1, close - 1);
    // A label with a target becomes an anchor whose text is the label; otherwise the brackets and
    // label are written back as plain text.
    if (link_record* target = find_link_target(label, state)) {
        print_anchor(out, target, state, [&] { print_html_string(out, label, state); });
    } else {
        out.append("[");
        print_html_string(out, label, state);
        out.append("]");
    }
    print_html_string(out, text.substr(close + 1), state);
}

void print_image(text_buffer& out, md_node* n, writer_state& state) {
    if (!n->link) {
        // An image node with no link record is reported and writes nothing.
        report_problem(state, "a picture without a link record was left out");
        return;
    }
    // Only a block image is padded as its own block; inline images stay in the running text.
    if (n->key == IMAGEBLOCK) pad_output(out, 2, state);
    // The same choice as print_link: an inline record is its own target, and a labelled one is
    // resolved.
    link_record* target = n->link->label.null() && !n->link->url.null() ? n->link : resolve_link(n, state);
    if (!target) {
        std::string label = !n->link->label.null() ? std::string(n->link->label.view()) : node_list_text(n->children);
        // An unresolved image is written back in its source form, "![text]" and then "[label]".
        out.append("![");
        print_children(out, n, state);
        out.append("]");
        // A reference of two labels keeps what stood between them.
        if (n->has_text() && !n->link->label.null()) print_html_string(out, n->text(), state);
        out.append("[");
        print_html_string(out, label, state);
        out.append("]");
        return;
    }
    if (n->key == IMAGEBLOCK) out.append("<figure>\n");
    out.append("<img");
    if (!target->url.null()) {
        out.append(" src=\"");
        print_html_string(out, target->url.view(), state);
        out.append("\"");
    }
    out.append(" alt=\"");
    // The alt text is the plain text of the children, or the title when there are no children.
    if (n->children) print_html_string(out, node_list_text(n->children), state);
    else print_html_string(out, target->title.view(), state);
    out.append("\"");
    // The id comes from the normalized reference label and is left out in compatibility mode.
    if (!(state.options & OPT_COMPATIBILITY) && !target->label.null()) {
        out.append(" id=\"");
        print_html_string(out, label_from_string(target->label.view()), state);
        out.append("\"");
    }
    if (!target->title.null() && !target->title.empty()) {
        out.append(" title=\"");
        print_html_string(out, target->title.view(), state);
        out.append("\"");
    }
    // Height and width are gathered into one style attribute; the ATTRKEY case skips these two
    // keys, so the loop below does not write them again.
    if (target->attributes) {
        md_node* height = find_attribute("height", target->attributes);
        md_node* width = find_attribute("width", target->attributes);
        if (height || width) {
            out.append(" style=\"");
            if (height) {
                out.append("height:");
                print_html_string(out, height->children ? height->children->text() : "", state);
                out.append(";");
            }
            if (width) {
                out.append("width:");
                print_html_string(out, width->children ? width->children->text() : "", state);
                out.append(";");
            }
            out.append("\"");
        }
        for (md_node* a = target->attributes; a; a = a->next) print_html_node(out, a, state);
    }
    out.append(" />");
    if (n->key == IMAGEBLOCK) {
        if (n->children) {
            // The caption is rendered into its own buffer first, so children that render to
            // nothing leave no empty figcaption.
            text_buffer caption;
            print_children(caption, n, state);
            if (!caption.empty()) {
                out.append("\n<figcaption>");
                out.append(caption.view());
                out.append("</figcaption>");
            }
        }
        out.append("\n</figure>");
        text_written(state);
    }
}

void print_note_reference(text_buffer& out, md_node* n, writer_state& state) {
    int number = note_reference_number(n, state);
    // A number of zero means there is no note to link, and nothing is written.
    if (!number) return;
    int id = footnote_id(number, state);
    // used_by_number is indexed from one; for numbers beyond its size note stays null, and the
    // plain footnote class is used.
    md_node* note = static_cast<std::size_t>(number) <= state.used_by_number.size()
                        ? state.used_by_number[static_cast<std::size_t>(number) - 1]
                        : nullptr;
    const char* css = note && note->key == GLOSSARYSOURCE ? "footnote glossary" : "footnote";
    // Only a reference that raises max_footnote_number gets the fnref id that the endnote's back
    // link targets. With the maximum at 2, the first [3] writes id="fnref:…" and raises the
    // maximum to 3, and a later reference to 3 writes the link alone.
    if (state.max_footnote_number >= number) {
        out.appendf("<a href=\"#fn:%d\" title=\"see footnote\" class=\"%s\">[%d]</a>", id, css, number);
    } else {
        out.appendf("<a href=\"#fn:%d\" id=\"fnref:%d\" title=\"see footnote\" class=\"%s\">[%d]</a>", id, id, css,
                    number);
        state.max_footnote_number = number;
    }
}

void print_citation(text_buffer& out, md_node* n, writer_state& state) {
    if (!n->link || n->link->label.null()) return;
    std::string_view label = n->link->label.view();
    // Labels beginning "[#" write only a bare span; for an uncited one the node's own text becomes
    // the id.
    if (label.substr(0, 2) == "[#") {
        if (n->key == NOCITATION) {
            out.append("<span class=\"notcited\" id=\"");
            print_html_string(out, n->text(), state);
            out.append("\"/>");
        } else {
            out.append("<span class=\"externalcitation\">");
            out.append("</span>");
        }
        return;
    }
    int number = note_number(label, state);
    // A nonzero number from note_number means the source is among the numbered endnotes.
    if (number) {
        int id = footnote_id(number, state);
        if (static_cast<std::size_t>(number) <= state.used_by_number.size())
            state.used_by_number[static_cast<std::size_t>(number) - 1]->key = CITATIONSOURCE;
        // Citations raise the maximum but never write an fnref id.
        if (number > state.max_footnote_number) state.max_footnote_number = number;
        if (n->key == CITATION) {
            out.appendf("<a class=\"citation\" href=\"#fn:%d\" title=\"Jump to citation\">[", id);
            // A locator child comes before the number; the locator "p. 5" with number 3 gives "[p.
            // 5, 3]".
            if (n->children) {
                out.append("<span class=\"locator\">");
                print_html_node(out, n->children, state);
                out.appendf("</span>, %d]", number);
            } else {
                out.appendf("%d]", number);
            }
            out.append("<span class=\"citekey\" style=\"display:none\">");
            print_html_string(out, label, state);
            out.append("</span></a>");
        } else {
            out.appendf("<span class=\"notcited\" id=\"%d\">", id);
            out.append("<span class=\"citekey\" style=\"display:none\">");
            print_html_string(out, label, state);
            out.append("</span></span>");
        }
        return;
    }
    // A citation with no numbered source is written as a notcited span or in its source form
    // inside an externalcitation span.
    if (n->key == NOCITATION) {
        out.append("<span class=\"notcited\" id=\"");
        print_html_string(out, label, state);
        out.append("\"/>");
    } else {
        out.append("<span class=\"externalcitation\">");
        print_citation_source_form(out, n, label, state);
        out.append("</span>");
    }
}

void print_col_group(text_buffer& out, writer_state& state) {
    out.append("<colgroup>\n");
    // Each alignment character gives one col; upper case adds class "extended", and any character
    // not listed falls back to left alignment.
    for (char c : state.table_alignment) {
        switch (c) {
        case 'r': out.append("<col style=\"text-align:right;\"/>\n"); break;
        case 'c': out.append("<col style=\"text-align:center;\"/>\n"); break;
        case 'n': out.append("<col/>\n"); break;
        case 'L': out.append("<col style=\"text-align:left;\" class=\"extended\"/>\n"); break;
        case 'R': out.append("<col style=\"text-align:right;\" class=\"extended\"/>\n"); break;
        case 'C': out.append("<col style=\"text-align:center;\" class=\"extended\"/>\n"); break;
        case 'N': out.append("<col class=\"extended\"/>\n"); break;
        default: out.append("<col style=\"text-align:left;\"/>\n"); break;
        }
    }
    out.append("</colgroup>\n");
}

char alignment_at(const writer_state& state, int column) { return table_alignment_at(state, column, '\0'); }

void print_cell(text_buffer& out, md_node* n, writer_state& state) {
    // Cells inside thead are th and all others td, unless the column says otherwise.
    char tag = state.cell_type == 'h' ? 'h' : 'd';
    // An 'h' alignment marks a header column: it is stepped over, and the cell is written as th
    // with the alignment of the next column.
    if (alignment_at(state, state.table_column) == 'h') {
        ++state.table_column;
        tag = 'h';
    }
    switch (alignment_at(state, state.table_column)) {
    case 'r': case 'R': out.append(tag == 'h' ? "\t<th style=\"text-align:right;\"" : "\t<td style=\"text-align:right;\""); break;
    case 'c': case 'C': out.append(tag == 'h' ? "\t<th style=\"text-align:center;\"" : "\t<td style=\"text-align:center;\""); break;
    case 'n': case 'N': out.append(tag == 'h' ? "\t<th" : "\t<td"); break;
    default: out.append(tag == 'h' ? "\t<th style=\"text-align:left;\"" : "\t<td style=\"text-align:left;\""); break;
    }
    md_node* children = n->children;
    // A leading CELLSPAN child holds the count of extra columns as its str length. A length of 2
    // writes colspan="3", and table_column moves by 2 here and by 1 at the end, so the next cell
    // reads the alignment three columns on.
    if (children && children->key == CELLSPAN) {
        int span = static_cast<int>(children->str.len);
        out.append(" colspan=\"");
        out.append_number(span + 1);
        out.append("\"");
        state.table_column += span;
        children = children->next;
    }
    out.append(">");
    blank_line_written(state);
    for (md_node* c = children; c; c = c->next) print_html_node(out, c, state);
    if (n->has_text()) print_html_string(out, n->text(), state);  // a cell that kept its one text
    out.append(tag == 'h' ? "</th>\n" : "</td>\n");
    ++state.table_column;
}

void print_abbr_opening(text_buffer& out, md_node* n, writer_state& state) {
    std::string_view expansion = n->children ? n->children->text() : std::string_view();
    // An empty or missing expansion writes a bare abbr with no title.
    if (expansion.empty()) {
        out.append("<abbr>");
    } else {
        out.append("<abbr title=\"");
        print_html_string(out, expansion, state);
        out.append("\">");
    }
}

// A paragraph's (or plain block's) leaves kept packed, each written as the
// node it stands for (a span among them keeps its text), then its children:
// a long paragraph packed as it was parsed keeps the leaves after the last
// packing as nodes.
void print_packed_leaves(text_buffer& out, const md_node* n, writer_state& state) {
    // Each leaf becomes a temporary node on the stack whose str points into n's text, so it lives
    // only for this callback.
    for_each_packed_leaf(n->text(), [&](std::uint16_t kind, std::string_view text) {
        md_node leaf{};
        leaf.key = kind;
        leaf.str = text_ref{text.data(), static_cast<std::uint32_t>(text.size())};
        // Reference-span leaves are wrapped in this format's em or strong tags and written as a
        // TEXTREFERENCE.
        if (const std::uint16_t span = reference_span_kind(kind)) [[unlikely]] {
            const span_markup& markup = span == EMPH ? html_format.emph : html_format.strong;
            leaf.key = TEXTREFERENCE;
            out.append(markup.open);
            print_text_reference(out, &leaf, state);
            out.append(markup.close);
            return;
        }
        print_html_node(out, &leaf, state);
    });
    // Children follow the packed leaves, in tree order.
    print_node_list(out, n->children, state);
}

void print_html_node(text_buffer& out, md_node* n, writer_state& state) {
    if (!n) return;
    // In a complete document the first node after the head closes it; METADATA closes the head
    // itself, and DOCUMENTEND must not write </head><body>.
    if (state.complete_document && !state.head_closed && n->key != METADATA &&
        n->key != DOCUMENTEND) {
        out.append("</head>\n<body>\n");
        state.head_closed = true;
    }
    switch (n->key) {
    case STR:
        print_html_string(out, n->text(), state);
        break;
    case TEXTREFERENCE:
        print_text_reference(out, n, state);
        break;
    case EMAILLINK: case TEXTLINK:
        for_folded_link(n, state, [&](md_node* c) { print_html_node(out, c, state); });
        break;
    case METAVALUE:
        print_html_string(out, trim_trailing_whitespace(n->text()), state);
        break;
    case SPACE: case HTML:
        // SPACE and HTML nodes are copied as they are, with no escaping.
        out.append(n->text());
        break;
    case RAW:
        out.append("RAW:");
        out.append(n->text());
        break;
    case PARA:
        pad_output(out, 2, state);
        out.append("<p>");
        // A paragraph's content is tried in this order: packed leaves, children or no text, one
        // folded HTML element, and last one folded text.
        if (holds_packed_leaves(n->text())) {
            print_packed_leaves(out, n, state);
        } else if (n->children || !n->has_text()) {
            print_children(out, n, state);
        } else if (folded_leaf_is_html(n->text())) {
            out.append(n->text());  // one HTML element, folded
        } else {
            print_html_string(out, n->text(), state);  // one text, folded
        }
        // Inside an endnote, footnote_backref names the note and the counter counts its paragraphs
        // down, so the back link lands in the last one: a note of two paragraphs starts at 2, the
        // first paragraph leaves 1, and the second reaches 0, gets the link and clears the
        // backref.
        if (state.footnote_backref && state.footnote_para_counter > 0 && --state.footnote_para_counter == 0) {
            out.appendf(" <a href=\"#fnref:%d\" title=\"return to article\" class=\"reversefootnote\">&#160;&#8617;</a>",
                        footnote_id(state.footnote_backref, state));
            state.footnote_backref = 0;
        }
        out.append("</p>");
        text_written(state);
        break;
    case LINEBREAK:
        out.append("<br/>\n");
        break;
    case PLAIN:
        // Plain blocks that are not packed are written by the shared printer.
        if (!holds_packed_leaves(n->text())) {
            print_shared_node(out, n, state);
            break;
        }
        pad_output(out, 1, state);
        print_packed_leaves(out, n, state);
        text_written(state);
        break;
    case H1: case H2: case H3: case H4: case H5: case H6:
        print_heading(out, n, state);
        break;
    case METADATA:
        print_metadata(out, n, state);
        break;
    case MATHSPAN:
        print_math(out, n, state);
        break;
    case BLOCKQUOTE:
        pad_output(out, 2, state);
        out.append("<blockquote>\n");
        blank_line_written(state);
        print_children(out, n, state);
        print_block_markup(out, 1, "</blockquote>", state);
        break;
    case VERBATIM: case FENCED: {
        pad_output(out, 2, state);
        std::string_view type;
        // The language class comes from a leading FENCETYPE child, with its trailing whitespace
        // trimmed; without one the code element has no class.
        if (n->children && n->children->key == FENCETYPE) type = trim_trailing_whitespace(n->children->text());
        if (!type.empty()) {
            out.append("<pre><code class=\"");
            print_html_string(out, type, state);
            out.append("\">");
        } else {
            out.append("<pre><code>");
        }
        print_html_string(out, n->text(), state);
        out.append("</code></pre>");
        text_written(state);
        break;
    }
    case DEFINITIONLIST:
        pad_output(out, 2, state);
        line_ended(state);
        out.append("<dl>\n");
        print_children(out, n, state);
        out.append("</dl>");
        text_written(state);
        break;
    case TERM:
        pad_output(out, 1, state);
        out.append("<dt>");
        print_children(out, n, state);
        out.append("</dt>\n");
        line_ended(state);
        break;
    case DEFINITION:
        pad_output(out, 1, state);
        line_ended(state);
        out.append("<dd>");
        print_children(out, n, state);
        out.append("</dd>\n");
        text_written(state);
        break;
    case HTMLBLOCK:
        print_block_markup(out, 2, n->text(), state);
        break;
    case TABLE:
        pad_output(out, 2, state);
        out.append("<table>\n");
        print_children(out, n, state);
        out.append("</table>\n");
        // Resetting cell_type to 0 makes the next table's first TABLESEPARATOR or TABLEHEAD write
        // its own colgroup.
        state.cell_type = 0;
        line_ended(state);
        state.table_alignment.clear();
        break;
    case TABLECAPTION: {
        md_node* children = n->children;
        std::string id;
        if (children && children->key == TABLELABEL) id = label_from_string(children->text());
        else id = label_from_node_list(children);
        out.append("<caption id=\"");
        print_html_string(out, id, state);
        out.append("\">");
        print_children(out, n, state);
        out.append("</caption>\n");
        break;
    }
    case TABLESEPARATOR:
        // The alignment string is the separator's text; whichever of separator or head comes first
        // in a table writes the colgroup from the alignment known at that time.
        state.table_alignment = std::string(n->text());
        if (state.cell_type == 0) print_col_group(out, state);
        state.cell_type = 'd';
        break;
    case TABLEHEAD:
        if (state.cell_type == 0) print_col_group(out, state);
        state.cell_type = 'h';
        out.append("\n<thead>\n");
        print_children(out, n, state);
        out.append("</thead>\n");
        // Rows after the head are data rows.
        state.cell_type = 'd';
        break;
    case TABLEBODY:
        out.append("\n<tbody>\n");
        print_children(out, n, state);
        out.append("</tbody>\n");
        break;
    case TABLEROW:
        out.append("<tr>\n");
        // print_cell counts columns from here, so each row starts again at column 0.
        state.table_column = 0;
        // A row with no children but with packed text keeps its cells as leaves; each leaf becomes
        // a temporary CELL, and a leaf of any other kind gives an empty cell.
        if (!n->children && holds_packed_leaves(n->text())) {
            for_each_packed_leaf(n->text(), [&](std::uint16_t kind, std::string_view text) {
                md_node cell{};
                cell.key = CELL;
                if (kind == CELL) cell.str = text_ref{text.data(), static_cast<std::uint32_t>(text.size())};
                print_html_node(out, &cell, state);
            });
        } else {
            print_children(out, n, state);
        }
        out.append("</tr>\n");
        break;
    case SOURCEBRANCH:
        break;
    case ATTRKEY:
        // Height and width are left out here because print_image writes them into a style
        // attribute.
        if (n->text() != "height" && n->text() != "width") {
            out.append(" ");
            out.append(n->text());
            out.append("=\"");
            print_html_string(out, n->children ? n->children->text() : std::string_view(), state);
            out.append("\"");
        }
        break;
    case GLOSSARYTERM:
        out.append("<span class=\"glossary name\">");
        print_html_string(out, n->children ? n->children->text() : std::string_view(), state);
        out.append("</span>");
        // The sort key is read from the next sibling, and that GLOSSARYSORTKEY node itself writes
        // nothing.
        if (n->next && n->next->key == GLOSSARYSORTKEY) {
            out.append("<span class=\"glossary sort\" style=\"display:none\">");
            print_html_string(out, n->next->text(), state);
            out.append("</span>");
        }
        out.append(": ");
        break;
    case ABBR:
        print_abbr_opening(out, n, state);
        print_html_string(out, n->text(), state);
        out.append("</abbr>");
        break;
    case ABBRSTART:
        // An abbreviation spread over several nodes: ABBRSTART opens the abbr and ABBRSTOP closes
        // it.
        print_abbr_opening(out, n, state);
        print_html_string(out, n->text(), state);
        break;
    case ABBRSTOP:
        print_html_string(out, n->text(), state);
        out.append("</abbr>");
        break;
    case TOC:
        out.append("<div class=\"TOC\">\n");
        print_children(out, n, state);
        out.append("\n</div>");
        break;
    case CRITICADDITION:
        out.append("<ins>");
        print_html_string(out, n->text(), state);
        out.append("</ins>");
        break;
    case CRITICDELETION:
        out.append("<del>");
        print_html_string(out, n->text(), state);
        out.append("</del>");
        break;
    case CRITICSUBSTITUTION:
        print_children(out, n, state);
        break;
    case CRITICHIGHLIGHT:
        out.append("<mark>");
        print_html_string(out, n->text(), state);
        out.append("</mark>");
        break;
    case CRITICCOMMENT:
        // Comments write nothing.
        break;
    case DOCUMENTEND: case SOURCE: case TITLE: case TABLELABEL: case CELLSPAN: case REFERENCE: case NOTELABEL:
    case GLOSSARYLABEL: case GLOSSARYSORTKEY: case ABBREVIATION: case DETACHED: case 0: case 26:
        // These node kinds produce no output of their own here.
        break;
    default:
        // Node kinds not handled above go to the shared printer; the node is reported as unknown
        // only if that printer does not handle it.
        if (!print_shared_node(out, n, state)) report_unknown_node(state, n->key);
        break;
    }
}

void print_endnotes(text_buffer& out, writer_state& state) {
    // Set before the empty check, so it stays set even when no note was used.
    state.printing_notes = true;
    // The notes used so far: those first used in them are not written.
    const std::size_t count = state.used_by_number.size();
    // With no notes used, no footnotes div is written.
    if (!count) return;
    pad_output(out, 2, state);
    out.append("<div class=\"footnotes\">\n<hr />\n<ol>");
    int k = 0;
    for (std::size_t i = 0; i < count; ++i) {
        md_node* note = state.used_by_number[i];
        note_content content(note, state);
        // k runs from 1 to count, matching the one-based numbering of used_by_number.
        ++k;
        pad_output(out, 1, state);
        int id = footnote_id(k, state);
        // Citation sources write their key in a hidden span ahead of the content.
        if (note->key == CITATIONSOURCE) {
            out.appendf("<li id=\"fn:%d\" class=\"citation\"><span class=\"citekey\" style=\"display:none\">", id);
            print_html_string(out, note->text(), state);
            out.append("</span>");
        } else {
            out.appendf("<li id=\"fn:%d\">\n", id);
        }
        blank_line_written(state);
        // Only notes and glossary entries get a back link; citation items have none.
        if (note->key == NOTESOURCE || note->key == GLOSSARYSOURCE) state.footnote_backref = k;
        // The counter is set for each note, so the back link goes after that note's last
        // paragraph.
        state.footnote_para_counter = static_cast<int>(count_paragraphs(note->children));
        print_children(out, note, state);
        pad_output(out, 1, state);
        out.append("</li>");
    }
    print_block_markup(out, 1, "</ol>\n</div>\n", state);
}

} // namespace

// The HTML writer's table: shared code calls these entries for the nodes and spans it handles, and
// print_packed_leaves reads its emph and strong pairs.
const writer_format html_format = {
    .name = "HTML",
    .node = print_html_node,
    .text = print_html_string,
    .marks = &xml_mark_glyphs,
    .strong = {"<strong>", "</strong>"},
    .emph = {"<em>", "</em>"},
    .code = {"<code>", "</code>"},
    .superscript = {"<sup>", "</sup>"},
    .subscript = {"<sub>", "</sub>"},
    .ordered_list = {"<ol>", "</ol>"},
    .bullet_list = {"<ul>", "</ul>"},
    .list_item = {"<li>", "</li>"},
    .rule = "<hr />",
    .undefined_variable = "[%",
    .metakey = print_metakey,
    .link = print_link,
    .image = print_image,
    .note_reference = print_note_reference,
    .citation = print_citation,
    .cell = print_cell,
};

void print_html_document(text_buffer& out, md_node* tree, writer_state& state) {
    // When complete_document is set beforehand, the opening is written here; otherwise
    // print_metadata may set it during the walk and write the opening itself.
    if (state.complete_document) print_document_opening(out, state);
    print_node_list(out, tree, state);
    // The endnotes come after the body text and before the closing tags.
    print_endnotes(out, state);
    if (state.complete_document) {
        pad_output(out, 2, state);
        out.append("</body>\n</html>");
    }
}

} // namespace markdown
