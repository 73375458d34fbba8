// Quillo's entry point: the application, its delegate's launch sequence, and one document per
// file named on the command line, or a new untitled one.

#include "app/delegate/QuilloApplicationDelegate.h"
#include "app/delegate/TerminationSignals.h"
#include "app/document/TextDocumentController.h"
#include "editor/fonts/FontManager.h"
#include "platform/Bundle.h"
#include "platform/Localization.h"
#ifdef QUILLO_HAVE_PUBLISHING_UI
#include "publishing-ui/PublishingInstallation.h"
#endif

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(platform::Bundle::applicationName());
    QApplication::setApplicationVersion(platform::Bundle::shortVersionString());
    QApplication::setDesktopFileName(platform::Bundle::bundleIdentifier());
    // Windows close through their documents; the application ends with the last of them.
    QApplication::setQuitOnLastWindowClosed(true);
    FontManager::sharedFontManager();

    QuilloApplicationDelegate delegate;
#ifdef QUILLO_HAVE_PUBLISHING_UI
    PublishingInstallation::install(delegate);
#endif
    delegate.applicationWillFinishLaunching();
    // Quitting, by the menu, the session or a signal, reviews the documents first.
    QObject::connect(&delegate, &QuilloApplicationDelegate::terminationApproved, &app, [] { QCoreApplication::exit(0); });
    TerminationSignals terminationSignals([&delegate](int) { delegate.terminate(); });

    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    bool opened = false;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        platform::Error error;
        if (documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()), true,
                                                    &error))
            opened = true;
        else
            QMessageBox::warning(nullptr, platform::localized("The document could not be opened."),
                                 error.localizedDescription());
    }
    if (!opened) {
        platform::Error error;
        if (!documents.openUntitledDocumentAndDisplay(true, &error)) {
            QMessageBox::critical(nullptr, platform::localized("Quillo"), error.localizedDescription());
            return 1;
        }
    }
    delegate.applicationDidFinishLaunching();
    const int status = app.exec();
    delegate.applicationWillTerminate();
    return status;
}
