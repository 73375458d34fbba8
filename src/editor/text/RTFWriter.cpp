/*
 * Writes RTF in one pass over the range's attribute runs. Each run becomes a brace group with its
 * font, size, bold, italic, highlight and underline controls, and a run that opens a paragraph is
 * preceded by a \pard with the paragraph style's alignment and indents. Fonts and colours are
 * numbered in the order the runs first use them while the body is built, so their tables can only
 * be written afterwards, ahead of the body.
 */
#include "editor/text/RTFWriter.h"

#include <QColor>
#include <QFont>
#include <QStringList>

#include <cmath>

using platform::Range;

namespace {

// RTF measures indents in twips, twenty to the point: 12.5 points gives 250.
int twips(double points) { return int(std::lround(points * 20.0)); }

QByteArray escaped(QStringView text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(c);
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c == u'\r') {
            // A CR LF pair ends one paragraph, not two: the LF is skipped.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += "\\par\n";
        } else if (c == u'\n' || c == 0x2029) {
            out += "\\par\n";
        } else if (c == 0x2028) {
            out += "\\line ";
        } else if (c < 0x80) {
            out += char(c);
        } else {
            // RTF's \u takes a signed 16-bit value; surrogate halves go one by one.
            out += "\\u" + QByteArray::number(int(qint16(c))) + '?';
        }
    }
    return out;
}

// Any alignment other than right, centre and justified is written as left.
QByteArray alignmentControl(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Right: return "\\qr";
    case TextAlignment::Center: return "\\qc";
    case TextAlignment::Justified: return "\\qj";
    default: return "\\ql";
    }
}

} // namespace

QByteArray RTFFromAttributedString(const AttributedString& text, Range range)
{
    QStringList fonts;
    QList<QColor> colors;
    QByteArray body;
    auto fontIndex = [&](const QString& family) {
        qsizetype i = fonts.indexOf(family);
        if (i < 0) {
            fonts.append(family);
            i = fonts.size() - 1;
        }
        return i;
    };
    // Asking twice for the same colour gives the same number, so the highlight and \cb below share
    // one entry.
    auto colorIndex = [&](const QColor& color) {
        qsizetype i = colors.indexOf(color);
        if (i < 0) {
            colors.append(color);
            i = colors.size() - 1;
        }
        return i + 1;  // entry 0 is the automatic colour
    };

    bool paragraphStart = true;
    text.enumerateAttributes(range, [&](const TextAttributes& attributes, Range run, bool&) {
        const QString chars = text.substring(run);
        if (paragraphStart) {
            const ParagraphStyle style = TextAttributeValues::paragraphStyle(attributes);
            body += "\\pard" + alignmentControl(style.alignment) + "\\li" + QByteArray::number(twips(style.headIndent))
                    + "\\fi" + QByteArray::number(twips(style.firstLineHeadIndent - style.headIndent)) + ' ';
        }
        body += '{';
        if (TextAttributeValues::hasFont(attributes)) {
            const QFont font = TextAttributeValues::font(attributes);
            body += "\\f" + QByteArray::number(fontIndex(font.family()));
            if (font.pointSizeF() > 0)
                body += "\\fs" + QByteArray::number(qRound(font.pointSizeF() * 2));
            if (font.bold())
                body += "\\b";
            if (font.italic())
                body += "\\i";
        }
        if (const QVariant bg = attributes.value(TextAttribute::BackgroundColor); bg.isValid())
            body += "\\highlight" + QByteArray::number(colorIndex(bg.value<QColor>())) + "\\cb"
                    + QByteArray::number(colorIndex(bg.value<QColor>()));
        if (attributes.value(TextAttribute::UnderlineStyle).toInt() != 0)
            body += "\\ul";
        body += ' ' + escaped(chars) + '}';
        // The next run opens a paragraph only when this one ends with a line terminator, so runs
        // split inside a paragraph share its \pard.
        paragraphStart = !chars.isEmpty() && isLineTerminator(chars.back(), true);
    });

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    // \deff0 names font 0, so a range with no fonts still gets one entry.
    if (fonts.isEmpty())
        fonts.append(QStringLiteral("Helvetica"));
    for (qsizetype i = 0; i < fonts.size(); ++i)
        out += "{\\f" + QByteArray::number(i) + "\\fnil " + escaped(fonts.at(i)) + ";}";
    // The empty entry before the first ';' is colour 0, which is why colorIndex counts from 1.
    out += "}\n{\\colortbl;";
    for (const QColor& c : colors)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
               + QByteArray::number(c.blue()) + ';';
    out += "}\n" + body + "\n}";
    return out;
}
