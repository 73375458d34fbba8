#include "publishing/QPResourceInspection.h"

#include "publishing/QPResourceDetector.h"

#include "platform/Dispatch.h"
#include "platform/RegularFile.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMutex>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

QPResourceFacts QPResourceFacts::of(const QUrl& file, const QUrl& documentURL)
{
    QPResourceFacts facts;
    if (!file.isLocalFile())
        return facts;
    const QString path = file.toLocalFile();
    // Opened only when it is a regular file: a pipe or a device named by the text never makes the
    // look wait.
    platform::RegularFile opened = platform::RegularFile::open(path);
    switch (opened.refusal()) {
    case platform::RegularFile::Refusal::None:
    case platform::RegularFile::Refusal::NoPermission:
        facts.kind = QFileInfo(path).isSymLink() ? Kind::Link : Kind::File;
        break;
    case platform::RegularFile::Refusal::Folder:
        facts.kind = Kind::Folder;
        break;
    case platform::RegularFile::Refusal::Missing:
        facts.kind = Kind::Missing;
        break;
    default:
        facts.kind = Kind::Other;
        break;
    }
    if (opened.isOpen()) {
        const std::optional<QByteArray> head = opened.readHead(512);
        facts.mimeType = QMimeDatabase().mimeTypeForFileNameAndData(path, head.value_or(QByteArray())).name();
    }
    // Judged on the file just opened, not on whatever the name stands for a moment later.
    facts.pictureInDocumentFolder = QPResourceDetector::isOpenPictureInDocumentFolder(opened, file, documentURL);
    return facts;
}

// What the pool thread and the inspection share; the pool thread holds it until it is done, the
// inspection until it is deleted.
struct QPResourceInspection::Job {
    QList<QUrl> files;
    QUrl documentURL;
    std::atomic_bool cancelled{false};
    QMutex mutex;
    // Batches looked at and not delivered yet, by their first file; done once the last is in.
    QList<std::pair<qsizetype, QList<QPResourceFacts>>> ready;
    bool done = false;
};

QPResourceInspection::QPResourceInspection(const QList<QUrl>& files, const QUrl& documentURL, QObject* parent)
    : QObject(parent), m_documentURL(documentURL), m_job(std::make_shared<Job>())
{
    m_job->files = files;
    m_job->documentURL = documentURL;
    // One batch a turn: batches that came together are still handed over in turns of their own.
    m_delivery.setSingleShot(true);
    m_delivery.setInterval(0);
    connect(&m_delivery, &QTimer::timeout, this, &QPResourceInspection::deliverNextBatch);

    QPointer<QPResourceInspection> self(this);
    auto job = m_job;
    const auto wake = [job, self] {
        platform::Dispatch::mainAsync([self] {
            if (self && !self->m_delivery.isActive())
                self->m_delivery.start();
        });
    };
    platform::Dispatch::globalAsync([job, wake] {
        for (qsizetype first = 0; first < job->files.size(); first += batchSize) {
            QList<QPResourceFacts> batch;
            const qsizetype end = std::min(first + batchSize, job->files.size());
            for (qsizetype i = first; i < end; ++i) {
                if (job->cancelled)
                    return;
                batch.append(QPResourceFacts::of(job->files.at(i), job->documentURL));
            }
            {
                QMutexLocker lock(&job->mutex);
                job->ready.append({first, batch});
            }
            wake();
        }
        {
            QMutexLocker lock(&job->mutex);
            job->done = true;
        }
        wake();
    });
}

QPResourceInspection::~QPResourceInspection()
{
    m_job->cancelled = true;
}

void QPResourceInspection::deliverNextBatch()
{
    std::optional<std::pair<qsizetype, QList<QPResourceFacts>>> batch;
    bool more = false;
    bool done = false;
    {
        QMutexLocker lock(&m_job->mutex);
        if (!m_job->ready.isEmpty())
            batch = m_job->ready.takeFirst();
        more = !m_job->ready.isEmpty();
        done = m_job->done && m_job->ready.isEmpty();
    }
    if (batch) {
        // Whoever takes the facts may end the inspection (to start one against a document that
        // moved, say).
        QPointer<QPResourceInspection> self(this);
        emit factsArrived(batch->first, batch->second);
        if (!self)
            return;
    }
    if (more) {
        m_delivery.start();
    } else if (done && !m_finished) {
        m_finished = true;
        emit finished();
    }
}
