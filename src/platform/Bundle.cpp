/*
 * Locates the resources that ship with the program and gives the application's fixed identity. The
 * one shared instance from main() works out the resource folder on first use and caches it. Every
 * lookup builds a path under that folder and returns it only if a regular file is there, so
 * callers get an empty path, URL or byte array for anything missing.
 */
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#ifndef QUILLO_VERSION
// Used when the build does not define the version itself.
#define QUILLO_VERSION "2.5"
#endif

namespace platform {
namespace {
QMutex& bundleMutex()
{
    static QMutex m;
    return m;
}

QString programFolder()
{
    // Without an application object, the program's folder comes from the link that Linux keeps to
    // the running executable.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}
} // namespace

Bundle& Bundle::main()
{
    static Bundle bundle;
    return bundle;
}

QString Bundle::defaultResourcePath() const
{
    const QString env = qEnvironmentVariable("QUILLO_RESOURCES");
    if (!env.isEmpty())
        return env;
    const QString dir = programFolder();
    const QString beside = dir + QStringLiteral("/resources");
    if (QFileInfo(beside).isDir())
        return beside;
    return QDir::cleanPath(dir + QStringLiteral("/../share/quillo/resources"));
}

QString Bundle::resourcePath() const
{
    QMutexLocker lock(&bundleMutex());
    // An empty path, including one set through setResourcePath, means the default is worked out
    // again on this call.
    if (m_path.isEmpty())
        m_path = defaultResourcePath();
    return m_path;
}

void Bundle::setResourcePath(const QString& path)
{
    QMutexLocker lock(&bundleMutex());
    m_path = path;
}

QString Bundle::pathForResource(const QString& name, const QString& extension, const QString& subdirectory) const
{
    // Any ".." in the name refuses the lookup, even one inside a name such as "a..b".
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return {};
    QString rel = subdirectory.isEmpty() ? name : subdirectory + QLatin1Char('/') + name;
    if (!extension.isEmpty())
        rel += QLatin1Char('.') + extension;
    // For example, name "style", extension "css" and subdirectory "templates" look for <resource
    // folder>/templates/style.css.
    const QString path = resourcePath() + QLatin1Char('/') + rel;
    return QFileInfo(path).isFile() ? path : QString();
}

QUrl Bundle::urlForResource(const QString& name, const QString& extension, const QString& subdirectory) const
{
    const QString path = pathForResource(name, extension, subdirectory);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QByteArray Bundle::dataForResource(const QString& name, const QString& extension, const QString& subdirectory,
                                   bool* found) const
{
    const QString path = pathForResource(name, extension, subdirectory);
    QFile f(path);
    const bool ok = !path.isEmpty() && f.open(QIODevice::ReadOnly);
    if (found)
        *found = ok;
    return ok ? f.readAll() : QByteArray();
}

QString Bundle::bundleIdentifier() { return QStringLiteral("org.quillo.Quillo"); }
QString Bundle::shortVersionString() { return QStringLiteral(QUILLO_VERSION); }
QString Bundle::applicationName() { return QStringLiteral("Quillo"); }

} // namespace platform
