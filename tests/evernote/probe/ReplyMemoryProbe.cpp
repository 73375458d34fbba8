// Runs one request through a connection operation in a process of its own and reports how it
// ended and how much the process's peak memory grew meanwhile, for the tests that bound the
// memory a refused reply costs.
//
//   reply_memory_probe <networking|note> <url> <trusted authority PEM or -> [GET|POST]
//
// A first request to the URL with "?warm-up" appended starts the network thread and the TLS
// machinery, so that only the reply itself is measured. Once the measured request's connection
// has been made, the probe prints "started" (a peer may answer then, or at once without waiting
// for it). A POST sends a short body, as the XML-RPC and note-store calls do. Then prints
// "code=<error code> grew=<kB>".

#include "evernote/ENNetworkThread.h"
#include "evernote/ENQNURLConnectionOperation.h"
#include "net/NetworkRequestThread.h"
#include "net/QNHTTPRequestOperation.h"
#include "net/ServerTrust.h"
#include "support/ProcessMemory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSemaphore>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

std::shared_ptr<QNURLConnectionOperation> run(const QString& kind, const QUrl& url, const QString& method,
                                              bool tellsStart = false)
{
    net::URLRequest request(url);
    if (method == QLatin1String("POST")) {
        request.setHTTPMethod(method);
        request.setValueForHTTPHeaderField(QStringLiteral("text/xml"), QStringLiteral("Content-Type"));
        request.setHTTPBody("<?xml version=\"1.0\"?><methodCall><methodName>probe</methodName></methodCall>");
    }
    std::shared_ptr<QNURLConnectionOperation> operation;
    if (kind == QLatin1String("note"))
        operation = std::make_shared<ENQNURLConnectionOperation>(request);
    else
        operation = std::make_shared<QNHTTPRequestOperation>(request);
    operation->start();
    if (tellsStart) {
        // The thread makes the connection in the order asked: a block asked after it runs after.
        net::NetworkRequestThread& thread =
            kind == QLatin1String("note") ? ENNetworkThread::thread() : net::NetworkRequestThread::shared();
        const auto made = std::make_shared<QSemaphore>();
        thread.perform([made] { made->release(); });
        if (!made->tryAcquire(1, 60000))
            return operation;
        std::printf("started\n");
        std::fflush(stdout);
    }
    QDeadlineTimer deadline(60000);
    while (!operation->isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return operation;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: reply_memory_probe <networking|note> <url> <authority PEM or -> [GET|POST]\n");
        return 2;
    }
    const QString method = argc == 5 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("GET");
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const QUrl url(QString::fromLocal8Bit(argv[2]));
    const QString authority = QString::fromLocal8Bit(argv[3]);
    if (authority != QLatin1String("-")) {
        net::setAdditionalTrustProvider([authority] {
            QFile file(authority);
            return file.open(QIODevice::ReadOnly) ? QSslCertificate::fromData(file.readAll(), QSsl::Pem)
                                                  : QList<QSslCertificate>();
        });
    }
    QUrl warmUp = url;
    warmUp.setQuery(QStringLiteral("warm-up"));
    if (!run(kind, warmUp, method)->isFinished())
        return 3;

    testsupport::resetPeakResident();
    const qint64 baseline = testsupport::processMemoryKB("VmRSS");
    const auto operation = run(kind, url, method, true);
    const qint64 peak = testsupport::processMemoryKB("VmHWM");
    if (!operation->isFinished())
        return 3;
    std::printf("code=%lld grew=%lld\n", static_cast<long long>(operation->QNURLConnectionOperation::error().code),
                static_cast<long long>(peak - baseline));
    return 0;
}
