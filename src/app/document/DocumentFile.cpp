#include "app/document/DocumentFile.h"

#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Files larger than this are refused by the reader too; reading stops there.
constexpr qint64 kMaximumDigestedSize = 256LL * 1024 * 1024;

QByteArray digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// Copies the extended attributes of the old file onto the open new one; the editor's own and
// those the new file may not carry (a user without the right) are left behind.
void copyExtendedAttributes(const QByteArray& from, int toDescriptor)
{
    const ssize_t listSize = ::listxattr(from.constData(), nullptr, 0);
    if (listSize <= 0)
        return;
    QByteArray names(listSize, '\0');
    const ssize_t got = ::listxattr(from.constData(), names.data(), size_t(names.size()));
    if (got <= 0)
        return;
    names.truncate(got);
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty() || name.startsWith(DocumentFile::ownAttributePrefix))
            continue;
        const ssize_t valueSize = ::getxattr(from.constData(), name.constData(), nullptr, 0);
        if (valueSize < 0)
            continue;
        QByteArray value(valueSize, '\0');
        const ssize_t read = ::getxattr(from.constData(), name.constData(), value.data(), size_t(value.size()));
        if (read < 0)
            continue;
        ::fsetxattr(toDescriptor, name.constData(), value.constData(), size_t(read), 0);
    }
}

platform::Error writeError(qint64 code, const QString& path, const QString& reason)
{
    const QString name = QFileInfo(path).fileName();
    return platform::Error(platform::CocoaErrorDomain, code,
                           {{platform::LocalizedDescriptionKey,
                             QStringLiteral("The document \u201c%1\u201d could not be saved. %2").arg(name, reason)},
                            {platform::LocalizedFailureReasonKey, reason},
                            {platform::FilePathErrorKey, path}});
}

// A name beside the file that nothing else uses, for a file written there and then renamed.
QString asideOf(const QString& path)
{
    const QFileInfo info(path);
    for (;;) {
        const QString aside = info.dir().filePath(QStringLiteral(".%1.%2.new")
                                                     .arg(info.fileName())
                                                     .arg(QRandomGenerator::global()->generate64(), 0, 36));
        if (!QFileInfo(aside).exists() && !QFileInfo(aside).isSymLink())
            return aside;
    }
}

QString sentence(QString text)
{
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

} // namespace

FileSignature FileSignature::ofBytes(const QByteArray& bytes, const QString& path)
{
    FileSignature signature;
    signature.state = State::Present;
    signature.size = bytes.size();
    signature.digest = digestOf(bytes);
    signature.modified = QFileInfo(path).lastModified();
    return signature;
}

FileSignature FileSignature::ofFile(const QString& path)
{
    FileSignature signature;
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        signature.state = State::Missing;
        return signature;
    }
    signature.size = info.size();
    signature.modified = info.lastModified();
    // Another program may have put a pipe or a device in the file's place: it is there, but
    // not opened, since reading it could wait for ever.
    platform::RegularFile file = platform::RegularFile::open(path);
    if (!signature.modified.isValid() || !file.isOpen() || file.size() > kMaximumDigestedSize) {
        signature.state = State::Unreadable;
        return signature;
    }
    const std::optional<QByteArray> bytes = file.readAll(kMaximumDigestedSize);
    if (!bytes) {
        signature.state = State::Unreadable;
        return signature;
    }
    signature.state = State::Present;
    signature.size = bytes->size();
    signature.digest = digestOf(*bytes);
    return signature;
}

FileStamp FileStamp::ofFile(const QString& path)
{
    FileStamp stamp;
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = qint64(status.st_size);
    stamp.modifiedNanoseconds = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.device = quint64(status.st_dev);
    stamp.inode = quint64(status.st_ino);
    return stamp;
}

namespace DocumentFile {

bool write(const QString& path, const QByteArray& bytes, platform::Error* error, bool throughLink)
{
    auto fail = [&](qint64 code, const QString& reason) {
        if (error)
            *error = writeError(code, path, sentence(reason));
        return false;
    };
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        return fail(4, QStringLiteral("The folder \u201c%1\u201d no longer exists").arg(QDir::toNativeSeparators(folder)));
    // The folder may turn read-only at any step, the last one (the rename) included.
    auto denied = [&](int code, QFileDevice::FileError fileError) {
        return fileError == QFileDevice::PermissionsError || code == EACCES || code == EPERM || code == EROFS;
    };
    auto failDenied = [&] {
        return fail(513, QStringLiteral("You don\u2019t have permission to write in the folder \u201c%1\u201d")
                             .arg(QDir::toNativeSeparators(folder)));
    };

    // A link that another program put in the file's place: the new file is written beside it and
    // renamed over the link itself, so whatever the link points at is never written.
    const bool replaceLink = !throughLink && target.isSymLink();
    const QString writtenPath = replaceLink ? asideOf(path) : path;
    QSaveFile file(writtenPath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (denied(errno, file.error()))
            return failDenied();
        return fail(512, file.errorString());
    }
    // The new file takes the old one's place: its permissions, owner where allowed, and the
    // attributes other programs keep on it.
    const QByteArray oldPath = QFile::encodeName(target.exists() ? target.canonicalFilePath() : path);
    struct stat old {};
    if (!replaceLink && target.exists() && ::stat(oldPath.constData(), &old) == 0) {
        ::fchmod(file.handle(), old.st_mode & 07777);
        if (::fchown(file.handle(), old.st_uid, old.st_gid) != 0) {
            // Another user's file: the group alone may still be kept.
            [[maybe_unused]] const int ignored = ::fchown(file.handle(), uid_t(-1), old.st_gid);
        }
        copyExtendedAttributes(oldPath, file.handle());
    }
    const qint64 written = file.write(bytes);
    const bool flushed = written == bytes.size() && file.flush();
    if (!flushed) {
        const int code = errno;
        const bool noRoom = code == ENOSPC || code == EFBIG || code == EDQUOT;
        // A short write leaves the file layer with no error of its own ("Unknown error"); the
        // system's word for it is the one to show.
        const QString reason = noRoom ? QString::fromLocal8Bit(std::strerror(code)) : file.errorString();
        file.cancelWriting();
        const bool full = noRoom || file.error() == QFileDevice::ResourceError;
        return fail(full ? 640 : 512, full ? QStringLiteral("There isn\u2019t enough space for it (%1)").arg(reason)
                                           : reason);
    }
    if (!file.commit()) {
        const int code = errno;
        if (code == ENOSPC || code == EFBIG || code == EDQUOT)
            return fail(640, QStringLiteral("There isn\u2019t enough space for it (%1)")
                                 .arg(QString::fromLocal8Bit(std::strerror(code))));
        if (denied(code, file.error()) || ::access(QFile::encodeName(folder).constData(), W_OK) != 0)
            return failDenied();
        return fail(512, file.errorString());
    }
    if (replaceLink && ::rename(QFile::encodeName(writtenPath).constData(), QFile::encodeName(path).constData()) != 0) {
        const int code = errno;
        QFile::remove(writtenPath);
        if (denied(code, QFileDevice::NoError))
            return failDenied();
        return fail(512, QString::fromLocal8Bit(std::strerror(code)));
    }
    return true;
}

} // namespace DocumentFile
