#pragma once
// Long texts made of real ones for the comparisons of texts another program changed: repeated to
// a size, or their paragraphs wrapped anew at a width.

#include <QString>
#include <QStringList>

namespace testsupport {

// A text repeated to about `size` characters, cut at a line's end.
inline QString repeatedToSize(const QString& source, qsizetype size)
{
    QString text;
    if (source.isEmpty())
        return text;
    text.reserve(size + source.size());
    while (text.size() < size)
        text += source;
    const qsizetype cut = text.lastIndexOf(QLatin1Char('\n'), size);
    return text.left(cut > 0 ? cut + 1 : size);
}

// Paragraphs wrapped anew at a width, as `fmt -w` writes them: the lines of a paragraph (lines
// that are not blank, one after another) joined and broken again before the width, the first
// line's indent kept for all of them. Only blanks change, so every word keeps its place among
// the words.
inline QString rewrapped(const QString& text, qsizetype width)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString indent;
    qsizetype column = -1;  // none: no paragraph open
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.trimmed().isEmpty()) {
            if (column >= 0)
                out += QLatin1Char('\n');
            column = -1;
            if (i + 1 < lines.size())
                out += line + QLatin1Char('\n');
            continue;
        }
        if (column < 0) {
            qsizetype blanks = 0;
            while (line[blanks].isSpace())
                ++blanks;
            indent = line.left(blanks);
            out += indent;
            column = indent.size();
        }
        for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (column > indent.size() && column + 1 + word.size() > width) {
                out += QLatin1Char('\n') + indent;
                column = indent.size();
            } else if (column > indent.size()) {
                out += QLatin1Char(' ');
                ++column;
            }
            out += word;
            column += word.size();
        }
    }
    if (column >= 0)
        out += QLatin1Char('\n');
    return out;
}

} // namespace testsupport
