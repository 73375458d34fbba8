// Transclusion of a chain of files, each naming the next twice: the result
// doubles with every file, and its expansion should cost what the result
// costs. For every count of files given (by default 16 to 24, step 2) it
// writes the chain into a scratch folder and prints the bytes of the result
// and the CPU time of the expansion (count instructions with callgrind for
// figures that do not move with other load).
//   engine_transclusion_chain [FILES...]
#include "engine/text_buffer.hpp"
#include "engine/transclusion.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// "fI.md", built in place (a chain of + makes GCC 12 warn of overlapping copies).
std::string file_name(int i) {
    std::string name = "f";
    name += std::to_string(i);
    name += ".md";
    return name;
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {16, 18, 20, 22, 24};
    for (int files : counts) {
        if (files < 1 || files > 27) {
            std::fprintf(stderr, "%d files: the result would pass the bound\n", files);
            return 2;
        }
        std::string folder = "quillo-chain-";
        folder += std::to_string(files);
        const fs::path dir = fs::temp_directory_path() / folder;
        fs::create_directories(dir);
        for (int i = 0; i + 1 < files; ++i) {
            std::string next = "{{";
            next += file_name(i + 1);
            next += "}}";
            std::ofstream(dir / file_name(i)) << next << next;
        }
        std::ofstream(dir / file_name(files - 1)) << "x";
        markdown::text_buffer source(std::string_view("{{f0.md}}"));
        const double start = cpu_seconds();
        markdown::transclude_source(source, dir.string(), {}, 0, nullptr);
        const double seconds = cpu_seconds() - start;
        std::printf("%2d files: %10zu bytes, %.3f s CPU\n", files, source.view().size(), seconds);
        fs::remove_all(dir);
    }
    return 0;
}
