// Fuzzes the RTF reader with the input as the file.
#include "ReaderFuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    readerfuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (readerfuzz::readRTF(data, size) == readerfuzz::Outcome::Fault)
        std::abort();  // refused without saying why
    return 0;
}
