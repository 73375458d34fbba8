// Fuzzes whole conversions: the first three bytes pick the option bits, the
// fourth the output format, the rest is the source.
#include "engine/markdown.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint64_t options = (static_cast<std::uint64_t>(data[0]) | static_cast<std::uint64_t>(data[1]) << 8 |
                             static_cast<std::uint64_t>(data[2]) << 16) & 0xFFFFF;
    int format = 1 + data[3] % 13;
    std::string_view source(reinterpret_cast<const char*>(data + 4), size - 4);
    std::string out = markdown::convert_markdown_text(source, options, format);
    if (data[3] & 0x80) {
        markdown::markdown_metadata_keys(source, options);
        markdown::markdown_metadata_value(source, options, "title");
    }
    return static_cast<int>(out.size() & 0);
}
