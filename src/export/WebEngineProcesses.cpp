/*
 * Sends Qt WebEngine's helper processes through a launcher when one is found.
 */
#include "export/WebEngineProcesses.h"

#include "platform/ChildEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>

bool WebEngineProcesses::startHelpersThroughLauncher(const QStringList& folders)
{
    // A helper path that is already set is left alone, and so is a Qt install without an
    // executable QtWebEngineProcess.
    if (!qEnvironmentVariableIsEmpty("QTWEBENGINEPROCESS_PATH"))
        return false;
    const QFileInfo helper(QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath))
                               .filePath(QStringLiteral("QtWebEngineProcess")));
    if (!helper.isFile() || !helper.isExecutable())
        return false;
    // The first folder with an executable launcher wins. The real helper's path is kept in
    // QUILLO_WEBENGINE_PROCESS, and QTWEBENGINEPROCESS_PATH is pointed at the launcher.
    for (const QString& folder : folders) {
        const QFileInfo launcher(QDir(folder).filePath(QString::fromLatin1(launcherName)));
        if (!launcher.isFile() || !launcher.isExecutable())
            continue;
        // For the engine's helpers only: the programs started for the user never see these.
        platform::setOwnEnvironmentVariable("QUILLO_WEBENGINE_PROCESS", QFile::encodeName(helper.absoluteFilePath()));
        platform::setOwnEnvironmentVariable("QTWEBENGINEPROCESS_PATH", QFile::encodeName(launcher.absoluteFilePath()));
        return true;
    }
    return false;
}
