// Fuzzes the HTML reader that turns the engine's pages (and the raw HTML a document holds) into
// rich text for the RTF, RTFD and Word exports and the rich-text clipboard.
#include "HTMLReaderFuzzInput.h"

#include <QCoreApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    htmlreaderfuzz::ensureApplication();
    // The font caches that the first page fills belong to the application: it goes before the
    // leak check at exit, and takes them with it.
    std::atexit([] { delete QCoreApplication::instance(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    htmlreaderfuzz::readHTML(data, size);
    return 0;
}
