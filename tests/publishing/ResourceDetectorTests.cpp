// The local-resource detector and the small kit helpers: percent-unescaping, query strings and MIME
// types, on real files in temporary folders.

#include "publishing/QPPublishingKit.h"
#include "publishing/QPResourceDetector.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <random>

#include <gtest/gtest.h>

namespace {

// A picture of one pixel.
QByteArray onePixelPNG()
{
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
}

// Writes the bytes at the path, making its folders.
bool put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool touch(const QString& path)
{
    return put(path, "x");
}

platform::Range rangeOf(const QString& text, const QString& needle, int occurrence = 0)
{
    qsizetype from = 0;
    qsizetype at = -1;
    for (int i = 0; i <= occurrence; ++i) {
        at = text.indexOf(needle, from);
        from = at + 1;
    }
    return platform::Range(at, needle.size());
}

// A document saved in a temporary folder; the process's current directory is elsewhere, so
// relative destinations are found only beside the document.
class ResourceDetector : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(elsewhere.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        document = QUrl::fromLocalFile(folder.filePath(QStringLiteral("post.md")));
    }
    void TearDown() override { QDir::setCurrent(previous); }

    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    QString previous;
    QUrl document;
};

TEST_F(ResourceDetector, EscapedDestinationResolvesBesideTheDocument)
{
    const QString text = QStringLiteral("Intro\n\n![A picture](img/a%20b.png \"Title\")\n");
    const auto results = QPResourceDetector::detectLocalResources(text, document);
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 1);
    const QPResourceResult& result = results->first();
    EXPECT_EQ(result.link(), QStringLiteral("img/a%20b.png"));
    EXPECT_TRUE(result.absoluteURL().isLocalFile());
    EXPECT_EQ(result.absoluteURL().toLocalFile(), folder.filePath(QStringLiteral("img/a b.png")));
    ASSERT_EQ(result.numberOfRanges(), 1u);
    EXPECT_EQ(result.range().location, rangeOf(text, QStringLiteral("img/a%20b.png")).location);
    EXPECT_EQ(result.range().length, 13);
}

TEST_F(ResourceDetector, OneFileNamedThreeTimesGivesOneResultWithInlineRangesFirst)
{
    const QString text = QStringLiteral("[ref]: a.png\n\n"
                                        "![one](a.png) and ![two](./a.png)\n");
    const auto results = QPResourceDetector::detectLocalResources(text, document);
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 1);
    const QPResourceResult& result = results->first();
    // The form met first names the result: the first inline occurrence.
    EXPECT_EQ(result.link(), QStringLiteral("a.png"));
    ASSERT_EQ(result.numberOfRanges(), 3u);
    EXPECT_EQ(result.rangeAtIndex(0).location, rangeOf(text, QStringLiteral("a.png"), 1).location);
    EXPECT_EQ(result.rangeAtIndex(1).location, rangeOf(text, QStringLiteral("./a.png")).location);
    EXPECT_EQ(result.rangeAtIndex(2).location, rangeOf(text, QStringLiteral("a.png")).location);
}

// The links each text names, as written, in the order of the results; none: no result at all.
TEST_F(ResourceDetector, LinksDefinitionsFootnotesAndIndentation)
{
    struct Case {
        const char* text;
        QStringList links;
    };
    const Case cases[] = {
        {"[id]: pic.png", {"pic.png"}},
        {"   [id]: pic.png", {"pic.png"}},  // three spaces still a definition
        {"    [id]: pic.png", {}},          // four spaces: code, not a definition
        {"[^note]: pic.png", {}},           // a footnote definition
        {"[id]: http://example.com/pic.png", {}},
        {"[mail](mailto:someone@example.com)", {}},
        {"Nothing to see here.", {}},
        // A destination ends at the first ")" that closes nothing, as the engine reads it.
        {"[x](pic.png)[y](other.png)", {"pic.png", "other.png"}},
        {"![a](pic.png)![b](other.png \"B\") and [c](third.png)(aside)", {"pic.png", "other.png", "third.png"}},
        {"[a](b(c)d.png) and [e](f(g(h)).png)", {"b(c)d.png", "f(g(h)).png"}},
        {"[a](we(ird.png)", {}},  // the "(" closes nothing: no link to the engine either
        {"[a](pic.png\n[b](other.png)", {"other.png"}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto results = QPResourceDetector::detectLocalResources(text, document);
        QStringList links;
        for (const QPResourceResult& result : results.value_or(QList<QPResourceResult>())) {
            links.append(result.link());
            // Each range is exactly where its link stands.
            for (const platform::Range& range : result.ranges())
                EXPECT_EQ(text.mid(range.location, range.length), result.link()) << c.text;
        }
        EXPECT_EQ(links, c.links) << c.text;
        EXPECT_EQ(results.has_value(), !c.links.isEmpty()) << c.text;
    }
}

// The plain reading the detector must agree with: the opening pattern searched from each place in
// turn, each "(" of a destination followed to where it closes, each file looked for among the
// results one by one. (The detector finds the same in time that follows the text's length.)
QList<std::pair<QString, QList<platform::Range>>> plainReading(const QString& text, const QUrl& base)
{
    QList<std::pair<QUrl, std::pair<QString, QList<platform::Range>>>> found;
    const auto add = [&](platform::Range range) {
        const QString link = text.mid(range.location, range.length);
        const QUrl url = QPResourceDetector::absoluteResourceURLForPath(link, base);
        if (!url.isValid() || !url.isLocalFile())
            return;
        for (auto& [file, result] : found) {
            if (file == url) {
                result.second.append(range);
                return;
            }
        }
        found.append({url, {link, {range}}});
    };
    const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption;
    const QRegularExpression start(QPResourceDetector::InlineLinkStartPattern, options);
    const QRegularExpression end(QPResourceDetector::InlineLinkEndPattern, options);
    qsizetype from = 0;
    while (from < text.size()) {
        const QRegularExpressionMatch opening = start.match(text, from);
        if (!opening.hasMatch())
            break;
        qsizetype i = opening.capturedEnd();
        while (i < text.size() && !text.at(i).isSpace() && text.at(i) != u')') {
            if (text.at(i) != u'(') {
                ++i;
                continue;
            }
            qsizetype closed = -1;
            int depth = 0;
            for (qsizetype j = i; j < text.size() && !text.at(j).isSpace(); ++j) {
                if (text.at(j) == u'(')
                    ++depth;
                else if (text.at(j) == u')' && --depth == 0) {
                    closed = j + 1;
                    break;
                }
            }
            if (closed < 0)
                break;
            i = closed;
        }
        if (i > opening.capturedEnd()) {
            const QRegularExpressionMatch closing =
                end.match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (closing.hasMatch()) {
                add(platform::Range(opening.capturedEnd(), i - opening.capturedEnd()));
                from = closing.capturedEnd();
                continue;
            }
        }
        from = opening.capturedStart() + 1;
    }
    auto definitions = QRegularExpression(QPResourceDetector::ReferenceDefinitionPattern, options).globalMatch(text);
    while (definitions.hasNext()) {
        const QRegularExpressionMatch definition = definitions.next();
        add(platform::Range(definition.capturedStart(4), definition.capturedLength(4)));
    }
    QList<std::pair<QString, QList<platform::Range>>> results;
    for (const auto& [file, result] : found)
        results.append(result);
    return results;
}

// Texts made at random of the pieces of links, definitions, titles and parentheses: the detector
// gives what the plain reading gives, link for link and range for range.
TEST_F(ResourceDetector, FindsWhatAPlainReadingFinds)
{
    const QStringList pieces{
        "[", "]", "(", ")", "![", "](", "a.png", "b.png", "./a.png", "x", " ", "\n", "\r", "\"t\"", "[id]: ",
        "   ", "[^n]: ", "http://e.com/p.png", "c%20d.png", "(e)", "((", "))", "\t", "é",
    };
    std::mt19937 random(51);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int count = 1 + int(random() % 40);
        for (int i = 0; i < count; ++i)
            text += pieces.at(int(random() % pieces.size()));
        const auto results = QPResourceDetector::detectLocalResources(text, document);
        QList<std::pair<QString, QList<platform::Range>>> found;
        for (const QPResourceResult& result : results.value_or(QList<QPResourceResult>()))
            found.append({result.link(), result.ranges()});
        ASSERT_EQ(found, plainReading(text, document)) << text.toStdString();
    }
}

// A stray half of a surrogate pair somewhere in the text (which no link can hold) does not hide the
// pictures the rest of the text names; before, nothing was found in such a text at all.
TEST_F(ResourceDetector, AStraySurrogateHidesNoLink)
{
    for (const QChar stray : {QChar(0xD800), QChar(0xDC00)}) {
        const QString text = QStringLiteral("Intro ") + stray + QStringLiteral("\n\n![a](pic.png) and [b](x") + stray
                             + QStringLiteral("y.png)\n\n[id]: other.png\n");
        const auto results = QPResourceDetector::detectLocalResources(text, document);
        ASSERT_TRUE(results);
        QStringList links;
        for (const QPResourceResult& result : *results)
            links.append(result.link());
        EXPECT_EQ(links, (QStringList{"pic.png", QStringLiteral("x") + stray + QStringLiteral("y.png"), "other.png"}));
        EXPECT_EQ(results->first().range(), rangeOf(text, QStringLiteral("pic.png")));
    }
}

TEST_F(ResourceDetector, AnUnsavedDocumentHasNoLocalFiles)
{
    // Not a file in the working folder, nor one named from the root.
    ASSERT_TRUE(touch(elsewhere.filePath(QStringLiteral("here.png"))));
    const QString absolute = folder.filePath(QStringLiteral("abs.png"));
    ASSERT_TRUE(touch(absolute));
    const QString text = QStringLiteral("![a](here.png) ![b](missing.png) ![c](%1) ![d](file://%1)").arg(absolute);
    EXPECT_FALSE(QPResourceDetector::detectLocalResources(text, QUrl()));
}

// A desktop launch runs in the home folder. A document someone else wrote, saved in a folder of
// that home, names files in every way a link can: each resolves in the document's folder or as
// written from the root, and only a picture (by its bytes) inside the document's folder may go
// without the user naming it.
TEST(ResourceDetectorInAHome, LinksResolveInTheDocumentsFolderAndOnlyItsPicturesGoUnasked)
{
    QTemporaryDir home;
    QTemporaryDir outside;
    ASSERT_TRUE(home.isValid() && outside.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    const QByteArray png = onePixelPNG();
    const QString h = home.path();
    for (const auto& [name, bytes] : std::initializer_list<std::pair<QString, QByteArray>>{
             {h + "/.ssh/id_ed25519", "key"}, {h + "/docs/.ssh/id_ed25519", "key"}, {h + "/notes.txt", "notes"},
             {h + "/docs/notes.txt", "notes"}, {h + "/private/tax-2025.txt", "tax"}, {h + "/private/photo.png", png},
             {h + "/docs/pic.png", png}, {h + "/docs/img/shot.txt", png}, {h + "/docs/fake.png", "text"},
             {h + "/docs/.hidden/pic.png", png}, {outside.filePath("photo.png"), png}})
        ASSERT_TRUE(put(name, bytes)) << name.toStdString();
    // A link in the folder that leads out of it.
    ASSERT_TRUE(QFile::link(h + "/private/photo.png", h + "/docs/linked.png"));
    const QUrl document = QUrl::fromLocalFile(h + "/docs/guest.md");

    struct Case {
        QString link;
        QString file;   // empty: no local file at all
        bool goesUnasked;
    };
    const QList<Case> cases{
        {".ssh/id_ed25519", h + "/docs/.ssh/id_ed25519", false},
        {"notes.txt", h + "/docs/notes.txt", false},
        {"../private/tax-2025.txt", h + "/private/tax-2025.txt", false},
        {"../private/photo.png", h + "/private/photo.png", false},
        {"~/notes.txt", h + "/docs/~/notes.txt", false},
        {h + "/notes.txt", h + "/notes.txt", false},
        {"file://" + h + "/.ssh/id_ed25519", h + "/.ssh/id_ed25519", false},
        {"file:.ssh/id_ed25519", QString(), false},
        {outside.filePath("photo.png"), outside.filePath("photo.png"), false},
        {".hidden/pic.png", h + "/docs/.hidden/pic.png", false},
        {"linked.png", h + "/docs/linked.png", false},
        {"fake.png", h + "/docs/fake.png", false},
        {"pic.png", h + "/docs/pic.png", true},
        {"./img/../pic.png", h + "/docs/pic.png", true},
        {"img/shot.txt", h + "/docs/img/shot.txt", true},
        {"missing.png", h + "/docs/missing.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const auto results = QPResourceDetector::detectLocalResources(QStringLiteral("[x](%1)").arg(c.link), document);
        if (c.file.isEmpty()) {
            EXPECT_FALSE(results);
            continue;
        }
        ASSERT_TRUE(results);
        ASSERT_EQ(results->size(), 1);
        EXPECT_EQ(results->first().absoluteURL().toLocalFile(), c.file);
        EXPECT_EQ(QPResourceDetector::isPictureInDocumentFolder(results->first().absoluteURL(), document), c.goesUnasked);
    }
    QDir::setCurrent(previous);
}

// A picture of the document's folder is judged on the file opened, where it really is: a link
// put in its place once it is open changes nothing of the judgement or of what the open file
// reads, and the file a link leads to is judged where it leads, inside the folder or out of it.
TEST_F(ResourceDetector, AnOpenFileIsJudgedWhereItReallyIsWhateverItsNameStandsForLater)
{
    const QByteArray png = onePixelPNG();
    const QString picture = folder.filePath(QStringLiteral("pic.png"));
    const QString secret = elsewhere.filePath(QStringLiteral("secret.png"));
    ASSERT_TRUE(put(picture, png));
    ASSERT_TRUE(put(secret, png + "SECRET"));
    ASSERT_TRUE(put(folder.filePath(QStringLiteral("img/other.png")), png));
    const QUrl url = QUrl::fromLocalFile(picture);

    platform::RegularFile opened = platform::RegularFile::open(picture);
    ASSERT_TRUE(QPResourceDetector::isOpenPictureInDocumentFolder(opened, url, document));
    // The name now leads out of the folder: judged by it, the file needs the user's word...
    ASSERT_TRUE(QFile::remove(picture));
    ASSERT_TRUE(QFile::link(secret, picture));
    EXPECT_FALSE(QPResourceDetector::isPictureInDocumentFolder(url, document));
    platform::RegularFile throughLink = platform::RegularFile::open(picture);
    EXPECT_FALSE(QPResourceDetector::isOpenPictureInDocumentFolder(throughLink, url, document));
    EXPECT_EQ(throughLink.realPath(), QFileInfo(secret).canonicalFilePath());
    // ...and what was opened before is still the picture that was judged, which is what it reads.
    EXPECT_EQ(opened.readAll(1024), std::optional<QByteArray>(png));
    // A link that leads to a picture inside the folder is the folder's own.
    ASSERT_TRUE(QFile::remove(picture));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("img/other.png")), picture));
    EXPECT_TRUE(QPResourceDetector::isPictureInDocumentFolder(url, document));
    // Nothing opened is nothing of the folder's.
    EXPECT_FALSE(QPResourceDetector::isOpenPictureInDocumentFolder(platform::RegularFile(), url, document));
}

TEST_F(ResourceDetector, FileURLsAreStandardisedAndMalformedEscapesAreSkipped)
{
    const QString text = QStringLiteral("![a](file:///tmp/x/../y/p.png) ![b](bad%zz.png) ![c](%E9.png)");
    const auto results = QPResourceDetector::detectLocalResources(text, document);
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 1);
    EXPECT_EQ(results->first().absoluteURL(), QUrl(QStringLiteral("file:///tmp/y/p.png")));
}

TEST(ResourceResult, RangesMoveOnlyAfterTheEditAndNeverBelowZero)
{
    QPResourceResult result(QStringLiteral("a.png"), QUrl::fromLocalFile(QStringLiteral("/d/a.png")));
    result.addRange({3, 5});
    result.addRange({10, 5});
    result.addRange({40, 5});
    // The range at 10 was replaced by 20 characters.
    result.adjustRangesAfterLocation(10, 15);
    EXPECT_EQ(result.rangeAtIndex(0).location, 3);
    EXPECT_EQ(result.rangeAtIndex(1).location, 10);
    EXPECT_EQ(result.rangeAtIndex(2).location, 55);
    EXPECT_EQ(result.rangeAtIndex(2).length, 5);

    result.adjustRangesWithOffset(-50);
    EXPECT_EQ(result.rangeAtIndex(0).location, 0);
    EXPECT_EQ(result.rangeAtIndex(1).location, 0);
    EXPECT_EQ(result.rangeAtIndex(2).location, 5);

    // A range at 0 does not move with the whole text.
    QPResourceResult atStart(QStringLiteral("b.png"), QUrl::fromLocalFile(QStringLiteral("/d/b.png")));
    atStart.addRange({0, 5});
    atStart.adjustRangesWithOffset(7);
    EXPECT_EQ(atStart.range().location, 0);

    // Equality is by file alone.
    QPResourceResult sameFile(QStringLiteral("./a.png"), QUrl::fromLocalFile(QStringLiteral("/d/a.png")));
    EXPECT_TRUE(result == sameFile);
}

TEST(PublishingKit, PercentUnescaping)
{
    EXPECT_EQ(percent_unescaped_string(QStringLiteral("a%20b+c")), QStringLiteral("a b+c"));
    EXPECT_EQ(percent_unescaped_string(QStringLiteral("%C3%A9t%C3%A9")), QStringLiteral("été"));
    EXPECT_EQ(percent_unescaped_string(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_FALSE(percent_unescaped_string(QStringLiteral("%E9")));      // not UTF-8
    EXPECT_FALSE(percent_unescaped_string(QStringLiteral("100%")));     // cut escape
    EXPECT_FALSE(percent_unescaped_string(QStringLiteral("%zz")));
}

TEST(PublishingKit, QueryStrings)
{
    const auto pairs = dictionary_from_query_string(QStringLiteral("a=1&b=2=3&c&a=%41"));
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs.value(QStringLiteral("a")), QStringLiteral("A"));

    const auto tokens = dictionary_from_query_string(
        QStringLiteral("oauth_token=t%2Bk+1&oauth_token_secret=s%26x&bad=%zz&empty="));
    EXPECT_EQ(tokens.value(QStringLiteral("oauth_token")), QStringLiteral("t+k+1"));
    EXPECT_EQ(tokens.value(QStringLiteral("oauth_token_secret")), QStringLiteral("s&x"));
    EXPECT_FALSE(tokens.contains(QStringLiteral("bad")));
    EXPECT_EQ(tokens.value(QStringLiteral("empty"), QStringLiteral("absent")), QString());
    EXPECT_TRUE(dictionary_from_query_string(QString()).isEmpty());
}

TEST(PublishingKit, MimeTypesOfFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString png = folder.filePath(QStringLiteral("p.png"));
    const QString jpeg = folder.filePath(QStringLiteral("p.JPG"));
    const QString unknown = folder.filePath(QStringLiteral("p.qzqzq"));
    const QString bare = folder.filePath(QStringLiteral("noextension"));
    for (const QString& path : {png, jpeg, unknown, bare})
        ASSERT_TRUE(touch(path));
    EXPECT_EQ(mime_type_for_file_path(png), QStringLiteral("image/png"));
    EXPECT_EQ(mime_type_for_file_path(jpeg), QStringLiteral("image/jpeg"));
    EXPECT_EQ(mime_type_for_file_path(unknown), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(mime_type_for_file_path(bare), QStringLiteral("application/octet-stream"));
    EXPECT_TRUE(mime_type_for_file_path(folder.filePath(QStringLiteral("missing.png"))).isNull());
    // By the name alone, for a file already open: nothing on disk is looked at.
    EXPECT_EQ(mime_type_for_file_name(folder.filePath(QStringLiteral("missing.png"))), QStringLiteral("image/png"));
    EXPECT_EQ(mime_type_for_file_name(QStringLiteral("photo.JPG")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(mime_type_for_file_name(QStringLiteral("data.zzqq")), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(mime_type_for_file_name(QStringLiteral("noextension")), QStringLiteral("application/octet-stream"));
    EXPECT_TRUE(mime_type_for_file_name(QString()).isNull());
}

} // namespace
