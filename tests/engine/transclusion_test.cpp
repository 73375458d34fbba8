// Transclusion against real files in a temporary folder.
#include "engine/transclusion.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class Transclusion : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("quillo-transclusion-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_ / "sub");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string folder() const { return dir_.string(); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string run(const std::string& source, int format = 0, markdown::text_buffer* manifest = nullptr,
                    const std::string& parents = {}) {
        markdown::text_buffer buffer(source);
        markdown::transclude_source(buffer, folder(), parents, format, manifest);
        return std::string(buffer.view());
    }

    fs::path dir_;
};

TEST_F(Transclusion, NestedFilesAreIncludedRelativeToTheirOwnFolder) {
    write("a.md", "A starts\n{{sub/b.md}}\nA ends");
    write("sub/b.md", "B is {{c.md}}");
    write("sub/c.md", "C");
    EXPECT_EQ(run("Top {{a.md}} end"), "Top A starts\nB is C\nA ends end");
}

TEST_F(Transclusion, MissingFileAndFoldersLeaveTheMarker) {
    EXPECT_EQ(run("x {{nothere.md}} y {{sub}} z"), "x {{nothere.md}} y {{sub}} z");
}

TEST_F(Transclusion, CyclesIncludeEachFileOnceAlongTheChain) {
    write("self.md", "S[{{self.md}}]");
    write("p.md", "P({{q.md}})");
    write("q.md", "Q({{p.md}})");
    // The source itself is self.md: its own marker stays.
    EXPECT_EQ(run("{{self.md}}", 0, nullptr, path("self.md") + "\n"), "{{self.md}}");
    EXPECT_EQ(run("{{self.md}}"), "S[{{self.md}}]");
    EXPECT_EQ(run("{{p.md}}"), "P(Q({{p.md}}))");
}

TEST_F(Transclusion, FilesAreKnownByTheirCanonicalPath) {
    write("loop.md", "L{{./loop.md}}");
    EXPECT_EQ(run("{{loop.md}}"), "L{{./loop.md}}");
    // Two markers to itself under other spellings once fanned out to 2^32 reads.
    write("fan.md", "F{{./fan.md}}{{sub/../fan.md}}");
    EXPECT_EQ(run("{{fan.md}}"), "F{{./fan.md}}{{sub/../fan.md}}");
    fs::create_symlink(dir_ / "fan.md", dir_ / "link.md");
    EXPECT_EQ(run("{{fan.md}}", 0, nullptr, path("link.md") + "\n"), "{{fan.md}}");
}

TEST_F(Transclusion, IncludedTextIsBounded) {
    // 64 MB or 100 times the source, whichever is more: 70 copies of 1 MB pass the bound.
    write("big.md", std::string(1u << 20, 'b'));
    std::string source;
    for (int i = 0; i < 70; ++i) source += "{{big.md}}";
    std::string result = run(source);
    std::size_t kept = 0;
    for (std::size_t at = 0; (at = result.find("{{big.md}}", at)) != std::string::npos; at += 10) ++kept;
    EXPECT_EQ(kept, 70u - markdown::max_transcluded_bytes / (1u << 20));
    EXPECT_EQ(result.size(), markdown::max_transcluded_bytes + kept * 10);
}

TEST_F(Transclusion, AChainOfFilesEachNamingTheNextTwiceIsExpandedOnceAFile) {
    // f0 names f1 twice, f1 names f2 twice, ...: 2^24 copies of the last file
    // (16 MB, 25 files deep), which once took as many reads and expansions.
    const int files = 25;
    for (int i = 0; i + 1 < files; ++i) {
        std::string next = "{{f" + std::to_string(i + 1) + ".md}}";
        write("f" + std::to_string(i) + ".md", i == 3 ? "Title: three\n\n" + next + next : next + next);
    }
    write("f" + std::to_string(files - 1) + ".md", "x");
    markdown::text_buffer manifest;
    std::string result = run("<{{f0.md}}>", 0, &manifest);
    ASSERT_EQ(result.size(), (std::size_t{1} << (files - 1)) + 2);
    EXPECT_EQ(result.find_first_not_of('x', 1), result.size() - 1);
    EXPECT_EQ(result.front(), '<');
    // Every file is listed once, in the order first named.
    std::string expected;
    for (int i = 0; i < files; ++i) expected += path("f" + std::to_string(i) + ".md") + "\n";
    EXPECT_EQ(std::string(manifest.view()), expected);
}

TEST_F(Transclusion, TheBoundCountsTheResultOnceWhateverTheDepth) {
    // A legitimate 4 MB result 22 files deep: counted at every level it would
    // have passed 64 MB long before the top.
    const int files = 23;
    for (int i = 0; i + 1 < files; ++i)
        write("d" + std::to_string(i) + ".md", "{{d" + std::to_string(i + 1) + ".md}}" + (i == 0 ? "" : "."));
    write("d" + std::to_string(files - 1) + ".md", std::string(4u << 20, 'd'));
    std::string result = run("{{d0.md}}");
    EXPECT_EQ(result.size(), (4u << 20) + files - 2);
    EXPECT_EQ(result.find("{{"), std::string::npos);

    // Past the bound a file stays a marker with everything in it, and the
    // markers after it are still read while what they add fits.
    write("huge.md", "{{d1.md}}{{d1.md}}{{d1.md}}{{d1.md}}{{d1.md}}{{d1.md}}{{d1.md}}{{d1.md}}"
                     "{{d1.md}}{{d1.md}}{{d1.md}}{{d1.md}}{{d1.md}}{{d1.md}}{{d1.md}}{{d1.md}}");
    write("small.md", "small");
    result = run("{{huge.md}} {{small.md}}");
    EXPECT_EQ(result, "{{huge.md}} small");
}

TEST_F(Transclusion, MetadataIsDroppedFromWhatAFileExpandsTo) {
    // An included file that starts with another file: the metadata block is
    // read from the text the markers made, not from the file's own bytes.
    write("meta.md", "Title: inner\n\nAuthor: second\n\nBody");
    write("outer.md", "{{meta.md}} and more");
    write("keyed.md", "Key: {{value.md}}\n\nAfter");
    write("value.md", "v\n\nw");
    EXPECT_EQ(run("[{{outer.md}}]"), "[Body and more]");
    EXPECT_EQ(run("[{{keyed.md}}]"), "[w\n\nAfter]");
}

TEST_F(Transclusion, OnlyRegularFilesAreRead) {
    ASSERT_EQ(::mkfifo(path("pipe.md").c_str(), 0600), 0);
    // A named pipe with no writer would block the read for ever.
    EXPECT_EQ(run("a {{pipe.md}} {{sub}} {{/dev/zero}} b"), "a {{pipe.md}} {{sub}} {{/dev/zero}} b");
}

TEST_F(Transclusion, WildcardExtensionFollowsTheFormat) {
    write("chapter.html", "HTML");
    write("chapter.tex", "TEX");
    EXPECT_EQ(run("{{chapter.*}}", 1), "HTML");
    EXPECT_EQ(run("{{chapter.*}}", 3), "TEX");
    EXPECT_EQ(run("{{chapter.*}}", 0), "{{chapter.*}}");
}

TEST_F(Transclusion, MetadataAndByteOrderMarkOfIncludedFilesAreDropped) {
    write("meta.md", "Title: Inner\n\nBody of meta");
    write("bom.md", "\xEF\xBB\xBF" "Body of bom");
    EXPECT_EQ(run("{{meta.md}}|{{bom.md}}"), "Body of meta|Body of bom");
}

TEST_F(Transclusion, TranscludeBaseIsJoinedToTheFolder) {
    write("sub/x.md", "X in sub");
    EXPECT_EQ(run("Transclude Base: sub\n\n{{x.md}}"), "Transclude Base: sub\n\nX in sub");
}

TEST_F(Transclusion, ManifestListsEveryPathOnceAndTocIsNotAFile) {
    write("a.md", "{{b.md}}{{b.md}}");
    write("b.md", "b");
    markdown::text_buffer manifest;
    EXPECT_EQ(run("{{a.md}} {{missing.md}} {{TOC}}", 0, &manifest), "bb {{missing.md}} {{TOC}}");
    EXPECT_EQ(std::string(manifest.view()), path("a.md") + "\n" + path("b.md") + "\n" + path("missing.md") + "\n");
}

TEST_F(Transclusion, LongMarkersAreNotRead) {
    std::string name(1000, 'n');
    EXPECT_EQ(run("{{" + name + "}}"), "{{" + name + "}}");
}

TEST_F(Transclusion, HeaderAndFooterMetadataBecomeMarkers) {
    write("head.md", "HEAD");
    write("foot.md", "FOOT");
    markdown::text_buffer source("MMD Header: head.md\nMMD Footer: foot.md\n\nBody");
    markdown::prepend_header_include(source);
    markdown::append_footer_include(source);
    EXPECT_EQ(std::string(source.view()),
              "MMD Header: head.md\nMMD Footer: foot.md\n\n{{head.md}}\n\nBody\n\n{{foot.md}}\n");
    markdown::transclude_source(source, folder(), {}, 0, nullptr);
    EXPECT_EQ(std::string(source.view()), "MMD Header: head.md\nMMD Footer: foot.md\n\nHEAD\n\nBody\n\nFOOT\n");
}

TEST(TransclusionPaths, JoinAndSplit) {
    EXPECT_EQ(markdown::join_path("/a/b", "c.md"), "/a/b/c.md");
    EXPECT_EQ(markdown::join_path("/a/b/", "c.md"), "/a/b/c.md");
    EXPECT_EQ(markdown::join_path("/a", "/abs.md"), "/abs.md");
    EXPECT_EQ(markdown::join_path("", "c.md"), "c.md");
    auto parts = markdown::split_path("/a/b/c.md");
    EXPECT_EQ(parts.folder, "/a/b/");
    EXPECT_EQ(parts.name, "c.md");
    parts = markdown::split_path("/c.md");
    EXPECT_EQ(parts.folder, "");
    EXPECT_EQ(parts.name, "/c.md");
}

} // namespace
