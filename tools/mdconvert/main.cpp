// mdconvert: converts a Markdown file (or standard input) with given option
// bits and output format and writes the result to standard output as it is
// written; also answers the engine's metadata queries. Exits 1 when the text
// could not be made or written whole (the reason goes to standard error), 0
// otherwise, whatever the input holds.
#include "engine/markdown.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

const char* const format_names[] = {nullptr,  "html",          "text",          "latex",           "memoir",
                                    "beamer", "opml",          "odf",           "rtf",             "critic-accept",
                                    "critic-reject", "critic-highlight", "lyx", "toc"};

int parse_format(const std::string& text) {
    char* end = nullptr;
    long number = std::strtol(text.c_str(), &end, 0);
    if (end && *end == '\0' && !text.empty()) return static_cast<int>(number);
    for (int i = 1; i <= 13; ++i)
        if (text == format_names[i]) return i;
    return -1;
}

void usage() {
    std::fputs("usage: mdconvert [--opts BITS] [--format N|NAME] [--meta KEY | --has-meta | --keys] [FILE]\n"
               "formats: html text latex memoir beamer opml odf rtf critic-accept critic-reject\n"
               "         critic-highlight lyx toc (or their numbers 1 to 13)\n",
               stderr);
}

// Standard output, written piece by piece as the conversion goes: a large
// output is never held whole. The first failed write ends the conversion.
class standard_output final : public markdown::output_sink {
public:
    bool write(std::string_view text) override {
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
        if (!error_) error_ = errno ? errno : EIO;
        return false;
    }
    // The reason the output could not be written, or 0.
    int error() const { return error_; }

private:
    int error_ = 0;
};

// Reads a whole file. A regular file is read in one piece into room for the
// two newlines the conversion closes the text with, so that the text it is
// handed is the only copy of the file; a pipe or another file without a size
// is read as it comes.
bool read_all(FILE* in, std::string& text) {
    struct stat info {};
    if (fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const auto size = static_cast<std::size_t>(info.st_size);
        text.reserve(size + 2);
#if defined(__cpp_lib_string_resize_and_overwrite)
        // Not zeroed first: the read writes every byte it keeps.
        text.resize_and_overwrite(size, [&](char* data, std::size_t room) { return std::fread(data, 1, room, in); });
#else
        text.resize(size);
        text.resize(std::fread(text.data(), 1, size, in));
#endif
    }
    char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, got);
    return !std::ferror(in);
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t options = 0;
    int format = markdown::OUTPUT_HTML;
    std::string file;
    std::string meta_key;
    enum { convert, meta, has_meta, keys } mode = convert;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mdconvert: %s needs a value\n", name);
                return {};
            }
            return argv[++i];
        };
        if (arg == "--opts") {
            std::string text = value("--opts");
            options = std::strtoull(text.c_str(), nullptr, 0);
        } else if (arg == "--format") {
            std::string text = value("--format");
            format = parse_format(text);
            if (format < 1) std::fprintf(stderr, "mdconvert: unknown format \"%s\"\n", text.c_str());
        } else if (arg == "--meta") {
            meta_key = value("--meta");
            mode = meta;
        } else if (arg == "--has-meta") {
            mode = has_meta;
        } else if (arg == "--keys") {
            mode = keys;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "mdconvert: unknown option \"%s\"\n", arg.c_str());
            usage();
        } else {
            file = arg;
        }
    }

    std::string source;
    FILE* in = file.empty() || file == "-" ? stdin : std::fopen(file.c_str(), "rb");
    if (!in || !read_all(in, source)) {
        std::fprintf(stderr, "mdconvert: cannot read \"%s\"\n", file.empty() ? "-" : file.c_str());
        return 1;
    }
    if (in != stdin) std::fclose(in);

    std::string output;
    bool failed = false;
    standard_output out;
    switch (mode) {
    case convert:
        if (format >= 1) {
            std::vector<std::string> problems;
            failed = !markdown::convert_owned_markdown_to_sink(std::move(source), options, format, out, &problems);
            for (const std::string& problem : problems) std::fprintf(stderr, "mdconvert: %s\n", problem.c_str());
        } else {
            failed = true;  // an unknown format name, said above
        }
        break;
    case meta:
        if (auto v = markdown::markdown_metadata_value(source, options, meta_key)) output = *v;
        break;
    case has_meta:
        output = markdown::markdown_has_metadata(source, options) ? "yes\n" : "no\n";
        break;
    case keys:
        output = markdown::markdown_metadata_keys(source, options);
        break;
    }
    if (!output.empty() && !out.write(output)) failed = true;
    if (out.error()) std::fprintf(stderr, "mdconvert: cannot write the output: %s\n", std::strerror(out.error()));
    return failed ? 1 : 0;
}
