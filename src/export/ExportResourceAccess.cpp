/*
 * Keeps one replaceable ExportResourceAccess behind a mutex. Its defaults are no stored grants,
 * readability decided by the file system, and an access window that declines at once.
 */
#include "export/ExportResourceAccess.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex accessMutex;
std::shared_ptr<ExportResourceAccess>& installedAccess()
{
    static std::shared_ptr<ExportResourceAccess> access = std::make_shared<ExportResourceAccess>();
    return access;
}

} // namespace

bool ExportResourceAccess::isURLAccessibleViaSecurityScopedBookmarks(const QUrl&) const
{
    return false;
}

bool ExportResourceAccess::canReadFile(const QString& path) const
{
    return QFileInfo(path).isReadable();
}

void ExportResourceAccess::presentAccessWindow(QWidget*, const QList<QUrl>&, std::function<void(bool)> handler)
{
    if (handler)
        handler(false);
}

bool ExportResourceAccess::isRefusedLocalResource(const QUrl& url) const
{
    if (!url.isValid() || !url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    // A missing file or a readable file is not refused for lack of access, so only an existing
    // file this process cannot read is worth asking for.
    if (!QFileInfo::exists(path) || canReadFile(path))
        return false;
    return !isURLAccessibleViaSecurityScopedBookmarks(url);
}

std::shared_ptr<ExportResourceAccess> ExportResourceAccess::shared()
{
    QMutexLocker lock(&accessMutex);
    return installedAccess();
}

void ExportResourceAccess::setShared(std::shared_ptr<ExportResourceAccess> access)
{
    QMutexLocker lock(&accessMutex);
    // A null pointer installs a fresh default, so shared() never returns null.
    installedAccess() = access ? std::move(access) : std::make_shared<ExportResourceAccess>();
}
