#include "editor/additions/QMStringAdditions.h"

#include <QByteArray>
#include <QCryptographicHash>

using platform::Range;

namespace QMStringAdditions {

bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

namespace {

// The first index of the line that holds the index.
qsizetype lineStart(const QString& text, qsizetype index)
{
    // The "\n" of a "\r\n" pair belongs to the line the "\r" ends.
    if (index > 0 && index < text.size() && text.at(index) == u'\n' && text.at(index - 1) == u'\r')
        --index;
    while (index > 0 && !isLineTerminator(text.at(index - 1)))
        --index;
    return index;
}

// The first index after the terminator of the line that holds the index (the text's length
// for the last line).
qsizetype lineEnd(const QString& text, qsizetype index)
{
    const qsizetype n = text.size();
    while (index < n && !isLineTerminator(text.at(index)))
        ++index;
    if (index >= n)
        return n;
    if (text.at(index) == u'\r' && index + 1 < n && text.at(index + 1) == u'\n')
        return index + 2;
    return index + 1;
}

std::optional<QString> cutBetween(const QString& html, QLatin1String open, QLatin1String close)
{
    const qsizetype openAt = html.indexOf(open);
    const qsizetype closeAt = html.indexOf(close);
    if (openAt < 0 || closeAt < 0)
        return std::nullopt;
    const qsizetype start = openAt + open.size();
    // One character before the closing tag is dropped; tags that touch or stand the wrong way
    // round leave nothing to cut.
    const qsizetype length = closeAt - start - 1;
    if (length <= 0)
        return QString();
    return html.mid(start, length);
}

} // namespace

Range lineRangeForRange(const QString& text, Range range)
{
    const qsizetype n = text.size();
    const qsizetype location = qBound<qsizetype>(0, range.location, n);
    const qsizetype length = qBound<qsizetype>(0, range.length, n - location);
    const qsizetype start = lineStart(text, location);
    // The end is that of the line holding the range's last character.
    const qsizetype end = lineEnd(text, length > 0 ? location + length - 1 : location);
    return Range(start, end - start);
}

Range previousLineRangeForRange(const QString& text, Range range)
{
    const Range lines = lineRangeForRange(text, range);
    if (lines.location == 0)
        return Range();
    return lineRangeForRange(text, Range(lines.location - 1, 0));
}

Range nextLineRangeForRange(const QString& text, Range range)
{
    const Range lines = lineRangeForRange(text, range);
    const qsizetype end = lines.end();
    if (end >= text.size())
        return Range();
    return lineRangeForRange(text, Range(end + 1, 0));
}

std::optional<QString> HTMLHead(const QString& html)
{
    return cutBetween(html, QLatin1String("<head>"), QLatin1String("</head>"));
}

QString HTMLBody(const QString& html)
{
    // Bounds as cutBetween() takes them, trimmed before the one copy: a long page's body is
    // several megabytes.
    const qsizetype openAt = html.indexOf(QLatin1String("<body>"));
    const qsizetype closeAt = html.indexOf(QLatin1String("</body>"));
    if (openAt < 0 || closeAt < 0)
        return html;
    qsizetype from = openAt + 6;
    qsizetype to = closeAt - 1;
    if (to <= from)
        return QString();
    while (from < to && html.at(from) == u'\n')
        ++from;
    while (to > from && html.at(to - 1) == u'\n')
        --to;
    return html.mid(from, to - from);
}

QString MD5String(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace QMStringAdditions
