#pragma once
// Document conversions through LibreOffice run headless: the command line, the program (found
// on the PATH, or set for tests), and a blocking conversion for background threads. Each run
// uses a private profile folder, so a LibreOffice the user has open does not take the request,
// and writes nothing that another run shares.

#include "platform/Error.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {
class Progress;
}

namespace LibreOfficeConversion {

inline const QString errorDomain = QStringLiteral("QuilloLibreOfficeConversion");

// "libreoffice", then "soffice", on the PATH, unless another program was set; empty when none.
QString program();
// Sets the program to run (an empty string restores the search).
void setProgram(const QString& program);

// The arguments that convert the input file with the given import filter ("HTML (StarWriter)",
// "Rich Text Format") to the target ("docx:MS Word 2007 XML") into the output folder. LibreOffice
// keeps what it writes for itself inside the profile folder.
QStringList arguments(const QString& profileFolder, const QString& inputFilter, const QString& target,
                      const QString& outputFolder, const QString& input);

// The error of a missing program.
platform::Error missingProgramError();

// How a run that wrote no file ended (a crash, its exit status, or none), for the error's text.
QString endingOf(QProcess::ExitStatus status, int exitCode);

inline constexpr qint64 maximumOutputSize = 256LL * 1024 * 1024;

// LibreOffice's launcher starts the office as a child of its own: the process is started in a
// process group of its own, so that stopping it stops every process it started.
void startsInOwnProcessGroup(QProcess& process);
// Kills the process and its group; does not wait for it to end.
void killProcessGroup(QProcess& process);

// Converts the bytes (written as "text.<inputExtension>" in a private folder) and answers the
// converted file's bytes; blocks until done, the time limit, or a cancel of the progress, when
// given. LibreOffice runs in a process group of its own, so that when it is stopped (time limit,
// cancel) every process it started goes with it. A result larger than the maximum is refused
// unread.
std::optional<QByteArray> convert(const QByteArray& input, const QString& inputExtension, const QString& inputFilter,
                                  const QString& target, platform::Error* error, int timeoutMilliseconds = 180000,
                                  qint64 maximumOutputSize = LibreOfficeConversion::maximumOutputSize,
                                  const platform::Progress* progress = nullptr);

} // namespace LibreOfficeConversion
