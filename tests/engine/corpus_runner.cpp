// Runs every fixture under tests/engine/corpus through the conversion entry.
#include "case_file.hpp"
#include "engine/markdown.hpp"

#include <gtest/gtest.h>

namespace {

// Reads the corpus once, on first call, into a function-local static; a read error is reported as
// a non-fatal failure, and whatever cases were read still feed the suite.
const std::vector<corpus::test_case>& all_cases() {
    static const std::vector<corpus::test_case> cases = [] {
        std::string error;
        auto read = corpus::read_corpus(QUILLO_ENGINE_CORPUS, error);
        if (!error.empty()) ADD_FAILURE() << error;
        return read;
    }();
    return cases;
}

class Corpus : public ::testing::TestWithParam<corpus::test_case> {};

TEST_P(Corpus, ConvertsAsExpected) {
    const corpus::test_case& c = GetParam();
    SCOPED_TRACE(c.location);
    std::string output = markdown::convert_markdown_text(c.input, c.options, c.format);
    if (c.has_expected) EXPECT_EQ(output, c.expected);
    for (const std::string& part : c.contains) EXPECT_NE(output.find(part), std::string::npos) << "missing: " << part << "\nin:\n" << output;
    for (const std::string& part : c.absent) EXPECT_EQ(output.find(part), std::string::npos) << "unexpected: " << part << "\nin:\n" << output;
    // A case with no expected text, no required parts and no forbidden parts would always pass, so
    // it fails here instead.
    EXPECT_TRUE(c.has_expected || !c.contains.empty() || !c.absent.empty()) << "case checks nothing";
}

// Each test is named after its case, so case names must be unique and valid as gtest names.
INSTANTIATE_TEST_SUITE_P(Engine, Corpus, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<corpus::test_case>& info) { return info.param.name; });

// Reads the corpus again on its own, so a read error or an empty corpus still fails when the
// parameterized suite has no instances.
TEST(CorpusFiles, AreReadable) {
    std::string error;
    auto cases = corpus::read_corpus(QUILLO_ENGINE_CORPUS, error);
    EXPECT_EQ(error, "");
    EXPECT_GT(cases.size(), 0u);
}

} // namespace
