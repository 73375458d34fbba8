/*
 * Reads the styles part into a table of styles, each with its basedOn id and its run and paragraph
 * properties, together with the document's default run and paragraph properties and its default
 * paragraph style. The same property readers serve the document body: readRunProperties and
 * readParagraphProperties consume a property element up to its end tag and fill only what it sets.
 * resolvedRunStyle and resolvedParagraphStyle fill unset values up the basedOn chain.
 * attributesFor and paragraphStyleFor then turn the merged properties into text attributes and
 * paragraph styles, supplying defaults for whatever is still unset.
 */
#include "editor/rtf/DOCXStyles.h"

#include "editor/rtf/DOCXMarkup.h"

#include <QFont>
#include <QUrl>

#include <algorithm>

using namespace DOCXMarkup;
using docx::ParagraphProperties;
using docx::RunProperties;
using docx::Style;

namespace {

// Whether a style element is its type's default (w:default="1").
bool toggleDefault(const QXmlStreamReader& xml)
{
    // Only "1", "true" and "on" count. Unlike toggle, an absent attribute means the style is not
    // the default.
    const QString value = attribute(xml, QStringLiteral("default"));
    return value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("on");
}

QColor hexColor(const QString& value)
{
    // An empty value or "auto" gives an invalid colour, which the properties read as automatic
    // colour or no background. "FF0000" becomes #FF0000.
    if (value.isEmpty() || value.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        return QColor();
    const QColor color(QLatin1Char('#') + value);
    return color.isValid() ? color : QColor();
}

QColor highlightColor(const QString& name)
{
    static const QHash<QString, QColor> colors = {
        {QStringLiteral("yellow"), QColor(255, 255, 0)},     {QStringLiteral("green"), QColor(0, 255, 0)},
        {QStringLiteral("cyan"), QColor(0, 255, 255)},       {QStringLiteral("magenta"), QColor(255, 0, 255)},
        {QStringLiteral("blue"), QColor(0, 0, 255)},         {QStringLiteral("red"), QColor(255, 0, 0)},
        {QStringLiteral("darkBlue"), QColor(0, 0, 139)},     {QStringLiteral("darkCyan"), QColor(0, 139, 139)},
        {QStringLiteral("darkGreen"), QColor(0, 100, 0)},    {QStringLiteral("darkMagenta"), QColor(139, 0, 139)},
        {QStringLiteral("darkRed"), QColor(139, 0, 0)},      {QStringLiteral("darkYellow"), QColor(128, 128, 0)},
        {QStringLiteral("darkGray"), QColor(169, 169, 169)}, {QStringLiteral("lightGray"), QColor(211, 211, 211)},
        {QStringLiteral("black"), QColor(0, 0, 0)},          {QStringLiteral("white"), QColor(255, 255, 255)},
    };
    // An unknown name, "none" included, gives an invalid colour. It overwrites any background set
    // earlier in the element, including an shd fill.
    return colors.value(name);
}

// Reads one property element of a run into the properties (the reader stands on its start).
void readRunProperty(const QXmlStreamReader& xml, RunProperties& run)
{
    const QStringView name = xml.name();
    if (name == QLatin1String("b")) run.bold = toggle(xml);
    else if (name == QLatin1String("i")) run.italic = toggle(xml);
    else if (name == QLatin1String("u")) run.underline = toggle(xml);
    else if (name == QLatin1String("strike") || name == QLatin1String("dstrike")) run.strike = toggle(xml);
    else if (name == QLatin1String("vanish")) run.hidden = toggle(xml);
    else if (name == QLatin1String("sz")) {
        // sz is in half points, so 24 gives 12-point text. Values of 0 or less, and unreadable
        // ones, leave the size unset; larger values are held to 3276.
        bool ok = false;
        const double value = attribute(xml, QStringLiteral("val")).toDouble(&ok);
        if (ok && value > 0)
            run.halfPoints = std::min(value, 3276.0);
    } else if (name == QLatin1String("rFonts")) {
        // The first non-empty name in this order wins and is cut to 128 characters; the fonts for
        // the other scripts are not kept.
        for (const char* key : {"ascii", "hAnsi", "cs", "eastAsia"}) {
            const QString font = attribute(xml, QString::fromLatin1(key));
            if (!font.isEmpty()) {
                run.font = font.left(128);
                break;
            }
        }
    } else if (name == QLatin1String("color")) {
        run.color = hexColor(attribute(xml, QStringLiteral("val")));
    } else if (name == QLatin1String("highlight")) {
        run.background = highlightColor(attribute(xml, QStringLiteral("val")));
    } else if (name == QLatin1String("shd")) {
        // Unlike highlight, a shading without a readable fill leaves the background as it was.
        const QColor fill = hexColor(attribute(xml, QStringLiteral("fill")));
        if (fill.isValid())
            run.background = fill;
    } else if (name == QLatin1String("vertAlign")) {
        const QString value = attribute(xml, QStringLiteral("val"));
        // Kept as 1, -1 or 0; attributesFor writes only the non-zero values.
        run.verticalAlign = value == QLatin1String("superscript") ? 1 : value == QLatin1String("subscript") ? -1 : 0;
    }
}

TextAlignment alignmentFor(const QString& value)
{
    if (value == QLatin1String("center")) return TextAlignment::Center;
    // "end" is taken as right and "distribute" as justified. Unknown values, "start" included,
    // give left.
    if (value == QLatin1String("right") || value == QLatin1String("end")) return TextAlignment::Right;
    if (value == QLatin1String("both") || value == QLatin1String("distribute")) return TextAlignment::Justified;
    return TextAlignment::Left;
}

// Reads one property element of a paragraph (not its tabs or numbering, which have children).
void readParagraphProperty(const QXmlStreamReader& xml, ParagraphProperties& paragraph)
{
    const QStringView name = xml.name();
    if (name == QLatin1String("jc")) {
        paragraph.alignment = alignmentFor(attribute(xml, QStringLiteral("val")));
    } else if (name == QLatin1String("ind")) {
        // Both names are read in turn, so when an element has both left and start, start wins; in
        // the same way, end wins over right.
        for (const char* key : {"left", "start"}) {
            if (hasAttribute(xml, QString::fromLatin1(key)))
                paragraph.left = twipsAttribute(xml, QString::fromLatin1(key));
        }
        for (const char* key : {"right", "end"}) {
            if (hasAttribute(xml, QString::fromLatin1(key)))
                paragraph.right = twipsAttribute(xml, QString::fromLatin1(key));
        }
        if (hasAttribute(xml, QStringLiteral("firstLine")))
            paragraph.firstLine = twipsAttribute(xml, QStringLiteral("firstLine"));
        // Read after firstLine, so hanging wins when both appear. A hanging of 360 twips stores
        // firstLine -18.
        if (hasAttribute(xml, QStringLiteral("hanging")))
            paragraph.firstLine = -twipsAttribute(xml, QStringLiteral("hanging"));
    } else if (name == QLatin1String("spacing")) {
        if (hasAttribute(xml, QStringLiteral("before")))
            paragraph.before = std::max(0.0, twipsAttribute(xml, QStringLiteral("before")));
        if (hasAttribute(xml, QStringLiteral("after")))
            paragraph.after = std::max(0.0, twipsAttribute(xml, QStringLiteral("after")));
        if (hasAttribute(xml, QStringLiteral("line"))) {
            bool ok = false;
            // For exact and atLeast, line is in twentieths of a point; otherwise it is in 240ths
            // of a line. So 360 with no rule gives a multiple of 1.5, and 240 exact gives 12
            // points.
            const double line = std::clamp(attribute(xml, QStringLiteral("line")).toDouble(&ok), 0.0, 31680.0 * 20);
            const QString rule = attribute(xml, QStringLiteral("lineRule"));
            // All three forms are cleared first, so a later spacing element replaces the earlier
            // form. A line of 0, or an unreadable one, leaves none of them set.
            paragraph.lineMultiple.reset();
            paragraph.lineExact.reset();
            paragraph.lineAtLeast.reset();
            if (ok && line > 0) {
                if (rule == QLatin1String("exact"))
                    paragraph.lineExact = line / 20.0;
                else if (rule == QLatin1String("atLeast"))
                    paragraph.lineAtLeast = line / 20.0;
                else
                    paragraph.lineMultiple = line / 240.0;
            }
        }
    }
}

} // namespace

bool DOCXStyles::read(const QByteArray& bytes, const QString& part, platform::Error* error)
{
    QXmlStreamReader xml;
    start(xml, bytes);
    Style* current = nullptr;
    bool inDefaults = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            *error = declaresDocumentType();
            return false;
        }
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("docDefaults"))
            inDefaults = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("docDefaults")) {
            inDefaults = true;
        } else if (name == QLatin1String("style")) {
            const QString id = attribute(xml, QStringLiteral("styleId"));
            // operator[] creates the style the first time its id is seen. A repeated id returns to
            // the same entry, and later elements overwrite its fields.
            current = &m_styles[id];
            if (attribute(xml, QStringLiteral("type")) == QLatin1String("paragraph") && toggleDefault(xml))
                m_defaultParagraphStyle = id;
        } else if (name == QLatin1String("basedOn") && current) {
            current->basedOn = attribute(xml, QStringLiteral("val"));
        } else if (name == QLatin1String("rPr")) {
            // Properties inside docDefaults go to the defaults. Otherwise they go to the style
            // last opened, or to the defaults before any style has started. current is never
            // reset, so elements after a style's end still fall to that style.
            if (!readRunProperties(xml, inDefaults ? m_defaultRun : current ? current->run : m_defaultRun))
                break;
        } else if (name == QLatin1String("pPr")) {
            // Styles are read with no pStyle id and no paragraph-mark run, so those parts of a pPr
            // are passed over.
            if (!readParagraphProperties(xml, inDefaults ? m_defaultParagraph
                                                                : current ? current->paragraph : m_defaultParagraph,
                                                nullptr, nullptr))
                break;
        }
    }
    if (!xml.hasError())
        return true;
    *error = malformed(xml, part);
    return false;
}

bool DOCXStyles::readRunProperties(QXmlStreamReader& xml, RunProperties& run) const
{
    // Depth 1 is the rPr itself. The loop ends on reading its end tag, leaving the reader there
    // for the caller, and only direct children are read as properties.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2) {
                // inherit fills only what is unset, so direct properties in the same rPr win
                // whether they come before or after rStyle.
                if (xml.name() == QLatin1String("rStyle"))
                    run.inherit(resolvedRunStyle(attribute(xml, QStringLiteral("val"))));
                else
                    readRunProperty(xml, run);
            }
            if (depth > maximumElementDepth)
                return false;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return true;
}

bool DOCXStyles::readParagraphProperties(QXmlStreamReader& xml, ParagraphProperties& paragraph, QString* styleId,
                                         RunProperties* paragraphMark) const
{
    int depth = 1;
    QList<TextTab> tabs;
    bool sawTabs = false;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth > maximumElementDepth)
                return false;
            const QStringView name = xml.name();
            if (depth == 2 && name == QLatin1String("pStyle") && styleId) {
                *styleId = attribute(xml, QStringLiteral("val"));
            } else if (depth == 2 && name == QLatin1String("rPr") && paragraphMark) {
                // readRunProperties consumes the rPr through its end tag, so the depth counted for
                // its start is taken back here.
                readRunProperties(xml, *paragraphMark);
                --depth;
            } else if (name == QLatin1String("tabs")) {
                sawTabs = true;
            } else if (name == QLatin1String("tab") && depth == 3) {
                const QString kind = attribute(xml, QStringLiteral("val"));
                // Stops of kind clear are not kept, and no more than 256 stops are kept.
                if (kind != QLatin1String("clear") && tabs.size() < 256) {
                    TextTab tab;
                    tab.location = std::max(0.0, twipsAttribute(xml, QStringLiteral("pos")));
                    // Decimal stops are aligned right; any kind other than right, decimal or
                    // center is aligned left.
                    tab.alignment = kind == QLatin1String("right") || kind == QLatin1String("decimal")
                                        ? TextAlignment::Right
                                        : kind == QLatin1String("center") ? TextAlignment::Center : TextAlignment::Left;
                    tabs.append(tab);
                }
            } else if (name == QLatin1String("ilvl")) {
                // ilvl and numId are taken at any depth, since they sit inside numPr rather than
                // directly in pPr.
                paragraph.level = std::clamp(attribute(xml, QStringLiteral("val")).toInt(), 0, 8);
            } else if (name == QLatin1String("numId")) {
                paragraph.numId = attribute(xml, QStringLiteral("val")).toInt();
            } else if (depth == 2) {
                readParagraphProperty(xml, paragraph);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (sawTabs) {
        // The stops are put in order of position, whatever order the file lists them in.
        std::sort(tabs.begin(), tabs.end(), [](const TextTab& a, const TextTab& b) { return a.location < b.location; });
        paragraph.tabs = tabs;
    }
    return true;
}

template <class Properties>
Properties DOCXStyles::resolvedStyle(const QString& id, Properties docx::Style::*part, int depth) const
{
    const auto it = m_styles.constFind(id);
    // A depth past 16 ends the chain with empty properties, which bounds cycles such as A based on
    // B based on A. A style based on itself is skipped directly.
    if (it == m_styles.constEnd() || depth > 16)
        return {};
    // Copies the chosen part, run or paragraph, through the member pointer; the base fills only
    // what this style leaves unset.
    Properties properties = (*it).*part;
    if (!it->basedOn.isEmpty() && it->basedOn != id)
        properties.inherit(resolvedStyle(it->basedOn, part, depth + 1));
    return properties;
}

RunProperties DOCXStyles::resolvedRunStyle(const QString& id) const
{
    return resolvedStyle(id, &Style::run);
}

ParagraphProperties DOCXStyles::resolvedParagraphStyle(const QString& id) const
{
    return resolvedStyle(id, &Style::paragraph);
}

TextAttributes DOCXStyles::attributesFor(const RunProperties& run, const QString& link)
{
    TextAttributes attributes;
    QFont font;
    // Unset values get defaults: Times New Roman, 20 half points (10 points), and neither bold nor
    // italic.
    font.setFamily(run.font.value_or(QStringLiteral("Times New Roman")));
    font.setPointSizeF(run.halfPoints.value_or(20) / 2.0);
    font.setBold(run.bold.value_or(false));
    font.setItalic(run.italic.value_or(false));
    attributes.insert(TextAttribute::Font, TextAttributeValues::fontValue(font));
    if (run.underline.value_or(false))
        attributes.insert(TextAttribute::UnderlineStyle, 1);
    if (run.strike.value_or(false))
        attributes.insert(TextAttribute::StrikethroughStyle, 1);
    if (run.color && run.color->isValid())
        attributes.insert(TextAttribute::ForegroundColor, *run.color);
    if (run.background && run.background->isValid())
        attributes.insert(TextAttribute::BackgroundColor, *run.background);
    if (run.verticalAlign.value_or(0) != 0)
        attributes.insert(TextAttribute::Superscript, *run.verticalAlign);
    if (!link.isEmpty()) {
        // A link that QUrl cannot parse leaves the text without a link rather than making the read
        // fail.
        const QUrl url(link);
        if (url.isValid())
            attributes.insert(TextAttribute::Link, url);
    }
    return attributes;
}

ParagraphStyle DOCXStyles::paragraphStyleFor(const ParagraphProperties& properties)
{
    ParagraphStyle style = ParagraphStyle::defaultParagraphStyle();
    style.alignment = properties.alignment.value_or(TextAlignment::Left);
    // Negative indents are held at 0. Example: left 36 and firstLine -18 give headIndent 36 and
    // firstLineHeadIndent 18; a hanging larger than left stops at 0.
    const double left = std::max(0.0, properties.left.value_or(0));
    style.headIndent = left;
    style.firstLineHeadIndent = std::max(0.0, left + properties.firstLine.value_or(0));
    if (properties.right.value_or(0) > 0)
        style.tailIndent = -*properties.right;
    style.paragraphSpacingBefore = properties.before.value_or(0);
    style.paragraphSpacing = properties.after.value_or(0);
    if (properties.lineMultiple)
        style.lineHeightMultiple = *properties.lineMultiple;
    // exact pins the line height by setting the minimum and maximum to the same value; atLeast
    // sets only the minimum.
    if (properties.lineExact)
        style.minimumLineHeight = style.maximumLineHeight = *properties.lineExact;
    if (properties.lineAtLeast)
        style.minimumLineHeight = *properties.lineAtLeast;
    // An empty tab list, even though set, keeps the default style's stops.
    if (properties.tabs && !properties.tabs->isEmpty())
        style.tabStops = *properties.tabs;
    return style;
}
