#include "export/WebEngineProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>

bool WebEngineProcesses::startHelpersThroughLauncher(const QStringList& folders)
{
    if (!qEnvironmentVariableIsEmpty("QTWEBENGINEPROCESS_PATH"))
        return false;
    const QFileInfo helper(QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath))
                               .filePath(QStringLiteral("QtWebEngineProcess")));
    if (!helper.isFile() || !helper.isExecutable())
        return false;
    for (const QString& folder : folders) {
        const QFileInfo launcher(QDir(folder).filePath(QString::fromLatin1(launcherName)));
        if (!launcher.isFile() || !launcher.isExecutable())
            continue;
        qputenv("QUILLO_WEBENGINE_PROCESS", QFile::encodeName(helper.absoluteFilePath()));
        qputenv("QTWEBENGINEPROCESS_PATH", QFile::encodeName(launcher.absoluteFilePath()));
        return true;
    }
    return false;
}
