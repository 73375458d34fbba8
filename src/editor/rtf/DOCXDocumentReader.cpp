/*
 * Reads a DOCX package into an AttributedString. Reader::run opens the zip and follows the package
 * relationships to the main part. It reads styles and numbering, then the footnote and endnote
 * parts into one notes story, then the body, then the header and footer the first section chose,
 * each into its own Story. readStory walks one part's XML as a flat token stream, keeping depths
 * for skipped content, links, drawings, notes and tables, and appends to whatever Story m_out
 * points at, or to nothing when m_out is null. assemble joins the header, the body, the referenced
 * notes and the footer, and turns runs and paragraphs into attributes.
 */
#include "editor/rtf/DOCXDocumentReader.h"

#include "editor/rtf/DOCXMarkup.h"
#include "editor/rtf/DOCXNumbering.h"
#include "editor/rtf/DOCXStyles.h"
#include "editor/rtf/RTFDocumentReader.h"
#include "editor/rtf/ZipArchiveReader.h"

#include "editor/text/TextAttachment.h"
#include "platform/Localization.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImageReader>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
#include <vector>

using platform::Range;
using namespace DOCXMarkup;
using docx::ParagraphProperties;
using docx::RunProperties;

namespace {

const QString kRelationshipNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kDrawingNamespace = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString kWordprocessingDrawingNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
const QString kVMLNamespace = QStringLiteral("urn:schemas-microsoft-com:vml");
const QString kMarkupCompatibilityNamespace = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");

// Text read from one part, or from the notes of a notes part, before it is put together.
struct Run {
    // Offsets into the story's text. Runs stay in text order, and appendText may lengthen the last
    // one.
    qsizetype start;
    qsizetype length;
    TextAttributes attributes;
};

struct Paragraph {
    // The paragraph covers [start, end) of its story's text, its closing line break included.
    qsizetype start;
    qsizetype end;
    ParagraphStyle style;
};

struct Story {
    QString text;
    std::vector<Run> runs;
    std::vector<Paragraph> paragraphs;
    // Where the next paragraph begins: the text length at the last paragraph end or note start.
    qsizetype paragraphStart = 0;
    // Runs never reach back over this point, where a list marker may still go in.
    qsizetype runBarrier = 0;
};

// Where one footnote or endnote lies in the notes story.
struct NoteSlice {
    // Offsets into m_notes' text, and index ranges into its runs and paragraphs, all half-open.
    // The starts are set when the note opens, the ends when it closes; assemble copies exactly
    // these.
    qsizetype textStart = 0;
    qsizetype textEnd = 0;
    size_t runStart = 0;
    size_t runEnd = 0;
    size_t paragraphStart = 0;
    size_t paragraphEnd = 0;
};

using Relationships = QHash<QString, QPair<QString, bool>>;  // id to (target, external)

class Reader {
public:
    std::optional<AttributedString> run(const QByteArray& data, platform::Error* error);

private:
    // Only a Body part must exist, and only the body's header and footer references are noted.
    enum class PartKind { Body, Footnotes, Endnotes, HeaderOrFooter };

    bool readRelationships(const QString& part, Relationships* relationships);
    bool readStyles(const QString& part);
    bool readNumbering(const QString& part);
    bool readStory(const QString& part, PartKind kind, Story* story);
    std::optional<QByteArray> readPart(const QString& part, bool required);
    bool xmlFailed(const QXmlStreamReader& xml, const QString& part);

    // A header or footer reference of the first section's properties (the reader stands on it).
    void noteSectionReference(const QXmlStreamReader& xml);

    void appendText(const QString& text, const TextAttributes& attributes);
    void insertMarker(qsizetype at, const QString& marker, const TextAttributes& attributes);
    void endParagraph(const ParagraphProperties& properties);
    std::optional<TextAttachment> picture(const QString& part);
    AttributedString assemble();

    ZipArchiveReader m_zip;
    platform::Error m_error;
    Relationships m_documentRelationships;
    const Relationships* m_partRelationships = nullptr;
    DOCXStyles m_styles;
    DOCXNumbering m_numbering;
    // Remembers each picture part's result, failures included, so a picture used many times is
    // read and checked once.
    QHash<QString, std::optional<TextAttachment>> m_pictures;  // by part name

    // The story output goes to. While a notes part is read outside any note it is null, and
    // appends then do nothing.
    Story* m_out = nullptr;
    Story m_body;
    Story m_notes;
    Story m_header;
    Story m_footer;
    // Notes by kind (0 footnote, 1 endnote) and id, and the order the body refers to them in.
    QHash<QPair<int, int>, NoteSlice> m_noteSlices;
    // A note's number starts at 1 and follows the order of first references; m_noteOrder holds
    // each key at its number less one.
    QHash<QPair<int, int>, int> m_noteNumbers;
    std::vector<QPair<int, int>> m_noteOrder;
    // The first section's header and footer relationships; the first section ends with its
    // properties.
    QString m_headerId;
    QString m_headerType;
    QString m_footerId;
    QString m_footerType;
    // Set when the body's first sectPr closes, so references in later sections are ignored.
    bool m_firstSectionRead = false;
};

// Absence and failure differ: a missing optional part gives nothing and leaves m_error as it was,
// while a failed read sets m_error. Callers tell the two apart with m_error.isValid().
std::optional<QByteArray> Reader::readPart(const QString& part, bool required)
{
    if (!m_zip.contains(part)) {
        if (required)
            m_error = corrupt(QStringLiteral("The Word file has no part \u201c%1\u201d.").arg(part));
        return std::nullopt;
    }
    platform::Error error;
    std::optional<QByteArray> bytes = m_zip.read(part, &error);
    if (!bytes)
        m_error = error;
    return bytes;
}

bool Reader::xmlFailed(const QXmlStreamReader& xml, const QString& part)
{
    if (!xml.hasError())
        return false;
    // The parser's error is kept as a malformed-part error naming the part.
    m_error = malformed(xml, part);
    return true;
}

bool Reader::readStyles(const QString& part)
{
    // A missing styles part is not an error; the result is false only when reading set m_error.
    const std::optional<QByteArray> bytes = readPart(part, false);
    if (!bytes)
        return !m_error.isValid();
    return m_styles.read(*bytes, part, &m_error);
}

bool Reader::readNumbering(const QString& part)
{
    const std::optional<QByteArray> bytes = readPart(part, false);
    if (!bytes)
        return !m_error.isValid();
    return m_numbering.read(*bytes, part, &m_error);
}

bool Reader::readRelationships(const QString& part, Relationships* relationships)
{
    // The relationships of "a/b.xml" live in "a/_rels/b.xml.rels"; the package's own in "_rels/.rels".
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    // For example, word/document.xml gives folder word/ and name document.xml, so its
    // relationships are in word/_rels/document.xml.rels; the empty part name gives _rels/.rels.
    const QString folder = slash < 0 ? QString() : part.left(slash + 1);
    const QString name = slash < 0 ? part : part.mid(slash + 1);
    const QString relsPart = folder + QStringLiteral("_rels/") + name + QStringLiteral(".rels");
    const std::optional<QByteArray> bytes = readPart(relsPart, false);
    // A part with no relationships part leaves the map empty and succeeds, unless the read itself
    // failed.
    if (!bytes)
        return m_error.isValid() ? false : true;
    QXmlStreamReader xml;
    start(xml, *bytes);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Any document type declaration ends the read with an error.
        if (token == QXmlStreamReader::DTD) {
            m_error = declaresDocumentType();
            return false;
        }
        if (token != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        // External targets, such as URLs, are stored as given; internal ones are resolved against
        // the part's location.
        const bool external = attributes.value(QStringLiteral("TargetMode")) == QLatin1String("External");
        const QString target = attributes.value(QStringLiteral("Target")).toString();
        const QString type = attributes.value(QStringLiteral("Type")).toString();
        const QString id = attributes.value(QStringLiteral("Id")).toString();
        QString value = target;
        if (!external) {
            const std::optional<QString> resolved = ZipArchiveReader::resolvePartName(part, target);
            if (!resolved)
                continue;  // a target outside the archive is never followed
            value = *resolved;
        }
        // Each relationship is stored twice: under its id, and under "type:" plus the last path
        // segment of its type, so lookups such as type:styles find the part. When several
        // relationships share a type, the last one read replaces the others.
        relationships->insert(id, {value, external});
        relationships->insert(QStringLiteral("type:") + type.section(QLatin1Char('/'), -1), {value, external});
    }
    return !xmlFailed(xml, relsPart);
}

void Reader::appendText(const QString& text, const TextAttributes& attributes)
{
    // Empty text, or having no story, adds nothing and no run.
    if (text.isEmpty() || !m_out)
        return;
    Story& out = *m_out;
    const qsizetype start = out.text.size();
    out.text += text;
    // The last run grows only when it is contiguous, has equal attributes and starts at or after
    // runBarrier. So every run holding text after a marker's insertion point starts at or after
    // it, which insertMarker relies on when shifting runs.
    if (!out.runs.empty() && out.runs.back().start >= out.runBarrier
        && out.runs.back().start + out.runs.back().length == start && out.runs.back().attributes == attributes)
        out.runs.back().length += text.size();
    else
        out.runs.push_back(Run{start, text.size(), attributes});
}

void Reader::insertMarker(qsizetype at, const QString& marker, const TextAttributes& attributes)
{
    // Called when a paragraph closes, to put its list marker in at the paragraph's start, which
    // the paragraph's text has already passed.
    Story& out = *m_out;
    out.text.insert(at, marker);
    // Only the runs of the paragraph being ended lie at or after the insertion point; they
    // are the last ones, so the runs stay in order without a sort.
    auto firstAfter = out.runs.end();
    while (firstAfter != out.runs.begin() && std::prev(firstAfter)->start >= at) {
        --firstAfter;
        firstAfter->start += marker.size();
    }
    // The marker's run goes in before the shifted runs, so runs stay sorted by start; a 2-unit
    // marker at 10 moves a run at 10 to 12 and takes 10 itself.
    out.runs.insert(firstAfter, Run{at, marker.size(), attributes});
}


void Reader::endParagraph(const ParagraphProperties& properties)
{
    if (!m_out)
        return;
    // The paragraph's style is resolved from its properties now, and it covers the text from
    // paragraphStart to the current end.
    m_out->paragraphs.push_back(Paragraph{m_out->paragraphStart, m_out->text.size(), DOCXStyles::paragraphStyleFor(properties)});
    // The barrier moves with the paragraph start, so text of the next paragraph never lengthens a
    // run of this one.
    m_out->paragraphStart = m_out->runBarrier = m_out->text.size();
}

void Reader::noteSectionReference(const QXmlStreamReader& xml)
{
    // Only references met before the body's first sectPr closes count.
    if (m_firstSectionRead)
        return;
    const QString type = attribute(xml, QStringLiteral("type"));
    const QString id = xml.attributes().value(kRelationshipNamespace, QStringLiteral("id")).toString();
    const bool header = xml.name() == QLatin1String("headerReference");
    // References to chosen fields let one code path serve both headers and footers.
    QString& chosenId = header ? m_headerId : m_footerId;
    QString& chosenType = header ? m_headerType : m_footerType;
    // The page header most pages show; a first-page or even-page one only when there is no other.
    if (chosenId.isEmpty() || (type == QLatin1String("default") && chosenType != QLatin1String("default"))) {
        chosenId = id;
        chosenType = type;
    }
}

std::optional<TextAttachment> Reader::picture(const QString& part)
{
    // Later calls for the same part give the stored result: an attachment, or nothing when the
    // part is missing, too large, unreadable or not an image of positive size.
    const auto known = m_pictures.constFind(part);
    if (known != m_pictures.constEnd())
        return *known;
    std::optional<TextAttachment> attachment;
    if (m_zip.contains(part)) {
        // A picture too large, or damaged, is passed over; the text around it is still read.
        const qint64 entryBound = m_zip.maximumEntrySize();
        m_zip.setMaximumEntrySize(std::min(entryBound, TextAttachment::maximumContentsSize));
        platform::Error ignored;
        std::optional<QByteArray> bytes = m_zip.read(part, &ignored);
        m_zip.setMaximumEntrySize(entryBound);
        if (bytes) {
            QBuffer buffer(&*bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QSize size = reader.size();
            // Only an image whose size QImageReader reports as valid and non-empty becomes an
            // attachment, named after the part's last path segment.
            if (size.isValid() && !size.isEmpty())
                attachment = TextAttachment{part.section(QLatin1Char('/'), -1), *bytes, size};
        }
    }
    m_pictures.insert(part, attachment);
    return attachment;
}

bool Reader::readStory(const QString& part, PartKind kind, Story* story)
{
    // A missing body is an error; any other missing part gives true unless reading it failed.
    const std::optional<QByteArray> bytes = readPart(part, kind == PartKind::Body);
    if (!bytes)
        return kind != PartKind::Body && !m_error.isValid();
    Relationships relationships;
    if (!readRelationships(part, &relationships))
        return false;
    m_partRelationships = &relationships;
    const bool notes = kind == PartKind::Footnotes || kind == PartKind::Endnotes;
    // For a notes part nothing is written until a footnote or endnote element points m_out at
    // m_notes.
    m_out = notes ? nullptr : story;
    QXmlStreamReader xml;
    start(xml, *bytes);

    // The paragraph being read: its properties, its marker and its runs so far.
    ParagraphProperties paragraph;
    QString paragraphStyle;
    bool inParagraph = false;
    // Where this paragraph's list marker goes: known when the paragraph opens, while the marker
    // itself is known only when it closes.
    qsizetype markerInsertAt = 0;
    RunProperties run;
    bool inRun = false;
    QString hyperlink;
    // Each of the -1 depths records the depth of the element that set some state, and that state
    // is cleared when that element closes.
    int hyperlinkDepth = -1;
    // Complex fields: instruction text, then the result, which is linked for HYPERLINK.
    enum class FieldPart { None, Instruction, Result };
    FieldPart field = FieldPart::None;
    QString fieldInstruction;
    QString fieldLink;
    int depth = 0;
    int skipDepth = -1;  // inside deleted text or other content that is not shown
    // Tables: the rows of the outermost table are paragraphs with its cells separated by tabs
    // (at tab stops on its grid); paragraphs within a cell, and nested tables, are separated by
    // spaces.
    int tableDepth = 0;
    QList<TextTab> gridTabs;
    double gridPosition = 0;
    int gridColumns = 0;
    int gridSpan = 1;
    qsizetype cellStart = 0;
    // Where the tabs of the last closed outermost cell end; -1 before any cell of the table
    // closes.
    qsizetype cellEnd = -1;
    bool spaceBeforeParagraph = false;
    // The properties of the row's first cell paragraph, with its numbering removed, used for the
    // row's paragraph.
    std::optional<ParagraphProperties> rowProperties;
    // The picture of the drawing being read: its relationship, its description and the size
    // the file shows it at.
    int drawingDepth = -1;
    QString pictureId;
    QString pictureDescription;
    QSizeF pictureExtent;
    // Shapes in a (VML) group give their sizes in the group's own coordinates: each open group's
    // page units per coordinate unit, an empty scale when the group gives no size. The size of
    // the last shape met waits for the picture data inside it.
    struct GroupScale {
        int depth;
        QSizeF scale;
    };
    std::vector<GroupScale> groupScales;
    // The style size of the last VML shape, already converted through the enclosing groups'
    // scales.
    QSizeF shapeExtent;
    auto inGroupUnits = [&](QSizeF size) {
        // Outside any group the scale is 1; with a group scale of 0.5 by 0.5, a size of 100 by 60
        // becomes 50 by 30.
        const QSizeF scale = groupScales.empty() ? QSizeF(1, 1) : groupScales.back().scale;
        return QSizeF(size.width() * scale.width(), size.height() * scale.height());
    };
    // The note being read from a notes part.
    QPair<int, int> note;
    int noteDepth = -1;
    // 0 for footnotes and 1 for endnotes, matching the keys that body references build.
    const int noteKind = kind == PartKind::Endnotes ? 1 : 0;

    // A complex field's link takes the place of an enclosing hyperlink while the field's result is
    // read.
    auto currentLink = [&]() { return !fieldLink.isEmpty() ? fieldLink : hyperlink; };
    // Text is shown only outside skipped content, outside a field's instruction, and when the run
    // is not hidden.
    auto shown = [&]() { return skipDepth < 0 && field != FieldPart::Instruction && !run.hidden.value_or(false); };
    auto runAttributes = [&]() {
        // The run's own properties, then the paragraph style's resolved run properties, then the
        // document defaults, inherited in that order.
        RunProperties effective = run;
        effective.inherit(m_styles.resolvedRunStyle(paragraphStyle));
        effective.inherit(m_styles.defaultRun());
        return DOCXStyles::attributesFor(effective, currentLink());
    };
    auto markAttributes = [&]() {
        // Attributes for text the reader adds itself (markers, cell tabs, row and paragraph
        // breaks): the style's run properties only, without the current run's and without a link.
        RunProperties markRun;
        markRun.inherit(m_styles.resolvedRunStyle(paragraphStyle));
        markRun.inherit(m_styles.defaultRun());
        return DOCXStyles::attributesFor(markRun, {});
    };
    auto output = [&](const QString& text) {
        if (shown())
            appendText(text, runAttributes());
    };
    auto effectiveParagraph = [&]() {
        ParagraphProperties effective = paragraph;
        effective.inherit(m_styles.resolvedParagraphStyle(paragraphStyle));
        effective.inherit(m_styles.defaultParagraph());
        return effective;
    };
    auto chopLastCharacter = [&]() {
        // Removes the last text unit and shortens the last run, dropping it when it becomes empty;
        // the last run must end at the text's end.
        m_out->text.chop(1);
        if (!m_out->runs.empty() && --m_out->runs.back().length == 0)
            m_out->runs.pop_back();
    };

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            m_error = declaresDocumentType();
            return false;
        }
        // Ends are handled first for the depth-kept state; after that, only Word elements, and
        // only while there is a story, are handled by name.
        if (token == QXmlStreamReader::EndElement) {
            const QStringView name = xml.name();
            const bool word = xml.namespaceUri() == WordNamespace;
            if (depth == skipDepth)
                skipDepth = -1;
            if (depth == hyperlinkDepth) {
                hyperlink.clear();
                hyperlinkDepth = -1;
            }
            // A group scale is popped only when its own group closes.
            if (!groupScales.empty() && groupScales.back().depth == depth)
                groupScales.pop_back();
            if (depth == drawingDepth) {
                drawingDepth = -1;
                // Group scales belong to the drawing, so any still open are dropped with it.
                groupScales.clear();
                // The picture becomes one attachment character. An external link, an unknown
                // relationship or an unreadable picture falls back to the description as text, if
                // there is one.
                const auto relationship = relationships.constFind(pictureId);
                std::optional<TextAttachment> attachment;
                // Linked pictures (external targets) are never fetched.
                if (!pictureId.isEmpty() && relationship != relationships.constEnd() && !relationship->second)
                    attachment = picture(relationship->first);
                if (attachment && shown()) {
                    attachment->showAt(pictureExtent);
                    TextAttributes attributes = runAttributes();
                    attributes.insert(TextAttribute::Attachment, QVariant::fromValue(*attachment));
                    appendText(QString(QChar(attachmentCharacter)), attributes);
                } else if (!pictureDescription.isEmpty()) {
                    output(pictureDescription);
                }
            }
            if (depth == noteDepth) {
                noteDepth = -1;
                // The note's slice exists from its start tag; its ends are taken from m_notes now,
                // and output stops until the next note opens.
                NoteSlice& slice = m_noteSlices[note];
                slice.textEnd = m_notes.text.size();
                slice.runEnd = m_notes.runs.size();
                slice.paragraphEnd = m_notes.paragraphs.size();
                m_out = nullptr;
            }
            // Depth drops before the name checks, so from here on it is the parent's depth.
            --depth;
            if (!word || !m_out)
                continue;
            if (name == QLatin1String("r")) {
                inRun = false;
                // Properties are reset at the run's end so text outside runs does not take the
                // last run's style.
                run = RunProperties{};
            } else if (name == QLatin1String("sectPr")) {
                m_firstSectionRead = m_firstSectionRead || kind == PartKind::Body;
            } else if (name == QLatin1String("tc") && tableDepth == 1) {
                // Each outermost cell ends with as many tabs as it spans grid columns; a gridSpan
                // of 2 appends two tabs.
                appendText(QString(gridSpan, QLatin1Char('\t')), markAttributes());
                // Records where the cell's tabs end, so the row's end can tell whether nothing
                // followed them.
                cellEnd = m_out->text.size();
                spaceBeforeParagraph = false;
            } else if (name == QLatin1String("tr") && tableDepth == 1) {
                // When the last cell's tabs are still at the text's end, one tab is removed before
                // the row's line break.
                if (cellEnd == m_out->text.size() && m_out->text.endsWith(QLatin1Char('\t')))
                    chopLastCharacter();
                appendText(QStringLiteral("\n"), markAttributes());
                // The row's paragraph takes its first cell paragraph's properties, or the
                // defaults, and its tab stops from the table grid.
                ParagraphProperties row = rowProperties.value_or(m_styles.defaultParagraph());
                row.tabs = gridTabs;
                endParagraph(row);
                rowProperties.reset();
            } else if ((name == QLatin1String("tc") || name == QLatin1String("tr")) && tableDepth > 1) {
                // In nested tables, a closing cell or row asks for a space before the next
                // paragraph when the cell holds text.
                spaceBeforeParagraph = m_out->text.size() > cellStart;
            } else if (name == QLatin1String("tbl") && tableDepth > 0) {
                --tableDepth;
            } else if (name == QLatin1String("p") && inParagraph) {
                inParagraph = false;
                const ParagraphProperties effective = effectiveParagraph();
                TextList list;
                QString marker;
                // A numId of 0, or none, gives no marker.
                if (effective.numId && *effective.numId > 0)
                    marker = m_numbering.markerFor(*effective.numId, effective.level.value_or(0), &list);
                if (tableDepth > 0) {
                    // A table row is one paragraph: a list item in a cell keeps its marker as
                    // text, without the tabs around it.
                    if (marker.size() > 2)
                        insertMarker(markerInsertAt, marker.mid(1, marker.size() - 2) + QLatin1Char(' '), markAttributes());
                    // Only a row's first paragraph supplies the row's properties.
                    if (!rowProperties) {
                        rowProperties = effective;
                        rowProperties->numId.reset();
                    }
                    spaceBeforeParagraph = m_out->text.size() > cellStart;
                    // Inside a table the paragraph adds no line break; the row's end adds one.
                    continue;
                }
                if (!marker.isEmpty())
                    insertMarker(markerInsertAt, marker, markAttributes());
                appendText(QStringLiteral("\n"), markAttributes());
                endParagraph(effective);
                if (!marker.isEmpty()) {
                    // The list the item belongs to, with the lists of the outer levels before it.
                    QList<TextList> lists;
                    // The level is capped at 8. At level 2 the lists of levels 0 and 1 come first,
                    // then the item's own list.
                    const int level = std::min(effective.level.value_or(0), 8);
                    for (int outer = 0; outer < level; ++outer) {
                        if (const TextList* outerList = m_numbering.listOf(*effective.numId, outer))
                            lists.append(*outerList);
                    }
                    lists.append(list);
                    ParagraphStyle& style = m_out->paragraphs.back().style;
                    style.textLists = lists;
                    // Without a left indent in the resolved properties, an item is indented 36 per
                    // level: level 0 gives 36, level 2 gives 108.
                    if (!effective.left)
                        style.headIndent = style.firstLineHeadIndent = 36.0 * (level + 1);
                }
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Depth counts open elements of every namespace, so the end branch can compare against the
        // depths recorded here.
        ++depth;
        // Nesting beyond the limit fails the whole read.
        if (depth > DOCXDocumentReader::maximumElementDepth) {
            m_error = corrupt(QStringLiteral("The Word file\u2019s elements nest too deeply."));
            return false;
        }
        const QStringView name = xml.name();
        const QStringView space = xml.namespaceUri();
        if (space == kMarkupCompatibilityNamespace && name == QLatin1String("Fallback")) {
            // The alternative for readers that lack the chosen content: reading both would
            // give the same text or picture twice.
            xml.skipCurrentElement();
            // skipCurrentElement consumed the end tag, so the end branch never sees it and the
            // depth is undone here.
            --depth;
            continue;
        }
        if (drawingDepth >= 0) {
            // The last blip or imagedata in the drawing decides which picture is shown.
            if (space == kDrawingNamespace && name == QLatin1String("blip"))
                pictureId = xml.attributes().value(kRelationshipNamespace, QStringLiteral("embed")).toString();
            else if (space == kVMLNamespace && name == QLatin1String("imagedata")) {
                // The VML picture's relationship id. Its size falls back to the last shape's size
                // only when no extent was read before.
                pictureId = xml.attributes().value(kRelationshipNamespace, QStringLiteral("id")).toString();
                // Older pictures give their size in their shape's style ("width:90pt;height:60pt").
                if (pictureExtent.isEmpty())
                    pictureExtent = shapeExtent;
            }
            else if (space == kWordprocessingDrawingNamespace && name == QLatin1String("docPr"))
                pictureDescription = xml.attributes().value(QStringLiteral("descr")).toString().left(1000);
            else if (space == kWordprocessingDrawingNamespace && name == QLatin1String("extent")) {
                // English metric units, 914,400 to the inch.
                constexpr double unitsPerEmu = TextAttachment::unitsPerInch / 914400;
                // For example, cx 914400 and cy 457200 give one inch by half an inch in attachment
                // units.
                pictureExtent = QSizeF(xml.attributes().value(QStringLiteral("cx")).toDouble(),
                                       xml.attributes().value(QStringLiteral("cy")).toDouble())
                                * unitsPerEmu;
            } else if (space == kVMLNamespace
                       && (name == QLatin1String("shape") || name == QLatin1String("rect") || name == QLatin1String("image"))) {
                // A shape's style size, read before its picture data and converted into page units
                // through the enclosing groups.
                shapeExtent = inGroupUnits(TextAttachment::cssSize(xml.attributes().value(QStringLiteral("style"))));
            } else if (space == kVMLNamespace && name == QLatin1String("group")) {
                // The group's size (in its parent's units) spread over its coordinate space,
                // 1000 by 1000 when it names none.
                const QSizeF size = inGroupUnits(TextAttachment::cssSize(xml.attributes().value(QStringLiteral("style"))));
                // coordsize is "width,height"; any other form counts as 1000 by 1000.
                const QList<QStringView> coordinates =
                    xml.attributes().value(QStringLiteral("coordsize")).split(QLatin1Char(','));
                const double width = coordinates.size() == 2 ? coordinates.at(0).trimmed().toDouble() : 1000;
                const double height = coordinates.size() == 2 ? coordinates.at(1).trimmed().toDouble() : 1000;
                QSizeF scale;
                // For example, a group 200 wide with coordsize 1000,1000 gives 0.2 per unit
                // across. An empty size, or a coordinate size that is not positive, leaves the
                // scale empty.
                if (!size.isEmpty() && width > 0 && height > 0)
                    scale = QSizeF(size.width() / width, size.height() / height);
                // Pushed with the group's depth, so the group's own end tag pops it.
                groupScales.push_back({depth, scale});
            }
        }
        // Everything below handles Word-namespace elements only.
        if (space != WordNamespace)
            continue;
        if (notes && (name == QLatin1String("footnote") || name == QLatin1String("endnote"))) {
            const QString type = attribute(xml, QStringLiteral("type"));
            // An id that is not a number reads as 0.
            note = {noteKind, attribute(xml, QStringLiteral("id")).toInt()};
            // Separators are the page's, not the notes'; an id seen before keeps its first note.
            if ((!type.isEmpty() && type != QLatin1String("normal")) || m_noteSlices.contains(note)) {
                xml.skipCurrentElement();
                --depth;
                continue;
            }
            // Output moves to m_notes, and the paragraph start and barrier are reset so the note's
            // first paragraph begins at its own text.
            noteDepth = depth;
            m_out = &m_notes;
            m_notes.paragraphStart = m_notes.runBarrier = m_notes.text.size();
            // The slice starts empty at the notes' current end. Inserting it now also makes a
            // later note with the same id be skipped.
            m_noteSlices.insert(note, NoteSlice{m_notes.text.size(), m_notes.text.size(), m_notes.runs.size(),
                                                m_notes.runs.size(), m_notes.paragraphs.size(), m_notes.paragraphs.size()});
            continue;
        }
        // Without a story (a notes part outside any note), the remaining elements are ignored.
        if (!m_out)
            continue;
        if (name == QLatin1String("p")) {
            inParagraph = true;
            paragraph = ParagraphProperties{};
            // The paragraph's style is the document's default paragraph style until its pPr names
            // another.
            paragraphStyle = m_styles.defaultParagraphStyle();
            // Inside a table, a cell's later paragraph is set off from the earlier text by a
            // space.
            if (tableDepth > 0 && spaceBeforeParagraph)
                appendText(QStringLiteral(" "), markAttributes());
            spaceBeforeParagraph = false;
            // The barrier moves to the paragraph's start, so no earlier run, cell separator
            // included, is lengthened into this paragraph.
            markerInsertAt = m_out->runBarrier = m_out->text.size();
        } else if (name == QLatin1String("pPr") && inParagraph && !inRun) {
            QString styleId;
            // readParagraphProperties consumes the whole pPr element, end tag included, hence the
            // depth decrement.
            if (!m_styles.readParagraphProperties(xml, paragraph, &styleId, nullptr))
                return false;
            if (!styleId.isEmpty())
                paragraphStyle = styleId;
            --depth;
        } else if (name == QLatin1String("r")) {
            inRun = true;
            run = RunProperties{};
        } else if (name == QLatin1String("rPr") && inRun) {
            // readRunProperties consumes the whole rPr element as well.
            if (!m_styles.readRunProperties(xml, run))
                return false;
            --depth;
        } else if (name == QLatin1String("t")) {
            // readElementText reads through the end tag, so the end branch never sees it and the
            // depth is undone here.
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            --depth;
            output(text);
        } else if (name == QLatin1String("instrText")) {
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            --depth;
            // Instruction text is kept only within a field's instruction part; a piece that starts
            // below the 4096 cap is still appended whole.
            if (field == FieldPart::Instruction && fieldInstruction.size() < 4096)
                fieldInstruction += text;
        } else if (name == QLatin1String("delText") || name == QLatin1String("del")
                   || name == QLatin1String("moveFrom")) {
            // Only the outermost skipped element sets skipDepth, so a nested one cannot end the
            // skip early.
            if (skipDepth < 0)
                skipDepth = depth;
        } else if (name == QLatin1String("tab") && inRun) {
            output(QStringLiteral("\t"));
        } else if ((name == QLatin1String("br") || name == QLatin1String("cr")) && inRun) {
            // A page break becomes a form feed; every other break becomes a line separator.
            output(attribute(xml, QStringLiteral("type")) == QLatin1String("page") ? QStringLiteral("\f")
                                                                                 : QString(QChar(0x2028)));
        } else if (name == QLatin1String("noBreakHyphen")) {
            output(QString(QChar(0x2011)));
        } else if (name == QLatin1String("softHyphen")) {
            output(QString(QChar(0x00AD)));
        } else if (name == QLatin1String("sym")) {
            bool ok = false;
            // The char value is hex; one that does not parse, 0, or a value of 0x10000 or more
            // gives nothing.
            const uint code = attribute(xml, QStringLiteral("char")).toUInt(&ok, 16);
            if (ok && code > 0 && code < 0x10000)
                output(QString(QChar(char16_t(code))));
        } else if (name == QLatin1String("drawing") || name == QLatin1String("pict") || name == QLatin1String("object")) {
            // A drawing element nested in another keeps the outer one's picture data; only the
            // outermost end tag outputs the picture.
            if (drawingDepth < 0) {
                drawingDepth = depth;
                pictureId.clear();
                pictureDescription.clear();
                pictureExtent = QSizeF();
            }
        } else if ((name == QLatin1String("footnoteReference") || name == QLatin1String("endnoteReference")) && !notes) {
            // The mark stays where the note was; the note itself goes to the end, numbered in
            // the order the text refers to the notes. A note referred to again keeps its number.
            const QPair<int, int> key(name == QLatin1String("endnoteReference") ? 1 : 0,
                                      attribute(xml, QStringLiteral("id")).toInt());
            // Only references to notes that were read count, and a hidden reference takes neither
            // a number nor a place in the order.
            if (m_noteSlices.contains(key) && shown()) {
                auto number = m_noteNumbers.constFind(key);
                if (number == m_noteNumbers.constEnd()) {
                    m_noteOrder.push_back(key);
                    // The first note referred to gets 1, the next new one 2; a second reference to
                    // the first note shows 1 again.
                    number = m_noteNumbers.insert(key, int(m_noteOrder.size()));
                }
                TextAttributes attributes = runAttributes();
                attributes.insert(TextAttribute::Superscript, 1);
                appendText(QString::number(*number), attributes);
            }
        } else if (name == QLatin1String("tbl")) {
            // Grid state is reset only for an outermost table; nested tables leave the outer grid
            // alone.
            if (++tableDepth == 1) {
                gridTabs.clear();
                gridPosition = 0;
                gridColumns = 0;
                cellEnd = -1;
            }
        } else if (name == QLatin1String("gridCol") && tableDepth == 1) {
            // A cell starts at the sum of the widths of the columns before it.
            if (gridColumns > 0 && gridTabs.size() < 63)
                gridTabs.append(TextTab{gridPosition, TextAlignment::Left});
            // For column widths 2000, 3000 and 1000, tabs go at the end of the first column and at
            // the end of the second, and none at the start. Negative widths count as zero, and at
            // most 63 tabs are kept.
            gridPosition += std::max(0.0, twipsAttribute(xml, QStringLiteral("w")));
            ++gridColumns;
        } else if (name == QLatin1String("tc")) {
            // gridSpan matters only in the outermost table, whose cells end in tabs.
            if (tableDepth == 1)
                gridSpan = 1;
            cellStart = m_out->text.size();
            spaceBeforeParagraph = false;
        } else if (name == QLatin1String("gridSpan") && tableDepth == 1) {
            // The span is clamped to 1..63, so a missing or unreadable value counts as 1.
            gridSpan = std::clamp(attribute(xml, QStringLiteral("val")).toInt(), 1, 63);
        } else if (name == QLatin1String("headerReference") || name == QLatin1String("footerReference")) {
            // Only the body's section properties choose the header and footer.
            if (kind == PartKind::Body)
                noteSectionReference(xml);
        } else if (name == QLatin1String("hyperlink")) {
            // An external relationship gives its URL, with the anchor after "#". An internal or
            // unknown id with an anchor gives "#anchor" alone. With neither, hyperlinkDepth is
            // left unchanged.
            const QString id = xml.attributes().value(kRelationshipNamespace, QStringLiteral("id")).toString();
            const QString anchor = attribute(xml, QStringLiteral("anchor"));
            const auto rel = relationships.constFind(id);
            if (rel != relationships.constEnd() && rel->second)
                hyperlink = rel->first + (anchor.isEmpty() ? QString() : QLatin1Char('#') + anchor);
            else if (!anchor.isEmpty())
                hyperlink = QLatin1Char('#') + anchor;
            if (!hyperlink.isEmpty())
                hyperlinkDepth = depth;
        } else if (name == QLatin1String("fldSimple")) {
            // The link comes from the RTF reader's field parser, and only a non-empty link is
            // applied to the field's content.
            const QUrl link = RTFDocumentReader::linkOfFieldInstruction(attribute(xml, QStringLiteral("instr")));
            if (!link.isEmpty()) {
                hyperlink = link.toString();
                hyperlinkDepth = depth;
            }
        } else if (name == QLatin1String("fldChar")) {
            const QString type = attribute(xml, QStringLiteral("fldCharType"));
            if (type == QLatin1String("begin")) {
                // A field's begin starts its instruction part, whose text is collected and not
                // shown.
                field = FieldPart::Instruction;
                fieldInstruction.clear();
                fieldLink.clear();
            } else if (type == QLatin1String("separate")) {
                field = FieldPart::Result;
                // At the separator the collected instruction is parsed, and its link covers the
                // result text up to the field's end.
                const QUrl link = RTFDocumentReader::linkOfFieldInstruction(fieldInstruction);
                fieldLink = link.isEmpty() ? QString() : link.toString();
            } else if (type == QLatin1String("end")) {
                field = FieldPart::None;
                fieldLink.clear();
            }
        }
    }
    m_partRelationships = nullptr;
    m_out = nullptr;
    return !xmlFailed(xml, part);
}

AttributedString Reader::assemble()
{
    // Joins the stories in this order: the labelled header, the body, a rule with the numbered
    // notes, and the labelled footer. It then turns runs and paragraphs into attributes.
    Story result;
    // Appends the part of a story between the text offsets, with its runs and paragraphs.
    auto append = [&result](const Story& from, qsizetype textStart, qsizetype textEnd, size_t runStart, size_t runEnd,
                            size_t paragraphStart, size_t paragraphEnd) {
        // shift maps source offsets to result offsets; runs and paragraphs are clipped to the
        // slice, and dropped when nothing of them is left.
        const qsizetype shift = result.text.size() - textStart;
        result.text += QStringView(from.text).mid(textStart, textEnd - textStart);
        for (size_t i = runStart; i < runEnd; ++i) {
            const Run& r = from.runs[i];
            const qsizetype start = std::max(r.start, textStart);
            const qsizetype end = std::min(r.start + r.length, textEnd);
            if (end > start)
                result.runs.push_back(Run{start + shift, end - start, r.attributes});
        }
        for (size_t i = paragraphStart; i < paragraphEnd; ++i) {
            const Paragraph& p = from.paragraphs[i];
            const qsizetype start = std::max(p.start, textStart);
            const qsizetype end = std::min(p.end, textEnd);
            if (end > start)
                result.paragraphs.push_back(Paragraph{start + shift, end + shift, p.style});
        }
    };
    // The character attributes at the index, for text added beside it.
    auto attributesAt = [](const Story& from, qsizetype index) {
        // Picks the last run starting at or before the index. Attachment, link and superscript are
        // removed, so a label does not repeat a picture, a link or a note mark.
        const auto it = std::upper_bound(from.runs.begin(), from.runs.end(), index,
                                         [](qsizetype i, const Run& r) { return i < r.start; });
        TextAttributes attributes = it == from.runs.begin() ? TextAttributes{} : std::prev(it)->attributes;
        for (const QString& name : {TextAttribute::Attachment, TextAttribute::Link, TextAttribute::Superscript})
            attributes.remove(name);
        return attributes;
    };
    // Text put in front of a story's first paragraph, in that paragraph.
    auto appendLabelled = [&](const QString& label, const Story& from, qsizetype textStart, qsizetype textEnd,
                              size_t runStart, size_t runEnd, size_t paragraphStart, size_t paragraphEnd) {
        // Leading whitespace other than line breaks is skipped, so the label sits next to the
        // first word.
        while (textStart < textEnd && from.text.at(textStart).isSpace() && from.text.at(textStart) != QLatin1Char('\n'))
            ++textStart;
        const qsizetype labelStart = result.text.size();
        const TextAttributes attributes = attributesAt(from, textStart);
        result.text += label;
        result.runs.push_back(Run{labelStart, label.size(), attributes});
        const size_t firstParagraph = result.paragraphs.size();
        append(from, textStart, textEnd, runStart, runEnd, paragraphStart, paragraphEnd);
        // The story's first paragraph is stretched back to take in the label.
        if (result.paragraphs.size() > firstParagraph)
            result.paragraphs[firstParagraph].start = labelStart;
        // A slice not ending in a line break gets one, with the label's attributes, so whatever
        // follows starts a new paragraph.
        if (!result.text.endsWith(QLatin1Char('\n'))) {
            result.text += QLatin1Char('\n');
            result.runs.push_back(Run{result.text.size() - 1, 1, attributes});
        }
    };
    auto appendStory = [&](const QString& label, const Story& story) {
        // A header or footer made only of whitespace is left out.
        if (story.text.trimmed().isEmpty())
            return;
        appendLabelled(label, story, 0, story.text.size(), 0, story.runs.size(), 0, story.paragraphs.size());
    };

    appendStory(platform::localized("Header:") + QLatin1Char(' '), m_header);
    append(m_body, 0, m_body.text.size(), 0, m_body.runs.size(), 0, m_body.paragraphs.size());
    if (!m_noteOrder.empty()) {
        // The notes follow the text under a rule, numbered as their marks are.
        if (!result.text.isEmpty() && !result.text.endsWith(QLatin1Char('\n')))
            result.text += QLatin1Char('\n');
        const qsizetype ruleStart = result.text.size();
        // The rule is ten em dashes in a paragraph of its own, with the attributes at the body's
        // start and the default paragraph style.
        result.text += QString(10, QChar(0x2014)) + QLatin1Char('\n');
        result.runs.push_back(Run{ruleStart, result.text.size() - ruleStart, attributesAt(m_body, 0)});
        result.paragraphs.push_back(Paragraph{ruleStart, result.text.size(), ParagraphStyle::defaultParagraphStyle()});
        // Notes come in m_noteOrder, so label i + 1 matches the number their marks got; notes that
        // are never referred to are left out.
        for (size_t i = 0; i < m_noteOrder.size(); ++i) {
            const NoteSlice& slice = m_noteSlices.value(m_noteOrder[i]);
            appendLabelled(QString::number(i + 1) + QStringLiteral(". "), m_notes, slice.textStart, slice.textEnd,
                           slice.runStart, slice.runEnd, slice.paragraphStart, slice.paragraphEnd);
        }
    }
    appendStory(platform::localized("Footer:") + QLatin1Char(' '), m_footer);

    // Word ends every paragraph with a mark; the text keeps no break after the last one.
    if (result.text.endsWith(QLatin1Char('\n'))) {
        result.text.chop(1);
        // The last run loses the removed line break, and the last paragraph ends at the new text
        // end.
        if (!result.runs.empty() && --result.runs.back().length == 0)
            result.runs.pop_back();
        if (!result.paragraphs.empty())
            result.paragraphs.back().end = result.text.size();
    }
    AttributedString text(result.text);
    for (const Run& r : result.runs) {
        // Runs and paragraphs are clipped to the text, which the final chop may have shortened.
        const Range range = Range(r.start, r.length).intersection(Range(0, result.text.size()));
        if (range.length > 0)
            text.setAttributes(r.attributes, range);
    }
    for (const Paragraph& p : result.paragraphs) {
        const Range range = Range(p.start, p.end - p.start).intersection(Range(0, result.text.size()));
        if (range.length > 0)
            text.addAttribute(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(p.style), range);
    }
    return text;
}

std::optional<AttributedString> Reader::run(const QByteArray& data, platform::Error* error)
{
    auto fail = [&]() -> std::optional<AttributedString> {
        // Gives the error a step stored in m_error, or a general corrupt-file error when none was
        // stored.
        if (error)
            *error = m_error.isValid() ? m_error : corrupt(QStringLiteral("The Word file cannot be read."));
        return std::nullopt;
    };
    if (!m_zip.open(data, &m_error))
        return fail();
    Relationships package;
    // The empty part name leads readRelationships to the package's _rels/.rels.
    if (!readRelationships(QStringLiteral(""), &package))
        return fail();
    // The main part is word/document.xml unless the package names an internal officeDocument
    // target.
    QString documentPart = QStringLiteral("word/document.xml");
    const auto main = package.constFind(QStringLiteral("type:officeDocument"));
    if (main != package.constEnd() && !main->second)
        documentPart = main->first;
    // The styles, numbering and notes parts are found through the main part's relationships.
    if (!readRelationships(documentPart, &m_documentRelationships))
        return fail();
    // Gives the internal target of a main-part relationship key; an external or unknown key gives
    // an empty name, and that part is skipped.
    auto partOf = [this](const QString& key) {
        const auto it = m_documentRelationships.constFind(key);
        return it != m_documentRelationships.constEnd() && !it->second ? it->first : QString();
    };
    const QString styles = partOf(QStringLiteral("type:styles"));
    if (!styles.isEmpty() && !readStyles(styles))
        return fail();
    const QString numbering = partOf(QStringLiteral("type:numbering"));
    if (!numbering.isEmpty() && !readNumbering(numbering))
        return fail();
    // Notes are read first, so that the text's references find them; lists in them count
    // apart from the text's.
    for (const auto& [key, kind] : {std::pair{QStringLiteral("type:footnotes"), PartKind::Footnotes},
                                    std::pair{QStringLiteral("type:endnotes"), PartKind::Endnotes}}) {
        const QString notes = partOf(key);
        if (!notes.isEmpty() && !readStory(notes, kind, nullptr))
            return fail();
    }
    // Counting restarts so that the body's list numbers do not continue those of the notes.
    m_numbering.restartCounting();
    if (!readStory(documentPart, PartKind::Body, &m_body))
        return fail();
    // The header and footer ids are known only after the body has been read; an id with no
    // internal relationship gives no part.
    for (const auto& [id, story] : {std::pair{m_headerId, &m_header}, std::pair{m_footerId, &m_footer}}) {
        const QString part = partOf(id);
        if (!part.isEmpty() && !readStory(part, PartKind::HeaderOrFooter, story))
            return fail();
    }
    return assemble();
}

} // namespace

std::optional<AttributedString> DOCXDocumentReader::read(const QByteArray& data, platform::Error* error)
{
    // A fresh Reader for each call, so no state is carried from one document to the next.
    Reader reader;
    return reader.run(data, error);
}
