// Replays the engine's fuzz seeds and every input the fuzzer once found a fault
// with, through the fuzz target's own entry point, as an ordinary test.
#include "fuzz/engine_fuzz_input.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_in(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
    return files;
}

TEST(FuzzReplay, SeedsAndFoundInputsConvert) {
    const fs::path root = QUILLO_ENGINE_FUZZ_DIR;
    std::vector<fs::path> files = inputs_in(root / "seeds");
    const std::size_t seeds = files.size();
    ASSERT_TRUE(fs::is_directory(root / "regressions"));
    for (const fs::path& found : inputs_in(root / "regressions")) files.push_back(found);
    ASSERT_GT(seeds, 0u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t written = engine_fuzz::run_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // Output stays in proportion to the input (an OpenDocument head alone is some 12 KB).
        EXPECT_LT(written, 100 * bytes.size() + (1u << 20));
    }
}

} // namespace
