// Replays the HTML reader's fuzz seeds (pages as the engine writes them, which must read to text)
// and every input the fuzzer once found a fault with, through the fuzz target's own entry point.

#include "HTMLReaderFuzzInput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

QFileInfoList filesIn(const QString& folder)
{
    QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    files.removeIf([](const QFileInfo& file) { return file.suffix() == QLatin1String("md"); });
    return files;
}

std::size_t read(const QFileInfo& file)
{
    QFile f(file.filePath());
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    return htmlreaderfuzz::readHTML(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}

TEST(HTMLReaderFuzzReplay, SeedsAndFoundInputsAreRead)
{
    const QString seeds = QStringLiteral(QUILLO_HTML_READER_FUZZ_DIR "/seeds");
    const QString found = QStringLiteral(QUILLO_HTML_READER_FUZZ_DIR "/regressions");
    ASSERT_TRUE(QDir(found).exists()) << qPrintable(found);
    ASSERT_FALSE(filesIn(seeds).isEmpty()) << "no seed in " << qPrintable(seeds);
    for (const QFileInfo& seed : filesIn(seeds))
        EXPECT_GT(read(seed), 0u) << seed.fileName().toStdString();
    for (const QFileInfo& input : filesIn(found))
        read(input);  // a fault ends the test
}

} // namespace
