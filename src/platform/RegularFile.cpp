#include "platform/RegularFile.h"
#include "platform/Progress.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform {

namespace {

RegularFile::Refusal refusalForMode(mode_t mode)
{
    using R = RegularFile::Refusal;
    if (S_ISREG(mode))
        return R::None;
    if (S_ISDIR(mode))
        return R::Folder;
    if (S_ISFIFO(mode))
        return R::Pipe;
    if (S_ISSOCK(mode))
        return R::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return R::Device;
    return R::OtherKind;
}

RegularFile::Refusal refusalForError(int error)
{
    using R = RegularFile::Refusal;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return R::Missing;
    case EACCES:
    case EPERM:
        return R::NoPermission;
    case EISDIR:
        return R::Folder;
    default:
        return R::Failed;
    }
}

} // namespace

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_refusal(other.m_refusal),
      m_error(other.m_error), m_size(other.m_size)
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_refusal = other.m_refusal;
        m_error = other.m_error;
        m_size = other.m_size;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

RegularFile RegularFile::open(const QString& path)
{
    RegularFile file;
    if (path.isEmpty())
        return file;
    const QByteArray name = QFile::encodeName(path);
    auto refuse = [&file](Refusal refusal, int error) {
        file.m_refusal = refusal;
        file.m_error = error;
        return std::move(file);
    };
    // The kind is judged first on the name, so that a device or a pipe is never opened at all...
    struct stat status {};
    if (::stat(name.constData(), &status) != 0)
        return refuse(refusalForError(errno), errno);
    if (const Refusal kind = refusalForMode(status.st_mode); kind != Refusal::None)
        return refuse(kind, 0);
    // ...and again on what was opened, without blocking, in case another thing took the name
    // in between: opening a pipe that has no writer would otherwise wait for one for ever.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse(refusalForError(errno), errno);
    file.m_fd = fd;
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(std::exchange(file.m_fd, -1));
        return refuse(Refusal::Failed, error);
    }
    if (const Refusal kind = refusalForMode(status.st_mode); kind != Refusal::None) {
        ::close(std::exchange(file.m_fd, -1));
        return refuse(kind, 0);
    }
    // A regular file reads the same either way; blocking reads keep the loop below simple.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.m_refusal = Refusal::None;
    file.m_size = qint64(status.st_size);
    file.m_path = path;
    return file;
}

QString RegularFile::realPath() const
{
    if (m_fd < 0)
        return {};
    struct stat opened {};
    if (::fstat(m_fd, &opened) != 0)
        return {};
    // A path names the opened file when it leads, now, to that very file.
    const auto namesIt = [&opened](const QByteArray& name) {
        struct stat named {};
        return ::stat(name.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    };
    // The system's own name for what the descriptor holds: where the file is, whatever links led
    // to it...
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(m_fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length > 0 && length < ssize_t(sizeof target) && target[0] == '/') {
        const QByteArray name(target, qsizetype(length));
        if (namesIt(name))
            return QFile::decodeName(name);
    }
    // ...or, without it, the name it was opened by with its links resolved, when that still leads
    // to it.
    const QString resolved = QFileInfo(m_path).canonicalFilePath();
    if (!resolved.isEmpty() && namesIt(QFile::encodeName(resolved)))
        return resolved;
    return {};
}

std::optional<QByteArray> RegularFile::peekHead(qint64 count) const
{
    if (m_fd < 0 || count < 0)
        return std::nullopt;
    QByteArray head(qsizetype(count), Qt::Uninitialized);
    qint64 got = 0;
    while (got < count) {
        const ssize_t n = ::pread(m_fd, head.data() + got, size_t(count - got), off_t(got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    head.truncate(qsizetype(got));
    return head;
}

std::optional<QByteArray> RegularFile::readUpTo(qint64 limit, bool failWhenLonger, Progress* progress)
{
    if (m_fd < 0 || limit < 0)
        return std::nullopt;
    if (failWhenLonger && m_size > limit)
        return std::nullopt;
    QByteArray contents;
    contents.reserve(qsizetype(std::min(m_size, limit)));
    char chunk[64 * 1024];
    for (;;) {
        // One byte past the limit tells a file that grew beyond it.
        const qint64 room = limit - contents.size();
        const qint64 wanted = room >= qint64(sizeof chunk) ? qint64(sizeof chunk) : room + (failWhenLonger ? 1 : 0);
        if (wanted <= 0)
            break;
        const ssize_t got = ::read(m_fd, chunk, size_t(wanted));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        if (failWhenLonger && contents.size() + got > limit)
            return std::nullopt;
        contents.append(chunk, qsizetype(got));
        if (progress) {
            if (progress->isCancelled())
                return std::nullopt;
            progress->addCompletedUnitCount(got);
        }
    }
    return contents;
}

std::optional<QByteArray> RegularFile::readAll(qint64 maximumSize, Progress* progress)
{
    return readUpTo(maximumSize, true, progress);
}

std::optional<QByteArray> RegularFile::readHead(qint64 count)
{
    return readUpTo(count, false, nullptr);
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maximumSize)
{
    if (maximumSize < 0)
        return std::nullopt;
    RegularFile file = RegularFile::open(path);
    return file.readAll(maximumSize);
}

} // namespace platform
