// Labels, inline and reference links, automatic links and images; note and
// citation references, variables, math and inline CriticMarkup marks.
#include "engine/parser_impl.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace markdown::detail {

// The opening of a label, checked before anything is remembered about it.
bool parser::label_can_start(std::size_t p) const {
    if (at(p) != '[') return false;
    if (looking_at(p + 1, "[%")) return true;
    int c = at(p + 1);
    if (c == '[') return false;
    if (opt(OPT_FOOTNOTES)) return c != '^' && c != '#';
    return c >= 0;
}

bool parser::Label(md_node*& out) {
    if (!label_can_start(pos_)) return false;
    // No closing mark anywhere ahead: nothing to scan for.
    if (next_literal(close_bracket_, pos_ + 1, "]") >= n_) return false;
    return memo(M_LABEL, out, [&](md_node*& value) { return label_value(value); }, true);
}

// A label that a link reads once: an answer already remembered is used, a new
// one is not remembered (the link is). Only the opening of a link asks for a
// label at its position, and a label that failed is passed at once when read
// again (its run is marked), so the work stays linear. `fresh` says whether
// the label was made here, so that the link may take its node.
bool parser::link_label(md_node*& out, bool& fresh) {
    if (!label_can_start(pos_) || next_literal(close_bracket_, pos_ + 1, "]") >= n_) return false;
    std::size_t start = pos_;
    fresh = false;
    if (const memo_table::entry* e = memo_.find(M_LABEL, start)) {
        if (e->end == memo_table::failed) return false;
        pos_ = e->end;
        out = memo_.value_of(e);
        return true;
    }
    fresh = true;
    if (label_value(out)) return true;
    pos_ = start;
    return false;
}

bool parser::label_value(md_node*& out) {
    if (!label_body(out)) return false;
    // Where only the HTML writer reads the tree, a label holding one text is
    // that text: a run of references would otherwise cost a list node for
    // every label.
    md_node* only = out->children;
    if (opt(OPT_INTERNAL_FOLDED) && only && !only->next && only->key == STR && !only->children &&
        arena_.release_last(out))
        out = only;
    return true;
}

// The inline elements of a label (Label's value).
const md_node* parser::label_items(const md_node* label) { return label->key == LIST ? label->children : label; }

bool parser::label_body(md_node*& out) {
    ++pos_;
    depth_guard guard(*this);
    if (!guard.ok) return false;
    node_list items;
    if (!sequence_until(SEQ_LABEL, items, false,
                        [&] { return cur() == ']' ? sequence_stop::closed : sequence_stop::go_on; }))
        return false;
    ++pos_;
    out = node(LIST);
    out->children = items.head;
    return true;
}

// Every link written with brackets starts with its label: it is read once for
// the three forms. Remembered as memo() does, but a TEXTREFERENCE only by its
// end, and made again when asked for: the node handed out may since have
// taken in the text after it. Dense references also cost no record this way,
// nor do e-mail autolinks (an EMAILLINK) and plain inline links (a
// TEXTLINK), made again from their end as well.
bool parser::AnyLink(md_node*& out) {
    if (!label_can_start(pos_) && cur() != '<') return false;
    const std::size_t start = pos_;
    if (const memo_table::entry* e = memo_.find(M_ANY_LINK, start)) {
        if (e->end == memo_table::failed) return false;
        pos_ = e->end;
        md_node* remembered = memo_.value_of(e);
        out = remembered              ? shallow_copy(remembered)
              : at(start) == '<'      ? email_link(start, pos_)
              : at(pos_ - 1) == ')'   ? node(TEXTLINK, ref(start, pos_))
                                      : node(TEXTREFERENCE, ref(start, pos_));
        return true;
    }
    const std::size_t steps = steps_;
    md_node* value = nullptr;
    if (!any_link_body(value)) {
        pos_ = start;
        if (steps_ - steps >= memo_min_steps) memo_.store(M_ANY_LINK, start, memo_table::failed, nullptr);
        return false;
    }
    memo_.store(M_ANY_LINK, start, static_cast<std::uint32_t>(pos_),
                value->key == TEXTREFERENCE || value->key == EMAILLINK || value->key == TEXTLINK ? nullptr : value);
    out = value;
    return true;
}

bool parser::any_link_body(md_node*& out) {
    const std::size_t start = pos_;
    md_node* label = nullptr;
    bool fresh = false;
    if (!link_label(label, fresh)) return AngleLink(out);
    const std::size_t after = pos_;
    if (TextLink(label, fresh, start, out)) return true;
    if (ExplicitLink(label, out)) return true;
    pos_ = after;
    if (ReferenceLinkDouble(label, out)) return true;
    pos_ = after;
    ReferenceLinkSingle(label, fresh, start, out);
    return true;
}

// Where writers read folded content, a link "[text](url)" of a plain label
// and a url of visible bytes other than "(", ")", "<" and ">", with nothing
// else between the parentheses, is one TEXTLINK of its whole text: it reads
// as ExplicitLink would read it (the url as written, an empty title). A url
// to a label of the document ("#...") keeps its record, which LyX rewrites.
bool parser::TextLink(md_node* label, bool fresh, std::size_t start, md_node*& out) {
    const std::size_t after = pos_;
    if (!opt(OPT_INTERNAL_FOLDED) || at(after) != '(' || at(after + 1) == '#' || !plain_label(label, start, after))
        return false;
    std::size_t u = after + 1;
    while (visible_at(u) && at(u) != '(' && at(u) != ')' && at(u) != '<' && at(u) != '>') ++u;
    if (at(u) != ')') return false;
    if (fresh) arena_.release_last(label);
    out = node(TEXTLINK, ref(start, u + 1));
    pos_ = u + 1;
    return true;
}

// The link a TEXTLINK stands for, in its place (it was made last).
md_node* parser::text_link_node(md_node* text_link) {
    const auto begin = static_cast<std::size_t>(text_link->str.ptr() - s_);
    const std::size_t end = begin + text_link->str.len;
    const std::size_t close = begin + text_link->text().find(']');
    arena_.release_last(text_link);
    return link_node_new(arena_, node(STR, ref(begin + 1, close)), {}, ref(close + 2, end - 1), ref(end - 1, end - 1),
                         nullptr);
}

// The rest of a link after its label.
bool parser::ExplicitLink(md_node* label, md_node*& out) {
    text_ref url, title;
    SpaceAcrossLine();
    if (match('(')) {
        skip_blanks();
        if (Source(url)) {
            SpaceAcrossLine();
            Title(title);
            skip_blanks();
            if (match(')')) {
                out = link_node_new(arena_, label, {}, url, title, nullptr);
                return true;
            }
        }
    }
    return false;
}

bool parser::Source(text_ref& url) {
    std::size_t start = pos_;
    if (match('<')) {
        std::size_t begin = pos_;
        UrlText();
        std::size_t end = pos_;
        if (match('>')) {
            url = ref(begin, end);
            return true;
        }
        pos_ = start;
    }
    UrlText();
    url = ref(start, pos_);
    return true;
}

void parser::UrlText() {
    depth_guard guard(*this);
    for (;;) {
        std::size_t before = pos_;
        while (visible_at(pos_) && cur() != '(' && cur() != ')' && cur() != '>') ++pos_;
        if (pos_ > before) continue;
        if (cur() == '(' && guard.ok) {
            ++pos_;
            UrlText();
            if (match(')')) continue;
            pos_ = before;
        }
        break;
    }
}

bool parser::Title(text_ref& title) {
    std::size_t start = pos_;
    int q = cur();
    if (q == '\'' || q == '"') {
        // A title ends at its quote before ")" or the line end, and never
        // passes a line end; where that is depends on nothing but the
        // position, so one scan answers every title on the line.
        auto stops = [&](std::size_t p) {
            if (line_end_at(p)) return true;
            if (at(p) != q) return false;
            ++p;
            while (space_or_tab_at(p)) ++p;
            return at(p) == ')' || line_end_at(p);
        };
        std::size_t end = next_where(title_close_[q == '"'], pos_ + 1, stops);
        if (end < n_ && at(end) == q) {
            title = ref(pos_ + 1, end);
            pos_ = end + 1;
            return true;
        }
    }
    title = ref(start, start);
    return true;
}

bool parser::ReferenceLinkDouble(md_node* first, md_node*& out) {
    std::size_t between = pos_;
    SpaceAcrossLine();
    std::size_t second_start = pos_;
    md_node* second = nullptr;
    if (!looking_at("[]") && Label(second)) {
        std::string label = node_list_text(label_items(second));
        out = link_node_new(arena_, first, arena_.store(label), {}, {}, nullptr);
        // The blanks between the labels, for writing an unresolved reference back.
        out->str = ref(between, second_start);
        return true;
    }
    return false;
}

// The blanks after the label belong to the link only together with "[]", so
// that a resolved link does not swallow the space that follows it. A label of
// one plain text with nothing after it makes a TEXTREFERENCE where writers
// read folded content (a label made here gives it its node).
void parser::ReferenceLinkSingle(md_node* label, bool fresh, std::size_t start, md_node*& out) {
    std::size_t after = pos_;
    SpaceAcrossLine();
    if (!match("[]")) pos_ = after;
    if (pos_ == after && opt(OPT_INTERNAL_FOLDED) && plain_label(label, start, after)) {
        out = fresh ? label : node(TEXTREFERENCE);
        out->key = TEXTREFERENCE;
        out->str = ref(start, after);
        return;
    }
    out = node(LINK, ref(after, pos_));
    out->children = label;
    out->link = arena_.empty_link();
}

// Whether a label (from start to after, its brackets included) is one text
// of the source's own bytes without a "]": what a TEXTREFERENCE can stand for.
bool parser::plain_label(const md_node* label, std::size_t start, std::size_t after) const {
    return label->key == STR && !label->children && !label->next && !label->link &&
           label->str.ptr() == s_ + start + 1 && std::size_t{label->str.len} + 2 == after - start &&
           !std::memchr(label->str.ptr(), ']', label->str.len);
}

// The link and text node a TEXTREFERENCE (as AnyLink made it) stands for.
md_node* parser::reference_link(md_node* reference) {
    const auto begin = static_cast<std::size_t>(reference->str.ptr() - s_);
    const std::size_t end = begin + reference->str.len;
    arena_.release_last(reference);
    md_node* link = node(LINK, ref(end, end));
    link->children = node(STR, ref(begin + 1, end - 1));
    link->link = arena_.empty_link();
    return link;
}

// The EMAILLINK of an e-mail autolink from start (its "<") to end (after its ">").
md_node* parser::email_link(std::size_t start, std::size_t end) {
    std::size_t begin = start + 1;
    if (std::string_view(s_ + begin, end - begin).substr(0, 7) == "mailto:") begin += 7;
    return node(EMAILLINK, ref(begin, end - 1));
}

bool parser::AngleLink(md_node*& out) { return AutoLinkUrl(out) || AutoLinkEmail(out); }

bool parser::AutoLinkUrl(md_node*& out) {
    std::size_t start = pos_;
    if (!match('<')) return false;
    std::size_t begin = pos_;
    auto is_alpha = [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    while (is_alpha(cur())) ++pos_;
    std::size_t end = 0;
    if (pos_ > begin && match("://") && angle_link_rest(end)) {
        text_ref address = ref(begin, end);
        out = link_node_new(arena_, node(STR, address), {}, address, {}, nullptr);
        return true;
    }
    pos_ = start;
    return false;
}

// The rest of an autolink after its "://" or "@": not empty, up to a ">" on
// the line, which pos_ is then after; end is where the rest ends. Every opener
// on a line looks for the same stop: a line of openers that nothing closes is
// passed once, not once for each of them.
bool parser::angle_link_rest(std::size_t& end) {
    std::size_t rest = pos_;
    pos_ = next_known(angle_link_stop_, pos_, [this](std::size_t q, std::size_t limit) {
        const std::size_t from = q;
        while (q < limit && s_[q] != '>' && s_[q] != '\n' && s_[q] != '\r') ++q;
        autolink_scanned_ += q - from;
        return q;
    });
    end = pos_;
    return end > rest && match('>');
}

bool parser::AutoLinkEmail(md_node*& out) {
    std::size_t start = pos_;
    if (!match('<')) return false;
    match("mailto:");
    std::size_t begin = pos_;
    auto local = [](int c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '!' || c == '$' || c == '%' || c == '+' || c == '.' || c == '/' || c == '_' || c == '~';
    };
    while (local(cur())) ++pos_;
    std::size_t end = 0;
    if (pos_ > begin && match('@') && angle_link_rest(end)) {
        if (opt(OPT_INTERNAL_FOLDED)) {
            out = node(EMAILLINK, ref(begin, end));
            return true;
        }
        text_ref address = ref(begin, end);
        text_ref url = arena_.store("mailto:" + std::string(address.view()));
        out = link_node_new(arena_, node(STR, address), {}, url, {}, nullptr);
        return true;
    }
    pos_ = start;
    return false;
}

bool parser::Image(md_node*& out) {
    if (cur() != '!' || (!label_can_start(pos_ + 1) && at(pos_ + 1) != '<')) return false;
    return memo(M_IMAGE, out, [&](md_node*& value) {
        ++pos_;
        std::size_t after = pos_;
        md_node* ignored = nullptr;
        if (AngleLink(ignored)) return false;
        pos_ = after;
        md_node* link = nullptr;
        if (!AnyLink(link)) return false;
        if (link->key == TEXTREFERENCE) {
            // A picture is read in the shape of a link.
            value = reference_link(link);
        } else if (link->key == TEXTLINK) {
            value = text_link_node(link);
        } else {
            value = shallow_copy(link);
        }
        value->key = IMAGE;
        return true;
    });
}

// --- notes, citations, variables ------------------------------------------------

// Where the text of a note reference that starts at `from` ends: the "]" that
// closes it, or n_ when a blank line or the end comes first. A "[" takes
// everything up to the next "]" as one unit. Scans that reach a unit already
// scanned reuse its answer, so many unclosed references cost linear time.
// The starting point itself is remembered only when the scan walked a while
// before its first "[": most start a few bytes before one. The walk is made
// twice, the second time to remember its answer at every "[" it passed, so
// that a long scan keeps no list of them.
std::size_t parser::note_text_end(std::size_t from) {
    constexpr std::size_t short_walk = 16;
    auto known_failed = [&](std::size_t q) {
        return q < n_ && !note_scan_failed_.empty() && (note_scan_failed_[q / 64] >> (q % 64) & 1);
    };
    auto remember = [&](std::size_t q, std::size_t answer) {
        if (answer < n_) {
            memo_.store(M_NOTE_SCAN, q, static_cast<std::uint32_t>(answer), nullptr);
            return;
        }
        if (note_scan_failed_.empty()) note_scan_failed_.assign(n_ / 64 + 1, 0);
        note_scan_failed_[q / 64] |= std::uint64_t{1} << (q % 64);
    };
    // Walks from `from` to the answer; with `answer` given, remembers it at
    // every "[" passed. Returns where the walk stopped and its answer.
    auto walk = [&](const std::size_t* answer) {
        std::size_t q = from;
        std::size_t result = n_;
        std::size_t first_bracket = n_;
        for (;;) {
            if (q == from || at(q) == '[') {
                if (!answer && known_failed(q)) break;
                if (const memo_table::entry* e = answer ? nullptr : memo_.find(M_NOTE_SCAN, q)) {
                    result = e->end;
                    break;
                }
                if (answer && q == *answer) break;
            }
            if (q >= n_) break;
            char c = s_[q];
            if (c == ']') {
                result = q;
                break;
            }
            if (c == '\n' || c == '\r') {
                std::size_t after = q + ((c == '\r' && at(q + 1) == '\n') ? 2 : 1);
                if (empty_line_end(after)) break;
            }
            if (c == '[') {
                first_bracket = std::min(first_bracket, q);
                if (answer) remember(q, answer[1]);
                std::size_t close = next_literal(close_bracket_, q + 1, "]");
                q = close < n_ ? close + 1 : q + 1;
                continue;
            }
            ++q;
        }
        return std::array<std::size_t, 3>{q, result, first_bracket};
    };
    auto [stop, result, first_bracket] = walk(nullptr);
    if (first_bracket < n_) {
        std::size_t answer[2] = {stop, result};
        walk(answer);
    }
    if (std::min(first_bracket, stop) - from > short_walk && !known_failed(from) && !memo_.find(M_NOTE_SCAN, from))
        remember(from, result);
    return result;
}

// The table remembers only where a reference ends: its node is its text
// between "[^" and "]", made again when it is asked again, so that a run of
// references keeps no record each and its paragraph may still be packed.
bool parser::NoteReference(md_node*& out) {
    if (!opt(OPT_FOOTNOTES) || !looking_at("[^")) return false;
    const std::size_t start = pos_;
    if (!memo_void(M_NOTE_REFERENCE, [&] {
            pos_ += 2;
            std::size_t begin = pos_;
            std::size_t end = note_text_end(begin);
            if (end >= n_ || end == begin) return false;
            pos_ = end;
            return match(']');
        }))
        return false;
    // Its text as an inline note is made when it is expanded, and only
    // where no definition names it (see expand).
    out = node(NOTEREFERENCE, ref(start + 2, pos_ - 1));
    return true;
}

bool parser::CitationReference(md_node*& out) {
    if (!looking_at("[]") && !looking_at("[#") && !label_can_start(pos_)) return false;
    // Every form holds a "[#": without one ahead no label is read for it.
    if (next_literal(citation_key_, pos_, "[#") >= n_) return false;
    return memo(M_CITATION, out, [&](md_node*& value) {
        return CitationReferenceDouble(value) || CitationReferenceSingle(value);
    });
}

bool parser::CitationReferenceDouble(md_node*& out) {
    std::size_t start = pos_;
    if (looking_at("[]")) return false;
    md_node* locator = nullptr;
    text_ref key;
    if (Label(locator)) {
        SpaceAcrossLine();
        if (!looking_at("[]") && RawCitationReference(key)) {
            bool not_cited = label_from_node_list(label_items(locator)) == "notcited";
            out = node(not_cited ? NOCITATION : CITATION);
            out->children = locator;
            out->link = citation_record(key);
            return true;
        }
    }
    pos_ = start;
    return false;
}

bool parser::CitationReferenceSingle(md_node*& out) {
    std::size_t start = pos_;
    text_ref key;
    if (match("[]")) {
        SpaceAcrossLine();
        if (RawCitationReference(key)) {
            out = node(CITATION);
            out->link = citation_record(key);
            return true;
        }
        pos_ = start;
        return false;
    }
    if (!RawCitationReference(key)) return false;
    std::size_t after = pos_;
    SpaceAcrossLine();
    if (!match("[]")) pos_ = after;
    out = node(CITATION);
    out->link = citation_record(key);
    return true;
}

link_record* parser::citation_record(text_ref key) {
    link_record*& kept = citation_records_[std::hash<std::string_view>()(key.view()) % citation_records_.size()];
    if (!kept || kept->label.view() != key.view()) kept = arena_.link(key, {}, {}, nullptr);
    return kept;
}

// The first "]" or line end from p (n_ for none). A line of openers that
// nothing closes is read once, not once for each of them.
std::size_t parser::close_on_line(std::size_t p) {
    return next_where(close_on_line_, p, [&](std::size_t q) {
        ++scan_steps_;
        return s_[q] == ']' || line_end_at(q);
    });
}

bool parser::RawCitationReference(text_ref& key) { return looking_at("[#") && raw_marked_label(key); }

bool parser::Variable(md_node*& out) {
    if (!looking_at("[%")) return false;
    std::size_t p = pos_ + 2;
    std::size_t q = close_on_line(p);
    if (q == p || at(q) != ']') return false;
    out = node(VARIABLE, ref(p, q));
    pos_ = q + 1;
    return true;
}

// --- math -----------------------------------------------------------------------

bool parser::MathSpan(md_node*& out) {
    if (cur() != '\\' || at(pos_ + 1) != '\\') return false;
    int bracket = at(pos_ + 2);
    if (bracket != '[' && bracket != '(') return false;
    std::string_view close = bracket == '[' ? std::string_view("\\\\]") : std::string_view("\\\\)");
    std::size_t found = next_literal(bracket == '[' ? math_bracket_ : math_paren_, pos_ + 3, close);
    if (found >= n_) return false;
    out = node(MATHSPAN, ref(pos_ + 1, found + 3));
    pos_ = found + 3;
    return true;
}

bool parser::MathInline(md_node*& out) { return SingleDollarMath(out) || DoubleDollarMath(out); }

// Math between dollar marks, each `marks` long, the first at pos_: up to the
// first q where close_at(q) holds (the last byte of the math, the closing
// marks after it), not past two empty lines.
template <class Close>
bool parser::dollar_math(std::size_t marks, scan_cache& cache, Close&& close_at, md_node*& out) {
    std::size_t stop =
        next_where(cache, pos_ + marks, [&](std::size_t q) { return close_at(q) || two_empty_lines_at(q); });
    if (stop >= n_ || !close_at(stop)) return false;
    out = node(MATHSPAN, ref(pos_, stop + 1 + marks));
    pos_ = stop + 1 + marks;
    return true;
}

bool parser::SingleDollarMath(md_node*& out) {
    if (cur() != '$') return false;
    std::size_t p = pos_ + 1;
    if (!visible_at(p) || at(p) == '$') return false;
    return dollar_math(1, single_dollar_stop_, [&](std::size_t q) {
        int c = at(q);
        return c != '\\' && c != '$' && visible_at(q) && at(q + 1) == '$' && !word_char_at(q + 2);
    }, out);
}

bool parser::DoubleDollarMath(md_node*& out) {
    if (cur() != '$' || at(pos_ + 1) != '$') return false;
    std::size_t p = pos_ + 2;
    if (!visible_at(p)) return false;
    return dollar_math(2, double_dollar_stop_, [&](std::size_t q) {
        return at(q) != '\\' && visible_at(q) && at(q + 1) == '$' && at(q + 2) == '$' && !word_char_at(q + 3);
    }, out);
}

// --- CriticMarkup -------------------------------------------------------------------

bool parser::critic_pair(std::string_view open, std::string_view close, scan_cache& cache, std::uint16_t kind,
                         md_node*& out) {
    if (!looking_at(open)) return false;
    std::size_t begin = pos_ + open.size();
    std::size_t found = next_literal(cache, begin, close);
    if (found >= n_) return false;
    out = node(kind, ref(begin, found));
    pos_ = found + close.size();
    return true;
}

bool parser::CriticMarkup(md_node*& out, bool substitution_as_text) {
    return critic_pair("{++", "++}", critic_add_, CRITICADDITION, out) ||
           critic_pair("{--", "--}", critic_del_, CRITICDELETION, out) ||
           CriticSubstitution(out, substitution_as_text) ||
           critic_pair("{==", "==}", critic_mark_, CRITICHIGHLIGHT, out) ||
           critic_pair("{>>", "<<}", critic_comment_, CRITICCOMMENT, out);
}

bool parser::CriticSubstitution(md_node*& out, bool as_text) {
    if (!looking_at("{~~")) return false;
    std::size_t begin = pos_ + 3;
    std::size_t middle = next_literal(critic_subst_mid_, begin, "~>");
    if (middle >= n_) return false;
    std::size_t end = next_literal(critic_subst_end_, middle + 2, "~~}");
    if (end >= n_) return false;
    pos_ = end + 3;
    if (as_text) {
        out = node(CRITICSUBSTITUTION, ref(begin, end));
        return true;
    }
    md_node* deletion = node(CRITICDELETION, ref(begin, middle));
    md_node* addition = node(CRITICADDITION, ref(middle + 2, end));
    deletion->next = addition;
    out = node(CRITICSUBSTITUTION);
    out->children = deletion;
    return true;
}

} // namespace markdown::detail
