// Fuzzes the note-store and user-store clients' reading of a Thrift reply: the input's first two
// bytes pick the call and the reading, the rest is the reply.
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
    if (replyfuzz::readThrift(data, size) == replyfuzz::Outcome::Fault)
        std::abort();
    return 0;
}
