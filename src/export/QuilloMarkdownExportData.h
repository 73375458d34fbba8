#pragma once
// What the document window hands to an export: the window that hosts panels and sheets (its
// file path is the document's location), the document title and the Markdown source.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QuilloMarkdownExportData {
public:
    QWidget* window() const { return m_window; }
    void setWindow(QWidget* window) { m_window = window; }
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString content() const { return m_content; }
    void setContent(const QString& content) { m_content = content; }

private:
    QPointer<QWidget> m_window;
    QString m_title;
    QString m_content;
};

// The document file shown in a window (its represented file), or an empty URL for an unsaved document.
QUrl representedURLOfWindow(const QWidget* window);
// The folder of the window's document, or an empty URL for an unsaved document.
QUrl documentFolderURLOfWindow(const QWidget* window);
