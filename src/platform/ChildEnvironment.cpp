#include "platform/ChildEnvironment.h"

#include <QDesktopServices>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

namespace platform {

namespace {

struct OwnVariables {
    QMutex mutex;
    // The user's value of each variable the application set; nothing when the user had none.
    QMap<QString, std::optional<QString>> userValues;
};

OwnVariables& ownVariables()
{
    static OwnVariables variables;
    return variables;
}

std::function<bool(const QUrl&)>& desktopOpenerHandler()
{
    static std::function<bool(const QUrl&)> handler;
    return handler;
}

} // namespace

void setOwnEnvironmentVariable(const char* name, const QByteArray& value)
{
    OwnVariables& own = ownVariables();
    QMutexLocker lock(&own.mutex);
    const QString key = QString::fromLatin1(name);
    // The first value set is the one the user's programs never see; the user's stays remembered.
    if (!own.userValues.contains(key))
        own.userValues.insert(key, qEnvironmentVariableIsSet(name) ? std::optional<QString>(qEnvironmentVariable(name))
                                                                  : std::nullopt);
    qputenv(name, value);
}

QProcessEnvironment userProcessEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    OwnVariables& own = ownVariables();
    QMutexLocker lock(&own.mutex);
    for (auto it = own.userValues.cbegin(); it != own.userValues.cend(); ++it) {
        if (it.value())
            environment.insert(it.key(), *it.value());
        else
            environment.remove(it.key());
    }
    return environment;
}

void setDesktopOpenerHandler(std::function<bool(const QUrl&)> handler)
{
    desktopOpenerHandler() = std::move(handler);
}

bool openWithDesktop(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (desktopOpenerHandler())
        return desktopOpenerHandler()(url);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // Qt's own way would hand the application's variables on; it is used only when there are
        // none to hand on.
        bool ownSet = false;
        {
            QMutexLocker lock(&ownVariables().mutex);
            ownSet = !ownVariables().userValues.isEmpty();
        }
        return !ownSet && QDesktopServices::openUrl(url);
    }
    QProcess process;
    process.setProgram(opener);
    process.setArguments({url.toString(QUrl::FullyEncoded)});
    process.setProcessEnvironment(userProcessEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace platform
