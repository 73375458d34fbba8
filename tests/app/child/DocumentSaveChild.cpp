// A child process for the document tests: opens the document at the given path and saves it
// again and again, its text switching between two versions, until it is killed. Every finished
// save is reported on standard output, so the test knows the loop is running. With "autosave",
// each save is the autosave the timer runs, written on a worker thread.
//
//   document_save_child <path> <old text file> <new text file> [autosave]

#include "app/document/QuilloDocument.h"
#include "editor/text/AttributedString.h"
#include "editor/text/TextStorage.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <cstdio>
#include <cstring>

namespace {

QString readText(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "autosave") == 0)) {
        std::fprintf(stderr, "usage: document_save_child <path> <old text file> <new text file> [autosave]\n");
        return 2;
    }
    const bool autosave = argc == 5;
    QCoreApplication app(argc, argv);
    const QString versions[2] = {readText(argv[2]), readText(argv[3])};
    QuilloDocument document;
    const QUrl url = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
    platform::Error error;
    if (!document.readFromURL(url, kUTTypePlainText, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
        return 1;
    }
    document.setFileURL(url);
    // The counts of a window's bottom bar play no part in saving.
    document.textStorage()->setTextCounters(nullptr);
    for (quint64 round = 1;; ++round) {
        document.textStorage()->setAttributedString(AttributedString(versions[round % 2]));
        document.updateChangeCount(DocumentChange::Done);
        if (autosave) {
            document.autosaveInBackground();
            if (!document.isSavingInBackground()) {
                std::fprintf(stderr, "the autosave did not start\n");
                return 1;
            }
            while (document.isSavingInBackground())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (document.isDocumentEdited()) {
                std::fprintf(stderr, "the autosave failed\n");
                return 1;
            }
        } else if (!document.saveDocument(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
            return 1;
        }
        std::printf("saved %llu\n", static_cast<unsigned long long>(round));
        std::fflush(stdout);
    }
}
