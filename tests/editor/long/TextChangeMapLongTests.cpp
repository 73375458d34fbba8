// The change map on real Markdown of some megabytes that another program wraps anew at 66
// columns, as `fmt -w 66` does, and that it writes back unwrapped: every caret at a word's start
// stays before the same characters, blanks aside. The documents are given on the command line
// (the bench corpora where the checkout has them beside it, else the project's own Markdown),
// each repeated to 2, 8 and 20 MB.

#include "editor/text/TextChangeMap.h"

#include "../../../bench/editor/ChangedCorpus.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace {

QStringList documents;

// The documents repeated to about `size` characters, cut at a line's end.
QString repeatedTo(qsizetype size)
{
    QString source;
    for (const QString& path : documents) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            source += QString::fromUtf8(file.readAll());
    }
    return source.isEmpty() ? source : changedcorpus::repeatedTo(source, size);
}

// Where each run of characters other than blanks starts.
std::vector<qsizetype> wordStarts(const QString& text)
{
    std::vector<qsizetype> starts;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text[i].isSpace() && (i == 0 || text[i - 1].isSpace()))
            starts.push_back(i);
    return starts;
}

QString around(const QString& text, qsizetype at)
{
    QString shown = text.mid(std::max<qsizetype>(0, at - 40), std::min<qsizetype>(at, 40)) + QStringLiteral("|") + text.mid(at, 40);
    return shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

} // namespace

TEST(TextChangeMapLong, RealMarkdownWrappedAnewAndBackKeepsEveryCaretBeforeItsWord)
{
    ASSERT_FALSE(documents.isEmpty()) << "no documents given";
    for (const QString& path : documents)
        ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    for (const qsizetype megabytes : {2, 8, 20}) {
        const QString text = repeatedTo(megabytes * 1000 * 1000);
        ASSERT_FALSE(text.isEmpty()) << "the documents are empty";
        const QString wrapped = changedcorpus::rewrapped(text, 66);
        ASSERT_NE(text, wrapped);
        const std::vector<qsizetype> textStarts = wordStarts(text);
        const std::vector<qsizetype> wrappedStarts = wordStarts(wrapped);
        ASSERT_EQ(textStarts.size(), wrappedStarts.size()) << "only blanks change";
        for (const bool back : {false, true}) {
            SCOPED_TRACE(testing::Message() << megabytes << " MB" << (back ? ", unwrapped" : ", wrapped"));
            const QString& from = back ? wrapped : text;
            const QString& to = back ? text : wrapped;
            const std::vector<qsizetype>& fromStarts = back ? wrappedStarts : textStarts;
            const std::vector<qsizetype>& toStarts = back ? textStarts : wrappedStarts;
            const TextChangeMap map(from, to);
            EXPECT_LE(map.steps(), TextChangeMap::stepBound(from.size(), to.size()));
            qsizetype misplaced = 0;
            std::string first;
            for (size_t k = 0; k < fromStarts.size(); ++k) {
                const qsizetype at = map.position(fromStarts[k]);
                if (at != toStarts[k] && misplaced++ == 0)
                    first = around(to, at).toStdString() + "\nfor " + around(to, toStarts[k]).toStdString();
            }
            EXPECT_EQ(misplaced, 0) << "of " << fromStarts.size() << " carets; the first:\n" << first;
        }
    }
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        documents << QString::fromLocal8Bit(argv[i]);
    std::printf("documents: %s\n", qPrintable(documents.join(QStringLiteral(", "))));
    return RUN_ALL_TESTS();
}
