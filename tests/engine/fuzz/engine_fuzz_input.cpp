#include "engine_fuzz_input.hpp"

#include "engine/markdown.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace engine_fuzz {

std::size_t run_input(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // Every option bit the engine knows, so that every reading and writer path is reached.
    std::uint64_t options = (static_cast<std::uint64_t>(data[0]) | static_cast<std::uint64_t>(data[1]) << 8 |
                             static_cast<std::uint64_t>(data[2]) << 16) & 0xFFFFF;
    int format = 1 + data[3] % 13;
    std::string_view source(reinterpret_cast<const char*>(data + 4), size - 4);
    // Bit 6 of the format byte hands the source over instead of lending it;
    // bit 5 takes the text through a sink, as it is written.
    struct counting_sink final : markdown::output_sink {
        std::size_t written = 0;
        bool write(std::string_view text) override {
            written += text.size();
            return true;
        }
    } sink;
    const bool owned = data[3] & 0x40;
    std::size_t written = 0;
    if (data[3] & 0x20) {
        if (owned) markdown::convert_owned_markdown_to_sink(std::string(source), options, format, sink);
        else markdown::convert_markdown_to_sink(source, options, format, sink);
        written = sink.written;
    } else {
        const std::string text = owned ? markdown::convert_owned_markdown_text(std::string(source), options, format)
                                       : markdown::convert_markdown_text(source, options, format);
        written = text.size();
        // The text depends on the source and options alone: converted again
        // through the other entry point on a thread of its own (whose storage
        // the allocator takes from another region), it is the same. A text
        // made of what stands at some address (a pointer's bytes read as text,
        // storage given back) differs. Random note ids differ by design.
        if (!(options & markdown::OPT_RANDOM_FOOTNOTE_IDS)) {
            std::string again;
            std::thread([&] {
                again = owned ? markdown::convert_markdown_text(source, options, format)
                              : markdown::convert_owned_markdown_text(std::string(source), options, format);
            }).join();
            if (again != text) {
                std::fprintf(stderr, "engine_fuzz: two conversions of one source differ\n");
                std::abort();
            }
        }
    }
    if (data[3] & 0x80) {
        written += markdown::markdown_metadata_keys(source, options).size();
        written += markdown::markdown_metadata_value(source, options, "title").value_or(std::string()).size();
        written += markdown::markdown_has_metadata(source, options);
    }
    return written;
}

} // namespace engine_fuzz
