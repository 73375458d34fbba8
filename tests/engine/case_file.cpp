/*
 * Parses .case fixture files into test_case records. read_corpus takes every .case file in a
 * directory, sorts the paths and joins their cases in that order. read_case_file reads all lines
 * first, then walks them with one index: single-line keywords fill one field each, while "input:"
 * and "expect:" consume the following lines up to the next keyword line. Each "%%%%" line, and the
 * end of the file, closes the current case through finish, which builds and sanitises its name.
 * Problems go into one error string, and parsing carries on after them.
 */
#include "case_file.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corpus {

// A backslash as the last character is kept, and unknown escapes keep their backslash ("\q" stays
// "\q"). "\x" needs two more characters after it, so "a\x41" gives "aA"; a "\x" too near the end
// adds nothing.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char e = text[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        case 'x':
            if (i + 2 < text.size()) {
                out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            }
            break;
        default: out += '\\'; out += e; break;
        }
    }
    return out;
}

// Names map to their 1-based position, so "rtf" gives 8. Anything else is parsed with base 0 (so
// "0x8" and "010" work), and an empty name or trailing characters give -1.
int format_from_name(const std::string& name) {
    static const char* const names[] = {"html", "text", "latex", "memoir", "beamer", "opml", "odf", "rtf",
                                        "critic-accept", "critic-reject", "critic-highlight", "lyx", "toc"};
    for (int i = 0; i < 13; ++i)
        if (name == names[i]) return i + 1;
    char* end = nullptr;
    long n = std::strtol(name.c_str(), &end, 0);
    return (end && *end == '\0' && !name.empty()) ? static_cast<int>(n) : -1;
}

namespace {
// Only one blank after the key is dropped, so "name:  x" leaves " x".
bool keyword(const std::string& line, const std::string& key, std::string& rest) {
    if (line.compare(0, key.size(), key) != 0) return false;
    rest = line.substr(key.size());
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    return true;
}

// Any line starting with one of these ends an "input:" or "expect:" block.
bool is_keyword_line(const std::string& line) {
    static const char* const keys[] = {"name:", "options:", "format:", "input:", "expect:", "input~:", "expect~:",
                                       "contains:", "absent:", "%%%%"};
    for (const char* k : keys)
        if (line.rfind(k, 0) == 0) return true;
    return false;
}
} // namespace

void PrintTo(const test_case& c, std::ostream* out) { *out << c.name << " (" << c.location << ")"; }

std::vector<test_case> read_case_file(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return {};
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string stem = std::filesystem::path(path).stem().string();
    std::vector<test_case> cases;
    test_case current;
    bool started = false;
    // Does nothing until a keyword has started a case. For a file "lists.case", an unnamed third
    // case becomes "lists_3", and a name "a-b" becomes "lists_a_b".
    auto finish = [&] {
        if (!started) return;
        if (current.name.empty()) current.name = std::to_string(cases.size() + 1);
        current.name = stem + "_" + current.name;
        for (char& c : current.name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        cases.push_back(current);
        current = test_case{};
        started = false;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::string rest;
        // A "#" line is skipped only between cases; inside a case it falls through to the
        // unexpected-line error.
        if (line.rfind("#", 0) == 0 && !started) continue;
        if (line == "%%%%") {
            finish();
            continue;
        }
        // Updated on each line until a keyword starts the case, so it ends up pointing at that
        // keyword's line.
        if (!started) current.location = path + ":" + std::to_string(i + 1);
        if (keyword(line, "name:", rest)) { started = true; current.name = rest; }
        else if (keyword(line, "options:", rest)) { started = true; current.options = std::strtoull(rest.c_str(), nullptr, 0); }
        else if (keyword(line, "format:", rest)) {
            started = true;
            current.format = format_from_name(rest);
            // The case is still kept, with format -1.
            if (current.format < 0) error = path + ": unknown format " + rest;
        } else if (keyword(line, "input~:", rest)) { started = true; current.input = unescape(rest); }
        else if (keyword(line, "expect~:", rest)) { started = true; current.has_expected = true; current.expected = unescape(rest); }
        else if (keyword(line, "contains:", rest)) { started = true; current.contains.push_back(unescape(rest)); }
        else if (keyword(line, "absent:", rest)) { started = true; current.absent.push_back(unescape(rest)); }
        else if (line == "input:" || line == "expect:") {
            started = true;
            bool input = line == "input:";
            std::string text;
            bool first = true;
            // Input lines each end with a newline. Expect lines are joined by newlines with none
            // after the last, so lines "a", "b", "<<newline>>" give "a\nb\n". In input,
            // "<<newline>>" is taken literally.
            while (i + 1 < lines.size() && !is_keyword_line(lines[i + 1])) {
                if (input) text += lines[++i] + "\n";
                else if (lines[i + 1] == "<<newline>>") {
                    ++i;
                    text += "\n";
                } else {
                    if (!first) text += "\n";
                    text += lines[++i];
                }
                first = false;
            }
            if (input) current.input = text;
            else {
                current.has_expected = true;
                current.expected = text;
            }
        } else if (!line.empty()) {
            // The string is overwritten, so only the last problem survives; parsing continues.
            error = path + ":" + std::to_string(i + 1) + ": unexpected line: " + line;
        }
    }
    // The last case needs no closing "%%%%".
    finish();
    return cases;
}

std::vector<test_case> read_corpus(const std::string& directory, std::string& error) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == ".case") files.push_back(entry.path().string());
    // directory_iterator's order is unspecified, and sorting makes the case order repeatable;
    // error is shared across all files, so the last problem wins.
    std::sort(files.begin(), files.end());
    std::vector<test_case> all;
    for (const std::string& file : files) {
        std::vector<test_case> cases = read_case_file(file, error);
        all.insert(all.end(), cases.begin(), cases.end());
    }
    return all;
}

} // namespace corpus
