#pragma once
// One fuzz input read by the HTML reader, shared by the libFuzzer target and the test that
// replays the inputs the fuzzers once found. The first byte's lowest bit set reads the engine's
// notes as footnotes, as the rich-text exports do; clear, they stay a list, as pasted HTML does.
// The rest is the page, as UTF-8. The reader takes any page: a fault is a crash or a sanitizer's
// report, never a refusal.

#include <cstddef>
#include <cstdint>

namespace htmlreaderfuzz {

// The number of characters of the text read.
std::size_t readHTML(const std::uint8_t* data, std::size_t size);

// The reader needs a Qt application (fonts); made once, on the offscreen platform.
void ensureApplication();

} // namespace htmlreaderfuzz
