// Picture files named by outside content: what is read and what reads as a missing picture.

#include "platform/PictureFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

TEST(PictureFileTest, ReadsOnlyRegularFilesWithinTheCap)
{
    // The temporary folder and everything in it are removed when the test ends, so the pipe, link
    // and subfolder need no cleanup of their own.
    QTemporaryDir folder;
    // These 1000 bytes are both the small picture's contents and the size that the caps below are
    // measured against.
    const QByteArray bytes(1000, 'p');
    {
        // The writers sit in their own block so both files are closed, and the small one's bytes
        // flushed, before any case reads them.
        QFile small(folder.filePath(QStringLiteral("small.png")));
        ASSERT_TRUE(small.open(QIODevice::WriteOnly));
        small.write(bytes);
        // Sparse: its size says 200 MB while next to nothing is on disk.
        QFile large(folder.filePath(QStringLiteral("large.png")));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(200LL * 1024 * 1024));
    }
    // A plain read of a named pipe with no writer would wait forever, so its case returning
    // nullopt shows it is turned away before being read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    // A link to the small picture must read just as its target does.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("small.png")), folder.filePath(QStringLiteral("link.png"))));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.png")));

    // With the 1000-byte picture, a cap of 1000 still reads and 999 does not, so the cap is an
    // inclusive limit on size. Every other kind of path reads as a missing picture (nullopt).
    struct Case {
        QString path;
        qint64 cap;
        std::optional<QByteArray> expected;
    } cases[] = {
        {folder.filePath(QStringLiteral("small.png")), platform::maximumPictureFileSize, bytes},
        {folder.filePath(QStringLiteral("link.png")), platform::maximumPictureFileSize, bytes},
        {folder.filePath(QStringLiteral("small.png")), 1000, bytes},
        {folder.filePath(QStringLiteral("small.png")), 999, std::nullopt},
        {folder.filePath(QStringLiteral("large.png")), platform::maximumPictureFileSize, std::nullopt},
        {folder.filePath(QStringLiteral("pipe.png")), platform::maximumPictureFileSize, std::nullopt},
        {folder.filePath(QStringLiteral("folder.png")), platform::maximumPictureFileSize, std::nullopt},
        {folder.filePath(QStringLiteral("gone.png")), platform::maximumPictureFileSize, std::nullopt},
        {QStringLiteral("/dev/zero"), platform::maximumPictureFileSize, std::nullopt},
        {QString(), platform::maximumPictureFileSize, std::nullopt},
    };
    // A failing case reports its path and cap.
    for (const Case& c : cases)
        EXPECT_EQ(platform::readPictureFile(c.path, c.cap), c.expected) << qPrintable(c.path) << " cap " << c.cap;
}
