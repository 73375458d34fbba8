// The small extensions: line ranges, HTML cuts and MD5 of strings; inner shadows and inside
// strokes of paths; the application's questions; folder enclosure of URLs; Base64.

#include "editor/additions/QMApplicationAdditions.h"
#include "editor/additions/QMBezierPathAdditions.h"
#include "editor/additions/QMDataBase64.h"
#include "editor/additions/QMStringAdditions.h"
#include "editor/additions/QMURLAdditions.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <optional>

using platform::Range;

namespace {

// Formats a range as "{location, length}", or as "{not found}" for the not-found value. Failure
// messages and the PrintTo hook below both use it, so a failing range prints as two numbers.
std::string describe(Range r)
{
    if (r.isNotFound())
        return "{not found}";
    return "{" + std::to_string(r.location) + ", " + std::to_string(r.length) + "}";
}

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

} // namespace

namespace platform {
// Internal to this file, so other test files may print ranges their own way.
static void PrintTo(Range r, std::ostream* out) { *out << describe(r); }
} // namespace platform

// ---------------------------------------------------------------- string operations

TEST(StringAdditions, LineRangeForRange)
{
    // One row of the table: a text, the range asked about, and the whole-line range
    // lineRangeForRange must return for it.
    struct Case {
        const char* text;
        Range range;
        Range lines;
    };
    const Case cases[] = {
        {"ab\ncd\nef", {0, 0}, {0, 3}},
        {"ab\ncd\nef", {4, 0}, {3, 3}},
        {"ab\ncd\nef", {1, 3}, {0, 6}},    // spans two lines
        {"ab\ncd\nef", {3, 3}, {3, 3}},    // ends on the terminator: that line only
        {"ab\ncd\nef", {8, 0}, {6, 2}},    // at the very end
        {"ab\n", {3, 0}, {3, 0}},          // after a final terminator: an empty last line
        {"ab\r\ncd", {0, 0}, {0, 4}},      // "\r\n" is one terminator
        {"ab\r\ncd", {3, 0}, {0, 4}},      // on the "\n" of the pair
        {"ab\r\ncd", {0, 3}, {0, 4}},      // ending on the "\r" takes the "\n" too
        {"ab\rcd", {4, 0}, {3, 2}},
        {"ab\u2029cd", {1, 0}, {0, 3}},
        {"ab\u2028cd\u0085ef", {4, 0}, {3, 3}},
        {"", {0, 0}, {0, 0}},
        {"ab\ncd", {99, 0}, {3, 2}},       // past the end: taken at the end
    };
    // All rows run under one test name, so each failure also prints its text and range.
    for (const Case& c : cases)
        EXPECT_EQ(QMStringAdditions::lineRangeForRange(text(c.text), c.range), c.lines)
            << c.text << " " << describe(c.range);
}

TEST(StringAdditions, NextAndPreviousLineRanges)
{
    // A row gives the text, the range, and the expected previous and next line ranges. The value
    // none stands for "no such line".
    struct Case {
        const char* text;
        Range range;
        Range previous;
        Range next;
    };
    // A default-built Range is the not-found value. The two checks after the loop pin its fields,
    // so the none rows mean exactly that.
    const Range none;
    // Trace of the first row: line X is {0, 2}, and Y with its line feed runs from 2 to 4, giving
    // {2, 2}. In the second row the empty line at 2 is passed over, so Z at {3, 1} comes next.
    const Case cases[] = {
        {"X\nY\nZ", {0, 1}, none, {2, 2}},         // the next line is Y with its line feed
        {"X\n\nZ", {0, 1}, none, {3, 1}},          // an empty next line is passed over
        {"X\nY\nZ", {2, 1}, {0, 2}, {4, 1}},
        {"X\nY\nZ", {4, 1}, {2, 2}, none},         // the last line has no next
        {"X\nY\nZ", {3, 0}, {0, 2}, {4, 1}},       // a caret before Y's line feed
        {"X\r\nY\r\nZ", {3, 0}, {0, 3}, {6, 1}},   // Windows line endings stay whole
        {"X\nY", {0, 0}, none, {2, 1}},            // the last line, without terminator
        {"X\n\n", {0, 0}, none, {3, 0}},           // the empty line after the last terminator
        {"X", {0, 1}, none, none},
        {"", {0, 0}, none, none},
    };
    // SCOPED_TRACE adds the text to the messages of both expectations. Each of them already prints
    // the range.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A line's range includes its terminator, so the previous line here ends where the caret's
        // line begins.
        EXPECT_EQ(QMStringAdditions::previousLineRangeForRange(text(c.text), c.range), c.previous) << describe(c.range);
        EXPECT_EQ(QMStringAdditions::nextLineRangeForRange(text(c.text), c.range), c.next) << describe(c.range);
    }
    EXPECT_EQ(none.location, std::numeric_limits<qint64>::max());
    EXPECT_EQ(none.length, 0);
}

TEST(StringAdditions, HTMLHeadAndBody)
{
    // head is optional because HTMLHead returns nothing when the head tags are missing. HTMLBody
    // always returns a string and falls back to the whole text.
    struct Case {
        const char* html;
        std::optional<const char*> head;
        const char* body;
    };
    // From the rows: the head is what lies between the tags, less the one character before
    // "</head>". So "\n<title>T</title>\n" keeps its leading line feed, and "a" gives "". The body
    // loses the line breaks around it. When a closing tag comes before its opening tag, both
    // results are empty.
    const Case cases[] = {
        {"<html><head>\n<title>T</title>\n</head><body>\nX\n</body></html>", "\n<title>T</title>", "X"},
        {"<head></head><body></body>", "", ""},           // touching tags: empty, never a negative cut
        {"<head>a</head><body>b</body>", "", ""},         // the one character before the close is dropped
        {"<head>ab\n</head><body>\n\nab\n\n\n</body>", "ab", "ab"},
        {"</head>x<head></body>y<body>", "", ""},         // closing tags first: nothing between
        {"<body>\nX\n</body>", std::nullopt, "X"},
        {"no tags\n", std::nullopt, "no tags\n"},         // without the tags, the body is the whole text
        {"<head>only the head\n", std::nullopt, "<head>only the head\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        const std::optional<QString> head = QMStringAdditions::HTMLHead(text(c.html));
        // ASSERT stops the test at the first row whose head presence differs, so the next line
        // never dereferences an empty optional.
        ASSERT_EQ(head.has_value(), c.head.has_value());
        if (head) {
            EXPECT_EQ(*head, text(*c.head));
        }
        EXPECT_EQ(QMStringAdditions::HTMLBody(text(c.html)), text(c.body));
    }
}

TEST(StringAdditions, MD5String)
{
    // The results are the upper-case hex digest, checked here against the empty string and "abc".
    EXPECT_EQ(QMStringAdditions::MD5String(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(QMStringAdditions::MD5String(QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    // The UTF-8 bytes are hashed, and only up to a zero character.
    EXPECT_EQ(QMStringAdditions::MD5String(text("\u00e9")),
              QString::fromLatin1(QCryptographicHash::hash("\xc3\xa9", QCryptographicHash::Md5).toHex().toUpper()));
    // Anything after the zero character is ignored, so "abc\0def" must hash exactly like "abc".
    EXPECT_EQ(QMStringAdditions::MD5String(QStringLiteral("abc") + QChar(0) + QStringLiteral("def")),
              QMStringAdditions::MD5String(QStringLiteral("abc")));
}

// ---------------------------------------------------------------- path operations

namespace {

// A white square of size pixels per side. Every later darkness reading starts from 0.
QImage canvas(int size = 40)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// 0 for white and 255 for black, from the pixel's grey level. A check of 255 therefore asks for
// solid black.
int darkness(const QImage& image, int x, int y) { return 255 - qGray(image.pixel(x, y)); }

// An axis-aligned square path whose top-left corner is at (x, y).
QPainterPath square(qreal x, qreal y, qreal size)
{
    QPainterPath path;
    path.addRect(x, y, size, size);
    return path;
}

} // namespace

TEST(PathAdditions, InnerShadowFallsInsideTheTopEdgeForADownwardOffset)
{
    // Black with no blur and an offset height of -2. The checks below expect a solid band two
    // points thick along the inside of the top edge, rows 10 and 11 of a square spanning 10 to 30.
    const QuilloShadow shadow{Qt::black, QSizeF(0, -2), 0};
    // On a high-density image too: the shadow keeps its size in points.
    for (const int ratio : {1, 2}) {
        SCOPED_TRACE(ratio);
        // At ratio 2 the image is 80 pixels wide but still 40 points. at() multiplies point
        // coordinates by the ratio to reach the device pixel.
        QImage image = canvas(40 * ratio);
        image.setDevicePixelRatio(ratio);
        {
            QPainter painter(&image);
            QMBezierPathAdditions::fillWithInnerShadow(painter, square(10, 10, 20), shadow);
            EXPECT_FALSE(painter.hasClipping()) << "the painter's state is restored";
        }
        auto at = [&](int x, int y) { return darkness(image, x * ratio, y * ratio); };
        for (int x = 10; x < 30; ++x) {
            EXPECT_EQ(at(x, 10), 255) << x;
            EXPECT_EQ(at(x, 11), 255) << x;
            // This is the last device pixel of point row 11. At ratio 2, checking it proves the
            // band covers both pixel rows of that point, not only the first.
            EXPECT_EQ(darkness(image, x * ratio + ratio - 1, 12 * ratio - 1), 255) << x;
            EXPECT_EQ(at(x, 12), 0) << x;
            EXPECT_EQ(at(x, 29), 0) << x;
            EXPECT_EQ(at(x, 9), 0) << "nothing outside the path " << x;
        }
        EXPECT_EQ(at(10, 20), 0);
        EXPECT_EQ(at(29, 20), 0);
    }
    // The shadow passed in still holds its original offset after drawing.
    EXPECT_EQ(shadow.shadowOffset, QSizeF(0, -2));
}

TEST(PathAdditions, BlurredInnerShadowFadesInwardAndRespectsTheTransform)
{
    QImage image = canvas(80);
    // Half-transparent black, offset 3 points to the right, with a blur radius of 4.
    const QuilloShadow shadow{QColor(0, 0, 0, 128), QSizeF(3, 0), 4};
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The translation puts the square at 20 to 60 in image pixels. The readings below use
        // those image coordinates, so the path must be drawn in the painter's transformed space.
        painter.translate(20, 20);
        QMBezierPathAdditions::fillWithInnerShadow(painter, square(0, 0, 40), shadow);
    }
    // A rightward offset shades the left inner edge, fading toward the middle.
    const int edge = darkness(image, 20, 40);
    const int near = darkness(image, 24, 40);
    const int middle = darkness(image, 40, 40);
    EXPECT_GT(edge, near);
    EXPECT_GT(near, middle);
    // Alpha 128 over white gives a darkness near 128 at most. The bound of 129 leaves room for
    // rounding.
    EXPECT_LE(edge, 129);
    EXPECT_EQ(middle, 0);
    // x = 59 is the last column inside the square's right edge, opposite the shaded side.
    EXPECT_LT(darkness(image, 59, 40), edge / 10) << "the far edge keeps no more than the blur's tail";
    EXPECT_EQ(darkness(image, 19, 40), 0) << "nothing outside the path";
}

TEST(PathAdditions, InnerShadowStaysWithinTheCallersClip)
{
    QImage image = canvas();
    {
        QPainter painter(&image);
        // The clip covers only x 0 to 20. Of the top band only the part left of 20 may darken, and
        // the clip rectangle must read back unchanged.
        painter.setClipRect(QRect(0, 0, 20, 40));
        QMBezierPathAdditions::fillWithInnerShadow(painter, square(10, 10, 20), QuilloShadow{Qt::black, QSizeF(0, -2), 0});
        EXPECT_EQ(painter.clipBoundingRect(), QRectF(0, 0, 20, 40));
    }
    EXPECT_EQ(darkness(image, 15, 10), 255);
    EXPECT_EQ(darkness(image, 25, 10), 0);
}

TEST(PathAdditions, StrokeInsideShowsOnlyTheInnerHalf)
{
    struct Case {
        QRectF within;
        bool rightEdgeDrawn;
    };
    // A null rectangle and a zero-width rectangle both leave the right edge at x = 29 drawn. The
    // 20-wide rectangle cuts it off.
    const Case cases[] = {{QRectF(), true}, {QRectF(0, 0, 20, 40), false}, {QRectF(0, 0, 0, 40), true}};
    for (const Case& c : cases) {
        QImage image = canvas();
        {
            QPainter painter(&image);
            painter.setPen(QPen(Qt::black, 1));
            painter.setClipRect(QRect(0, 0, 5, 5)); // replaced for the stroke
            // A width of 4 centred on the left edge at x = 10 would cover 8 to 12. Only the inner
            // half, 10 to 12, shows, so columns 10 and 11 are dark and 9 and 12 stay white.
            QMBezierPathAdditions::strokeInsideWithinRect(painter, square(10, 10, 20), c.within, 4);
            EXPECT_EQ(painter.pen().widthF(), 1) << "the painter's pen is left alone";
        }
        EXPECT_EQ(darkness(image, 9, 20), 0) << "outer half clipped away";
        EXPECT_EQ(darkness(image, 10, 20), 255);
        EXPECT_EQ(darkness(image, 11, 20), 255);
        EXPECT_EQ(darkness(image, 12, 20), 0) << "half of a 4-point line";
        EXPECT_EQ(darkness(image, 15, 10), 255);
        EXPECT_EQ(darkness(image, 29, 20), c.rightEdgeDrawn ? 255 : 0);
        EXPECT_EQ(darkness(image, 30, 20), 0);
    }
    QImage image = canvas();
    {
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 1));
        // Without a width argument the tests expect a single dark column, 10, and no clip left on
        // the painter.
        QMBezierPathAdditions::strokeInside(painter, square(10, 10, 20));
        EXPECT_FALSE(painter.hasClipping());
    }
    EXPECT_EQ(darkness(image, 10, 20), 255);
    EXPECT_EQ(darkness(image, 9, 20), 0);
    EXPECT_EQ(darkness(image, 11, 20), 0) << "half of the default 1-point line";
}

// ---------------------------------------------------------------- application operations

TEST(ApplicationAdditions, VersionTestsAnswerAsACurrentSystem)
{
    // All five version questions answer true here.
    EXPECT_TRUE(QMApplicationAdditions::isAppKitVersion10_7OrGreater());
    EXPECT_TRUE(QMApplicationAdditions::isAppKitVersion10_7_3OrGreater());
    EXPECT_TRUE(QMApplicationAdditions::isAppKitVersion10_8OrGreater());
    EXPECT_TRUE(QMApplicationAdditions::isAppKitVersion10_9OrGreater());
    EXPECT_TRUE(QMApplicationAdditions::isAppKitVersion10_10OrGreater());
}

TEST(ApplicationAdditions, CustomFullScreenAnimationFollowsTheSetting)
{
    platform::UserDefaults& store = platform::UserDefaults::standard();
    const QString key = QStringLiteral("QuilloUseCustomFullScreenAnimation");
    // The stored value is kept and written back at the end, because the standard defaults are
    // shared with the other tests.
    const QVariant before = store.object(key);
    for (const bool value : {true, false, true}) {
        store.setObject(key, value);
        // The additions helper and the settings object must agree for each value written under the
        // key.
        EXPECT_EQ(QMApplicationAdditions::useCustomFullScreenAnimation(), value);
        EXPECT_EQ(QMApplicationAdditions::useCustomFullScreenAnimation(),
                  QuilloUserDefaults::standardUserDefaults().useCustomFullScreenAnimation());
    }
    store.setObject(key, before);
    EXPECT_FALSE(QMApplicationAdditions::useCustomFullScreenAnimation()) << "off by default";
}

// ---------------------------------------------------------------- URL operation

TEST(URLAdditions, EnclosesURLComparesWholePathComponents)
{
    // Real folders and a real file are created because the rows depend on what exists: a file
    // encloses nothing, and neither does a missing folder.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString x = root.path();
    ASSERT_TRUE(QDir(x).mkpath(QStringLiteral("a/inner")));
    ASSERT_TRUE(QDir(x).mkpath(QStringLiteral("ab")));
    QFile file(x + QStringLiteral("/a/file.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case {
        QString folder;
        QString other;
        bool encloses;
    };
    // "/a" against "/ab/f" is the case a plain string prefix test would get wrong: only whole path
    // components count. ".." is resolved before comparing, so "/a/../ab/f" falls outside "/a",
    // while "/a/inner/.." stands for "/a".
    const Case cases[] = {
        {x + "/a", x + "/a/file.md", true},
        {x + "/a", x + "/a/inner/deeper/new.md", true},   // the other need not exist
        {x + "/a", x + "/a", true},
        {x + "/a/", x + "/a/file.md", true},
        {x, x + "/ab/f", true},
        {x + "/a", x + "/ab/f", false},                   // a longer name is not inside
        {x + "/a", x + "/ab", false},
        {x + "/a", x + "/a/../ab/f", false},              // leaves the folder
        {x + "/a/inner/..", x + "/a/file.md", true},
        {x + "/a", x + "/b/a/file.md", false},
        {x + "/a/file.md", x + "/a/file.md/x", false},    // a file encloses nothing
        {x + "/missing", x + "/missing/f", false},         // nor does a path that does not exist
        {"/", x + "/a/file.md", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QMURLAdditions::enclosesURL(QUrl::fromLocalFile(c.folder), QUrl::fromLocalFile(c.other)), c.encloses)
            << c.folder.toStdString() << " / " << c.other.toStdString();
    }
    // A URL that is not a local file is never enclosed, and an empty folder URL encloses nothing.
    EXPECT_FALSE(QMURLAdditions::enclosesURL(QUrl::fromLocalFile(x), QUrl(QStringLiteral("https://example.org") + x)));
    EXPECT_FALSE(QMURLAdditions::enclosesURL(QUrl(), QUrl::fromLocalFile(x + "/a")));
}

// ---------------------------------------------------------------- Base64

namespace {

// The decoding rule written out plainly, to hold the library-backed decoder to it.
QByteArray referenceDecode(const QByteArray& ascii)
{
    // Holds the 6-bit value of each alphabet character in order. Everything else, padding
    // included, is dropped before grouping.
    QList<int> values;
    for (const char c : ascii) {
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        if (v >= 0)
            values.append(v);
    }
    QByteArray out;
    qsizetype i = 0;
    // Each four values give three bytes. Trace of "TWFu": the values 19, 22, 5, 46 give 77, 353
    // and 366. char() keeps the low 8 bits, so these become 77, 97 and 110, which is "Man".
    for (; i + 4 <= values.size(); i += 4) {
        const int a = values[i], b = values[i + 1], c = values[i + 2], d = values[i + 3];
        out.append(char(a << 2 | b >> 4)).append(char(b << 4 | c >> 2)).append(char(c << 6 | d));
    }
    // A leftover of two values gives one byte and three give two, as the "TQ" and "TWE" rows
    // expect. A single leftover value gives nothing, as for "T".
    const qsizetype rest = values.size() - i;
    if (rest >= 2)
        out.append(char(values[i] << 2 | values[i + 1] >> 4));
    if (rest == 3)
        out.append(char(values[i + 1] << 4 | values[i + 2] >> 2));
    return out;
}

QByteArray randomBytes(QRandomGenerator& random, int size)
{
    // size bytes, each drawn from 0 to 255 by the caller's generator, so the sequence follows the
    // seed.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

} // namespace

TEST(Base64, EncodingBreaksLinesEvery64Characters)
{
    // 48 bytes are 16 groups of three, which encode to exactly 64 characters: one full line and no
    // break.
    const QString one = QMDataBase64::base64EncodedString(QByteArray(48, 'x'));
    EXPECT_EQ(one.size(), 64);
    EXPECT_FALSE(one.contains(QLatin1Char('\r')));

    // 49 bytes need 17 groups, or 68 characters. A "\r\n" comes after the first 64, and the last
    // group holds one byte, so it ends in "==".
    const QString two = QMDataBase64::base64EncodedString(QByteArray(49, 'x'));
    ASSERT_EQ(two.size(), 64 + 2 + 4);
    EXPECT_EQ(two.mid(64, 2), QStringLiteral("\r\n"));
    EXPECT_TRUE(two.endsWith(QStringLiteral("==")));

    // 96 bytes give 128 characters, two full lines with one break between them and none at the
    // end.
    const QString full = QMDataBase64::base64EncodedString(QByteArray(96, 'x'));
    EXPECT_EQ(full.size(), 64 + 2 + 64) << "no break after the last line";
    EXPECT_EQ(QMDataBase64::base64EncodedString(QByteArray()), QString());
    EXPECT_EQ(QMDataBase64::base64EncodedString("Man"), QStringLiteral("TWFu"));
    // 0xfb 0xff split into the 6-bit values 62, 63 and 60 plus padding. This checks that the two
    // symbol characters '+' and '/' are encoded.
    EXPECT_EQ(QMDataBase64::base64EncodedString(QByteArray("\xfb\xff", 2)), QStringLiteral("+/8="));
}

TEST(Base64, DecodingSkipsEverythingOutsideTheAlphabet)
{
    struct Case {
        const char* text;
        QByteArray bytes;
    };
    // Every row either skips characters outside the alphabet or stops short on a partial group.
    // None of them makes decoding fail.
    const Case cases[] = {
        {"TWFu", "Man"},
        {"TWFu\r\n", "Man"},
        {"TW\r\nFu", "Man"},
        {" T W F u ", "Man"},
        {"TW=Fu", "Man"},              // padding in the middle is skipped like any other
        {"TWE=", "Ma"},
        {"TWE", "Ma"},                 // three characters: two bytes
        {"TQ==", "M"},
        {"TQ", "M"},                   // two characters: one byte
        {"T", ""},                     // one character: nothing
        {"TWFuT", "Man"},
        {"", ""},
        {"!!!", ""},
        {"+/8=", QByteArray("\xfb\xff", 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QMDataBase64::dataFromBase64String(text(c.text)), c.bytes) << c.text;
    // A text with no ASCII form decodes to nothing.
    EXPECT_TRUE(QMDataBase64::dataFromBase64String(text("TWFu\u00e9")).isEmpty());
}

TEST(Base64, RoundTripsAndMatchesThePlainRuleOnNoisyText)
{
    // The fixed seed gives the same inputs on every run, so a failing size or text can be
    // reproduced.
    QRandomGenerator random(20240601);
    // Sizes 0 to 199 cover every remainder modulo 3 and lengths on both sides of each 48-byte
    // line.
    for (int size = 0; size < 200; ++size) {
        const QByteArray bytes = randomBytes(random, size);
        const QString encoded = QMDataBase64::base64EncodedString(bytes);
        ASSERT_EQ(QMDataBase64::dataFromBase64String(encoded), bytes) << size;
        // A valid text followed by a line break gives the same bytes.
        ASSERT_EQ(QMDataBase64::dataFromBase64String(encoded + QStringLiteral("\r\n")), bytes) << size;
    }
    // None of these characters is in the alphabet, '=' included. About one character in three is
    // drawn from this pool.
    const QByteArray noise = " \r\n\t=-_.*";
    const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int round = 0; round < 300; ++round) {
        QByteArray text;
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i) {
            const QByteArray& pool = random.bounded(3) == 0 ? noise : alphabet;
            text.append(pool.at(random.bounded(int(pool.size()))));
        }
        // The generated text is pure ASCII, so fromLatin1 passes it through unchanged to the
        // decoder under test.
        ASSERT_EQ(QMDataBase64::dataFromBase64String(QString::fromLatin1(text)), referenceDecode(text))
            << text.constData();
    }
}
