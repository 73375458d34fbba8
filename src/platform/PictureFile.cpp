#include "platform/PictureFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<QByteArray> readPictureFile(const QString& path, qint64 maximumSize)
{
    if (path.isEmpty() || maximumSize < 0)
        return std::nullopt;
    // Opened without blocking so that a named pipe with no writer can't hold the caller; the
    // kind and size are then judged on what was opened, not on a name that could change.
    const QByteArray name = QFile::encodeName(path);
    Descriptor file{::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maximumSize)
        return std::nullopt;
    // The file may grow while it is read: never take more than the cap.
    QByteArray contents;
    contents.reserve(qsizetype(status.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        if (contents.size() + got > maximumSize)
            return std::nullopt;
        contents.append(chunk, qsizetype(got));
    }
    return contents;
}

} // namespace platform
