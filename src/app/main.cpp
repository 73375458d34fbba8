// Quillo's entry point: the application, its delegate's launch sequence, and one document per
// file named on the command line, or a new untitled one; or, when Quillo runs already, the
// hand-over of those files to it.

#include "app/delegate/QuilloApplicationDelegate.h"
#include "app/delegate/TerminationSignals.h"
#include "app/document/TextDocumentController.h"
#include "app/shell/SingleInstance.h"
#include "editor/fonts/FontManager.h"
#include "export/WebEngineProcesses.h"
#include "platform/Bundle.h"
#include "platform/ChildEnvironment.h"
#include "platform/Localization.h"
#ifdef QUILLO_HAVE_PUBLISHING_UI
#include "publishing-ui/PublishingInstallation.h"
#endif

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QUrl>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    // The web engine's page processes will not start their sandbox for root, and end the whole
    // program at the first preview, with the open documents. As root (the set-up shell of a fresh
    // machine, say) they run without it; documents' scripts never run in them either way.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        // The engine's alone: a browser a link opens keeps its own sandbox.
        platform::setOwnEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fprintf(stderr, "quillo: running as root, so the web engine runs without its sandbox\n");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(platform::Bundle::applicationName());
    QApplication::setApplicationVersion(platform::Bundle::shortVersionString());
    QApplication::setDesktopFileName(platform::Bundle::bundleIdentifier());
    // Windows close through their documents; the application ends with the last of them.
    QApplication::setQuitOnLastWindowClosed(true);
    FontManager::sharedFontManager();
    // The web engine's helpers run in a session of their own: a logout's SIGTERM to this
    // process group ends neither them nor, through them, the engine while it starts.
    const QString programFolder = QCoreApplication::applicationDirPath();
    WebEngineProcesses::startHelpersThroughLauncher({programFolder, programFolder + QStringLiteral("/../libexec/quillo")});

    // A later launch hands its files to the instance that is running, and ends.
    SingleInstance::Request request{QDir::currentPath(), {}};
    for (const QString& argument : QApplication::arguments().mid(1))
        if (!argument.startsWith(QLatin1Char('-')))
            request.arguments << argument;
    SingleInstance instance;
    QStringList failures;
    switch (instance.claim(request, &QuilloApplicationDelegate::openLaunchRequest, &failures)) {
    case SingleInstance::Role::HandedOff:
        for (const QString& failure : std::as_const(failures))
            std::fprintf(stderr, "quillo: %s\n", qPrintable(failure));
        return failures.isEmpty() ? 0 : 1;
    case SingleInstance::Role::Unanswered:
        std::fprintf(stderr, "quillo: Quillo is running but did not answer; the files are left with it\n");
        return 1;
    case SingleInstance::Role::Running:
    case SingleInstance::Role::Failed:
        break;
    }

    QuilloApplicationDelegate delegate;
#ifdef QUILLO_HAVE_PUBLISHING_UI
    PublishingInstallation::install(delegate);
#endif
    delegate.applicationWillFinishLaunching();
    // Quitting, by the menu, the session or a signal, reviews the documents first.
    QObject::connect(&delegate, &QuilloApplicationDelegate::terminationApproved, &app, [] { QCoreApplication::exit(0); });
    TerminationSignals terminationSignals([&delegate](int) { delegate.terminate(); });

    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    const QStringList launchFailures = QuilloApplicationDelegate::openFiles(request.arguments, request.workingDirectory);
    if (documents.documents().empty()) {
        platform::Error error;
        if (!QuilloApplicationDelegate::openLaunchDocument(&error)) {
            QMessageBox::critical(nullptr, platform::localized("Quillo"), error.localizedDescription());
            return 1;
        }
    }
    // Once there is a window for them to stand on.
    QuilloApplicationDelegate::presentOpenFailures(launchFailures);
    delegate.applicationDidFinishLaunching();
    const int status = app.exec();
    delegate.applicationWillTerminate();
    return status;
}
