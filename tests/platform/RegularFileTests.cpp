// Files named from outside (documents, pictures, page resources): only a regular file is opened,
// the kind of anything else is told without waiting on it, and sizes are checked first.

#include "platform/Progress.h"
#include "platform/RegularFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A listening Unix socket at the path, closed with the object; the file stays.
struct BoundSocket {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    explicit BoundSocket(const QString& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    }
    ~BoundSocket() { ::close(fd); }
    bool bound = false;
};

} // namespace

TEST(RegularFileTest, OpensOnlyRegularFilesAndNamesWhatElseIsThere)
{
    QTemporaryDir folder;
    const QString text = folder.filePath(QStringLiteral("notes.md"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# Notes\n");
    }
    const QString pipe = folder.filePath(QStringLiteral("pipe.md"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    BoundSocket socket(folder.filePath(QStringLiteral("socket.md")));
    ASSERT_TRUE(socket.bound);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.md")));
    ASSERT_TRUE(QFile::link(pipe, folder.filePath(QStringLiteral("link-to-pipe.md"))));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("loop.md")), folder.filePath(QStringLiteral("loop.md"))));

    using R = platform::RegularFile::Refusal;
    struct Case {
        QString path;
        R refusal;
        std::optional<QByteArray> contents;
    } cases[] = {
        {text, R::None, QByteArray("# Notes\n")},
        {pipe, R::Pipe, std::nullopt},
        {folder.filePath(QStringLiteral("link-to-pipe.md")), R::Pipe, std::nullopt},
        {folder.filePath(QStringLiteral("socket.md")), R::Socket, std::nullopt},
        {folder.filePath(QStringLiteral("folder.md")), R::Folder, std::nullopt},
        {QStringLiteral("/dev/zero"), R::Device, std::nullopt},
        {QStringLiteral("/dev/tty"), R::Device, std::nullopt},
        {folder.filePath(QStringLiteral("gone.md")), R::Missing, std::nullopt},
        {folder.filePath(QStringLiteral("loop.md")), R::Missing, std::nullopt},
        {QString(), R::Missing, std::nullopt},
    };
    for (const Case& c : cases) {
        platform::RegularFile file = platform::RegularFile::open(c.path);
        EXPECT_EQ(file.refusal(), c.refusal) << qPrintable(c.path);
        EXPECT_EQ(file.isOpen(), c.refusal == R::None) << qPrintable(c.path);
        EXPECT_EQ(file.readAll(1024), c.contents) << qPrintable(c.path);
    }
}

TEST(RegularFileTest, ReadsWithinTheCapOrTheHeadOnly)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("long.xml"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(200 * 1024, 'x'));
    }
    struct Case {
        qint64 cap;
        bool head;
        std::optional<qsizetype> size;
    } cases[] = {
        {200 * 1024, false, 200 * 1024},
        {200 * 1024 - 1, false, std::nullopt},
        {64 * 1024, true, 64 * 1024},
        {1024 * 1024, true, 200 * 1024},
        {0, true, 0},
        {-1, false, std::nullopt},
    };
    for (const Case& c : cases) {
        platform::RegularFile file = platform::RegularFile::open(path);
        ASSERT_TRUE(file.isOpen());
        EXPECT_EQ(file.size(), 200 * 1024);
        const std::optional<QByteArray> read = c.head ? file.readHead(c.cap) : file.readAll(c.cap);
        EXPECT_EQ(read ? std::optional<qsizetype>(read->size()) : std::nullopt, c.size) << c.cap << (c.head ? " head" : " all");
    }
    // Read with a progress: it has every byte added to what it held, and a cancel reads nothing.
    {
        platform::Progress progress;
        progress.setCompletedUnitCount(5);
        platform::RegularFile file = platform::RegularFile::open(path);
        const std::optional<QByteArray> read = file.readAll(1024 * 1024, &progress);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->size(), 200 * 1024);
        EXPECT_EQ(progress.completedUnitCount(), 5 + 200 * 1024);
        platform::Progress cancelled;
        cancelled.cancel();
        platform::RegularFile again = platform::RegularFile::open(path);
        EXPECT_FALSE(again.readAll(1024 * 1024, &cancelled));
    }
    // No permission: only a user the mode applies to is refused.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
    const platform::RegularFile unreadable = platform::RegularFile::open(path);
    EXPECT_EQ(unreadable.refusal(), ::geteuid() == 0 ? platform::RegularFile::Refusal::None
                                                      : platform::RegularFile::Refusal::NoPermission);
}
