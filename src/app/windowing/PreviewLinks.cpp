#include "app/windowing/PreviewLinks.h"

#include "app/document/QuilloDocument.h"
#include "app/document/TextDocumentController.h"
#include "export/QuilloMarkdownExportData.h"
#include "platform/ChildEnvironment.h"
#include "platform/Localization.h"
#include "platform/PictureFile.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Files that run something when the desktop "opens" them, and pipes, sockets and devices.
bool startsAProgram(const QFileInfo& file)
{
    if (!file.isFile() && !file.isDir())
        return true;
    const QString suffix = file.suffix().toLower();
    return (file.isFile() && file.isExecutable()) || suffix == QLatin1String("desktop")
           || suffix == QLatin1String("appimage") || suffix == QLatin1String("sh") || suffix == QLatin1String("exe")
           || suffix == QLatin1String("bat") || suffix == QLatin1String("jar");
}

// A picture by its name and by its first bytes alike: the desktop picks the application by either.
bool isPicture(const QFileInfo& file)
{
    static const QStringList suffixes = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                         QStringLiteral("gif"), QStringLiteral("webp")};
    return file.isFile() && suffixes.contains(file.suffix().toLower()) && platform::isPictureFile(file.absoluteFilePath());
}

} // namespace

PreviewLinks::Route PreviewLinks::routeForURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return Route::Desktop;
    const QFileInfo file(url.toLocalFile());
    if (!file.exists())
        return Route::Missing;
    if (file.isFile() && TextDocumentController::isOpenable(QUrl::fromLocalFile(file.absoluteFilePath())))
        return Route::Document;
    if (startsAProgram(file))
        return Route::Refused;
    if (isPicture(file))
        return Route::Desktop;
    return Route::Ask;
}

void PreviewLinks::open(const QUrl& link) const
{
    // The place in the file is for a browser; the file is what opens.
    const QUrl url = link.isLocalFile() ? QUrl::fromLocalFile(QFileInfo(link.toLocalFile()).absoluteFilePath()) : link;
    const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toDisplayString();
    switch (routeForURL(url)) {
    case Route::Desktop:
        openWithDesktop(url, name);
        return;
    case Route::Ask:
        ask(QFileInfo(url.toLocalFile()).canonicalFilePath());
        return;
    case Route::Missing:
        tell(platform::localized("The file \u201c%1\u201d could not be found.").arg(name),
             url.toLocalFile());
        return;
    case Route::Refused:
        tell(platform::localized("\u201c%1\u201d is a program or a special file, so a link in a document doesn\u2019t open it.").arg(name),
             url.toLocalFile());
        return;
    case Route::Document: {
        platform::Error error;
        TextDocumentController& documents = TextDocumentController::sharedDocumentController();
        if (!documents.openDocumentWithContentsOfURL(url, true, &error) && !error.domain.isEmpty())
            tell(platform::localized("The document \u201c%1\u201d could not be opened.").arg(name),
                 error.localizedDescription());
        return;
    }
    }
}

void PreviewLinks::ask(const QString& path) const
{
    // The path where the file really is, reached through no link: what the question names is
    // what opens.
    const QUrl document = representedURLOfWindow(m_window);
    const QString folder = document.isEmpty() ? QString() : QFileInfo(QFileInfo(document.toLocalFile()).absolutePath()).canonicalFilePath();
    const bool outside = !folder.isEmpty() && !path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
    const QString text = outside
        ? platform::localized("\u201c%1\u201d is outside the document\u2019s folder, \u201c%2\u201d. Open it in another application?")
              .arg(path, folder)
        : platform::localized("Open \u201c%1\u201d in another application?").arg(path);
    auto* box = new QMessageBox(QMessageBox::Warning, platform::localized("Quillo"), text, QMessageBox::NoButton, m_window);
    // The path is the document's to name: read as markup, it could show another file than the
    // one that opens.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(platform::localized(
        "It is not a document or a picture, and a document\u2019s links may have been written by someone else. "
        "Opening a file can start what it holds."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* open = box->addButton(platform::localized("Open"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    // Nothing opens unless the user picks Open itself.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    const PreviewLinks links(m_window);
    QObject::connect(box, &QMessageBox::finished, box, [links, box, open, path] {
        if (box->clickedButton() == open)
            links.openWithDesktop(QUrl::fromLocalFile(path), QFileInfo(path).fileName());
    });
    box->open();
}

void PreviewLinks::openWithDesktop(const QUrl& url, const QString& name) const
{
    if (!platform::openWithDesktop(url))
        tell(platform::localized("No application opens \u201c%1\u201d.").arg(name), url.toDisplayString());
}

void PreviewLinks::tell(const QString& text, const QString& informative) const
{
    auto* box = new QMessageBox(QMessageBox::Warning, platform::localized("Quillo"), text, QMessageBox::Ok, m_window);
    // File names come from the document's links: words, never markup. The informative text has
    // a label of its own, which the box's format leaves guessing.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(informative);
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
