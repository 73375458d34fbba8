#include "engine/markdown.hpp"
#include "engine/node.hpp"

#include <gtest/gtest.h>

using namespace markdown;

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
    EXPECT_EQ(collapse_whitespace("\t a \n\r b  "), " a b ");
    EXPECT_EQ(lowercase_ascii("AbC\xC3\x9C"), "abc\xC3\x9C");
}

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
    EXPECT_EQ(preformat_text("abc\td"), "abc d\n\n");
    EXPECT_EQ(preformat_text("\tx\n\ty"), "    x\n    y\n\n");
    EXPECT_EQ(preformat_text(""), "\n\n");
}

TEST(Parse, ListItemsKeepRawTextUntilExpanded) {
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
    md_tree tree = parse_markdown_document("latexmode: beamer\n\n# Slide\n\nText\n", 0, OUTPUT_HTML);
    ASSERT_NE(tree.root, nullptr);
    ASSERT_EQ(tree.root->key, METADATA);
    ASSERT_NE(tree.root->next, nullptr);
    EXPECT_EQ(tree.root->next->key, HEADINGSECTION);
}

TEST(Parse, HeadingLabelBecomesReferenceAfterTheBlocks) {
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
