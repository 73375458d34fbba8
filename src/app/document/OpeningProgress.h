#pragma once
// Reading a document file without holding the application: the file is read, decoded (a Word
// file converted by LibreOffice) and its words counted on a worker thread while the event loop
// goes on, so every other window keeps taking input; a small window says which file is being
// read and how far it got, and its Cancel calls the reading off. Opening, reverting and taking
// in another program's change all read large files and Word files this way.

#include "editor/document/DocumentFormat.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
struct DocumentContents;

class OpeningProgressWindow : public QDialog {
    Q_OBJECT

public:
    explicit OpeningProgressWindow(const QString& fileName, qint64 size, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    // A size as the window says it ("3.2 MB").
    static QString sizeText(qint64 size);
    // Between 0 and 1.
    void setFractionCompleted(double fraction);
    // A bar that only says work goes on, for work that tells nothing of how far it got.
    void setIndeterminate();
    QLabel* messageLabel() const { return m_message; }
    QProgressBar* progressBar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The window it stands over, which has the keys back when this one goes.
    QWidget* standsOver() const { return m_over; }
    void setStandsOver(QWidget* window) { m_over = window; }

private:
    QPointer<QWidget> m_over;
    QLabel* m_message = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};

namespace OpeningProgress {

// From this size on a file is read and counted on a worker thread, with the progress shown and a
// way to call it off, while every window goes on taking input. Below it reading takes well under
// a tenth of a second, too short to show anything for. A file LibreOffice converts takes seconds
// at any size (QuilloDocument::readsOnWorker).
inline constexpr qint64 largeFileSize = 2LL * 1024 * 1024;

// How the reading window shows.
struct Presentation {
    // The document window whose text the reading replaces: the reading window stands over it.
    // None for an opening, which stands over the active window and blocks nothing.
    QWidget* documentWindow = nullptr;
    // Whether the reading window is modal to the document window, which then takes no input
    // meanwhile (a revert the user asked for); every other window still does. Without it the
    // document window goes on taking keys, and whoever reads decides what typing meanwhile means.
    bool blocksDocumentWindow = true;
    // Said in place of "Opening “name” (size)…" and of the title "Opening “name”", with %1 the
    // file's name and %2 its size.
    QString message;
    QString title;
    // The bar only says that work goes on.
    bool indeterminate = false;
    // Given the window once it is up, to call the reading off from elsewhere (reject()).
    std::function<void(OpeningProgressWindow&)> whileUp;
};

// Reads the file as DocumentContents::read does, on a worker thread, with the window up
// meanwhile. False when the user cancelled (the window's Cancel, Escape or its close box), the
// reading was called off or the application quit meanwhile; the worker then stops at its next
// look. When read, the window is handed to `shown`, still up, for the caller to close once the
// text stands in its place.
bool read(const QUrl& url, DocumentFormat format, qint64 size, DocumentContents* contents,
          std::unique_ptr<OpeningProgressWindow>* shown, const Presentation& presentation = {});

// Takes down a window handed over by read(); the window it stood over is active again when the
// reading window was.
void close(std::unique_ptr<OpeningProgressWindow>& window);

// Whether a file is being read through read() now: work that would take the main thread for a
// moment and can wait (the preview's warm-up) waits for it.
bool isReading();

} // namespace OpeningProgress
