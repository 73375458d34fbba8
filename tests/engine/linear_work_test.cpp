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

// Nodes to remember as values, made in an arena as the parser's are (the
// table keeps a value as its reference into the node region).
struct test_nodes {
    explicit test_nodes(std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) made.push_back(arena.node(STR));
    }
    md_node* operator[](std::size_t k) const { return made[k]; }
    std::size_t size() const { return made.size(); }
    node_arena arena;
    std::vector<md_node*> made;
};

TEST(MemoTable, NeighbouringKeysDoNotCluster) {
    detail::memo_table table;
    // What a parse stores: several rules at every position of a long run.
    const std::size_t positions = 50000;
    for (std::size_t p = 0; p < positions; ++p)
        for (std::uint32_t rule : {detail::M_LABEL, detail::M_CODE, detail::M_ANY_LINK, detail::M_RAW_HTML})
            table.store(rule, p, detail::memo_table::failed, nullptr);
    EXPECT_LT(table.longest_probe(), 64u);
    for (std::size_t p = 0; p < positions; p += 997) {
        const detail::memo_table::entry* e = table.find(detail::M_CODE, p);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->end, detail::memo_table::failed);
    }
    EXPECT_EQ(table.find(detail::M_STRONG, 5), nullptr);
}

TEST(MemoTable, AFinishedBlockIsForgottenAndWhatFollowsKeepsItsValues) {
    detail::memo_table table;
    test_nodes nodes(3000);
    const std::uint32_t last_rule = detail::memo_table::rule_limit - 1;
    for (std::size_t p = 0; p < nodes.size(); ++p) {
        table.store(detail::M_INLINES, p, static_cast<std::uint32_t>(p + 7), nodes[p]);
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
        EXPECT_EQ(table.value_of(e), nodes[p]);
        const detail::memo_table::entry* tag = table.find(last_rule, p);
        ASSERT_NE(tag, nullptr) << p;
        EXPECT_EQ(tag->end, detail::memo_table::failed_at_end);
        EXPECT_EQ(table.value_of(tag), nullptr);
    }
    // Values stay counted across the rebuild: a parse compares counts to know
    // whether a node it made is still referred to.
    EXPECT_EQ(table.value_count(), nodes.size());
    EXPECT_LT(table.longest_probe(), 64u);
}

// Entry k of a synthetic parse: three rules at each position, answers of every
// kind (failures, ends near and far, values), all worked out from k alone.
struct memo_case {
    std::uint32_t rule;
    std::size_t position;
    std::uint32_t end;
    bool has_value;
};
memo_case memo_entry(std::size_t k) {
    const std::size_t position = k / 3;
    const auto rule = static_cast<std::uint32_t>(k % 3 + 3 * (position % 40));
    const auto at = static_cast<std::uint32_t>(position);
    switch (k % 5) {
    case 0: return {rule, position, detail::memo_table::failed, false};
    case 1: return {rule, position, detail::memo_table::failed_at_end, false};
    case 2: return {rule, position, at + static_cast<std::uint32_t>(k % 97), false};
    case 3: return {rule, position, at + (1u << 24) + static_cast<std::uint32_t>(k % 1000), false};  // far end
    default: return {rule, position, at + 3, true};
    }
}
const std::uint32_t unused_rule = detail::memo_table::rule_limit - 1;

// Checks entries [first, last) against memo_entry; values are nodes[k].
void expect_entries(const detail::memo_table& table, std::size_t first, std::size_t last,
                    const test_nodes& nodes) {
    for (std::size_t k = first; k < last; ++k) {
        const memo_case c = memo_entry(k);
        const detail::memo_table::entry* e = table.find(c.rule, c.position);
        ASSERT_NE(e, nullptr) << "entry " << k << " of " << last;
        ASSERT_EQ(e->end, c.end) << "entry " << k << " of " << last;
        ASSERT_EQ(table.value_of(e), c.has_value ? nodes[k] : nullptr) << "entry " << k << " of " << last;
    }
}

void store_entries(detail::memo_table& table, std::size_t first, std::size_t last, const test_nodes& nodes) {
    for (std::size_t k = first; k < last; ++k) {
        const memo_case c = memo_entry(k);
        table.store(c.rule, c.position, c.end, c.has_value ? nodes[k] : nullptr);
    }
}

TEST(MemoTable, GrowingKeepsEveryAnswerAtEverySize) {
    // Sizes around the first table's limit, the change from one segment to
    // many, and many steps of growth in place.
    const std::size_t sizes[] = {1, 47, 48, 49, 200, 1000, 12287, 12288, 12289, 30000, 100000, 400000};
    test_nodes nodes(sizes[std::size(sizes) - 1]);
    detail::memo_table table;
    std::size_t stored = 0, values = 0;
    for (std::size_t size : sizes) {
        store_entries(table, stored, size, nodes);
        for (std::size_t k = stored; k < size; ++k) values += memo_entry(k).has_value;
        stored = size;
        expect_entries(table, 0, stored, nodes);
        EXPECT_EQ(table.entry_count(), stored);
        EXPECT_EQ(table.value_count(), values);
        // Nothing is found that was not stored: another rule at a stored
        // position, or a position after the last.
        EXPECT_EQ(table.find(unused_rule, memo_entry(stored - 1).position), nullptr) << stored;
        EXPECT_EQ(table.find(memo_entry(0).rule, memo_entry(stored - 1).position + 1), nullptr) << stored;
        EXPECT_LT(table.longest_probe(), 64u) << stored;
    }
}

TEST(MemoTable, ALargeTableGrowsInSmallSteps) {
    // Past a few segments the table grows by an eighth: never more than a
    // small part of it stands empty (doubling would leave half of it so).
    const std::size_t segment = detail::memo_table::segment_slots;
    test_nodes nodes(600000);
    detail::memo_table table;
    std::size_t slots = 0, steps = 0;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        store_entries(table, k, k + 1, nodes);
        if (table.slot_count() == slots) continue;
        if (slots >= 8 * segment) {
            EXPECT_LE(table.slot_count() - slots, slots / 8 + segment) << k;
            ++steps;
        }
        slots = table.slot_count();
    }
    EXPECT_GE(steps, 3u);
    EXPECT_GE(table.entry_count() * 10, table.slot_count() * 7);
    expect_entries(table, 0, nodes.size(), nodes);
}

TEST(MemoTable, ForgettingAndClearingAfterGrowthKeepWhatFollows) {
    test_nodes nodes(400000);
    detail::memo_table table;
    store_entries(table, 0, 200000, nodes);
    // A finished block up to entry 120000's position: what is before goes,
    // what follows keeps its answers, values and far ends included.
    const std::size_t first_kept = 120000;
    table.forget_before(memo_entry(first_kept).position);
    EXPECT_EQ(table.entry_count(), 200000 - first_kept);
    for (std::size_t k : {std::size_t{0}, std::size_t{4}, std::size_t{3}, first_kept - 1}) {
        const memo_case c = memo_entry(k);
        EXPECT_EQ(table.find(c.rule, c.position), nullptr) << k;
    }
    expect_entries(table, first_kept, 200000, nodes);
    // The table goes on growing from what it kept.
    store_entries(table, 200000, 300000, nodes);
    expect_entries(table, first_kept, 300000, nodes);
    // Forgetting again once the table has doubled since (entry 290001 is the
    // first at its position).
    table.forget_before(memo_entry(290001).position);
    EXPECT_EQ(table.entry_count(), 300000u - 290001u);
    EXPECT_EQ(table.find(memo_entry(290000).rule, memo_entry(290000).position), nullptr);
    expect_entries(table, 290001, 300000, nodes);
    // It grows again, into the memory it gave back.
    store_entries(table, 300000, 400000, nodes);
    EXPECT_EQ(table.entry_count(), 400000u - 290001u);
    expect_entries(table, 290001, 400000, nodes);
    // Values stay counted across forgetting and clearing.
    const std::size_t values = table.value_count();
    EXPECT_EQ(values, 400000u / 5);
    table.clear();
    EXPECT_EQ(table.slot_count(), 0u);  // a large table is given back
    EXPECT_EQ(table.entry_count(), 0u);
    for (std::size_t k : {std::size_t{0}, std::size_t{290001}, std::size_t{399999}}) {
        const memo_case c = memo_entry(k);
        EXPECT_EQ(table.find(c.rule, c.position), nullptr) << k;
    }
    EXPECT_EQ(table.value_count(), values);
    // and the table serves the next parse.
    store_entries(table, 0, 5000, nodes);
    expect_entries(table, 0, 5000, nodes);
}

TEST(MemoTable, StoringAgainAtAKeyReplacesTheAnswer) {
    detail::memo_table table;
    test_nodes node(1);
    table.store(detail::M_LABEL, 10, detail::memo_table::failed, nullptr);
    table.store(detail::M_LABEL, 10, 14, node[0]);
    table.store(detail::M_CODE, 10, 12, nullptr);
    EXPECT_EQ(table.entry_count(), 2u);
    const detail::memo_table::entry* e = table.find(detail::M_LABEL, 10);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->end, 14u);
    EXPECT_EQ(table.value_of(e), node[0]);
    e = table.find(detail::M_CODE, 10);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->end, 12u);
    EXPECT_EQ(table.value_of(e), nullptr);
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

const int every_format[] = {OUTPUT_HTML,          OUTPUT_TEXT,           OUTPUT_LATEX,
                            OUTPUT_MEMOIR,        OUTPUT_BEAMER,         OUTPUT_OPML,
                            OUTPUT_ODF,           OUTPUT_RTF,            OUTPUT_CRITIC_ACCEPT,
                            OUTPUT_CRITIC_REJECT, OUTPUT_CRITIC_HIGHLIGHT, OUTPUT_LYX,
                            OUTPUT_TOC};

// In every output format (each parses with options of its own and may parse
// parts again for its writer), the work `counted()` grows by around one
// conversion of `large` (four times `small`) is under five times that of
// `small`, and with `per_byte` under that many units a byte of `large`.
template <class Counter>
void expect_work_in_proportion(const std::string& what, const std::string& small, const std::string& large,
                               Counter counted, std::size_t per_byte = 0) {
    for (int format : every_format) {
        SCOPED_TRACE(testing::Message() << what << ", format " << format);
        auto work = [&](const std::string& source) {
            const std::size_t before = counted();
            convert_markdown_text(source, 0x20872, format);
            return counted() - before;
        };
        const std::size_t a = work(small);
        const std::size_t b = work(large);
        EXPECT_LT(b, 5 * a + 1000) << a << " for " << small.size() << " bytes, " << b << " for " << large.size();
        if (per_byte) {
            EXPECT_LT(b, per_byte * large.size()) << b << " for " << large.size() << " bytes";
        }
    }
}

// Autolink openers look ahead on their line for a ">"; those that find none
// make no nodes: their work shows in the bytes that look-ahead passes.
TEST(LinearWork, UnclosedAutolinksPassEachLineOnce) {
    struct family {
        const char* name;
        const char* piece;
        const char* end;
    } const families[] = {
        {"unclosed e-mail autolinks", "<a@b.c ", "\n"},
        {"unclosed web autolinks", "<http://a ", "\n"},
        {"unclosed mailto autolinks", "<mailto:a@b ", "\n"},
        {"unclosed autolinks over many lines", "<a@b.c <http://a\n", "\n"},
        {"autolinks closed at the line's end", "<a@b.c ", ">\n"},
    };
    for (const family& f : families)
        expect_work_in_proportion(f.name, repeat(f.piece, 4000) + f.end, repeat(f.piece, 16000) + f.end,
                                  detail::autolink_bytes_scanned, 8);
}

// Brackets, links, pictures and emphasis openers, in every combination:
// openers inside labels scan for their closing marks, labels and spans hold
// one another, citation keys and variables look for their "]". None of these
// may read the same text again for every opener or label: the inline work
// (elements tried, places scans stood, bytes passed) grows with the input,
// not with its square.
TEST(LinearWork, BracketsLinksPicturesAndEmphasisOpenersWorkInProportionToTheirLength) {
    const char* const pieces[] = {
        "[**a] ",      "[**a](u) ",  "[*a](u) ",   "![**a] ",    "[_a] ",     "[***a] ",
        "[**a](",      "[[**a]",     "[a **b](c)", "**[a *b] ",  "[**a][*b] ", "[^**a] ",
        "[#**a] ",     "![**a][",    "<**a>",      "[#a ",       "[%a ",      "`***",
        "***__",       "[**[a***[]", "[**[a******u)***[]",
    };
    for (const std::string piece : pieces)
        expect_work_in_proportion("\"" + piece + "\" repeated", repeat(piece, 6000 / piece.size()) + "\n",
                                  repeat(piece, 24000 / piece.size()) + "\n", detail::inline_work_done);
}

} // namespace
