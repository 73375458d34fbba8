// Replays the reply fuzz seeds (real replies, which must read) and every input the fuzzers once
// found a fault with (which must read or be refused), through the fuzz targets' own entry points.

#include "ReplyFuzzInput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

using replyfuzz::Outcome;
using Reader = Outcome (*)(const std::uint8_t*, std::size_t);

QFileInfoList filesIn(const QString& folder)
{
    QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    files.removeIf([](const QFileInfo& file) { return file.suffix() == QLatin1String("md"); });
    return files;
}

Outcome run(Reader reader, const QFileInfo& file)
{
    QFile f(file.filePath());
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    return reader(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}

struct ReaderCase {
    const char* name;
    Reader reader;
};

const ReaderCase readers[] = {{"xmlrpc", replyfuzz::readXMLRPC}, {"thrift", replyfuzz::readThrift}};

TEST(ReplyFuzzReplay, SeedsAreRead)
{
    for (const ReaderCase& r : readers) {
        const QFileInfoList seeds = filesIn(QStringLiteral(QUILLO_REPLY_FUZZ_DIR "/seeds/") + QLatin1String(r.name));
        EXPECT_FALSE(seeds.isEmpty()) << r.name;
        for (const QFileInfo& seed : seeds)
            EXPECT_EQ(run(r.reader, seed), Outcome::Read) << r.name << "/" << seed.fileName().toStdString();
    }
}

TEST(ReplyFuzzReplay, FoundInputsAreReadOrRefused)
{
    // The seeds are replayed here too, so that a regression folder holding no input yet, or a
    // seed folder that moved, never leaves this test checking nothing.
    for (const ReaderCase& r : readers) {
        const QString seeds = QStringLiteral(QUILLO_REPLY_FUZZ_DIR "/seeds/") + QLatin1String(r.name);
        const QString found = QStringLiteral(QUILLO_REPLY_FUZZ_DIR "/regressions/") + QLatin1String(r.name);
        ASSERT_TRUE(QDir(found).exists()) << qPrintable(found);
        const QFileInfoList inputs = filesIn(seeds) + filesIn(found);
        ASSERT_FALSE(filesIn(seeds).isEmpty()) << "no seed in " << qPrintable(seeds);
        for (const QFileInfo& input : inputs)
            EXPECT_NE(run(r.reader, input), Outcome::Fault) << r.name << "/" << input.fileName().toStdString();
    }
}

} // namespace
