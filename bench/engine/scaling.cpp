// Times pathological inputs at size n and 2n; linear work shows a ratio near 2.
//   engine_scaling [N] [FILTER]   (default 32000 repetitions; FILTER picks families by name)
#include "engine/markdown.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <time.h>
#include <utility>
#include <vector>

namespace {

// One family of pathological inputs: make(k) builds the source from k repetitions of its pattern,
// and options are the conversion options that main passes for it.
struct family {
    const char* name;
    std::uint64_t options;
    std::function<std::string(int)> make;
};

// Reserves the full size up front so the appends never reallocate; an n of zero or less gives an
// empty string.
std::string repeat(const std::string& piece, int n) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// CPU time of this thread, so that other work on the machine counts less.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The result stays in out until after the return expression is evaluated, so freeing the HTML is
// not counted in the time.
double time_once(const std::string& source, std::uint64_t options) {
    double start = thread_seconds();
    std::string out = markdown::convert_markdown_text(source, options, markdown::OUTPUT_HTML);
    return thread_seconds() - start;
}

// Best of five for both sizes, taken in turns after one warm-up run of the
// larger input, so that both see the allocator in the same state.
std::pair<double, double> time_pair(const std::string& small, const std::string& large, std::uint64_t options) {
    // The warm-up time is discarded; only the five alternating runs below count.
    time_once(large, options);
    // 1e9 seconds stands for "no run yet", so the first measured time always replaces it.
    double a = 1e9, b = 1e9;
    for (int i = 0; i < 5; ++i) {
        a = std::min(a, time_once(small, options));
        b = std::min(b, time_once(large, options));
    }
    return {a, b};
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // atoi yields 0 for a non-numeric argument, which makes every generated input empty or nearly
    // so.
    int n = argc > 1 ? std::atoi(argv[1]) : 32000;
    const std::uint64_t app = 0x20872;
    // All families share the app options, and the two critic families each OR one more bit into
    // them.
    std::vector<family> families = {
        {"nested [", app, [](int k) { return repeat("[", k) + "x\n"; }},
        {"nested closed links", app, [](int k) { return repeat("[", k) + "a" + repeat("](b)", k) + "\n"; }},
        {"link targets (((", app, [](int k) { return "[a](" + repeat("(", k) + "\n"; }},
        {"* run", app, [](int k) { return repeat("*", k) + "\n"; }},
        {"*a openers", app, [](int k) { return repeat("*a ", k) + "\n"; }},
        {"**a _b openers", app, [](int k) { return repeat("**a _b ", k) + "\n"; }},
        {"emphasis runs *a**b*", app, [](int k) { return repeat("*a**b* ", k) + "\n"; }},
        {"nested > ", app, [](int k) { return repeat("> ", k) + "x\n"; }},
        {"> lines", app, [](int k) { return repeat("> a\n", k); }},
        {"<div> lines", app, [](int k) { return repeat("<div>\n", k) + "\n"; }},
        {"unclosed <div> blocks", app, [](int k) { return repeat("<div>\n\n", k); }},
        {"unclosed <del> blocks", app, [](int k) { return repeat("<del>\n\n", k); }},
        {"unclosed <!--", app, [](int k) { return repeat("<!-- a\n\n", k); }},
        {"unclosed <script>", app, [](int k) { return repeat("a <script> ", k) + "\n"; }},
        {"{++ unclosed (critic)", app | 0x1000, [](int k) { return repeat("{++ a ", k) + "\n"; }},
        {"{++ unclosed (accept)", app | 0x2000, [](int k) { return repeat("{++ a ", k) + "\n"; }},
        {"many $", app, [](int k) { return repeat("$a ", k) + "\n"; }},
        {"many $$", app, [](int k) { return repeat("$$a ", k) + "\n"; }},
        {"backtick runs", app, [](int k) { return repeat("`a ``b ", k) + "\n"; }},
        {"smart quotes 'a", app, [](int k) { return repeat("'a \"b ", k) + "\n"; }},
        {"note refs [^", app, [](int k) { return repeat("[^a ", k) + "\n"; }},
        {"labels opening ** [**a]", app, [](int k) { return repeat("[**a] ", k) + "\n"; }},
        {"links of labels opening * [*a](u)", app, [](int k) { return repeat("[*a](u) ", k) + "\n"; }},
        {"pictures of labels opening ** ![**a]", app, [](int k) { return repeat("![**a] ", k) + "\n"; }},
        {"unclosed citation keys [#a", app, [](int k) { return repeat("[#a ", k) + "\n"; }},
        {"openers between code marks `***", app, [](int k) { return repeat("`***", k) + "\n"; }},
        {"labels and *** spans holding the next", app, [](int k) { return repeat("[**[a******u)***[]", k) + "\n"; }},
        {"long line", app, [](int k) { return repeat("word ", k) + "\n"; }},
        {"long paragraph", app, [](int k) { return repeat("word word word\n", k); }},
        {"headings", app, [](int k) { return repeat("# h\n", k); }},
        {"rules", app, [](int k) { return repeat("---\n", k); }},
        {"nested list items", app, [](int k) {
             std::string out;
             // Indentation steps by four spaces and wraps every 64 items, so i = 65 gets 4 spaces
             // again and nesting depth never exceeds 64.
             for (int i = 0; i < k; ++i) out += std::string(static_cast<std::size_t>(4 * (i % 64)), ' ') + "- x\n";
             return out;
         }},
        {"table rows", app, [](int k) { return "| a | b |\n|---|---|\n" + repeat("| 1 | 2 |\n", k) + "\n"; }},
    };
    int failures = 0;
    std::printf("%-26s %10s %10s %10s %6s\n", "family", "bytes(n)", "t(n) ms", "t(2n) ms", "ratio");
    const char* filter = argc > 2 ? argv[2] : nullptr;
    for (const family& f : families) {
        // Plain substring match on the family name; an empty FILTER matches every family, because
        // find("") returns 0.
        if (filter && std::string(f.name).find(filter) == std::string::npos) continue;
        std::string small = f.make(n);
        std::string large = f.make(2 * n);
        auto [a, b] = time_pair(small, large, f.options);
        // The 1e-6 s floor keeps the ratio finite when the small input measures as zero time.
        double ratio = b / std::max(a, 1e-6);
        // Both conditions are needed: with t(n) = 1 ms and t(2n) = 3 ms the ratio is 3, but 3 ms
        // is under 5 ms, so the row is not flagged.
        bool bad = ratio > 2.5 && b > 0.005;
        failures += bad;
        std::printf("%-26s %10zu %10.2f %10.2f %6.2f%s\n", f.name, small.size(), a * 1000, b * 1000, ratio,
                    bad ? "  <-- superlinear" : "");
    }
    // The denominator is every family in the list, including those skipped by the filter.
    std::printf("%d of %zu families above 2.5x\n", failures, families.size());
    // A nonzero exit code when any family was flagged lets a script treat superlinear growth as a
    // failure.
    return failures ? 1 : 0;
}
