#pragma once
// Opening a large document file without holding the application: the file is read, decoded and
// its words counted on a worker thread while the event loop goes on, so every other window keeps
// taking input; a small window says which file is being opened and how far it got, and its
// Cancel calls the opening off.

#include "editor/document/DocumentFormat.h"

#include <QDialog>
#include <QUrl>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
struct DocumentContents;

class OpeningProgressWindow : public QDialog {
    Q_OBJECT

public:
    explicit OpeningProgressWindow(const QString& fileName, qint64 size, QWidget* parent = nullptr);

    // Between 0 and 1.
    void setFractionCompleted(double fraction);
    QLabel* messageLabel() const { return m_message; }
    QProgressBar* progressBar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLabel* m_message = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};

namespace OpeningProgress {

// Reads the file as QuilloDocument::contentsOfURL does, on a worker thread, with the window up
// over the active window meanwhile. False when the user cancelled (the window's Cancel, Escape
// or its close box) or the application quit meanwhile; the worker then stops at its next look.
// When read, the window is handed to `shown`, still up, for the caller to close once the
// document's own window stands in its place.
bool read(const QUrl& url, DocumentFormat format, qint64 size, DocumentContents* contents,
          std::unique_ptr<OpeningProgressWindow>* shown);

} // namespace OpeningProgress
