#include "engine/text_buffer.hpp"

#include "engine/markdown.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using markdown::text_buffer;

TEST(TextBuffer, CapacityDoublesPastTheText) {
    EXPECT_EQ(text_buffer(std::string(1023, 'a')).capacity(), 1024u);
    EXPECT_EQ(text_buffer(std::string(1024, 'a')).capacity(), 2048u);
    text_buffer b;
    for (int i = 0; i < 5000; ++i) b.append_char('x');
    EXPECT_EQ(b.length(), 5000u);
    EXPECT_EQ(b.capacity(), 8192u);
    EXPECT_EQ(b.str()[5000], '\0');
}

TEST(TextBuffer, EmptyChangesChangeNothing) {
    text_buffer b("abc");
    b.append("");
    b.prepend("");
    b.insert(1, "");
    EXPECT_EQ(b.view(), "abc");
}

TEST(TextBuffer, InsertPrependAndFormats) {
    text_buffer b("world");
    b.prepend("hello ");
    b.insert(99, "!");
    b.insert_char(5, ',');
    b.appendf(" %d-%s", 42, "x");
    b.insertf(0, "[%c]", 'a');
    EXPECT_EQ(b.view(), "[a]hello, world! 42-x");
    b.append_char('\0');
    EXPECT_EQ(b.length(), 22u);
    text_buffer numbers;
    for (long long n : {0LL, 7LL, -42LL, 9223372036854775807LL, -9223372036854775807LL - 1}) {
        numbers.append_number(n);
        numbers.append_char(' ');
    }
    EXPECT_EQ(numbers.view(), "0 7 -42 9223372036854775807 -9223372036854775808 ");
}

TEST(TextBuffer, Erase) {
    text_buffer b("abcdef");
    b.erase(6, 3);  // at the length: nothing
    EXPECT_EQ(b.view(), "abcdef");
    b.erase(5, 1);
    EXPECT_EQ(b.view(), "abcde");
    b.erase(1, 2);
    EXPECT_EQ(b.view(), "ade");
    text_buffer c("abcdef");
    c.erase(3, text_buffer::npos);
    EXPECT_EQ(c.view(), "abc");
    c.erase(1, 100);
    EXPECT_EQ(c.view(), "a");
}

// take() hands a large text out a step at a time and gives back the pages it
// has copied: the text comes out whole, whatever its length against the
// steps and pages, and the buffer is empty and usable again afterwards.
TEST(TextBuffer, TakeHandsOutTheWholeTextAndLeavesTheBufferUsable) {
    for (std::size_t length : {std::size_t{0}, std::size_t{5}, std::size_t{(8u << 20) - 1}, std::size_t{8u << 20},
                               std::size_t{(9u << 20) + 4097}}) {
        std::string text(length, ' ');
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
        text_buffer b;
        b.append(std::string_view(text).substr(0, length / 2));
        b.append(std::string_view(text).substr(length / 2));
        EXPECT_EQ(b.take(), text) << length;
        EXPECT_TRUE(b.empty());
        EXPECT_EQ(b.str()[0], '\0');
        // Written again over the pages given back: all of it reads as written.
        b.append(text);
        b.append("end");
        EXPECT_EQ(b.view(), text + "end") << length;
        EXPECT_EQ(b.take(), text + "end");
    }
}

// A buffer with a sink never grows past its hand-out size for appends that
// fit it: its front goes out as it fills. Appends of every kind, one larger
// than the buffer, reach the sink in order, and what writers look back at
// (the whole length, the last character) stays as if all were held.
TEST(TextBuffer, HandsItsFrontOutAndStillCountsTheWholeText) {
    struct sink final : markdown::output_sink {
        std::vector<std::string> pieces;
        bool refuse = false;
        bool write(std::string_view text) override {
            if (refuse) return false;
            pieces.emplace_back(text);
            return true;
        }
    } out;
    text_buffer b;
    b.hand_out_to(&out);
    std::string expected;
    for (int i = 0; expected.size() < 3 * text_buffer::hand_out_size; ++i) {
        const std::string word = "w" + std::to_string(i) + " ";
        b.append(word);
        b.append_char('|');
        b.appendf("%0*d", 300, i);
        expected += word + "|" + std::string(300 - std::to_string(i).size(), '0') + std::to_string(i);
        EXPECT_EQ(b.length(), expected.size());
    }
    EXPECT_EQ(b.capacity(), text_buffer::hand_out_size);
    const std::string large(text_buffer::hand_out_size + 5, 'L');
    b.append(large);
    expected += large;
    b.append_char('z');
    expected += 'z';
    ASSERT_TRUE(b.hand_out());
    EXPECT_TRUE(b.view().empty());
    EXPECT_EQ(b.length(), expected.size());
    EXPECT_EQ(b.last(), 'z');
    std::string joined;
    for (const std::string& piece : out.pieces) joined += piece;
    EXPECT_TRUE(joined == expected);
    EXPECT_GE(out.pieces.size(), 4u);

    // A sink that refuses fails the buffer, which then takes nothing more.
    out.refuse = true;
    b.append("more");
    EXPECT_FALSE(b.hand_out());
    EXPECT_TRUE(b.failed());
    EXPECT_TRUE(b.refused());
    b.append("again");
    EXPECT_EQ(b.length(), expected.size() + 4);
}

TEST(SplitToken, SkipsRunsOfSeparators) {
    std::string_view cursor("a\x01\x01" "b", 4);
    auto first = markdown::split_token(cursor, "\x01");
    auto second = markdown::split_token(cursor, "\x01");
    auto third = markdown::split_token(cursor, "\x01");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, "a");
    EXPECT_EQ(*second, "b");
    EXPECT_FALSE(third);
}

TEST(Cells, PrependAndReverse) {
    int a = 1, b = 2, c = 3;
    markdown::cell* list = markdown::slist_prepend(&a, nullptr);
    list = markdown::slist_prepend(&b, list);
    list = markdown::slist_prepend(&c, list);
    list = markdown::slist_reverse(list);
    EXPECT_EQ(list->data, &a);
    EXPECT_EQ(list->next->data, &b);
    EXPECT_EQ(list->next->next->data, &c);
    markdown::slist_free(list);
}
