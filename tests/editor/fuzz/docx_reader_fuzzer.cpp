// Fuzzes the Word reader with an archive made of the input's parts (or the input itself).
#include "ReaderFuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    readerfuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (readerfuzz::readDOCX(data, size) == readerfuzz::Outcome::Fault)
        std::abort();  // refused without saying why
    return 0;
}
