/*
 * Turns the bytes of a plain-text file into text along with the encoding they were read in, and
 * turns text back into bytes in a chosen encoding. decode runs its cases in this order: an
 * encoding the caller gives, then a byte-order mark, then valid UTF-8, then ICU's guess for
 * confident non-Western text, and finally a choice between Mac OS Roman and Windows-1252 by how
 * word-like the accented letters read. The kEncodings table links each encoding to a converter
 * name for CodePageText and to a name for display. StringEncodings looks entries up in either
 * direction. Failures give Cocoa-domain errors: 261 when text can't be decoded, 517 when it can't
 * be encoded.
 */
#include "app/document/PlainTextEncoding.h"

#include "editor/rtf/CodePageText.h"

#include <unicode/ucsdet.h>

#include <memory>

namespace {

// One row of the encoding table: the encoding, its converter and charset name, and the name the
// user sees.
struct EncodingName {
    StringEncoding encoding;
    const char* name;
    const char* displayName;
};

// Also the list that ICU charset names are matched against, so only encodings listed here can come
// back from a guess.
const EncodingName kEncodings[] = {
    {StringEncodings::UTF8, "UTF-8", "Unicode (UTF-8)"},
    {StringEncodings::ASCII, "US-ASCII", "Western (ASCII)"},
    {StringEncodings::MacOSRoman, "macintosh", "Western (Mac OS Roman)"},
    {StringEncodings::ISOLatin1, "ISO-8859-1", "Western (ISO Latin 1)"},
    {StringEncodings::ISOLatin2, "ISO-8859-2", "Central European (ISO Latin 2)"},
    {StringEncodings::WindowsCP1250, "windows-1250", "Central European (Windows 1250)"},
    {StringEncodings::WindowsCP1251, "windows-1251", "Cyrillic (Windows 1251)"},
    {StringEncodings::WindowsCP1252, "windows-1252", "Western (Windows 1252)"},
    {StringEncodings::WindowsCP1253, "windows-1253", "Greek (Windows 1253)"},
    {StringEncodings::WindowsCP1254, "windows-1254", "Turkish (Windows 1254)"},
    {StringEncodings::JapaneseEUC, "EUC-JP", "Japanese (EUC)"},
    {StringEncodings::ShiftJIS, "Shift_JIS", "Japanese (Shift JIS)"},
    {StringEncodings::ISO2022JP, "ISO-2022-JP", "Japanese (ISO 2022-JP)"},
    {StringEncodings::UTF16BigEndian, "UTF-16BE", "Unicode (UTF-16BE)"},
    {StringEncodings::UTF16LittleEndian, "UTF-16LE", "Unicode (UTF-16LE)"},
    {StringEncodings::UTF32BigEndian, "UTF-32BE", "Unicode (UTF-32BE)"},
    {StringEncodings::UTF32LittleEndian, "UTF-32LE", "Unicode (UTF-32LE)"},
    {0x80000632, "GB18030", "Chinese (GB 18030)"},
    {0x80000A03, "Big5", "Traditional Chinese (Big 5)"},
    {0x80000A02, "KOI8-R", "Cyrillic (KOI8-R)"},
    {0x80000940, "EUC-KR", "Korean (EUC)"},
    {0x80000205, "ISO-8859-5", "Cyrillic (ISO 8859-5)"},
    {0x80000206, "ISO-8859-6", "Arabic (ISO 8859-6)"},
    {0x80000207, "ISO-8859-7", "Greek (ISO 8859-7)"},
    {0x80000208, "ISO-8859-8", "Hebrew (ISO 8859-8)"},
    {0x80000209, "ISO-8859-9", "Turkish (ISO Latin 5)"},
    {0x80000505, "windows-1255", "Hebrew (Windows 1255)"},
    {0x80000506, "windows-1256", "Arabic (Windows 1256)"},
};

platform::Error encodingError(qint64 code, const QString& description)
{
    return platform::Error::withDescription(platform::CocoaErrorDomain, code, description);
}

// hasMultiByte tells whether any sequence above ASCII was seen, so all-ASCII input is valid yet
// still goes on to the 8-bit path. Example: C3 A9 gives 0x3 << 6 | 0x29 = 0xE9, which is at least
// 0x80 and so accepted; C0 80 gives 0, an overlong form, and is rejected.
bool isValidUTF8(const QByteArray& bytes, bool* hasMultiByte)
{
    *hasMultiByte = false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t value = 0;
        // The lead byte gives the length and its payload bits; a stray continuation byte or a lead
        // of F8 and above matches none of these and fails.
        if ((c & 0xE0) == 0xC0) { length = 2; value = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { length = 3; value = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { length = 4; value = c & 0x07; }
        else return false;
        // A sequence cut off by the end of the bytes is not UTF-8.
        if (i + length > n)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // minimum is indexed by length: a 3-byte form must encode at least 0x800.
        if (value < minimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        *hasMultiByte = true;
        i += length;
    }
    return true;
}

// How many accented letters of a decoding sit in words the way letters do: a letter whose
// case matches an ASCII letter next to it. Western 8-bit text read in the wrong one of the two
// code pages shows symbols or letters of the wrong case there.
int wordLikeLetters(const QString& text)
{
    // Neighbours must be ASCII letters of the same case as c, so a symbol, which is not lowercase,
    // loses a point only between two capitals. Example: "café" scores 1, because é and f are both
    // lowercase.
    int score = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80)
            continue;
        auto neighbourMatches = [&](qsizetype j) {
            if (j < 0 || j >= text.size())
                return false;
            const QChar n = text.at(j);
            return n.unicode() < 0x80 && n.isLetter() && n.isLower() == c.isLower();
        };
        if (c.isLetter() && (neighbourMatches(i - 1) || neighbourMatches(i + 1)))
            ++score;
        else if (!c.isLetter() && neighbourMatches(i - 1) && neighbourMatches(i + 1))
            --score;
    }
    return score;
}

struct DetectorCloser {
    void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

// ICU's best guess for the bytes, with its confidence (0 to 100).
std::optional<std::pair<QString, int>> icuGuess(const QByteArray& bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    // The deleter closes the detector on every return below.
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status))
        return std::nullopt;
    // Only the first MiB (1 << 20 bytes) is examined, which also keeps the length within int32_t.
    ucsdet_setText(detector.get(), bytes.constData(), int32_t(std::min<qsizetype>(bytes.size(), 1 << 20)), &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || !match)
        return std::nullopt;
    const char* name = ucsdet_getName(match, &status);
    const int32_t confidence = ucsdet_getConfidence(match, &status);
    if (U_FAILURE(status) || !name)
        return std::nullopt;
    return std::make_pair(QString::fromLatin1(name), int(confidence));
}

std::optional<QString> decodeStrict(const QByteArray& bytes, StringEncoding encoding)
{
    // An encoding with no converter name cannot be decoded, so it yields nothing rather than a
    // guess.
    const QString name = StringEncodings::converterName(encoding);
    if (name.isEmpty())
        return std::nullopt;
    return CodePageText::decode(bytes, name, true);
}

} // namespace

namespace StringEncodings {

namespace {
const EncodingName* entryFor(StringEncoding encoding)
{
    // UTF-16 and UTF-32 without a byte order live outside kEncodings, so encodingForCharsetName
    // never returns them, while converterName and displayName still do.
    static const EncodingName unicode[] = {{Unicode, "UTF-16", "Unicode (UTF-16)"},
                                           {UTF32, "UTF-32", "Unicode (UTF-32)"}};
    for (const EncodingName& entry : unicode)
        if (entry.encoding == encoding)
            return &entry;
    for (const EncodingName& entry : kEncodings)
        if (entry.encoding == encoding)
            return &entry;
    return nullptr;
}
} // namespace

QString converterName(StringEncoding encoding)
{
    const EncodingName* entry = entryFor(encoding);
    return entry ? QString::fromLatin1(entry->name) : QString();
}

QString displayName(StringEncoding encoding)
{
    const EncodingName* entry = entryFor(encoding);
    // An encoding missing from both tables is shown by its number.
    return entry ? QString::fromLatin1(entry->displayName) : QStringLiteral("encoding %1").arg(encoding);
}

StringEncoding encodingForCharsetName(const QString& name)
{
    for (const EncodingName& entry : kEncodings) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.encoding;
    }
    // Zero stands for no match; decode counts it as Western, which leads to the 8-bit comparison.
    return 0;
}

} // namespace StringEncodings

namespace PlainTextEncoding {

std::optional<DecodedText> decode(const QByteArray& bytes, std::optional<StringEncoding> encoding,
                                  platform::Error* error)
{
    using namespace StringEncodings;
    auto fail = [&]() -> std::optional<DecodedText> {
        if (error)
            *error = encodingError(261, QStringLiteral("The file couldn\u2019t be opened because the text encoding of "
                                                       "its contents can\u2019t be determined."));
        return std::nullopt;
    };
    // The UTF-16LE mark FF FE also begins the UTF-32LE mark FF FE 00 00, so it counts only when
    // the longer mark is absent.
    const bool utf8Mark = bytes.startsWith("\xEF\xBB\xBF");
    const bool utf32LEMark = bytes.startsWith(QByteArray("\xFF\xFE\x00\x00", 4));
    const bool utf32BEMark = bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4));
    const bool utf16LEMark = !utf32LEMark && bytes.startsWith("\xFF\xFE");
    const bool utf16BEMark = bytes.startsWith("\xFE\xFF");

    if (encoding) {
        // With an explicit encoding only a UTF-8 mark is cut off as bytes; UTF-16 and UTF-32 marks
        // are decoded and the leading U+FEFF is then removed.
        QByteArray body = bytes;
        bool mark = false;
        if (*encoding == UTF8 && utf8Mark) {
            body = bytes.mid(3);
            mark = true;
        }
        std::optional<QString> text;
        if (*encoding == Unicode && !utf16LEMark && !utf16BEMark)
            text = decodeStrict(body, UTF16BigEndian);  // no mark: the standard's byte order
        else
            text = decodeStrict(body, *encoding);
        if (!text)
            return fail();
        if ((*encoding == Unicode || *encoding == UTF32) && text->startsWith(QChar(0xFEFF))) {
            text->remove(0, 1);
            mark = true;
        }
        // The mark flag records that a mark was present, so that it can be written back.
        return DecodedText{*text, *encoding, mark};
    }

    // A byte-order mark decides, and is written back.
    if (utf8Mark) {
        if (auto text = decodeStrict(bytes.mid(3), UTF8))
            return DecodedText{*text, UTF8, true};
        return fail();
    }
    if (utf32LEMark || utf32BEMark) {
        const StringEncoding order = utf32LEMark ? UTF32LittleEndian : UTF32BigEndian;
        if (auto text = decodeStrict(bytes.mid(4), order))
            return DecodedText{*text, order, true};
        return fail();
    }
    if (utf16LEMark || utf16BEMark) {
        const StringEncoding order = utf16LEMark ? UTF16LittleEndian : UTF16BigEndian;
        if (auto text = decodeStrict(bytes.mid(2), order))
            return DecodedText{*text, order, true};
        return fail();
    }
    bool multiByte = false;
    const bool utf8 = isValidUTF8(bytes, &multiByte);
    // Only UTF-8 that has at least one multibyte sequence is taken as UTF-8 here; pure ASCII is
    // left to the 8-bit path.
    if (utf8 && multiByte)
        return DecodedText{QString::fromUtf8(bytes), UTF8};
    // Zero bytes send the text to ICU as well, since UTF-16 or UTF-32 text without a mark is full
    // of them.
    const bool hasHighOrNull = std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x80 || c == 0; });
    if (hasHighOrNull) {
        if (const auto guess = icuGuess(bytes)) {
            const StringEncoding guessed = encodingForCharsetName(guess->first);
            // A Western or unknown guess is not trusted, because the Mac Roman and Windows
            // comparison below decides that case.
            const bool western = guessed == ISOLatin1 || guessed == WindowsCP1252 || guessed == UTF8 || guessed == 0;
            // Short texts give the detector too little to go on.
            if (!western && guess->second >= 80 && bytes.size() >= 64) {
                // If the guessed encoding cannot strictly decode the bytes, decoding falls through
                // to the 8-bit path.
                if (auto text = decodeStrict(bytes, guessed))
                    return DecodedText{*text, guessed};
            }
        }
    }
    // 8-bit Western text or ASCII: Mac OS Roman, unless only Windows-1252 makes words of it.
    const QString macRoman = CodePageText::decode(bytes, QStringLiteral("macintosh")).value_or(QString());
    if (hasHighOrNull) {
        if (const auto windows = decodeStrict(bytes, WindowsCP1252)) {
            // A tie keeps Mac OS Roman.
            if (wordLikeLetters(*windows) > wordLikeLetters(macRoman)) {
                // Without a byte in 0x80-0x9F the two read alike, and the file is kept in the
                // narrower ISO Latin 1, so that characters only the Windows page has are asked
                // about before they are written.
                const bool windowsOnly = std::any_of(bytes.begin(), bytes.end(),
                                                     [](char c) { return uchar(c) >= 0x80 && uchar(c) <= 0x9F; });
                return DecodedText{*windows, windowsOnly ? WindowsCP1252 : ISOLatin1};
            }
        }
    }
    // All-ASCII input also ends here and is recorded as Mac OS Roman.
    return DecodedText{macRoman, MacOSRoman};
}

std::optional<QByteArray> encode(const QString& text, StringEncoding encoding, bool byteOrderMark,
                                 platform::Error* error)
{
    using namespace StringEncodings;
    auto fail = [&]() -> std::optional<QByteArray> {
        if (error)
            *error = encodingError(517, QStringLiteral("The document can’t be saved in its text encoding, %1, "
                                                       "because that encoding can’t hold some of its characters.")
                                            .arg(displayName(encoding)));
        return std::nullopt;
    };
    // Unicode and UTF-32 without a byte order are written little-endian with a mark.
    if (encoding == Unicode)
        return encode(text, UTF16LittleEndian, true, error);
    if (encoding == UTF32)
        return encode(text, UTF32LittleEndian, true, error);
    QByteArray mark;
    if (byteOrderMark) {
        switch (encoding) {
        case UTF8: mark = QByteArray("\xEF\xBB\xBF"); break;
        case UTF16LittleEndian: mark = QByteArray("\xFF\xFE", 2); break;
        case UTF16BigEndian: mark = QByteArray("\xFE\xFF", 2); break;
        case UTF32LittleEndian: mark = QByteArray("\xFF\xFE\x00\x00", 4); break;
        case UTF32BigEndian: mark = QByteArray("\x00\x00\xFE\xFF", 4); break;
        default: break;
        }
    }
    // UTF-8 can hold every character, so this path never fails.
    if (encoding == UTF8)
        return mark + text.toUtf8();
    const QString name = converterName(encoding);
    if (name.isEmpty())
        return fail();
    // If CodePageText cannot encode the text, it yields nothing, and that becomes error 517 naming
    // the encoding.
    if (auto bytes = CodePageText::encode(text, name))
        return mark + *bytes;
    return fail();
}

bool looksBinary(const QByteArray& bytes, StringEncoding encoding)
{
    using namespace StringEncodings;
    // UTF-16 and UTF-32 text holds zero bytes normally; in any other encoding a single zero byte
    // marks the bytes as binary.
    switch (encoding) {
    case Unicode:
    case UTF16BigEndian:
    case UTF16LittleEndian:
    case UTF32:
    case UTF32BigEndian:
    case UTF32LittleEndian:
        return false;
    default:
        return bytes.contains('\0');
    }
}

} // namespace PlainTextEncoding
