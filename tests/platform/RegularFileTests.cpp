// Files named from outside (documents, pictures, page resources): only a regular file is opened,
// the kind of anything else is told without waiting on it, and sizes are checked first.

#include "platform/Progress.h"
#include "platform/RegularFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// An opened file stays the file that was opened: where it really is and its first bytes are told
// from the descriptor, through any link that led to it, and whatever takes its name afterwards
// (a link to another file) changes neither those nor what is read.
TEST(RegularFileTest, AnOpenedFileIsTheOneOpenedWhateverItsNameStandsForLater)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(folder.isValid() && elsewhere.isValid());
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const QString real = QFileInfo(folder.path()).canonicalFilePath();
    const QString picture = folder.filePath(QStringLiteral("pic.png"));
    const QString secret = elsewhere.filePath(QStringLiteral("secret.png"));
    ASSERT_TRUE(put(picture, "PICTURE-BYTES"));
    ASSERT_TRUE(put(secret, "SECRET-BYTES"));
    const QString realSecret = QFileInfo(secret).canonicalFilePath();

    // Opened through a link: it is the link's target.
    const QString link = folder.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(secret, link));
    platform::RegularFile throughLink = platform::RegularFile::open(link);
    ASSERT_TRUE(throughLink.isOpen());
    EXPECT_EQ(throughLink.realPath(), realSecret);

    // Opened by its own name, then the name swapped for a link to the other file.
    platform::RegularFile opened = platform::RegularFile::open(picture);
    ASSERT_TRUE(opened.isOpen());
    EXPECT_EQ(opened.realPath(), real + QStringLiteral("/pic.png"));
    ASSERT_TRUE(QFile::rename(picture, folder.filePath(QStringLiteral("moved.png"))));
    ASSERT_TRUE(QFile::link(secret, picture));
    EXPECT_EQ(opened.realPath(), real + QStringLiteral("/moved.png"));
    // The head is read without moving on: the whole file still reads from its start.
    EXPECT_EQ(opened.peekHead(7), std::optional<QByteArray>("PICTURE"));
    EXPECT_EQ(opened.peekHead(64), std::optional<QByteArray>("PICTURE-BYTES"));
    EXPECT_EQ(opened.readAll(1024), std::optional<QByteArray>("PICTURE-BYTES"));
    EXPECT_EQ(platform::RegularFile::open(picture).realPath(), realSecret);

    // Removed since it was opened: no path names it any more.
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("moved.png"))));
    EXPECT_TRUE(opened.realPath().isEmpty());
    EXPECT_EQ(opened.peekHead(7), std::optional<QByteArray>("PICTURE"));
    EXPECT_TRUE(platform::RegularFile().realPath().isEmpty());
}
