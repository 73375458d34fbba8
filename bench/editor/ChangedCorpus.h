#pragma once
// The corpus at the size a row wants, and the changes other programs make to a file, for the
// benchmarks of what follows another program's change.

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

} // namespace changedcorpus
