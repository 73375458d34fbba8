// Hunts for superlinear inputs: every file of a folder (fuzz inputs: three bytes
// of option bits, a format byte, the source) is repeated to about SMALL and to
// four times as many bytes, and the CPU time of both conversions is compared.
// Linear work takes about four times as long; files far above that are listed,
// worst first, for a closer look with callgrind.
//   engine_repeat_scaling FOLDER [SMALL_BYTES] [LIMIT_RATIO]
#include "engine/markdown.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <time.h>
#include <vector>

namespace {

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct input {
    std::uint64_t options;
    int format;
    std::string source;
};

double best_time(const std::string& source, const input& in) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        double start = thread_seconds();
        std::string out = markdown::convert_markdown_text(source, in.options, in.format);
        best = std::min(best, thread_seconds() - start);
    }
    return best;
}

std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string out;
    if (piece.empty()) return out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) out += piece;
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: engine_repeat_scaling FOLDER [SMALL_BYTES] [LIMIT_RATIO]\n", stderr);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::size_t small = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20000;
    double limit = argc > 3 ? std::atof(argv[3]) : 8.0;
    struct finding {
        double ratio, a, b;
        std::string name;
    };
    std::vector<finding> findings;
    std::size_t tried = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.size() < 5) continue;
        input in{(static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[0])) |
                  static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[1])) << 8 |
                  static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[2])) << 16) & 0xFFFFF,
                 1 + static_cast<unsigned char>(bytes[3]) % 13, bytes.substr(4)};
        std::fprintf(stderr, "%s\n", entry.path().filename().c_str());
        std::string a = repeated(in.source, small);
        std::string b = repeated(in.source, 4 * small);
        double ta = best_time(a, in);
        double tb = best_time(b, in);
        ++tried;
        double ratio = tb / std::max(ta, 1e-5);
        if (ratio > limit && tb > 0.005) findings.push_back({ratio, ta, tb, entry.path().filename().string()});
    }
    std::sort(findings.begin(), findings.end(), [](const finding& x, const finding& y) { return x.ratio > y.ratio; });
    for (const finding& f : findings)
        std::printf("%7.1fx  %8.2f ms  %8.2f ms  %s\n", f.ratio, f.a * 1000, f.b * 1000, f.name.c_str());
    std::printf("%zu of %zu inputs above %.1fx at four times the size\n", findings.size(), tried, limit);
    return findings.empty() ? 0 : 1;
}
