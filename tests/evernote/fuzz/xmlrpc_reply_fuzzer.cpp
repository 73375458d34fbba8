// Fuzzes the XML-RPC client's reading of a reply with the input as the reply document.
#include "ReplyFuzzInput.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    // What the readers log about skipped fields would drown the fuzzer's own report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (replyfuzz::readXMLRPC(data, size) == replyfuzz::Outcome::Fault)
        std::abort();
    return 0;
}
