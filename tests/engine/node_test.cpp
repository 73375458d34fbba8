/*
 * Tests for the markdown engine's node layer: forming labels, copying nodes, keeping a node's kind
 * and text in one word, and the node region that arenas take chunks from, followed by metadata
 * lookups and the shapes of parsed trees. The region's statistics are shared by the whole process,
 * so the region tests compare counts against values read just before they act rather than against
 * fixed numbers. One test caps the region through a scoped object whose destructor lifts the cap
 * again, so that later conversions see the usual room.
 */
#include "engine/markdown.hpp"
#include "engine/node.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <set>
#include <thread>
#include <vector>

using namespace markdown;

// label_from_string lowercases ASCII, keeps letters, digits and dots, and drops spaces and other
// punctuation, while bytes of multibyte UTF-8 characters pass through unchanged; the _ascii
// variant drops those bytes instead, so "Über uns!" gives "beruns".
TEST(Labels, FormKeepsMultibyteAndDropsPunctuation) {
    EXPECT_EQ(label_from_string("Hello, World 2.0"), "helloworld2.0");
    EXPECT_EQ(label_from_string(""), "");
    EXPECT_EQ(label_from_string("!!! ???"), "");
    EXPECT_EQ(label_from_string("\xC3\x9C" "ber uns!"), "\xC3\x9C" "beruns");
    EXPECT_EQ(label_from_string_ascii("\xC3\x9C" "ber uns!"), "beruns");
    EXPECT_EQ(label_from_string("\xC3\x87" "a va"), "\xC3\x87" "ava");
    EXPECT_EQ(label_from_string_ascii("\xC3\x87" "a va"), "ava");
}

TEST(Labels, WhitespaceAndCase) {
    // Each run of tabs, spaces, CR and LF becomes one space, leading and trailing runs included,
    // so "\t a \n\r b  " keeps a single space at each end.
    EXPECT_EQ(collapse_whitespace("\t a \n\r b  "), " a b ");
    // Only A to Z are changed; the two bytes of Ü are left as they are.
    EXPECT_EQ(lowercase_ascii("AbC\xC3\x9C"), "abc\xC3\x9C");
}

// copy_node duplicates the node and its children but shares the original's next, while
// copy_node_list also duplicates the sibling chain.
TEST(Nodes, CopyNodeCopiesOneNodeAndListCopiesAll) {
    node_arena arena;
    md_node* a = mk_str(arena, "a");
    md_node* b = mk_str(arena, "b");
    a->next = b;
    a->children = mk_str(arena, "child");
    md_node* one = copy_node(arena, a);
    EXPECT_NE(one, a);
    EXPECT_EQ(one->text(), "a");
    EXPECT_EQ(one->next, b);  // the copy keeps the original's next
    EXPECT_NE(one->children, a->children);
    EXPECT_EQ(one->children->text(), "child");
    md_node* all = copy_node_list(arena, a);
    ASSERT_NE(all->next, nullptr);
    EXPECT_NE(all->next, b);
    EXPECT_EQ(all->next->text(), "b");
}

// A node's kind and its text reference are packed into one word, so each write to one half must
// leave the other half, the node's other fields and any node it took text from as they were.
TEST(Nodes, KindTextAndReferencesShareAWordWithoutDisturbingEachOther) {
    node_arena arena;
    md_node* source = arena.node(PARA, "source text");
    md_node* n = arena.node(LINK, "own");
    n->link = arena.link(arena.store("label"), {}, {}, nullptr);
    n->children = source;
    // Each step: what it does, then the kind and text the node must have.
    struct step {
        const char* what;
        void (*apply)(md_node*, md_node*);
        std::uint16_t kind;
        const char* text;  // null: no text
    };
    // The steps act one after another on the same node, so each row's expectation builds on the
    // rows before it; "longer" widens the two-byte "ab" left by the row above to "abc". An empty
    // text_ref counts as no text, while {"", 0} counts as an empty text.
    const step steps[] = {
        {"kind set", [](md_node* x, md_node*) { x->key = EMPH; }, EMPH, "own"},
        {"another node's text", [](md_node* x, md_node* s) { x->str = s->str; }, EMPH, "source text"},
        {"a text", [](md_node* x, md_node*) { x->str = text_ref{"abc", 2}; }, EMPH, "ab"},
        {"longer", [](md_node* x, md_node*) { x->str.len += 1; }, EMPH, "abc"},
        {"no text", [](md_node* x, md_node*) { x->str = {}; }, EMPH, nullptr},
        {"highest kind", [](md_node* x, md_node*) { x->key = 0xFFFF; }, 0xFFFF, nullptr},
        {"text again", [](md_node* x, md_node*) { x->str = text_ref{"", 0}; }, 0xFFFF, ""},
    };
    for (const step& s : steps) {
        s.apply(n, source);
        EXPECT_EQ(n->key, s.kind) << s.what;
        EXPECT_EQ(n->has_text(), s.text != nullptr) << s.what;
        if (s.text) {
            EXPECT_EQ(n->text(), s.text) << s.what;
        }
        // Checked after every step: the children pointer and the link sit beside the packed word
        // and must not move, and the source keeps its own kind and text because only the reference
        // was copied.
        EXPECT_EQ(n->children, source) << s.what;
        EXPECT_EQ(n->link->label.view(), "label") << s.what;
        EXPECT_EQ(source->key, PARA) << s.what;
        EXPECT_EQ(source->text(), "source text") << s.what;
    }
    // An address that does not fit the text word is refused, not cut short.
    EXPECT_THROW(n->str = (text_ref{reinterpret_cast<const char*>(std::uintptr_t{1} << 48), 1}), std::bad_alloc);
    // A node made directly with an address near the top of the address space is refused in the
    // same way.
    EXPECT_THROW(arena.node(STR, text_ref{reinterpret_cast<const char*>(~std::uintptr_t{0} - 7), 1}), std::bad_alloc);
}

TEST(NodeRegion, ReferencesRoundTripAcrossChunks) {
    // Reference 0 and the null node stand for each other in both directions.
    EXPECT_EQ(node_ref_of(nullptr), 0u);
    EXPECT_EQ(node_at(0), nullptr);
    node_arena arena;
    // chunk_bytes divided by the node size gives the nodes per chunk, so 3 * per_chunk + 5 nodes
    // fill three chunks and spill into a fourth.
    const std::size_t per_chunk = detail::node_region_statistics().chunk_bytes / sizeof(md_node);
    std::vector<md_node*> made;
    std::set<node_ref> refs;
    for (std::size_t i = 0; i < per_chunk * 3 + 5; ++i) made.push_back(arena.node(STR));
    for (md_node* n : made) {
        node_ref ref = node_ref_of(n);
        EXPECT_NE(ref, 0u);
        EXPECT_EQ(node_at(ref), n);
        refs.insert(ref);
    }
    // A set as large as the list shows that no two nodes share a reference.
    EXPECT_EQ(refs.size(), made.size());
    // The last node of a chunk and the first of the next point at each other.
    made[per_chunk - 1]->next = made[per_chunk];
    made[per_chunk]->children = made[per_chunk - 1];
    EXPECT_EQ(made[per_chunk - 1]->next->children, made[per_chunk - 1]);
    EXPECT_EQ(arena.node_count(), made.size());
}

// Six threads each build and check their own chain of more than two chunks; once every arena has
// been destroyed, the count of chunks in use must be back where it started.
TEST(NodeRegion, ArenasOnSeveralThreadsKeepTheirOwnNodes) {
    const std::size_t before = detail::node_region_statistics().chunks_in_use;
    const std::size_t per_chunk = detail::node_region_statistics().chunk_bytes / sizeof(md_node);
    const std::size_t count = per_chunk * 2 + 100;
    std::vector<std::string> failures(6);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < failures.size(); ++t)
        threads.emplace_back([t, count, &failures] {
            node_arena arena;
            md_node* head = nullptr;
            for (std::size_t i = 0; i < count; ++i) {
                // Nodes are put at the head, so the walk below meets them in reverse order. Every
                // hundredth node points its children at itself and every other node copies its
                // predecessor's, so node 250 of a thread points at node 200.
                md_node* n = arena.node(STR, std::to_string(t) + ":" + std::to_string(i));
                n->next = head;
                n->children = head ? head->children : nullptr;
                if (i % 100 == 0) n->children = n;
                // The link's attributes point back at the node itself; the check below compares
                // them by address.
                n->link = arena.link(arena.store(std::to_string(t)), {}, {}, n);
                head = n;
            }
            std::size_t i = count;
            for (md_node* n = head; n; n = n->next) {
                --i;
                std::string want = std::to_string(t) + ":" + std::to_string(i);
                md_node* group = n->children;
                if (n->text() != want || n->link->label.view() != std::to_string(t) || n->link->attributes != n ||
                    !group || group->text() != std::to_string(t) + ":" + std::to_string(i / 100 * 100)) {
                    failures[t] = "node " + want + " reads " + std::string(n->text());
                    return;
                }
            }
            // Counting down from count to 0 shows that the walk saw every node exactly once.
            if (i != 0) failures[t] = "the list lost nodes";
        });
    for (std::thread& thread : threads) thread.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
    EXPECT_EQ(detail::node_region_statistics().chunks_in_use, before);
}

// A warm-up arena first takes 20 chunks and gives them back, so the three rounds that follow can
// run on chunks that are already committed; committed_chunks must then stay flat while
// chunks_in_use rises by 20 in each round.
TEST(NodeRegion, ChunksOfAnArenaThatDiedAndOfAFailedAttemptAreUsedAgain) {
    const std::size_t per_chunk = detail::node_region_statistics().chunk_bytes / sizeof(md_node);
    auto fill = [&](node_arena& arena, std::size_t chunks) {
        for (std::size_t i = 0; i < per_chunk * chunks; ++i) arena.node(STR);
    };
    { node_arena warm_up; fill(warm_up, 20); }
    const detail::node_region_stats start = detail::node_region_statistics();
    for (int round = 0; round < 3; ++round) {
        node_arena arena;
        fill(arena, 20);
        EXPECT_EQ(detail::node_region_statistics().chunks_in_use, start.chunks_in_use + 20) << round;
    }
    EXPECT_EQ(detail::node_region_statistics().committed_chunks, start.committed_chunks);
    EXPECT_EQ(detail::node_region_statistics().chunks_in_use, start.chunks_in_use);

    // A failed attempt gives its nodes back, also those past chunk ends, and
    // the nodes made next take their place.
    node_arena arena;
    md_node* kept = arena.node(PARA, "kept");
    // The mark records the arena's state just after "kept"; release_since hands back every node
    // made after it, even those that spilled into later chunks, and leaves the node count at 1.
    node_arena::mark mark = arena.checkpoint();
    fill(arena, 2);
    md_node* after_mark = nullptr;
    arena.release_since(mark);
    EXPECT_EQ(arena.node_count(), 1u);
    const std::size_t in_use = detail::node_region_statistics().chunks_in_use;
    after_mark = arena.node(STR, "next");
    // The first node made after the release takes the slot right after "kept".
    EXPECT_EQ(after_mark, kept + 1);
    fill(arena, 2);
    // Refilling two chunks' worth does not push chunks_in_use above the count read right after the
    // release.
    EXPECT_EQ(detail::node_region_statistics().chunks_in_use, in_use);
    EXPECT_EQ(kept->text(), "kept");
    EXPECT_EQ(after_mark->text(), "next");
    // Only the newest node is given back on its own.
    md_node* older = arena.node(STR);
    md_node* newest = arena.node(STR);
    // release_last returns false and does nothing unless it is given the arena's newest node.
    EXPECT_FALSE(arena.release_last(older));
    EXPECT_TRUE(arena.release_last(newest));
    // The slot handed back is used by the very next node.
    EXPECT_EQ(arena.node(STR), newest);
}

TEST(NodeRegion, AFullRegionFailsTheConversionCleanly) {
    std::string hostile;
    // 20000 repetitions of an unclosed link title make a large tree; the output without a cap is
    // kept to compare with once the cap is lifted.
    for (int i = 0; i < 20000; ++i) hostile += "[a](b \"";
    const std::string expected = convert_markdown_text(hostile, 0x20872, OUTPUT_HTML);
    ASSERT_FALSE(expected.empty());

    struct limit {
        // Sets the cap on chunks for the region; the destructor sets it back to 0, after which the
        // hostile text must convert in full again.
        explicit limit(std::size_t chunks) { detail::set_node_region_chunk_limit(chunks); }
        ~limit() { detail::set_node_region_chunk_limit(0); }
    };
    {
        // Leaves room for only two more chunks than are in use now.
        limit full(detail::node_region_statistics().chunks_in_use + 2);
        {
            node_arena arena;
            bool refused = false;
            std::size_t made = 0;
            try {
                // Nodes are made until the region refuses; made counts only the nodes that
                // succeeded.
                for (;; ++made) arena.node(STR);
            } catch (const std::bad_alloc&) {
                refused = true;
            }
            EXPECT_TRUE(refused);
            EXPECT_GE(made, detail::node_region_statistics().chunk_bytes / sizeof(md_node));
            EXPECT_EQ(arena.node_count(), made);  // what was made before stays
        }
        for (int format : {OUTPUT_HTML, OUTPUT_LATEX, OUTPUT_ODF}) {
            std::vector<std::string> problems;
            // For each of the three formats a full region yields an empty result and exactly one
            // problem message, not a partial output.
            EXPECT_EQ(convert_markdown_text(hostile, 0x20872, format, &problems), "") << format;
            EXPECT_EQ(problems, std::vector<std::string>{"the conversion ran out of memory"}) << format;
        }
        // A small text still fits.
        EXPECT_EQ(convert_markdown_text("*a*\n", 0, OUTPUT_HTML), "<p><em>a</em></p>");
    }
    std::vector<std::string> problems;
    EXPECT_EQ(convert_markdown_text(hostile, 0x20872, OUTPUT_HTML, &problems), expected);
    EXPECT_TRUE(problems.empty());
}

// Keys are matched lowercased with their spaces removed, so "Base Header Level" is found as
// "baseheaderlevel" but not with hyphens. Trailing spaces are cut from values, and indented
// continuation lines are joined with a newline. markdown_metadata_keys lists keys in source order,
// each ending in a newline.
TEST(Metadata, ValuesKeysAndLookups) {
    std::string text = "Title: My Doc  \nBase Header Level: 2\nNote: first line\n  second line\n\nBody\n";
    EXPECT_EQ(markdown_metadata_value(text, 0, "title").value_or("?"), "My Doc");
    EXPECT_EQ(markdown_metadata_value(text, 0, "baseheaderlevel").value_or("?"), "2");
    EXPECT_FALSE(markdown_metadata_value(text, 0, "base-header-level"));
    EXPECT_EQ(markdown_metadata_value(text, 0, "note").value_or("?"), "first line\nsecond line");
    EXPECT_FALSE(markdown_metadata_value(text, 0, "missing"));
    EXPECT_TRUE(markdown_has_metadata(text, 0));
    EXPECT_EQ(markdown_metadata_keys(text, 0), "title\nbaseheaderlevel\nnote\n");
    EXPECT_FALSE(markdown_has_metadata("Body only\n", 0));
    EXPECT_FALSE(markdown_has_metadata("key:\nx\n", 0));
    EXPECT_TRUE(markdown_has_metadata("---\ntitle: x\n---\n", 0));
    EXPECT_EQ(markdown_metadata_keys("plain\n", 0), "");
}

// DOCUMENTEND is appended only to a document that has metadata; empty or blank-only input gives no
// root at all.
TEST(Parse, DocumentEndOnlyWithMetadata) {
    md_tree with = parse_markdown_document("---\ntitle: x\n---\n\nText\n", 0, OUTPUT_HTML);
    ASSERT_NE(with.root, nullptr);
    EXPECT_EQ(with.root->key, METADATA);
    EXPECT_EQ(last_node(with.root)->key, DOCUMENTEND);
    md_tree without = parse_markdown_document("Text\n", 0, OUTPUT_HTML);
    ASSERT_NE(without.root, nullptr);
    EXPECT_NE(last_node(without.root)->key, DOCUMENTEND);
    EXPECT_EQ(parse_markdown_document("", 0, OUTPUT_HTML).root, nullptr);
    EXPECT_EQ(parse_markdown_document("\n\n", 0, OUTPUT_HTML).root, nullptr);
}

TEST(Parse, PreformatExpandsTabsToFourColumnStops) {
    // Tabs stop at multiples of four columns, so "abc" at column 3 gets one space; "\n\n" always
    // follows the text, so empty input gives just "\n\n".
    EXPECT_EQ(preformat_text("abc\td"), "abc d\n\n");
    EXPECT_EQ(preformat_text("\tx\n\ty"), "    x\n    y\n\n");
    EXPECT_EQ(preformat_text(""), "\n\n");
    // Stops count from the line's start and from the tab before: every width from one to four,
    // tabs after tabs, a line end between two tabs, and a NUL that ends the text.
    EXPECT_EQ(preformat_text("a\tb\nab\tc\nabc\td\nabcd\te\n"), "a   b\nab  c\nabc d\nabcd    e\n\n\n");
    EXPECT_EQ(preformat_text("\t\ta\t"), "        a   \n\n");
    EXPECT_EQ(preformat_text("xy\t\nz\t"), "xy  \nz   \n\n");
    EXPECT_EQ(preformat_text(std::string_view("a\tb\0\tc", 6)), "a   b\n\n");
}

TEST(Parse, ListItemsKeepRawTextUntilExpanded) {
    // The item's LIST child holds its own line as PLAIN, followed by the nested list as a sibling.
    md_tree tree = parse_markdown_document("- a\n    - b\n", 0, OUTPUT_HTML);
    ASSERT_NE(tree.root, nullptr);
    ASSERT_EQ(tree.root->key, BULLETLIST);
    md_node* item = tree.root->children;
    ASSERT_EQ(item->key, LISTITEM);
    ASSERT_EQ(item->children->key, LIST);
    md_node* first = item->children->children;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->key, PLAIN);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->key, BULLETLIST);
}

TEST(Parse, InlineNoteHoldsItsTextAsRawBlock) {
    // The reference node carries the note's words itself, and its NOTESOURCE child starts out with
    // empty text.
    md_tree tree = parse_markdown_document("x[^A note.]\n", OPT_FOOTNOTES, OUTPUT_HTML);
    ASSERT_NE(tree.root, nullptr);
    md_node* para = tree.root;
    ASSERT_EQ(para->key, PARA);
    md_node* ref = para->children->next;
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->key, NOTEREFERENCE);
    EXPECT_EQ(ref->text(), "A note.");
    ASSERT_NE(ref->children, nullptr);
    EXPECT_EQ(ref->children->key, NOTESOURCE);
    EXPECT_EQ(ref->children->text(), "");
}

TEST(Parse, HeadingSectionsDoNotNest) {
    // The paragraph before the first heading stays outside any section, and the "##" section
    // follows the "#" section as its sibling rather than inside it.
    md_tree tree = parse_markdown_document("Intro\n\n# One\n\nText\n\n## Two\n\nMore\n", OPT_HEADING_SECTIONS, OUTPUT_HTML);
    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(tree.root->key, PARA);
    md_node* first = tree.root->next;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->key, HEADINGSECTION);
    EXPECT_EQ(first->children->key, H1);
    EXPECT_EQ(first->children->next->key, PARA);
    md_node* second = first->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->key, HEADINGSECTION);
    EXPECT_EQ(second->children->key, H2);
}

TEST(Parse, BeamerModeGroupsSections) {
    // The "latexmode: beamer" metadata alone makes heading sections, with no option flag given.
    md_tree tree = parse_markdown_document("latexmode: beamer\n\n# Slide\n\nText\n", 0, OUTPUT_HTML);
    ASSERT_NE(tree.root, nullptr);
    ASSERT_EQ(tree.root->key, METADATA);
    ASSERT_NE(tree.root->next, nullptr);
    EXPECT_EQ(tree.root->next->key, HEADINGSECTION);
}

TEST(Parse, HeadingLabelBecomesReferenceAfterTheBlocks) {
    // The "[intro]" label becomes an AUTOLABEL child of the heading, and a REFERENCE pointing to
    // "#intro" is added as the heading's next sibling after the blocks.
    md_tree tree = parse_markdown_document("Title [intro]\n===\n", 0, OUTPUT_HTML);
    ASSERT_NE(tree.root, nullptr);
    ASSERT_EQ(tree.root->key, H1);
    EXPECT_EQ(tree.root->children->key, AUTOLABEL);
    EXPECT_EQ(tree.root->children->text(), "intro");
    md_node* reference = tree.root->next;
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->key, REFERENCE);
    EXPECT_EQ(reference->link->label.view(), "intro");
    EXPECT_EQ(reference->link->url.view(), "#intro");
}
