// The document's link targets and notes, shared by every writer: collected
// from the tree once per conversion, found by label, and numbered in the
// order the text first uses them.
#include "engine/writer.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace markdown {

// --- references and notes ---------------------------------------------------------------

void extract_references(md_node* tree, writer_state& state) {
    // Notes are prepended as they are met, so state.notes ends up holding the copies in reverse of
    // the order this walk meets them, nested lists included.
    node_arena& arena = state.arena;
    auto prepend = [](md_node*& list, md_node* n) {
        n->next = list;
        list = n;
    };
    // Met in document order: a later target of a label takes the place of an earlier one.
    auto add_target = [&](md_node* target) { state.link_index.add(target); };
    for (md_node* n = tree; n; n = n->next) {
        switch (n->key) {
        case H1: case H2: case H3: case H4: case H5: case H6:
            // A heading is skipped when its first child is an AUTOLABEL, or when either option
            // turns heading ids off; otherwise its text is its label (see label_of).
            if ((n->children && n->children->key == AUTOLABEL) || (state.options & OPT_COMPATIBILITY) ||
                (state.options & OPT_NO_HEADING_IDS))
                break;
            add_target(n);
            break;
        case TABLE:
            // A table is skipped when the first child of its first child is a TABLELABEL;
            // otherwise the text of its first child's children is its label.
            if (n->children && n->children->children && n->children->children->key == TABLELABEL) break;
            add_target(n);
            break;
        case REFERENCE:
            // No link but text: the target's label is made from that text when looked up, as
            // made_from_text and label_of expect.
            if (!n->link && n->has_text()) {
                add_target(n);  // a heading's or table's own label (collect_label_references)
            } else if (n->link) {
                // Targets are only read (a link takes a copy of the one it finds), so a
                // definition whose label is already in lower case is its own target.
                std::string label = lowercase_ascii(n->link->label.view());
                // find_link_target looks labels up in lower case, so a label such as "Foo" gets a
                // new arena node labelled "foo" that shares the url and title and holds a copy of
                // the attributes.
                if (label == n->link->label.view())
                    add_target(n);
                else
                    add_target(link_node_new(arena, nullptr, arena.store(label), n->link->url, n->link->title,
                                             copy_node_list(arena, n->link->attributes)));
            }
            break;
        case NOTESOURCE: case GLOSSARYSOURCE: {
            // A node of the notes list of its own, sharing the definition's
            // content (writers only read it).
            md_node* copy = arena.node(n->key, n->str);
            // Children and link record are shared with the definition, not copied; only the list
            // link (next) belongs to the copy.
            copy->children = n->children;
            copy->link = n->link;
            prepend(state.notes, copy);
            break;
        }
        // Only these containers are searched for definitions; targets nested in other node kinds
        // are not collected.
        case LIST: case HEADINGSECTION: case RAW:
            extract_references(n->children, state);
            break;
        default:
            break;
        }
    }
}

// --- link targets ---------------------------------------------------------------------

bool link_targets::made_from_text(const md_node* n) {
    // True for targets that carry no link record of their own: find builds one from their label on
    // each lookup.
    return (n->key >= H1 && n->key <= H6) || n->key == TABLE || (n->key == REFERENCE && !n->link);
}

std::string link_targets::label_of(const md_node* n) {
    // A heading with text of its own takes its label from that text; otherwise from the text of
    // its children.
    if (n->key >= H1 && n->key <= H6) return label_from_string(n->has_text() ? n->text() : node_list_text(n->children));
    if (n->key == TABLE) return label_from_string(node_list_text(n->children ? n->children->children : nullptr));
    if (!n->link) return label_from_string(n->text());  // a heading's or table's own label
    return std::string(n->link->label.view());
}

namespace {
// Cut to 32 bits so the hash fits the upper half of a slot, beside the node ref in the lower half.
std::uint32_t label_hash(std::string_view label) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>()(label));
}
} // namespace

// Linear probing over a table whose size is a power of two, so the mask wraps the index. The cheap
// hash comparison runs first, so label_of, which builds a string, only runs on a hash match. It
// returns the first empty slot or the slot holding this label. It needs a nonempty table with at
// least one empty slot, or the loop never ends; add's load rule keeps one.
std::uint64_t* link_targets::slot_for(std::string_view label, std::uint32_t hash) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        std::uint64_t& slot = slots_[i];
        if (!slot || (slot >> 32 == hash && label_of(node_at(target_of(slot))) == label)) return &slot;
    }
}

void link_targets::grow() {
    // The size goes 0 → 64 → 128 …, staying a power of two; swap leaves the old slots in `old`.
    std::vector<std::uint64_t> old(std::max<std::size_t>(64, slots_.size() * 2), 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint64_t slot : old)
        if (slot)  // labels differ among the slots: the first empty slot is its place
            for (std::size_t i = (slot >> 32) & mask;; i = (i + 1) & mask)
                if (!slots_[i]) {
                    slots_[i] = slot;
                    break;
                }
}

void link_targets::add(md_node* target) {
    if (!made_from_text(target) && (!target->link || target->link->label.null())) return;
    // The table grows before it passes three quarters full. On an empty table, 1*4 > 0 forces the
    // first grow to 64. With 64 slots and 48 used, 49*4 = 196 > 192, so it grows to 128.
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
    const std::string label = label_of(target);
    const std::uint32_t hash = label_hash(label);
    std::uint64_t* slot = slot_for(label, hash);
    // A label already present keeps its count and only has its slot overwritten, so the latest
    // target added wins.
    if (!*slot) ++used_;
    *slot = std::uint64_t{hash} << 32 | node_ref_of(target);
}

link_record* link_targets::find(std::string_view label) {
    if (slots_.empty()) return nullptr;
    const std::uint64_t slot = *slot_for(label, label_hash(label));
    if (!slot) return nullptr;
    md_node* target = node_at(target_of(slot));
    if (!made_from_text(target)) return target->link;
    // The target a heading or caption names: "#" and its label.
    lent& made = lent_[next_lent_++ % lent_.size()];
    made.label = label;
    made.url = "#" + made.label;
    // The optional hook may change the "#label" url before the record points at it.
    if (rewrite_url) rewrite_url(made.url);
    made.record = link_record{};
    made.record.label = text_ref{made.label.c_str(), static_cast<std::uint32_t>(made.label.size())};
    made.record.url = text_ref{made.url.c_str(), static_cast<std::uint32_t>(made.url.size())};
    return &made.record;
}

// Targets are only read where they are found: a definition's own record is
// handed out, not a copy.
link_record* find_link_target(std::string_view label, writer_state& state) {
    if (label.empty()) return nullptr;
    // Definitions are stored in lower case (extract_references), so the first lookup uses
    // whitespace collapsed and lowercased. Heading and table labels use label_from_string's form,
    // so that is tried next, except in compatibility mode.
    std::string clean = lowercase_ascii(collapse_whitespace(label));
    if (link_record* found = state.link_index.find(clean)) return found;
    if (state.options & OPT_COMPATIBILITY) return nullptr;
    return state.link_index.find(label_from_string(label));
}

link_record* resolve_link(const md_node* n, writer_state& state) {
    if (!n->link) return nullptr;
    link_record* own = n->link;
    // A label is looked up; a url with no label is its own target; with neither, the text of the
    // children serves as the label.
    if (!own->label.null()) return find_link_target(own->label.view(), state);
    if (!own->url.null()) return own;
    // A reference named by its text: nothing is kept for one that names nothing.
    return find_link_target(node_list_text(n->children), state);
}

namespace {
void record_used(md_node* note, writer_state& state) {
    // A note's number is its 1-based position here. The label's `used` is set to it so that later
    // references to the same label get the same number.
    state.used_by_number.push_back(note);
    if (note->key != LAZYNOTE && note->has_text() && !note->text().empty())
        if (note_labels::label* label = state.note_index.find(note->text()))
            label->used = static_cast<int>(state.used_by_number.size());
}
} // namespace

// The notes a label names are used in the order of the notes list; the list
// itself is read once, into the index, so a note is taken in constant time.
int note_number(std::string_view label, writer_state& state) {
    if (label.empty()) return 0;
    // The index is built on the first call only, after counting, so reserve sizes it and add never
    // has to regrow. DETACHED nodes and nodes without text are left out.
    if (!state.notes_indexed) {
        state.notes_indexed = true;
        std::size_t count = 0;
        for (md_node* n = state.notes; n; n = n->next) count += n->key != DETACHED && n->has_text();
        state.note_index.reserve(count);
        for (md_node* n = state.notes; n; n = n->next)
            if (n->key != DETACHED && n->has_text()) state.note_index.add(n);
        state.note_index.added();
    }
    std::string collapsed = collapse_whitespace(label);
    std::string form = label_from_string(collapsed);
    // The collapsed text is tried first, then its label_from_string form; 0 means neither names a
    // note.
    for (const std::string* key : {&collapsed, &form}) {
        note_labels::label* found = state.note_index.find(*key);
        if (!found) continue;
        if (found->used) return found->used;
        if (found->next != note_labels::none) {
            md_node* note = state.note_index.note(found->next);
            // A label not yet numbered takes its pending note and moves on to the one after it in
            // its chain.
            found->next = state.note_index.after(found->next);
            record_used(note, state);
            return static_cast<int>(state.used_by_number.size());
        }
    }
    return 0;
}

// A table of any size: a label's first slot is its hash's share of it.
std::uint32_t* note_labels::slot_for(std::string_view text) {
    const std::size_t size = slots_.size();
    const std::uint64_t hash = std::hash<std::string_view>()(text);
    // Range reduction instead of a mask, so any size works: the top 32 hash bits times the size,
    // shifted down by 32. With 64 slots and top bits 0x80000000 the start is 32; probing wraps at
    // the end. A slot holds a 1-based index into labels_, and 0 means empty.
    for (std::size_t i = static_cast<std::size_t>((hash >> 32) * size >> 32);; i = i + 1 == size ? 0 : i + 1) {
        std::uint32_t& slot = slots_[i];
        if (!slot || node_at(notes_[labels_[slot - 1].first])->text() == text) return &slot;
    }
}

void note_labels::reserve(std::size_t notes) {
    notes_.reserve(notes);
    same_.reserve(notes);
    labels_.reserve(notes);
    last_.reserve(notes);
    // The slot count keeps the reserved count below add's three-quarter rule. For 100 notes:
    // 101*4/3 + 1 = 135 slots, and 101*4 = 404 is not above 405, so no regrow.
    const std::size_t slots = std::max<std::size_t>(64, (notes + 1) * 4 / 3 + 1);
    if (slots > slots_.size()) {
        std::vector<std::uint32_t> old(slots, 0);
        old.swap(slots_);
        for (std::uint32_t slot : old)
            if (slot) *slot_for(node_at(notes_[labels_[slot - 1].first])->text()) = slot;
    }
}

void note_labels::add(md_node* note) {
    if ((labels_.size() + 1) * 4 > slots_.size() * 3) {
        std::vector<std::uint32_t> old(std::max<std::size_t>(64, slots_.size() * 2), 0);
        old.swap(slots_);
        for (std::uint32_t slot : old)
            if (slot) *slot_for(node_at(notes_[labels_[slot - 1].first])->text()) = slot;
    }
    // notes_ holds every note. same_ links the notes sharing a label, and last_ holds the tail of
    // each label's chain.
    const auto i = static_cast<std::uint32_t>(notes_.size());
    notes_.push_back(node_ref_of(note));
    same_.push_back(none);
    std::uint32_t* slot = slot_for(note->text());
    if (*slot) {
        label& known = labels_[*slot - 1];
        // A repeated label chains this note after the label's last one, and makes it the pending
        // note when none is left.
        same_[last_[*slot - 1]] = i;
        last_[*slot - 1] = i;
        if (known.next == none) known.next = i;
        return;
    }
    labels_.push_back({i, i, 0});
    last_.push_back(i);
    *slot = static_cast<std::uint32_t>(labels_.size());
}

note_labels::label* note_labels::find(std::string_view text) {
    if (slots_.empty()) return nullptr;
    const std::uint32_t slot = *slot_for(text);
    return slot ? &labels_[slot - 1] : nullptr;
}

int note_reference_number(md_node* n, writer_state& state) {
    int number = note_number(n->text(), state);
    if (number) return number;
    // An inline note: its own text is the note.
    md_node* note = n->children;
    // Detaching the children makes the inline note belong to this reference only: a later call on
    // the same node finds none and falls to the lazy path.
    n->children = nullptr;
    if (!note && state.lazy_notes) note = state.lazy_notes->take(state.arena, n->text());
    if (!note) return 0;
    record_used(note, state);
    return static_cast<int>(state.used_by_number.size());
}

bool lazy_inline_notes::mark(std::string_view label) {
    // Only labels that start inside source_ and end within it can be marked.
    if (label.empty() || label.data() < source_.data() || label.data() + label.size() > source_.data() + source_.size())
        return false;
    // One bit per byte offset of the source, made on the first mark: offset 130 sets bit 2 of word
    // 2.
    if (marked_.empty()) marked_.assign(source_.size() / 64 + 1, 0);
    const auto at = static_cast<std::size_t>(label.data() - source_.data());
    marked_[at / 64] |= std::uint64_t{1} << (at % 64);
    return true;
}

md_node* lazy_inline_notes::take(node_arena& arena, std::string_view label) {
    // Only the label's start is checked; an unmarked start, or one already taken, gives nothing.
    if (marked_.empty() || label.empty() || label.data() < source_.data() ||
        label.data() >= source_.data() + source_.size())
        return nullptr;
    const auto at = static_cast<std::size_t>(label.data() - source_.data());
    std::uint64_t& word = marked_[at / 64];
    const std::uint64_t bit = std::uint64_t{1} << (at % 64);
    if (!(word & bit)) return nullptr;
    word &= ~bit;  // an inline note is made once, as expansion makes it once
    return arena.node(LAZYNOTE, text_ref{label.data(), static_cast<std::uint32_t>(label.size())});
}

note_content::note_content(md_node* note, writer_state& state) : state_(state) {
    // Only a LAZYNOTE is expanded, and only when lazy notes exist; any other note leaves the scope
    // inert.
    if (!note || note->key != LAZYNOTE || !state.lazy_notes) return;
    note_ = note;
    label_ = note->str;
    // The arena marks and the count of numbered notes let the destructor tell whether anything
    // made here must be kept.
    made_ = state.arena.checkpoint();
    made_links_ = state.arena.link_checkpoint();
    used_ = state.used_by_number.size();
    // The note's label text plus a blank line is parsed; text_ lives in this object for as long as
    // the scope lasts.
    text_.reserve(label_.len + 2);
    text_.append(label_.view());
    text_.append("\n\n");
    // The shape expansion gives an inline note: its text, parsed, in a list.
    md_node* blocks = state.lazy_notes->parse(text_);
    md_node* list = state.arena.node(LIST);
    list->children = blocks;
    // For the scope's life the node takes a note definition's shape: an empty-text NOTESOURCE
    // whose list holds the parsed blocks.
    note->key = NOTESOURCE;
    note->str = text_ref{"", 0};
    note->children = list;
}

note_content::~note_content() {
    if (!note_) return;
    // The node is turned back into its LAZYNOTE form.
    note_->key = LAZYNOTE;
    note_->str = label_;
    note_->children = nullptr;
    // If notes were numbered meanwhile, used_by_number may point at nodes made after the marks, so
    // the arena is kept; otherwise everything made since is released.
    if (state_.used_by_number.size() != used_) return;
    state_.spare_nodes.clear();
    state_.arena.release_since(made_);
    state_.arena.release_links_since(made_links_);
}

md_node* used_note(int number, writer_state& state) {
    // Numbers are 1-based; 0, negatives and numbers past the last used note give null.
    if (number <= 0 || static_cast<std::size_t>(number) > state.used_by_number.size()) return nullptr;
    return state.used_by_number[static_cast<std::size_t>(number) - 1];
}

note_body_scope::note_body_scope(const md_node* note, const text_buffer& out, writer_state& state, repeat rule)
    : note_(note), out_(out), state_(state), start_(out.length()) {
    auto& open = state.notes_open;
    // A note already open is a cycle, so nothing is written.
    if (std::find(open.begin(), open.end(), note) != open.end()) return;
    repeated_ = state.notes_written.contains(note);
    // At the nesting limit nothing is written; deep_ records that a note never written was cut
    // off.
    if (open.size() >= max_note_nesting) {
        deep_ = !repeated_;
        return;
    }
    // A repeated note is written again only when the rule allows repeats and budget is left.
    if (repeated_ && (rule == written_once || state.repeated_note_budget == 0)) return;
    writes_ = true;
    open.push_back(note);
}

note_body_scope::~note_body_scope() {
    if (!writes_) return;
    state_.notes_open.pop_back();
    state_.notes_written.insert(note_);
    if (!repeated_) return;
    // Output written for a repeat is charged to the budget, clamped at zero: with 100 left and 150
    // written, it becomes 0.
    std::size_t added = out_.length() > start_ ? out_.length() - start_ : 0;
    state_.repeated_note_budget -= std::min(added, state_.repeated_note_budget);
}

namespace {
// Text of a node; note references become their number, and the notes they
// name join the queue when they are neither written nor being written.
void append_plain_node_text(std::string& out, md_node* n, writer_state& state, std::vector<md_node*>& queue) {
    switch (n->key) {
    case NOTELABEL: case GLOSSARYLABEL: case AUTOLABEL: case TABLELABEL: case FENCETYPE: case ATTRKEY:
    case ATTRVALUE: case REFERENCE: case DETACHED:
        return;  // labels and definitions, not text
    default:
        break;
    }
    if (n->key == TEXTREFERENCE || n->key == EMAILLINK || n->key == TEXTLINK) {
        for_folded_link(n, state, [&](md_node* c) { append_plain_node_text(out, c, state, queue); });
    } else if (n->key == NOTEREFERENCE) {
        int number = note_reference_number(n, state);
        md_node* note = used_note(number, state);
        if (!note) return;
        out += "[" + std::to_string(number) + "]";
        auto& open = state.notes_open;
        if (!state.notes_written.contains(note) && std::find(open.begin(), open.end(), note) == open.end()) {
            // A note is marked written when it is queued, so a second reference to it adds its
            // number but does not queue it again.
            state.notes_written.insert(note);
            queue.push_back(note);
        }
    } else if (holds_folded_content(n)) {
        for_each_child(n, state, [&](md_node* c) { append_plain_node_text(out, c, state, queue); });
    } else if (n->has_text()) {
        out.append(n->text());
    } else {
        for (md_node* c = n->children; c; c = c->next) append_plain_node_text(out, c, state, queue);
    }
}

void append_plain_text(std::string& out, md_node* list, writer_state& state, std::vector<md_node*>& queue) {
    for (md_node* n = list; n; n = n->next) append_plain_node_text(out, n, state, queue);
}
} // namespace

std::string note_plain_text(const md_node* note, writer_state& state) {
    std::vector<md_node*> queue;
    std::string text;
    append_plain_text(text, note->children, state, queue);
    // Indexing, not iterators, since the loop's own calls push onto the queue. Nested notes come
    // breadth first: note A citing note 2 gives "A text [2] (text of note 2)".
    for (std::size_t i = 0; i < queue.size(); ++i) {
        std::string inner;
        append_plain_text(inner, queue[i]->children, state, queue);
        text += " (" + inner + ")";
    }
    // Whitespace is collapsed and trailing spaces are dropped.
    text = collapse_whitespace(text);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

} // namespace markdown
