#pragma once
// The corpus at the size a row wants, and the changes other programs make to a file, for the
// benchmarks of what follows another program's change and for the tests that check it on texts
// of that size.

#include <QString>
#include <QStringList>

namespace changedcorpus {

// The source repeated to about `size` characters, cut at a line end.
inline QString repeatedTo(const QString& source, qsizetype size)
{
    QString text;
    text.reserve(size + source.size());
    while (text.size() < size)
        text += source;
    const qsizetype cut = text.lastIndexOf(QLatin1Char('\n'), size);
    return text.left(cut > 0 ? cut + 1 : size);
}

// A checkout's worth of scattered edits: a line removed every 1000, one added every 1500, a word
// changed every 700.
inline QString scattered(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    QStringList out;
    out.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i % 1000 == 999)
            continue;
        if (i % 1500 == 1499)
            out << QStringLiteral("A line added by the checkout, number %1").arg(i);
        QString line = lines[i];
        if (i % 700 == 699)
            line.replace(QStringLiteral("the"), QStringLiteral("a"));
        out << line;
    }
    return out.join(QLatin1Char('\n'));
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

} // namespace changedcorpus
