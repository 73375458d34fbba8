// Fuzzes whole conversions in every output format and under every option bit.
#include "engine_fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine_fuzz::run_input(data, size);
    return 0;
}
