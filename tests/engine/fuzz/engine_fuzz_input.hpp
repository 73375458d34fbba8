// One fuzz input run through the engine, shared by the libFuzzer target and the
// test that replays the inputs the fuzzer once found: the first three bytes
// pick the option bits, the fourth the output format (and, with its top bit,
// the metadata queries), the rest is the source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine_fuzz {

// The bytes written, over all the conversions and queries the input asked for.
std::size_t run_input(const std::uint8_t* data, std::size_t size);

} // namespace engine_fuzz
