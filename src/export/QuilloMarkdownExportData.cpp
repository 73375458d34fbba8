/*
 * Turns a widget's top-level window file path into file URLs: the document file itself, or its
 * folder. An unsaved document gives empty URLs.
 */
#include "export/QuilloMarkdownExportData.h"

#include <QFileInfo>

QUrl representedURLOfWindow(const QWidget* window)
{
    if (!window)
        return {};
    const QString path = window->window()->windowFilePath();
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QUrl documentFolderURLOfWindow(const QWidget* window)
{
    const QUrl file = representedURLOfWindow(window);
    if (file.isEmpty())
        return {};
    QString folder = QFileInfo(file.toLocalFile()).absolutePath();
    // The trailing slash makes relative paths resolve inside the folder instead of beside it.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QUrl::fromLocalFile(folder);
}
