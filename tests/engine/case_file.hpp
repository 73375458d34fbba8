// Reads the engine's corpus fixtures: each case names its option bits, its
// output format, its input and either the exact output or substrings that
// the output must (or must not) hold.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace corpus {

struct test_case {
    std::string name;         // file stem and case name, test-name safe
    std::string location;     // file:line for failure messages
    std::uint64_t options = 0;
    int format = 1;
    std::string input;
    bool has_expected = false;
    std::string expected;
    std::vector<std::string> contains;
    std::vector<std::string> absent;
};

// Case file syntax (one or more cases, separated by a line "%%%%"):
//   # comment
//   name: short_name          (letters, digits, underscores)
//   options: 0x20             (any C integer literal)
//   format: html              (name or number)
//   input:                    lines up to the next keyword; a newline ends each line
//   expect:                   lines up to the next keyword; no newline after the last
//                             (a last line "<<newline>>" stands for a closing newline)
//   contains: text            one required substring (escapes allowed)
//   absent: text              one forbidden substring (escapes allowed)
// "input~:" and "expect~:" take one line with escapes instead (\n \t \\ \xHH),
// for texts whose exact bytes matter (tabs, trailing blanks, no final newline).
// Shown by GoogleTest in failure messages.
void PrintTo(const test_case& c, std::ostream* out);

std::vector<test_case> read_case_file(const std::string& path, std::string& error);
std::vector<test_case> read_corpus(const std::string& directory, std::string& error);
std::string unescape(const std::string& text);
int format_from_name(const std::string& name);

} // namespace corpus
