#pragma once
// Where a link the user clicked in the preview goes. Web and mail links go to the desktop; a
// document Quillo reads (Markdown, text, rich text) opens in a window of its own, and a picture
// goes to the desktop's viewer. Any other file is opened by the desktop's application for it
// only once the user agrees, asked with the file's full path (a document's links may have been
// written by someone else, and the link's text can hide where it leads); programs and special
// files a document never starts. A file that is missing or can't be opened is told in a window,
// never dropped.

#include <QPointer>
#include <QUrl>
#include <QWidget>

class PreviewLinks {
public:
    explicit PreviewLinks(QWidget* window) : m_window(window) {}

    void open(const QUrl& url) const;

    // What becomes of a clicked link's URL.
    enum class Route { Desktop, Document, Missing, Refused, Ask };
    static Route routeForURL(const QUrl& url);

private:
    void ask(const QString& path) const;
    void openWithDesktop(const QUrl& url, const QString& name) const;
    void tell(const QString& text, const QString& informative) const;

    QPointer<QWidget> m_window;
};
