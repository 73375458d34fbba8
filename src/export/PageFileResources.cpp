#include "export/PageFileResources.h"

#include "platform/PictureFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QMimeDatabase>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <atomic>
#include <memory>
#include <optional>

const QByteArray PageFileResources::scheme = QByteArrayLiteral("quillo-file");

namespace {

// The scheme must be known before the web engine starts: at load time, ahead of main().
void registerScheme()
{
    QWebEngineUrlScheme resources(PageFileResources::scheme);
    resources.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local like file:, so that a page based on a document's file (or a data page handed over
    // inline) may load it, and no web page may.
    resources.setFlags(QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(resources);
}
Q_CONSTRUCTOR_FUNCTION(registerScheme)

std::atomic<qint64> timeLimitMilliseconds{10000};

// Never destroyed: a read stuck on a stalled mount must not hold the application's exit, as a
// pool that waits for its threads when it goes would. Its object also carries the answers back
// to the main thread.
QThreadPool* readers()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(4);
        made->setExpiryTimeout(5000);
        return made;
    }();
    return pool;
}

struct Answer {
    std::optional<QByteArray> bytes;
    QByteArray mimeType;
};

} // namespace

PageFileResources::PageFileResources(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

QUrl PageFileResources::resourceURLForFileURL(const QUrl& fileURL)
{
    if (!fileURL.isValid() || !fileURL.isLocalFile())
        return {};
    const QString path = fileURL.toLocalFile();
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    QUrl url;
    url.setScheme(QString::fromLatin1(scheme));
    url.setPath(path);
    return url;
}

QUrl PageFileResources::fileURLForResourceURL(const QUrl& resourceURL)
{
    if (resourceURL.scheme() != QLatin1String(scheme) || !resourceURL.host().isEmpty())
        return {};
    const QString path = resourceURL.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    return QUrl::fromLocalFile(path);
}

void PageFileResources::installOn(QWebEngineProfile* profile)
{
    if (!profile || profile->urlSchemeHandler(scheme))
        return;
    profile->installUrlSchemeHandler(scheme, new PageFileResources(profile));
}

void PageFileResources::setTimeLimit(std::chrono::milliseconds limit)
{
    timeLimitMilliseconds = limit.count();
}

std::chrono::milliseconds PageFileResources::timeLimit()
{
    return std::chrono::milliseconds(timeLimitMilliseconds.load());
}

void PageFileResources::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl file = fileURLForResourceURL(job->requestUrl());
    if (file.isEmpty() || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    // The job answers once: with the read, or failed when the time is up, whichever is first.
    QPointer<QWebEngineUrlRequestJob> pending(job);
    auto answered = std::make_shared<bool>(false);
    QTimer::singleShot(timeLimit(), job, [pending, answered] {
        if (pending && !std::exchange(*answered, true))
            pending->fail(QWebEngineUrlRequestJob::RequestFailed);
    });
    const QString path = file.toLocalFile();
    QThreadPool* pool = readers();
    pool->start([pool, pending, answered, path] {
        auto answer = std::make_shared<Answer>();
        answer->bytes = platform::readPictureFile(path);
        if (answer->bytes)
            answer->mimeType = QMimeDatabase().mimeTypeForFileNameAndData(path, *answer->bytes).name().toLatin1();
        QMetaObject::invokeMethod(pool, [pending, answered, answer] {
            if (!pending || std::exchange(*answered, true))
                return;
            if (!answer->bytes) {
                pending->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            // Owned by the job, which reads it on the engine's side until it is done.
            auto* body = new QBuffer(pending);
            body->setData(std::move(*answer->bytes));
            body->open(QIODevice::ReadOnly);
            pending->reply(answer->mimeType, body);
        }, Qt::QueuedConnection);
    });
}
