// The parser's work on hostile input stays linear: the memo table keeps its
// lookups short, and rules that scan ahead do not scan the same text again for
// every position. Work is measured by the nodes a parse makes (every attempt
// that scans text makes nodes), which does not depend on the machine.
#include "engine/markdown.hpp"
#include "engine/parser.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace markdown;

namespace {

TEST(MemoTable, NeighbouringKeysDoNotCluster) {
    detail::memo_table table;
    // What a parse stores: several rules at every position of a long run.
    const std::size_t positions = 50000;
    for (std::size_t p = 0; p < positions; ++p)
        for (std::uint32_t rule : {detail::M_LABEL, detail::M_CODE, detail::M_ANY_LINK, detail::M_RAW_HTML})
            table.store(rule, p, detail::memo_table::failed, nullptr);
    EXPECT_LT(table.longest_cluster(), 64u);
    for (std::size_t p = 0; p < positions; p += 997) {
        const detail::memo_table::entry* e = table.find(detail::M_CODE, p);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->end, detail::memo_table::failed);
    }
    EXPECT_EQ(table.find(detail::M_STRONG, 5), nullptr);
}

TEST(MemoTable, AFinishedBlockIsForgottenAndWhatFollowsKeepsItsValues) {
    detail::memo_table table;
    std::vector<md_node> nodes(3000);
    const std::uint32_t last_rule = detail::memo_table::rule_limit - 1;
    for (std::size_t p = 0; p < nodes.size(); ++p) {
        table.store(detail::M_INLINES, p, static_cast<std::uint32_t>(p + 7), &nodes[p]);
        table.store(last_rule, p, detail::memo_table::failed_at_end, nullptr);
    }
    table.forget_before(2000);
    for (std::size_t p : {0, 1999}) {
        EXPECT_EQ(table.find(detail::M_INLINES, p), nullptr) << p;
        EXPECT_EQ(table.find(last_rule, p), nullptr) << p;
    }
    for (std::size_t p = 2000; p < nodes.size(); p += 7) {
        const detail::memo_table::entry* e = table.find(detail::M_INLINES, p);
        ASSERT_NE(e, nullptr) << p;
        EXPECT_EQ(e->end, p + 7);
        EXPECT_EQ(table.value_of(e), &nodes[p]);
        const detail::memo_table::entry* tag = table.find(last_rule, p);
        ASSERT_NE(tag, nullptr) << p;
        EXPECT_EQ(tag->end, detail::memo_table::failed_at_end);
        EXPECT_EQ(table.value_of(tag), nullptr);
    }
    // Values stay counted across the rebuild: a parse compares counts to know
    // whether a node it made is still referred to.
    EXPECT_EQ(table.value_count(), nodes.size());
    EXPECT_LT(table.longest_cluster(), 64u);
}

std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::size_t nodes_made(const std::string& source) {
    md_tree tree = parse_markdown_document(source, 0x20872, OUTPUT_HTML);
    return tree.arena->node_count();
}

TEST(LinearWork, HostileRunsMakeNodesInProportionToTheirLength) {
    struct family {
        const char* name;
        std::function<std::string(std::size_t)> make;
    } const families[] = {
        {"unclosed labels", [](std::size_t n) { return repeat("[a ", n) + "\n"; }},
        {"unclosed images", [](std::size_t n) { return repeat("![[", n) + "\n"; }},
        {"unclosed smart quotes", [](std::size_t n) { return repeat("'a \"b ", n) + "\n"; }},
        {"backtick groups", [](std::size_t n) {
             std::string out;
             for (std::size_t k = 1; out.size() < 4 * n; ++k) out += std::string(k, '`') + " ";
             return out + "\n";
         }},
        {"unclosed link titles", [](std::size_t n) { return repeat("[a](b \"", n) + "\n"; }},
        {"labels closed at the end", [](std::size_t n) { return repeat("[a ", n) + "]\n"; }},
        // Found by the fuzzer: every line of a run read again the terms of the
        // definition list that had failed from the line before.
        {"definition list retried per line", [](std::size_t n) {
             const std::string piece =
                 "{{TOC}}\n\n# A\n##\xe8"" B\n`o`\n`cde\nr\x88""\x02""\x86""Tluee\n"
                 "#$ {{T\n#A#B-\nC}\n#$*` \n#A#B\n```#\nco\n``\n`code\n#`\n`#\x02""b |\n:\x93""e>~\x86""Tlue ||\n|:--''''''''''((r\x08""\x02""\x8d""# On[|OtC}\n#$*` \n#A#B\no``n`";
             return repeat(piece, n / piece.size() + 1);
         }},
    };
    for (const family& f : families) {
        SCOPED_TRACE(f.name);
        std::string small = f.make(4000);
        std::string large = f.make(16000);
        std::size_t a = nodes_made(small);
        std::size_t b = nodes_made(large);
        EXPECT_LT(b, 5 * a + 1000) << a << " nodes for " << small.size() << " bytes, " << b << " for " << large.size();
        EXPECT_LT(b, 4 * large.size()) << b << " nodes for " << large.size() << " bytes";
    }
}

} // namespace
