#include "app/windowing/PreviewLinks.h"

#include "app/document/QuilloDocument.h"
#include "app/document/TextDocumentController.h"
#include "platform/ChildEnvironment.h"
#include "platform/Localization.h"

#include <QFileInfo>
#include <QMessageBox>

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
    return Route::Desktop;
}

void PreviewLinks::open(const QUrl& link) const
{
    // The place in the file is for a browser; the file is what opens.
    const QUrl url = link.isLocalFile() ? QUrl::fromLocalFile(QFileInfo(link.toLocalFile()).absoluteFilePath()) : link;
    const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toDisplayString();
    switch (routeForURL(url)) {
    case Route::Desktop:
        if (!platform::openWithDesktop(url))
            tell(platform::localized("No application opens \u201c%1\u201d.").arg(name), url.toDisplayString());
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

void PreviewLinks::tell(const QString& text, const QString& informative) const
{
    auto* box = new QMessageBox(QMessageBox::Warning, platform::localized("Quillo"), text, QMessageBox::Ok, m_window);
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
