#pragma once
// The local files a document links to, looked at on a pool thread for the publish sheet's list:
// whether each is there and what it is (for its row's icon), and whether it is a picture in the
// document's folder (what Upload may send without asking, judged by its first bytes). Each look
// costs calls to the file system and a read, and a long document names thousands of files: on the
// event loop that was seconds during which no window took a key.
//
// The facts come back on the main thread in the files' order, a batch at a time, each batch in a
// turn of the event loop of its own, so that keys and paints go on between them. They are the
// files as they were when looked at, judged against the document's file as it was then: whoever
// puts them in place checks that the document still stands where it stood. Deleting the
// inspection stops the work; nothing more is delivered.

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

struct QPResourceFacts {
    enum class Kind { Missing, File, Link, Folder, Other };
    Kind kind = Kind::Missing;
    // The file's type by its name and first bytes ("image/png"); empty for anything but a file
    // that could be read.
    QString mimeType;
    // A picture in the document's folder or a folder below it (QPResourceDetector).
    bool pictureInDocumentFolder = false;

    // Looks at one file, on the calling thread.
    static QPResourceFacts of(const QUrl& file, const QUrl& documentURL);
};

class QPResourceInspection : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype batchSize = 64;

    // Starts looking at once.
    QPResourceInspection(const QList<QUrl>& files, const QUrl& documentURL, QObject* parent = nullptr);
    ~QPResourceInspection() override;

    // The document's file the facts are judged against.
    QUrl documentURL() const { return m_documentURL; }
    // Every batch has been delivered.
    bool isFinished() const { return m_finished; }

signals:
    // The facts of the files from first on, in order.
    void factsArrived(qsizetype first, const QList<QPResourceFacts>& facts);
    // After the last batch (at once for no files).
    void finished();

private:
    struct Job;
    void deliverNextBatch();

    QUrl m_documentURL;
    std::shared_ptr<Job> m_job;
    QTimer m_delivery;
    bool m_finished = false;
};
