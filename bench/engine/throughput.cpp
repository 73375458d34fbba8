// Converts one file repeatedly in process and prints the best MB/s.
//   engine_throughput FILE [OPTIONS] [RUNS]
#include "engine/markdown.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: engine_throughput FILE [OPTIONS] [RUNS]\n", stderr);
        return 2;
    }
    // An unreadable file is not reported: the stream fails, source stays empty and the empty text
    // is converted.
    std::ifstream in(argv[1], std::ios::binary);
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Base 0 accepts decimal, 0x-prefixed hex or 0-prefixed octal options.
    std::uint64_t options = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : 0x20872;
    // With zero runs the loop never executes, so best stays 1e9 and out_size stays 0.
    int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    double best = 1e9;
    std::size_t out_size = 0;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        std::string out = markdown::convert_markdown_text(source, options, markdown::OUTPUT_HTML);
        // Wall-clock time from steady_clock, so load from other processes inflates it.
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        out_size = out.size();
    }
    // MB/s is input bytes over the best seconds over 1e6: 2,000,000 bytes in 0.01 s prints 200
    // MB/s.
    std::printf("%s: %zu bytes in, %zu bytes out, best %.1f ms, %.1f MB/s (options 0x%llx)\n", argv[1], source.size(),
                out_size, best * 1000, source.size() / best / 1e6, static_cast<unsigned long long>(options));
    return 0;
}
