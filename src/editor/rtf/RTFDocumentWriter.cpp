/*
 * Turns a range of attributed text into RTF bytes. A one-shot Writer walks the range paragraph by
 * paragraph and appends paragraph controls and character runs to a body buffer. As it goes, it
 * collects the fonts, colours and text lists it meets, and hands out table indices for them. Only
 * after the body is complete does run() write the header, with the font, colour and list tables
 * and the page settings, and then append the body, because the indices in the body are assigned
 * while it is written. Footnotes re-enter the paragraph writer with a flag set, and pictures come
 * either from a caller's PictureWriter or from embeddedPicture.
 */
#include "editor/rtf/RTFDocumentWriter.h"

#include "editor/rtf/CodePageText.h"
#include "editor/rtf/RTFListMarkers.h"
#include "editor/text/TextAttachment.h"
#include "editor/text/TextFootnote.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QStringList>
#include <QUrl>

#include <cmath>

using platform::Range;

namespace {

// Rounds half away from zero; twips are 20 per point, so 12.5 points becomes 250.
QByteArray number(double value) { return QByteArray::number(qint64(std::llround(value))); }
QByteArray twips(double points) { return number(points * 20.0); }

// Characters of running text. Line ends become \par ("\r\n" once), U+2028 \line.
QByteArray escaped(QStringView text, bool unicodeFallback = true)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'\\': out += "\\\\"; continue;
        case u'{': out += "\\{"; continue;
        case u'}': out += "\\}"; continue;
        case u'\t': out += "\\tab "; continue;
        case u'\r':
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += "\\par\n";
            continue;
        case u'\n':
        case 0x2029:
        case 0x0085:
            out += "\\par\n";
            continue;
        case 0x2028: out += "\\line "; continue;
        case 0x000C: out += "\\page "; continue;
        case 0x00A0: out += "\\~"; continue;
        default: break;
        }
        // Printable ASCII passes through as is; the characters RTF treats specially were handled
        // above.
        if (c >= 0x20 && c < 0x80) {
            out += char(c);
            continue;
        }
        // Characters with a Windows-1252 byte use the two-digit hex escape, which matches the
        // \ansicpg1252 header; a negative result means there is no such byte.
        const int byte = CodePageText::windows1252ByteForCharacter(c);
        if (byte >= 0) {
            out += "\\'" + QByteArray::number(byte, 16).rightJustified(2, '0');
            continue;
        }
        // \u takes a signed 16-bit value; surrogate halves go one by one.
        out += "\\u" + QByteArray::number(int(qint16(c)));
        out += unicodeFallback ? "?" : " ";
    }
    return out;
}

QByteArray alignmentControl(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Left: return "\\ql";
    case TextAlignment::Right: return "\\qr";
    case TextAlignment::Center: return "\\qc";
    case TextAlignment::Justified: return "\\qj";
    case TextAlignment::Natural: return "\\qnatural";
    }
    // Reached only by a value outside the listed enumerators.
    return "\\ql";
}

// The lists of the text: one RTF list per outermost text list, its levels the lists nested in it.
struct ListEntry {
    quint64 outermost = 0;
    QList<TextList> levels;
};

// Holds the table state for one document; run() is meant to be called once per Writer.
class Writer {
public:
    Writer(const AttributedString& text, Range range, const RTFDocumentInfo& info,
           const RTFDocumentWriter::PictureWriter& pictureWriter)
        : m_text(text), m_range(range), m_info(info), m_pictureWriter(pictureWriter) {}

    QByteArray run();

private:
    int fontIndex(const QString& family);
    int colorIndex(const QColor& color);
    int listIndexFor(const QList<TextList>& lists);
    QByteArray paragraphControls(const ParagraphStyle& style);
    QByteArray characterControls(const TextAttributes& attributes);
    void writeRun(const TextAttributes& attributes, QStringView characters, bool listText);
    // The paragraphs of the range; notePrefix goes after the first paragraph's controls.
    void writeParagraphs(const AttributedString& text, Range range, const QByteArray& notePrefix = {});
    void writeFootnote(const TextAttributes& markAttributes, const TextFootnote& note);
    QByteArray listTables();

    const AttributedString& m_text;
    Range m_range;
    const RTFDocumentInfo& m_info;
    const RTFDocumentWriter::PictureWriter& m_pictureWriter;
    // A family's position in this list is its \f number.
    QStringList m_fonts;
    // Entry i here is colour-table index i + 1, since the table's index 0 is left empty.
    QList<QColor> m_colors;
    QList<ListEntry> m_lists;
    // The document body, built before the header so that every table is complete.
    QByteArray m_body;
    // Set while a note's text is written, so that runs inside it carrying a Footnote attribute are
    // written as plain text.
    bool m_inFootnote = false;
};

int Writer::fontIndex(const QString& family)
{
    // Families match by exact string; a new one is appended, and its index stays stable for the
    // rest of the document.
    qsizetype i = m_fonts.indexOf(family);
    if (i < 0) {
        m_fonts.append(family);
        i = m_fonts.size() - 1;
    }
    return int(i);
}

int Writer::colorIndex(const QColor& color)
{
    const QColor opaque = color.toRgb();
    for (qsizetype i = 0; i < m_colors.size(); ++i) {
        // QColor::rgb() always reports alpha as opaque, so colours that differ only in alpha share
        // one entry.
        if (m_colors.at(i).rgb() == opaque.rgb())
            return int(i) + 1;
    }
    m_colors.append(opaque);
    return int(m_colors.size());  // entry 0 is the automatic colour
}

// Precondition: lists is non-empty. Returns the 1-based \ls number. Example: the paragraph lists
// [A, B] create entry 1 with levels A and B; a later [A, B, C] appends C to entry 1 and also
// returns 1.
int Writer::listIndexFor(const QList<TextList>& lists)
{
    for (qsizetype i = 0; i < m_lists.size(); ++i) {
        ListEntry& entry = m_lists[i];
        if (entry.outermost != lists.first().identifier)
            continue;
        for (qsizetype level = entry.levels.size(); level < lists.size() && level < 9; ++level)
            entry.levels.append(lists.at(level));
        return int(i) + 1;
    }
    ListEntry entry;
    entry.outermost = lists.first().identifier;
    entry.levels = lists.mid(0, 9);
    m_lists.append(entry);
    return int(m_lists.size());
}

QByteArray Writer::paragraphControls(const ParagraphStyle& style)
{
    // \pard resets the paragraph properties, so each paragraph repeats every control it needs.
    QByteArray out = "\\pard";
    // Tab stops are written only when they differ from the default set; one left-aligned stop at
    // 36 points gives \tx720.
    if (style.tabStops != ParagraphStyle::defaultParagraphStyle().tabStops) {
        for (const TextTab& tab : style.tabStops) {
            if (tab.alignment == TextAlignment::Right)
                out += "\\tqr";
            else if (tab.alignment == TextAlignment::Center)
                out += "\\tqc";
            out += "\\tx" + twips(tab.location);
        }
    }
    out += alignmentControl(style.alignment);
    if (style.headIndent != 0)
        out += "\\li" + twips(style.headIndent);
    // \fi is relative to \li. Example: a head indent of 36 and a first-line indent of 18 give
    // \li720\fi-360.
    if (style.firstLineHeadIndent != style.headIndent)
        out += "\\fi" + twips(style.firstLineHeadIndent - style.headIndent);
    // Only a negative tail indent, measured from the right margin, is written, as a positive \ri.
    if (style.tailIndent < 0)
        out += "\\ri" + twips(-style.tailIndent);
    if (style.paragraphSpacingBefore > 0)
        out += "\\sb" + twips(style.paragraphSpacingBefore);
    if (style.paragraphSpacing > 0)
        out += "\\sa" + twips(style.paragraphSpacing);
    // A multiple is written in 240ths of a line, so 1.5 becomes \sl360\slmult1.
    if (style.lineHeightMultiple > 0) {
        out += "\\sl" + number(style.lineHeightMultiple * 240.0) + "\\slmult1";
    } else if (style.minimumLineHeight > 0 && style.minimumLineHeight == style.maximumLineHeight) {
        out += "\\sl-" + twips(style.minimumLineHeight) + "\\slmult0";
    } else if (style.minimumLineHeight > 0) {
        out += "\\sl" + twips(style.minimumLineHeight) + "\\slmult0";
    }
    if (style.maximumLineHeight > 0 && style.maximumLineHeight != style.minimumLineHeight)
        out += "\\slmaximum" + twips(style.maximumLineHeight);
    if (style.lineSpacing > 0)
        out += "\\slleading" + twips(style.lineSpacing);
    if (style.defaultTabInterval > 0)
        out += "\\pardeftab" + twips(style.defaultTabInterval);
    if (!style.textLists.isEmpty())
        out += "\\ls" + QByteArray::number(listIndexFor(style.textLists)) + "\\ilvl"
               + QByteArray::number(std::min<qsizetype>(style.textLists.size(), 9) - 1);
    return out;
}

QByteArray Writer::characterControls(const TextAttributes& attributes)
{
    QByteArray out;
    // Every run names a font. Without one, QFont's default family is used, and Helvetica is used
    // when that family is empty.
    const QFont font = TextAttributeValues::hasFont(attributes) ? TextAttributeValues::font(attributes) : QFont();
    const QString family = font.family().isEmpty() ? QStringLiteral("Helvetica") : font.family();
    out += "\\f" + QByteArray::number(fontIndex(family));
    if (font.pointSizeF() > 0)
        out += "\\fs" + number(font.pointSizeF() * 2.0);
    if (font.bold())
        out += "\\b";
    if (font.italic())
        out += "\\i";
    // Underline and strikethrough come either from the attribute or from the font's own flag.
    if (attributes.value(TextAttribute::UnderlineStyle).toInt() != 0 || font.underline())
        out += "\\ul";
    if (attributes.value(TextAttribute::StrikethroughStyle).toInt() != 0 || font.strikeOut())
        out += "\\strike";
    // Only a valid colour takes a colour-table entry.
    if (const QVariant color = attributes.value(TextAttribute::ForegroundColor); color.canConvert<QColor>()
                                                                                && color.value<QColor>().isValid())
        out += "\\cf" + QByteArray::number(colorIndex(color.value<QColor>()));
    if (const QVariant color = attributes.value(TextAttribute::BackgroundColor); color.canConvert<QColor>()
                                                                                && color.value<QColor>().isValid())
        out += "\\cb" + QByteArray::number(colorIndex(color.value<QColor>()));
    // The sign alone picks the control, so any positive level is just \super.
    const int superscript = attributes.value(TextAttribute::Superscript).toInt();
    if (superscript > 0)
        out += "\\super";
    else if (superscript < 0)
        out += "\\sub";
    const double baseline = attributes.value(TextAttribute::BaselineOffset).toDouble();
    if (baseline > 0)
        out += "\\up" + number(baseline * 2.0);
    else if (baseline < 0)
        out += "\\dn" + number(-baseline * 2.0);
    if (const double kern = attributes.value(TextAttribute::Kern).toDouble(); kern != 0)
        out += "\\expndtw" + twips(kern);
    return out;
}

void Writer::writeRun(const TextAttributes& attributes, QStringView characters, bool listText)
{
    QByteArray content;
    const QVariant attachment = attributes.value(TextAttribute::Attachment);
    // Pictures are never written inside list text; otherwise they are written only when the run
    // holds the placeholder character.
    if (!listText && attachment.canConvert<TextAttachment>() && characters.contains(QChar(attachmentCharacter))) {
        // Each placeholder character of the run stands for the picture.
        const QByteArray picture = m_pictureWriter ? m_pictureWriter(attachment.value<TextAttachment>())
                                                   : RTFDocumentWriter::embeddedPicture(attachment.value<TextAttachment>());
        qsizetype from = 0;
        // Splits the run at each placeholder. For example, two characters, a placeholder and one
        // more character are written as the first two escaped, then the picture, then the last
        // escaped.
        for (qsizetype at; (at = characters.indexOf(QChar(attachmentCharacter), from)) >= 0; from = at + 1)
            content += escaped(characters.mid(from, at - from)) + picture;
        content += escaped(characters.mid(from));
    } else {
        content = escaped(characters);
    }
    // The group keeps the run's controls from leaking into the next run; the space ends the last
    // control word.
    QByteArray run = '{' + (listText ? QByteArray("\\listtext") : QByteArray()) + characterControls(attributes) + ' '
                     + content + '}';
    const QVariant link = attributes.value(TextAttribute::Link);
    // A link may be stored as a QUrl or as a string; both become text.
    const QString target = link.canConvert<QUrl>() && link.typeId() == QMetaType::QUrl ? link.toUrl().toString()
                                                                                         : link.toString();
    if (!listText && !target.isEmpty()) {
        QString quoted = target;
        // A quote inside the target would close the HYPERLINK argument early, so each quote
        // becomes %22.
        quoted.replace(QLatin1Char('"'), QStringLiteral("%22"));
        // The formatted run becomes the field result, so readers that skip fields still show the
        // text.
        run = "{\\field{\\*\\fldinst{HYPERLINK \"" + escaped(quoted) + "\"}}{\\fldrslt " + run + "}}";
    }
    m_body += run;
}

QByteArray Writer::listTables()
{
    // Without lists, neither table is written.
    if (m_lists.isEmpty())
        return {};
    QByteArray table = "{\\*\\listtable";
    QByteArray overrides = "{\\*\\listoverridetable";
    for (qsizetype i = 0; i < m_lists.size(); ++i) {
        // List i is written with id i + 1, the same number listIndexFor returned for \ls.
        const QByteArray id = QByteArray::number(i + 1);
        table += "{\\list\\listtemplateid" + id + "\\listhybrid";
        const QList<TextList>& levels = m_lists.at(i).levels;
        for (qsizetype level = 0; level < levels.size(); ++level) {
            const TextList& list = levels.at(level);
            const int format = RTFListMarkers::numberFormatForMarkerFormat(list.markerFormat);
            const QString levelText = RTFListMarkers::levelTextForMarkerFormat(list.markerFormat, int(level));
            QByteArray levelNumbers;
            // Offset 0 is skipped. The offsets of the characters below 9, which are level-number
            // placeholders, are written to \levelnumbers; such a character at offset 1 gives \'01.
            for (qsizetype k = 1; k < levelText.size(); ++k) {
                if (levelText.at(k).unicode() < 9)
                    levelNumbers += "\\'" + QByteArray::number(k, 16).rightJustified(2, '0');
            }
            QByteArray textBytes;
            for (QChar ch : levelText) {
                if (ch.unicode() < 0x20)
                    textBytes += "\\'" + QByteArray::number(ch.unicode(), 16).rightJustified(2, '0');
                else
                    textBytes += escaped(QStringView(&ch, 1), false);
            }
            // Each level indents another 720 twips: level 0 gets 720 and level 2 gets 2160, with
            // the marker hanging 360 twips to the left.
            const QByteArray indent = QByteArray::number(720 * (level + 1));
            // The template id is unique per level: list 2, level 1 gives 201, and there are never
            // more than nine levels per list.
            table += "{\\listlevel\\levelnfc" + QByteArray::number(format) + "\\levelnfcn" + QByteArray::number(format)
                     + "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat" + QByteArray::number(list.startingItemNumber)
                     + "\\levelspace360\\levelindent0{\\*\\levelmarker " + escaped(list.markerFormat)
                     + "}{\\leveltext\\leveltemplateid" + QByteArray::number((i + 1) * 100 + level) + "\\uc0 "
                     + textBytes + ";}{\\levelnumbers" + levelNumbers + ";}\\fi-360\\li" + indent + "\\lin" + indent
                     + " }";
        }
        table += "{\\listname ;}\\listid" + id + '}';
        // Each override maps the \ls number to the list with the same id.
        overrides += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + '}';
    }
    return table + "}\n" + overrides + "}\n";
}

// The length of a list item's marker at the start of its paragraph: "\t1.\t" as the editor
// keeps it, or "1.\t" as read from pages; 0 when the paragraph starts with no marker.
qsizetype listMarkerLength(QStringView head)
{
    // Fewer than two characters cannot hold a marker and its tab.
    if (head.size() < 2)
        return 0;
    if (head.at(0) == u'\t') {
        // Tab-led form: in "\t1.\tItem" the second tab is at 3, so the marker is 4 characters
        // long. Without a second tab, there is no marker.
        const qsizetype second = head.indexOf(u'\t', 1);
        return second > 0 ? second + 1 : 0;
    }
    const qsizetype tab = head.indexOf(u'\t');
    // A missing tab gives 0; a tab at 0 was already handled by the tab-led branch.
    if (tab <= 0)
        return 0;
    // Any white space before the tab means the head is ordinary text: "a b\tc" gives 0.
    for (qsizetype i = 0; i < tab; ++i)
        if (head.at(i).isSpace())
            return 0;
    return tab + 1;
}

void Writer::writeParagraphs(const AttributedString& text, Range range, const QByteArray& notePrefix)
{
    qsizetype position = range.location;
    bool first = true;
    while (position < range.end()) {
        // The paragraph is clipped to the range, so a range starting or ending inside a paragraph
        // writes only the selected part.
        const Range paragraph = text.paragraphRangeForRange(Range(position, 0)).intersection(range);
        // The first character's attributes supply the paragraph style.
        const TextAttributes attributes = text.attributesAtIndex(paragraph.location);
        const ParagraphStyle style = TextAttributeValues::paragraphStyle(attributes);
        m_body += paragraphControls(style) + ' ';
        if (first && !notePrefix.isEmpty())
            m_body += notePrefix;
        first = false;
        // A list item's marker is its list text.
        qsizetype markerEnd = paragraph.location;
        if (!style.textLists.isEmpty())
            markerEnd += listMarkerLength(text.view(Range(paragraph.location, std::min<qsizetype>(paragraph.length, 24))));
        if (markerEnd > paragraph.location)
            writeRun(attributes, text.view(Range(paragraph.location, markerEnd - paragraph.location)), true);
        const Range rest(markerEnd, paragraph.end() - markerEnd);
        if (rest.length > 0) {
            // A note's mark may span several runs: the note is written once, at its first.
            const TextFootnote* previous = nullptr;
            TextFootnote current;
            text.enumerateAttributes(rest, [&](const TextAttributes& runAttributes, Range run, bool&) {
                const QVariant note = runAttributes.value(TextAttribute::Footnote);
                if (!m_inFootnote && note.canConvert<TextFootnote>()) {
                    const TextFootnote footnote = note.value<TextFootnote>();
                    // Consecutive runs carrying an equal note write it once. The mark's own
                    // characters are never written as text, because \chftn stands in for them.
                    if (!previous || !(footnote == *previous))
                        writeFootnote(runAttributes, footnote);
                    current = footnote;
                    previous = &current;
                    return;
                }
                // Any other run breaks the chain, so the same note appearing again after other
                // text is written again.
                previous = nullptr;
                writeRun(runAttributes, text.view(run), false);
            });
        }
        // A bare newline is ignored by RTF; paragraph marks come from the text's own line ends
        // through escaped().
        m_body += '\n';
        // Advancing at least one character keeps an empty paragraph range from looping forever.
        position = paragraph.end() > position ? paragraph.end() : position + 1;
    }
}

// The mark numbers itself (\chftn), in the text and again at the head of the note.
void Writer::writeFootnote(const TextAttributes& markAttributes, const TextFootnote& note)
{
    TextAttributes mark = markAttributes;
    // \super is added below in any case, and the mark is never wrapped in a link field.
    mark.remove(TextAttribute::Superscript);
    mark.remove(TextAttribute::Link);
    m_body += '{' + characterControls(mark) + "\\super\\chftn}{\\footnote";
    // Paragraph writing now runs inside the note, so the flag makes notes within it come out as
    // plain runs.
    m_inFootnote = true;
    // The number at the head of the note takes the note's first character's format, or the mark's
    // when the note is empty.
    const QByteArray prefix = '{' + characterControls(note.text.length() > 0 ? note.text.attributesAtIndex(0) : mark)
                              + "\\super\\chftn}\\~";
    if (note.text.length() > 0)
        writeParagraphs(note.text, Range(0, note.text.length()), prefix);
    else
        m_body += "\\pard " + prefix;
    m_inFootnote = false;
    // The note's last paragraph ends with the group, not with a paragraph mark of its own.
    while (m_body.endsWith('\n'))
        m_body.chop(1);
    // Removes the trailing \par that escaped() wrote for the note's final line end.
    if (m_body.endsWith("\\par"))
        m_body.chop(4);
    m_body += '}';
}

QByteArray Writer::run()
{
    const Range whole(0, m_text.length());
    // A range partly past the text is clipped to it.
    m_range = m_range.intersection(whole);
    // The body is written first, so the font, colour and list tables below are complete.
    writeParagraphs(m_text, m_range);

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    if (m_fonts.isEmpty())
        m_fonts.append(QStringLiteral("Helvetica"));
    for (qsizetype i = 0; i < m_fonts.size(); ++i)
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 " + escaped(m_fonts.at(i)) + ";}";
    // The leading ';' is the empty entry 0, the automatic colour.
    out += "}\n{\\colortbl;";
    for (const QColor& c : m_colors)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
               + QByteArray::number(c.blue()) + ';';
    out += "}\n";
    out += listTables();
    if (m_info.paperSize)
        out += "\\paperw" + twips(m_info.paperSize->width()) + "\\paperh" + twips(m_info.paperSize->height());
    if (m_info.margins)
        out += "\\margl" + twips(m_info.margins->left()) + "\\margr" + twips(m_info.margins->right()) + "\\margt"
               + twips(m_info.margins->top()) + "\\margb" + twips(m_info.margins->bottom());
    if (m_info.defaultTabInterval)
        out += "\\deftab" + twips(*m_info.defaultTabInterval);
    // The line break is written only after page settings.
    if (m_info.paperSize || m_info.margins || m_info.defaultTabInterval)
        out += '\n';
    out += m_body;
    out += "}\n";
    return out;
}

} // namespace

QByteArray RTFDocumentWriter::write(const AttributedString& text, const RTFDocumentInfo& info)
{
    // Writes the whole text, with pictures from embeddedPicture.
    return write(text, Range(0, text.length()), info);
}

QByteArray RTFDocumentWriter::write(const AttributedString& text, Range range, const RTFDocumentInfo& info,
                                     const PictureWriter& pictureWriter)
{
    Writer writer(text, range, info, pictureWriter);
    return writer.run();
}

QSize RTFDocumentWriter::pictureGoalTwips(const QSizeF& shown)
{
    // A page's text column (6.5 inches) in twips.
    constexpr int maximumWidth = 9360;
    // Twips are 1440 per inch.
    constexpr double twipsPerUnit = 1440 / TextAttachment::unitsPerInch;
    int width = qRound(shown.width() * twipsPerUnit);
    int height = qRound(shown.height() * twipsPerUnit);
    // Wider pictures are scaled down to the text column with their proportions kept: 18720 by 9000
    // becomes 9360 by 4500.
    if (width > maximumWidth) {
        // The product is computed in 64 bits so large sizes cannot overflow int.
        height = int(qint64(height) * maximumWidth / width);
        width = maximumWidth;
    }
    return {width, height};
}

QByteArray RTFDocumentWriter::embeddedPicture(const TextAttachment& attachment)
{
    QByteArray format;
    {
        // QBuffer needs a mutable array, so it reads a copy of the contents.
        QByteArray bytes = attachment.contents;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // The format is sniffed from the bytes themselves.
        format = QImageReader::imageFormat(&buffer);
    }
    QByteArray data = attachment.contents;
    QByteArray blip = "\\pngblip";
    if (format == "jpeg" || format == "jpg") {
        blip = "\\jpegblip";
    } else if (format != "png") {
        // Other formats travel as PNG, which every RTF reader knows.
        const QImage image = QImage::fromData(attachment.contents);
        // Undecodable bytes give an empty result, and the picture is left out.
        if (image.isNull())
            return {};
        data.clear();
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    const QSize goal = pictureGoalTwips(attachment.shownSize());
    // \picw and \pich are pixel sizes, while the goal sizes are twips.
    QByteArray out = "{\\pict" + blip + "\\picw" + QByteArray::number(attachment.pixelSize.width()) + "\\pich"
                     + QByteArray::number(attachment.pixelSize.height()) + "\\picwgoal" + QByteArray::number(goal.width())
                     + "\\pichgoal" + QByteArray::number(goal.height()) + "\n";
    const QByteArray hex = data.toHex();
    // The hex is written in lines of 128 characters, which is 64 bytes per line.
    for (qsizetype i = 0; i < hex.size(); i += 128)
        out += hex.mid(i, 128) + '\n';
    out += '}';
    return out;
}
