#pragma once
// Where a link the user clicked in the preview goes. Web and mail links go to the desktop; a
// document Quillo reads (Markdown, text, rich text) opens in a window of its own; any other file
// goes to the desktop's application for it, except programs, launchers and special files, which
// a document never starts. A file that is missing or can't be opened is told in a window, never dropped.

#include <QPointer>
#include <QUrl>
#include <QWidget>

class PreviewLinks {
public:
    explicit PreviewLinks(QWidget* window) : m_window(window) {}

    void open(const QUrl& url) const;

    // What becomes of a clicked link's URL.
    enum class Route { Desktop, Document, Missing, Refused };
    static Route routeForURL(const QUrl& url);

private:
    void tell(const QString& text, const QString& informative) const;

    QPointer<QWidget> m_window;
};
