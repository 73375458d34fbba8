#include "platform/PrivateBrowserPage.h"

#include "platform/ChildEnvironment.h"
#include "platform/Localization.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString kPagePrefix = QStringLiteral("page-");
const QString kPageSuffix = QStringLiteral(".html");

// A folder (not a link to one) of this user that nobody else may enter, read or write.
bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Forwards the browser at once, without a script; the link is for a browser that does not follow.
QByteArray forwardingPage(const QUrl& address)
{
    const QString target = address.toString(QUrl::FullyEncoded).toHtmlEscaped();
    const QString link = localized("Continue to %@").replace(QLatin1String("%@"), address.host()).toHtmlEscaped();
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                          "<meta name=\"referrer\" content=\"no-referrer\">"
                          "<meta http-equiv=\"refresh\" content=\"0; url=%1\"><title>%2</title></head>\n"
                          "<body><p><a href=\"%1\">%2</a></p></body></html>\n")
        .arg(target, link)
        .toUtf8();
}

// A new file only this user can read, never one that was there (or a link planted in its place).
bool writeNewPrivateFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(name.constData());
            return false;
        }
        written += n;
    }
    if (::close(fd) != 0) {
        ::unlink(name.constData());
        return false;
    }
    return true;
}

// Pages of a run that ended before it could remove them.
void removeStalePages(const QString& folder)
{
    const QDateTime limit = QDateTime::currentDateTimeUtc().addMSecs(-PrivateBrowserPage::lifetimeMilliseconds);
    const QFileInfoList pages =
        QDir(folder).entryInfoList({kPagePrefix + QLatin1Char('*') + kPageSuffix}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& page : pages) {
        if (page.lastModified() < limit)
            QFile::remove(page.filePath());
    }
}

} // namespace

QString PrivateBrowserPage::privateFolder()
{
    // Qt makes the fallback runtime folder private when it makes it, and refuses one of another
    // user's; the checks are made again here all the same, since the page holds secrets.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !isPrivateFolder(runtime))
        return {};
    const QString folder = runtime + QStringLiteral("/quillo");
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(folder) ? folder : QString();
}

std::unique_ptr<PrivateBrowserPage> PrivateBrowserPage::open(const QUrl& address)
{
    if (!address.isValid())
        return nullptr;
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return nullptr;
    removeStalePages(folder);
    const QString path =
        folder + QLatin1Char('/') + kPagePrefix + QUuid::createUuid().toString(QUuid::Id128) + kPageSuffix;
    if (!writeNewPrivateFile(path, forwardingPage(address)))
        return nullptr;
    std::unique_ptr<PrivateBrowserPage> page(new PrivateBrowserPage(path));
    if (!openWithDesktop(QUrl::fromLocalFile(path)))
        return nullptr;
    return page;
}

PrivateBrowserPage::PrivateBrowserPage(QString path) : m_path(std::move(path)), m_expiry(std::make_unique<QTimer>())
{
    m_expiry->setSingleShot(true);
    QObject::connect(m_expiry.get(), &QTimer::timeout, [path = m_path] { QFile::remove(path); });
    m_expiry->start(lifetimeMilliseconds);
}

PrivateBrowserPage::~PrivateBrowserPage()
{
    QFile::remove(m_path);
}

} // namespace platform
