/*
 * Runs LibreOffice headless as a child process to turn document bytes into another format and read
 * back the file it writes. convert() first resolves the program with program(), which prefers a
 * value set through setProgram() and otherwise searches the PATH. It then writes the input into a
 * temporary folder, builds the command line with arguments(), and starts the child in a process
 * group of its own. It polls until the child ends, the deadline passes or the progress is
 * cancelled, and in the last two cases kills the whole group. The only shared state is the
 * configured program path, which programMutex guards.
 */
#include "editor/rtf/LibreOfficeConversion.h"

#include "platform/ChildEnvironment.h"
#include "platform/Localization.h"
#include "platform/Progress.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace {

// Guards the configured program path, since program() and setProgram() may be called from
// different threads.
QMutex programMutex;
QString& configuredProgram()
{
    // A function-local static, so it is constructed on first use.
    static QString program;
    return program;
}

} // namespace

namespace LibreOfficeConversion {

QString program()
{
    {
        // The lock is held only while the configured value is read and is released before the PATH
        // search.
        QMutexLocker lock(&programMutex);
        if (!configuredProgram().isEmpty())
            return configuredProgram();
    }
    // "libreoffice" is tried before "soffice"; the first one found on the PATH wins, and an empty
    // result means neither was found.
    for (const char* name : {"libreoffice", "soffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// An empty string clears the override, so program() goes back to searching the PATH.
void setProgram(const QString& program)
{
    QMutexLocker lock(&programMutex);
    configuredProgram() = program;
}

// Both the profile and the shared package cache are passed as file URLs under the run's own
// profile folder, so no two runs share LibreOffice's writable state.
QStringList arguments(const QString& profileFolder, const QString& inputFilter, const QString& target,
                      const QString& outputFolder, const QString& input)
{
    // The cache of the installation's shared packages is private too. LibreOffice run by root
    // may write the installation's own, and on a machine where it never ran, two runs that start
    // together both make its first folder: the one that finds it made after looking aborts.
    return {
        QStringLiteral("--headless"),
        QStringLiteral("--norestore"),
        QStringLiteral("-env:UserInstallation=%1").arg(QUrl::fromLocalFile(profileFolder).toString()),
        QStringLiteral("-env:UNO_SHARED_PACKAGES_CACHE=%1")
            .arg(QUrl::fromLocalFile(profileFolder + QStringLiteral("/shared-packages")).toString()),
        QStringLiteral("--infilter=%1").arg(inputFilter),
        QStringLiteral("--convert-to"),
        target,
        QStringLiteral("--outdir"),
        outputFolder,
        input,
    };
}

// Checked in order: a crash wins over the exit code, and a zero exit code with normal exit means
// LibreOffice ran but left no output file.
QString endingOf(QProcess::ExitStatus status, int exitCode)
{
    if (status == QProcess::CrashExit)
        return platform::localized("LibreOffice stopped unexpectedly.");
    if (exitCode != 0)
        return platform::localized("LibreOffice ended with status %1.").arg(exitCode);
    return platform::localized("LibreOffice ended without writing the file.");
}

platform::Error missingProgramError()
{
    return platform::Error::withDescription(
        errorDomain, 1, platform::localized("Word and OpenDocument files are written by LibreOffice, which is not installed."));
}

void startsInOwnProcessGroup(QProcess& process)
{
    // The modifier runs in the child before the program is executed; setpgid(0, 0) makes the child
    // the leader of a new group whose id is its own pid.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void killProcessGroup(QProcess& process)
{
    // Nothing is killed once Qt reports the process ended, so a stale pid is never signalled.
    if (process.state() == QProcess::NotRunning)
        return;
    // A negative pid sends the signal to the whole process group, which reaches the office that
    // the launcher started as well.
    if (const qint64 group = process.processId(); group > 0)
        ::kill(-pid_t(group), SIGKILL);
    process.kill();
}

// Error codes used: 1 when there is no program, 2 when the temporary folder or file fails, 3 for
// start, time limit, size or conversion failures, and 4 for a cancel.
std::optional<QByteArray> convert(const QByteArray& input, const QString& inputExtension, const QString& inputFilter,
                                  const QString& target, platform::Error* error, int timeoutMilliseconds,
                                  qint64 maximumOutputSize, const platform::Progress* progress)
{
    // The lambda's return value converts to an empty optional, so each failure path can return it
    // directly.
    auto fail = [error](qint64 code, const QString& reason) {
        if (error)
            *error = platform::Error::withDescription(errorDomain, code, reason);
        return std::nullopt;
    };
    const QString converter = program();
    if (converter.isEmpty()) {
        if (error)
            *error = missingProgramError();
        return std::nullopt;
    }
    QTemporaryDir work;
    if (!work.isValid())
        return fail(2, platform::localized("The temporary folder could not be made."));
    // The input's base name is "text", and LibreOffice keeps the base name for its output, which
    // is why the output is looked up as "text.<extension>".
    const QString inputPath = work.filePath(QStringLiteral("text.") + inputExtension);
    QFile inputFile(inputPath);
    if (!inputFile.open(QIODevice::WriteOnly) || inputFile.write(input) != input.size() || !inputFile.flush())
        return fail(2, platform::localized("The temporary file could not be written."));
    inputFile.close();
    const QString outputFolder = work.filePath(QStringLiteral("out"));
    // The output folder is made before the start so that --outdir names a folder that exists.
    QDir().mkpath(outputFolder);
    QProcess process;
    // Merged channels let the combined stdout and stderr be read as one log for the error text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(platform::userProcessEnvironment());
    startsInOwnProcessGroup(process);
    process.start(converter, arguments(work.filePath(QStringLiteral("profile")), inputFilter, target, outputFolder, inputPath));
    if (!process.waitForStarted())
        return fail(3, platform::localized("LibreOffice could not be started."));
    // The kill is followed by a bounded wait of up to 2000 ms, so the child is reaped before the
    // temporary folder is removed.
    const auto stop = [&process] {
        killProcessGroup(process);
        process.waitForFinished(2000);
    };
    // The deadline starts after the process has started, so the time spent starting does not count
    // against the limit.
    const QDeadlineTimer deadline(timeoutMilliseconds);
    // Polls in 100 ms steps, so a cancel or an expired deadline is noticed within about a tenth of
    // a second.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (progress && progress->isCancelled()) {
            stop();
            return fail(4, platform::localized("The conversion was cancelled."));
        }
        if (deadline.hasExpired()) {
            stop();
            return fail(3, platform::localized("LibreOffice took too long to convert the document."));
        }
    }
    const QString log = QString::fromLocal8Bit(process.readAll()).trimmed();
    // Only the part of the target before ':' names the file extension, e.g. "docx:MS Word 2007
    // XML" looks for "text.docx".
    const QString extension = target.section(QLatin1Char(':'), 0, 0);
    QFile output(QDir(outputFolder).filePath(QStringLiteral("text.") + extension));
    QByteArray data;
    // The output is read only after a normal exit with code 0; otherwise data stays empty and the
    // failure message is built below.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && output.open(QIODevice::ReadOnly)) {
        // An oversized file is refused before any of it is read.
        if (output.size() > maximumOutputSize)
            return fail(3, platform::localized("LibreOffice made a file too large to read."));
        data = output.read(maximumOutputSize);
    }
    if (data.isEmpty()) {
        QString reason = platform::localized("LibreOffice could not convert the document.") + QLatin1Char('\n')
                         + endingOf(process.exitStatus(), process.exitCode());
        if (!log.isEmpty())
            reason += QLatin1Char('\n') + log.left(2000);
        return fail(3, reason);
    }
    return data;
}

} // namespace LibreOfficeConversion
