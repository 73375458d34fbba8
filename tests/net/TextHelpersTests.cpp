// The base64 codec shared by XML-RPC and OAuth, fresh UUID strings, and the text encodings of
// query strings, form bodies and replies.

#include "net/StringEncoding.h"
#include "net/text/Base64Coding.h"
#include "net/text/UUIDString.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Deterministic pseudo-random bytes: the same length and seed always give the same bytes, so a
// failing length can be reproduced. bounded(256) yields values 0 to 255, covering every byte
// value.
QByteArray bytesOf(int length, quint32 seed)
{
    QRandomGenerator random(seed);
    // The bytes are left uninitialized because the loop overwrites every one of them.
    QByteArray bytes(length, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

} // namespace

TEST(Base64Coding, EncodesGroupsPaddingAndLines)
{
    struct Case {
        QByteArray input;
        bool separateLines;
        QByteArray output;
    };
    // Traced by case: "ab" needs one pad to reach "YWI=". 48 bytes fill exactly one line of 64
    // characters with no break. The 49th byte starts a new line after a CR LF only when
    // separateLines is true.
    const QList<Case> cases{
        {"abc", true, "YWJj"},
        {"ab", true, "YWI="},
        {"a", true, "YQ=="},
        {"", true, ""},
        {QByteArray("\xfb\xff\xbf", 3), false, "+/+/"},
        {QByteArray(48, 'x'), true, QByteArray("eHh4").repeated(16)},
        {QByteArray(49, 'x'), true, QByteArray("eHh4").repeated(16) + "\r\neA=="},
        {QByteArray(49, 'x'), false, QByteArray("eHh4").repeated(16) + "eA=="},
    };
    for (const Case& c : cases) {
        const QByteArray encoded = base64_encode_bytes(c.input.constData(), c.input.size(), c.separateLines);
        EXPECT_EQ(encoded, c.output) << c.input.size() << " bytes";
        // Decoding each encoded form restores the input, so the decoder also passes over the CR LF
        // that line breaking inserts.
        EXPECT_EQ(base64_decode_bytes(encoded.constData(), encoded.size()), c.input);
    }
}

TEST(Base64Coding, LineBrokenLengthsFollowTheRule)
{
    // 4 * ceil(n / 3) characters plus a CR LF between lines of 48 input bytes.
    for (int n : {0, 1, 2, 3, 47, 48, 49, 95, 96, 97, 100, 144, 1000}) {
        const QString text = base64_string_from_data(bytesOf(n, n));
        // Lines hold 48 input bytes. For n=100, (100+47)/48 = 3 lines gives 2 breaks, and the
        // length is 4*34 + 4 = 140. For n=48 there is one line and no break.
        const int breaks = n == 0 ? 0 : (n + 47) / 48 - 1;
        EXPECT_EQ(text.size(), 4 * ((n + 2) / 3) + 2 * breaks) << n;
        EXPECT_EQ(text.count(QStringLiteral("\r\n")), breaks) << n;
        // Breaks go only between lines, so the text never ends with a line break.
        EXPECT_FALSE(text.endsWith(QLatin1Char('\n'))) << n;
        for (const QString& line : text.split(QStringLiteral("\r\n")))
            EXPECT_LE(line.size(), 64);
    }
    const QString hundred = base64_string_from_data(bytesOf(100, 7));
    const QStringList lines = hundred.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 64);
    EXPECT_EQ(lines[1].size(), 64);
    // 100 bytes split as 48, 48 and 4. The last 4 bytes need two groups, which is 8 characters.
    EXPECT_EQ(lines[2].size(), 8);
}

TEST(Base64Coding, DecoderSkipsWhatIsOutsideTheAlphabet)
{
    struct Case {
        QByteArray text;
        QByteArray bytes;
    };
    // Characters outside the alphabet are skipped. "YWI" decodes without its padding. A lone "Y"
    // carries fewer than 8 bits, so it yields nothing.
    const QList<Case> cases{
        {"YW Jj\n", "abc"},
        {"YWI", "ab"},
        {"Y", ""},
        {"YWJj====", "abc"},
        {"YWJj=YWJj", "abcabc"},   // padding is skipped, so what follows it is still read
        {QByteArray("YW\x80\xffJj", 6), "abc"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(base64_decode_bytes(c.text.constData(), c.text.size()), c.bytes) << c.text.constData();
    // A negative length reads up to the first NUL.
    EXPECT_EQ(base64_decode_bytes("YWJj\0YWJj", -1), QByteArray("abc"));
}

TEST(Base64Coding, StringWrappersRoundTripAndRefuseNonASCII)
{
    // Lengths 0 to 159 cover all three remainders modulo 3 and up to four lines of output.
    for (int n = 0; n < 160; ++n) {
        const QByteArray data = bytesOf(n, 1000 + n);
        const QString text = base64_string_from_data(data);
        ASSERT_EQ(data_from_base64_string(text), data) << n;
        // Removing every CR LF must give the same data, so the string wrapper does not depend on
        // the line breaks being present.
        ASSERT_EQ(data_from_base64_string(QString(text).remove(QStringLiteral("\r\n"))), data) << n;
    }
    // A single non-ASCII character empties the whole result, instead of decoding the ASCII part to
    // "abc".
    EXPECT_TRUE(data_from_base64_string(QStringLiteral("YWJj\u00e9")).isEmpty());
    EXPECT_TRUE(data_from_base64_string(QStringLiteral("\u2603")).isEmpty());
}

TEST(UUIDString, FreshUpperCaseUUIDs)
{
    // Upper-case hexadecimal in groups of 8-4-4-4-12, anchored at both ends, so no braces or extra
    // text are allowed.
    static const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString uuid = new_uuid_string();
        EXPECT_TRUE(form.match(uuid).hasMatch()) << uuid.toStdString();
        seen.insert(uuid);
    }
    // All 100 strings are distinct, so each call gives a fresh UUID.
    EXPECT_EQ(seen.size(), 100);
}

TEST(StringEncodings, TextConvertsWholeOrNotAtAll)
{
    using namespace net;
    struct Case {
        StringEncoding encoding;
        QByteArray bytes;
        QString text;
    };
    // Both ways: the bytes decode to the text and the text encodes to the bytes.
    const Case both[] = {
        {StringEncodings::ASCII, "plain", QStringLiteral("plain")},
        {StringEncodings::ISOLatin1, "caf\xE9", QStringLiteral("caf\u00e9")},
        {StringEncodings::UTF8, "caf\xC3\xA9 \xE2\x82\xAC", QStringLiteral("caf\u00e9 \u20ac")},
        {StringEncodings::Unicode, QByteArray("\xFF\xFEh\0i\0", 6), QStringLiteral("hi")},
        {StringEncodings::UTF16BigEndian, QByteArray("\0h\0i", 4), QStringLiteral("hi")},
        {StringEncodings::UTF16LittleEndian, QByteArray("h\0i\0", 4), QStringLiteral("hi")},
        {StringEncodings::WindowsCP1252, "\x80 \x93q\x94", QStringLiteral("\u20ac \u201cq\u201d")},
        {StringEncodings::ISOLatin2, "\xB1", QStringLiteral("\u0105")},
    };
    // Each pair must hold both ways: the bytes decode to the text and the text encodes back to the
    // same bytes.
    for (const Case& c : both) {
        EXPECT_EQ(decodeString(c.bytes, c.encoding), c.text) << c.encoding;
        EXPECT_EQ(encodeString(c.text, c.encoding), c.bytes) << c.encoding;
    }

    // Bytes that are not valid in the encoding, and an encoding without a name.
    const std::pair<StringEncoding, QByteArray> undecodable[] = {
        {StringEncodings::ASCII, "caf\xE9"},
        {StringEncodings::UTF8, "caf\xE9"},
        {StringEncodings::UTF8, "\xC3"},
        {StringEncoding(999), "plain"},
    };
    // Invalid input gives nullopt rather than partial text or replacement characters.
    // StringEncoding(999) is not among the listed encodings and is refused the same way.
    for (const auto& [encoding, bytes] : undecodable)
        EXPECT_EQ(decodeString(bytes, encoding), std::nullopt) << encoding << " " << bytes.toHex().constData();

    // Text the encoding cannot hold: the charsets Qt reaches by name must not swap in a substitute.
    const std::pair<StringEncoding, QString> unencodable[] = {
        {StringEncodings::ASCII, QStringLiteral("caf\u00e9")},
        {StringEncodings::ISOLatin1, QStringLiteral("\u20ac")},
        {StringEncodings::WindowsCP1252, QStringLiteral("\u0105")},
        {StringEncodings::ISOLatin2, QStringLiteral("\u20ac")},
        {StringEncoding(999), QStringLiteral("plain")},
    };
    // Characters the encoding cannot hold give nullopt rather than a substitute byte.
    for (const auto& [encoding, text] : unencodable)
        EXPECT_EQ(encodeString(text, encoding), std::nullopt) << encoding << " " << text.toStdString();
}
