// Abbreviations: definitions taken out of the tree, and their terms matched
// in the text word by word.
#include "engine/writer.hpp"

#include <algorithm>
#include <bit>
#include <string_view>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace markdown {

namespace {

bool blank_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool blank_node(const md_node* n) {
    if (n->key == SPACE || n->key == LINEBREAK) return true;
    if ((n->key != STR && n->key != WORDRUN) || n->children) return false;
    for (char c : n->text())
        if (!blank_byte(c)) return false;
    return true;
}

// A term's nodes without the blanks before its first word and after its
// last: the words are what it stands for (a blank typed before the "]" is
// no part of the term).
md_node* trimmed_term(md_node* term) {
    while (term && blank_node(term)) term = term->next;
    if (!term) return nullptr;
    md_node* last = term;
    for (md_node* n = term; n; n = n->next)
        if (!blank_node(n)) last = n;
    last->next = nullptr;
    for (md_node* edge : {term, last})
        if ((edge->key == STR || edge->key == WORDRUN) && !edge->children) {
            std::string_view text = edge->text();
            std::size_t begin = 0, end = text.size();
            if (edge == term) while (begin < end && blank_byte(text[begin])) ++begin;
            if (edge == last) while (end > begin && blank_byte(text[end - 1])) --end;
            edge->str = text_ref{text.data() + begin, static_cast<std::uint32_t>(end - begin)};
            // A word run left with one word is that word.
            if (edge->key == WORDRUN && std::none_of(edge->text().begin(), edge->text().end(), blank_byte))
                edge->key = STR;
        }
    return term;
}

} // namespace

// Each definition becomes a record on the abbreviations list, the one that
// was defined last first; in the tree it leaves a DETACHED node. The record is
// the definition's label node made over: its children are the term's nodes
// (without blanks at either end), its text the expansion without trailing
// whitespace (a view of it).
void extract_abbreviations(md_node* tree, writer_state& state) {
    for (md_node* n = tree; n; n = n->next) {
        switch (n->key) {
        case ABBREVIATION: {
            md_node* label = n->children;
            md_node* record = label;
            if (!label || label->key != LIST || label->has_text() || label->link || label->next) {
                // A label of another shape (not made by the parser): its term is its children.
                record = state.arena.node(ABBREVIATION);
                record->children = label ? label->children : nullptr;
            }
            std::string_view expansion = trim_trailing_whitespace(n->text());
            record->children = trimmed_term(record->children);
            record->key = ABBREVIATION;
            record->str = text_ref{expansion.data(), static_cast<std::uint32_t>(expansion.size())};
            record->next = state.abbreviations;
            state.abbreviations = record;
            n->key = DETACHED;
            n->children = nullptr;
            break;
        }
        case LIST: case HEADINGSECTION: case BLOCKQUOTE: case BLOCKQUOTEMARKER: case RAW:
            extract_abbreviations(n->children, state);
            break;
        default:
            break;
        }
    }
}

namespace {

// The words and blanks of a list of inline nodes, one at a time: a WORDRUN
// holds several (words and single blanks taking turns), any other node is one,
// of its own kind.
struct token_place {
    md_node* node = nullptr;
    std::uint32_t offset = 0;  // within a WORDRUN
};
struct token {
    std::uint16_t kind;
    std::string_view text;
    const md_node* node = nullptr;  // the node of a token that is not a word or blank
};

// Blanks and line breaks between words: a blank of a term matches any of them.
bool blank_kind(std::uint16_t kind) { return kind == SPACE || kind == LINEBREAK; }

// What a token that is not a word or blank must share with a term's node of
// its kind to match it: the text it stands for.
std::string content_of(const token& t) {
    std::string text;
    append_node_text(text, t.node);
    return text;
}

token token_at(token_place p) {
    const md_node* n = p.node;
    if (n->key != WORDRUN) return {n->key, n->text(), n};
    std::string_view all = n->text();
    const bool blank = blank_byte(all[p.offset]);
    std::size_t end = p.offset + 1;
    while (end < all.size() && blank_byte(all[end]) == blank) ++end;
    return {blank ? SPACE : STR, all.substr(p.offset, end - p.offset)};
}

token_place after(token_place p, const token& t) {
    if (p.node->key == WORDRUN && p.offset + t.text.size() < p.node->str.len)
        return {p.node, static_cast<std::uint32_t>(p.offset + t.text.size())};
    return {p.node->next, 0};
}

// The node of one word or blank (the token t at p), or of `size` bytes from
// p on within one WORDRUN: the WORDRUN is cut around them. Each piece left is
// a WORDRUN again when it holds several words and blanks, else a node of its
// one token's kind.
md_node* isolate(token_place p, const token& t, node_arena& arena, std::size_t size = 0) {
    md_node* n = p.node;
    if (n->key != WORDRUN) return n;
    if (!size) size = t.text.size();
    const char* base = n->str.ptr();
    const std::size_t length = n->str.len;
    auto piece = [&](md_node* into, std::size_t from, std::size_t to) {
        into->str = text_ref{base + from, static_cast<std::uint32_t>(to - from)};
        into->key = WORDRUN;
        const token whole = token_at({into, 0});
        if (whole.text.size() == to - from) into->key = whole.kind;
    };
    const std::size_t begin = p.offset, end = p.offset + size;
    md_node* following = n->next;
    md_node* word = n;
    if (begin > 0) {
        piece(n, 0, begin);
        word = arena.node(t.kind);
        n->next = word;
    }
    word->key = t.kind;
    word->str = text_ref{base + begin, static_cast<std::uint32_t>(size)};
    word->next = following;
    if (end < length) {
        md_node* rest = arena.node(WORDRUN);
        piece(rest, end, length);
        rest->next = following;
        word->next = rest;
    }
    return word;
}

// The abbreviations, for matching word by word. A term is matched as a
// comparison against every abbreviation in turn would match it: a word by its
// text, a blank by a blank or line break, any other node by a node of its
// kind that stands for the same text. Terms of
// one word are found by their text; the others through a trie over their
// nodes. The order of trial is the list's (the one defined last first), and a
// match at a node takes the place of an earlier one: a node that matched
// keeps its text, so every term that matches there matches in turn, and of
// all of them the one defined first in the source stays. Only its run gets
// an end mark; the runs it took the place of leave none, since a lone mark
// would close what nothing opened (HTML) or drop its word (LaTeX, LyX).
class abbreviation_matcher {
public:
    explicit abbreviation_matcher(md_node* list, node_arena& arena) : arena_(arena) {
        std::size_t count = 0;
        for (md_node* a = list; a; a = a->next) ++count;
        definitions_.reserve(count);
        last_same_.assign(count, none);
        std::vector<token> pattern;
        std::size_t one_word = 0;
        for (md_node* a = list; a; a = a->next)
            if (a->key == ABBREVIATION && a->children && !a->children->next && a->children->key == STR) ++one_word;
        if (one_word) words_.assign(std::bit_ceil(one_word + one_word / 2 + 1), 0);
        trie_.push_back({});
        for (md_node* a = list; a; a = a->next) {
            const auto order = static_cast<std::uint32_t>(definitions_.size());
            definitions_.push_back(node_ref_of(a));
            if (a->key != ABBREVIATION) continue;
            pattern.clear();
            for (token_place p{a->children, 0}; p.node;) {
                token t = token_at(p);
                pattern.push_back(t);
                p = after(p, t);
            }
            if (pattern.empty()) continue;
            std::uint32_t first = order;
            if (pattern.size() == 1 && pattern[0].kind == STR) {
                std::uint32_t& slot = word_slot(pattern[0].text);
                if (slot) first = slot - 1;
                else slot = order + 1;
            } else {
                std::uint32_t at = 0;
                for (const token& t : pattern) at = child(at, t);
                if (trie_[at].first != none) first = trie_[at].first;
                else trie_[at].first = order;
            }
            last_same_[first] = order;
        }
        copies_.assign(count, 0);
    }

    bool empty() const { return words_.empty() && trie_.size() == 1; }

    // Applies the abbreviations that match at the word t at p; the word's
    // node when one matched, else null.
    md_node* apply(token_place p, const token& t) {
        found_.clear();
        if (!words_.empty())
            if (std::uint32_t first = word_slot_find(t.text); first != none) found_.push_back({first, 0});
        if (trie_.size() > 1) walk(p);
        if (found_.empty()) return nullptr;
        // Every abbreviation of every term found matches here in the order of
        // trial, each in the place of the one before: the one tried last (the
        // one defined first in the source) stays.
        std::uint32_t winner = none;
        std::uint32_t winner_length = 0;
        for (const term& m : found_) {
            const std::uint32_t last = last_same_[m.first];
            if (winner == none || last > winner) {
                winner = last;
                winner_length = length(m);
            }
        }
        const md_node* copy = copy_of(winner);
        // A run of words and blanks within one word run, with nothing else
        // matching in it, is one node holding the abbreviation: written as
        // its first and last node would be, for a node every few bytes less.
        if (winner_length > 1)
            if (std::size_t size = compact_size(p, winner_length)) {
                md_node* run = isolate(p, t, arena_, size);
                run->key = ABBR;
                run->children = const_cast<md_node*>(copy);
                return run;
            }
        md_node* word = isolate(p, t, arena_);
        if (const std::uint32_t stop = winner_length - 1) {
            token_place q{word, 0};
            token u = token_at(q);
            for (std::uint32_t i = 0; i < stop; ++i) {
                q = after(q, u);
                u = token_at(q);
            }
            if (u.kind == STR) {
                isolate(q, u, arena_)->key = ABBRSTOP;
            } else {
                // The run ends with an element, which keeps its kind: an
                // empty end mark follows it.
                md_node* last = const_cast<md_node*>(u.node);
                md_node* mark = arena_.node(ABBRSTOP, text_ref{last->str.ptr() + last->str.len, 0});
                mark->next = last->next;
                last->next = mark;
            }
        }
        word->children = const_cast<md_node*>(copy);
        word->key = winner_length == 1 ? ABBR : ABBRSTART;
        return word;
    }

private:
    // Writers only read the abbreviation a node holds: one copy serves all.
    const md_node* copy_of(std::uint32_t definition) {
        node_ref& copy = copies_[definition];
        if (!copy) {
            const md_node* record = node_at(definitions_[definition]);
            md_node* made = arena_.node(ABBREVIATION, text_ref(record->str));
            made->children = record->children;
            copy = node_ref_of(made);
        }
        return node_at(copy);
    }

    // The bytes of the `count` words and blanks from p on when they lie in
    // p's word run and no word between the first and the last would match a
    // term of its own (tried as if nothing had matched yet, which finds a
    // term wherever one could match); else 0.
    std::size_t compact_size(token_place p, std::uint32_t count) {
        if (p.node->key != WORDRUN) return 0;
        std::size_t size = 0;
        token_place q = p;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (q.node != p.node) return 0;
            const token u = token_at(q);
            if (i > 0 && i + 1 < count && u.kind == STR && matches_anything(q, u)) return 0;
            size += u.text.size();
            q = after(q, u);
        }
        return size;
    }

    bool matches_anything(token_place q, const token& u) {
        if (!words_.empty() && word_slot_find(u.text) != none) return true;
        if (trie_.size() == 1) return false;
        const std::size_t known = found_.size();
        walk(q);
        const bool any = found_.size() > known;
        found_.resize(known);
        return any;
    }

    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    struct trie_node {
        std::uint32_t first = none;  // the first abbreviation, in order of trial, of the term ending here
        std::uint32_t depth = 0;
        std::uint32_t blank = 0;  // the child for a blank, or none (0)
    };
    struct term {
        std::uint32_t first;  // its first abbreviation in order of trial
        std::uint32_t trie;   // its trie node, 0 for a term of one word
    };
    struct step {
        std::uint32_t at;
        token_place place;
    };
    struct text_key {
        std::uint32_t node;
        std::string_view text;
        bool operator==(const text_key&) const = default;
    };
    struct text_key_hash {
        std::size_t operator()(const text_key& k) const { return std::hash<std::string_view>()(k.text) * 31 + k.node; }
    };

    // Open addressing over the terms of one word: the slot of a text holds
    // the first abbreviation of that term, plus one (0 for an empty slot).
    std::uint32_t& word_slot(std::string_view text) {
        const std::size_t mask = words_.size() - 1;
        for (std::size_t i = std::hash<std::string_view>()(text) & mask;; i = (i + 1) & mask) {
            std::uint32_t& slot = words_[i];
            if (!slot || word_text(slot) == text) return slot;
        }
    }
    std::uint32_t word_slot_find(std::string_view text) const {
        const std::size_t mask = words_.size() - 1;
        for (std::size_t i = std::hash<std::string_view>()(text) & mask;; i = (i + 1) & mask) {
            const std::uint32_t slot = words_[i];
            if (!slot) return none;
            if (word_text(slot) == text) return slot - 1;
        }
    }
    std::string_view word_text(std::uint32_t slot) const { return node_at(definitions_[slot - 1])->children->text(); }

    std::uint32_t child(std::uint32_t at, const token& t) {
        std::uint32_t* slot = nullptr;
        if (blank_kind(t.kind)) {
            slot = &trie_[at].blank;
        } else if (t.kind == STR) {
            slot = &texts_[{at, t.text}];
        } else {
            kinds_.insert(static_cast<std::uint64_t>(at) << 16 | t.kind);
            slot = &elements_[element_key(at, t.kind, content_of(t))];
        }
        if (std::uint32_t known = *slot) return known;
        const auto made = static_cast<std::uint32_t>(trie_.size());
        *slot = made;
        trie_node n;
        n.depth = trie_[at].depth + 1;
        trie_.push_back(n);  // the slot may be in the old nodes
        return made;
    }

    // Every term of the trie that matches the words and nodes from p on.
    void walk(token_place p) {
        stack_.clear();
        stack_.push_back({0, p});
        while (!stack_.empty()) {
            step s = stack_.back();
            stack_.pop_back();
            if (!s.place.node) continue;
            const token t = token_at(s.place);
            const token_place next = after(s.place, t);
            auto go = [&](std::uint32_t to) {
                if (trie_[to].first != none) found_.push_back({trie_[to].first, to});
                stack_.push_back({to, next});
            };
            if (blank_kind(t.kind)) {
                if (std::uint32_t blank = trie_[s.at].blank) go(blank);
            } else if (t.kind == STR) {
                if (!texts_.empty())
                    if (auto found = texts_.find({s.at, t.text}); found != texts_.end()) go(found->second);
            } else if (kinds_.count(static_cast<std::uint64_t>(s.at) << 16 | t.kind)) {
                if (auto found = elements_.find(element_key(s.at, t.kind, content_of(t))); found != elements_.end())
                    go(found->second);
            }
        }
    }

    std::uint32_t length(const term& m) const { return m.trie ? trie_[m.trie].depth : 1; }

    node_arena& arena_;
    std::vector<node_ref> definitions_;  // the list, in order of trial
    std::vector<std::uint32_t> last_same_;  // of a term's first abbreviation: its last (else none)
    std::vector<node_ref> copies_;          // the copy nodes hold, made at the first match
    std::vector<std::uint32_t> words_;
    std::vector<trie_node> trie_;
    std::unordered_map<text_key, std::uint32_t, text_key_hash> texts_;
    // Elements of terms: the trie node and kind of each (to ask first), and
    // the child for a kind and text.
    std::unordered_set<std::uint64_t> kinds_;
    std::unordered_map<std::string, std::uint32_t> elements_;
    static std::string element_key(std::uint32_t at, std::uint16_t kind, std::string content) {
        content.append(reinterpret_cast<const char*>(&at), sizeof at);
        content.append(reinterpret_cast<const char*>(&kind), sizeof kind);
        return content;
    }
    std::vector<term> found_;
    std::vector<step> stack_;
};

void apply_to_list(md_node* list, abbreviation_matcher& matcher) {
    for (md_node* n = list; n; n = n->next) {
        switch (n->key) {
        case STR:
            if (md_node* word = matcher.apply({n, 0}, {STR, n->text()})) n = word;
            break;
        case WORDRUN:
            for (token_place p{n, 0}; p.node == n;) {
                const token t = token_at(p);
                if (t.kind == STR)
                    if (md_node* word = matcher.apply(p, t)) {
                        n = word;  // the words after it are tried from its next node on
                        break;
                    }
                p = after(p, t);
            }
            break;
        case LIST: case PARA: case PLAIN: case HEADINGSECTION: case STRONG: case EMPH: case LINK:
        case NOTEREFERENCE: case BLOCKQUOTE: case BLOCKQUOTEMARKER: case ORDEREDLIST: case BULLETLIST:
        case LISTITEM: case TABLE: case CELL: case TABLEROW: case TABLEBODY: case REFERENCE: case NOTESOURCE:
        case GLOSSARYSOURCE:
            apply_to_list(n->children, matcher);
            break;
        default:
            break;
        }
    }
}

// Word runs become plain text nodes again, in the tree and in the terms of
// the abbreviations (nodes that hold an abbreviation share its term's nodes).
void finish_word_runs(md_node* tree, md_node* abbreviations) {
    std::vector<md_node*> lists{tree, abbreviations};
    while (!lists.empty()) {
        md_node* n = lists.back();
        lists.pop_back();
        for (; n; n = n->next) {
            if (n->key == WORDRUN) n->key = STR;
            if (n->children && n->key != ABBR && n->key != ABBRSTART) lists.push_back(n->children);
        }
    }
}
} // namespace

void apply_abbreviations(md_node* tree, writer_state& state) {
    const bool word_runs = state.options & detail::OPT_INTERNAL_WORD_RUNS;
    if (!(state.abbreviations->key == DETACHED && !state.abbreviations->next)) {
        abbreviation_matcher matcher(state.abbreviations, state.arena);
        if (!matcher.empty()) apply_to_list(tree, matcher);
    }
    if (word_runs) finish_word_runs(tree, state.abbreviations);
}

} // namespace markdown
