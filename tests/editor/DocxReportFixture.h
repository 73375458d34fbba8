/*
 * Builds a complete report package from XML fragments and packs it through archiveBytes,
 * documentPart, contentTypes and packageRelationships. cells, drawing, notesPart and storyPart
 * each produce one kind of fragment, and reportDocx joins them with the relationships and
 * numbering into the zip entries. kReportText is the reading that DOCXDocumentReader must produce
 * from reportDocx() with its default arguments. kNumbering and pngPicture are shared with the
 * tests, so changing a marker, a start value or the picture size changes what several tests
 * expect.
 */
#pragma once
// A report as a word processor saves it, built for tests, with the text it reads as: a header
// and a footer, bold and italic, a link, two footnotes and an endnote, a three by three table,
// an inline picture, a linked picture and a numbered list.

#include "editor/DocxTestArchive.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

#include <initializer_list>

namespace docxtest {

// numId 1 points at a one-level bullet definition. numId 2 points at a decimal level 0 ("%1.")
// over a lowerLetter level 1 ("%2)"), and its startOverride makes level 0 begin at 4 instead of 1.
inline const char* const kNumbering = R"x(<?xml version="1.0" encoding="UTF-8"?>
<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="&#xF0B7;"/></w:lvl></w:abstractNum>
<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>
<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%2)"/></w:lvl></w:abstractNum>
<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>
<w:num w:numId="2"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="4"/></w:lvlOverride></w:num>
</w:numbering>)x";

// A red picture (7 by 5 unless asked otherwise), as a word processor stores it.
inline QByteArray pngPicture(int width = 7, int height = 5)
{
    // Format_RGB32 has no alpha, so the red fill is opaque. The returned bytes are a complete PNG
    // file written through a QBuffer over the array.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The body uses rId10 for the link and rId9 (inside the archive) and rId11 (an external URL) for
// pictures. rId6 and rId7 are the default and first-page headers. There is no styles relationship,
// so only document defaults apply.
inline const char* const kReportRelationships = R"x(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target="footnotes.xml"/>
<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes" Target="endnotes.xml"/>
<Relationship Id="rId6" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header2.xml"/>
<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer" Target="footer1.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image1.png"/>
<Relationship Id="rId10" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.org/site" TargetMode="External"/>
<Relationship Id="rId11" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="https://example.org/remote.png" TargetMode="External"/>
</Relationships>)x";

// One table row. Each text becomes a cell with a single paragraph and run, in the order given.
inline QByteArray cells(std::initializer_list<const char*> texts)
{
    QByteArray row = "<w:tr>";
    for (const char* text : texts)
        row += QByteArray("<w:tc><w:p><w:r><w:t>") + text + "</w:t></w:r></w:p></w:tc>";
    return row + "</w:tr>";
}

// An inline picture as Word writes it, with the relationship of its bytes, its description and
// the size it is shown at (English metric units).
inline QByteArray drawing(const char* relationship, const char* description, int cx = 66675, int cy = 47625)
{
    // The extent is in English metric units, 9525 per pixel at 96 dpi. So the defaults 66675 ×
    // 47625 are 7 × 5 pixels, the size pngPicture draws. The description is inserted as given,
    // without XML escaping.
    return QByteArray(R"x(<w:r><w:drawing><wp:inline><wp:extent cx=")x") + QByteArray::number(cx) + "\" cy=\""
           + QByteArray::number(cy) + R"x("/><wp:docPr id="1" name="Picture" descr=")x"
           + description + R"x("/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill><a:blip r:embed=")x"
           + relationship + R"x("/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)x";
}

inline QByteArray notesPart(const char* element, const QByteArray& notes)
{
    // The root element is the plural of element, so "footnote" gives w:footnotes around the notes.
    return QByteArray(R"x(<?xml version="1.0" encoding="UTF-8"?><w:)x") + element + R"x(s xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)x"
           + notes + "</w:" + element + "s>";
}

inline QByteArray storyPart(const char* root, const QByteArray& paragraphs)
{
    // Unlike notesPart, root is used as given, such as hdr or ftr.
    return QByteArray(R"x(<?xml version="1.0" encoding="UTF-8"?><w:)x") + root
           + R"x( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)x" + paragraphs + "</w:" + root + ">";
}

// It starts with a space, so it can be inserted after the root element's name as extra attributes.
inline const QByteArray kDrawingNamespaces =
    R"x( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns:v="urn:schemas-microsoft-com:vml")x";

// A report as a word processor saves it: a header and a footer, bold and italic, a link, two
// footnotes and an endnote, a three by three table with a two-paragraph cell, an inline picture
// (and one whose fallback would repeat it), a linked picture and a numbered list.
inline QByteArray reportDocx(const QByteArray& picture = pngPicture(), const QByteArray& extraBody = {})
{
    // Beyond the plain cases, the body holds a cell with two paragraphs and an empty cell. It has
    // an AlternateContent whose Choice and Fallback both point at rId9. It marks footnote 1 a
    // second time and marks footnote 9, which has no note. extraBody lands just before the section
    // properties.
    const QByteArray body =
        R"x(<w:p><w:r><w:t xml:space="preserve">Quarterly </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r>)x"
        R"x(<w:r><w:t xml:space="preserve"> and </w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>italic</w:t></w:r>)x"
        R"x(<w:r><w:t xml:space="preserve"> words</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r>)x"
        R"x(<w:r><w:t xml:space="preserve"> see </w:t></w:r><w:hyperlink r:id="rId10"><w:r><w:t>our site</w:t></w:r></w:hyperlink><w:r><w:t>.</w:t></w:r></w:p>)x"
        R"x(<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="1000"/><w:gridCol w:w="1500"/></w:tblGrid>)x"
        + cells({"Name", "Count", "Price"}) + cells({"Apples", "3", "1.20"})
        + R"x(<w:tr><w:tc><w:p><w:r><w:t>Pears</w:t></w:r></w:p><w:p><w:r><w:t>each</w:t></w:r></w:p></w:tc>)x"
          R"x(<w:tc><w:p><w:r><w:t>5</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>)x"
          R"x(<w:p><w:r><w:t xml:space="preserve">Figure </w:t></w:r>)x" + drawing("rId9", "A red box")
        + R"x(<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:inline><wp:docPr id="2" name="Again"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="rId9"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></mc:Choice>)x"
          R"x(<mc:Fallback><w:pict><v:shape><v:imagedata r:id="rId9"/></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>)x"
        + drawing("rId11", "linked chart") + R"x(<w:r><w:t xml:space="preserve"> shown.</w:t></w:r></w:p>)x"
          R"x(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr></w:pPr><w:r><w:t>First step</w:t></w:r>)x"
          R"x(<w:r><w:footnoteReference w:id="2"/></w:r></w:p>)x"
          R"x(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr></w:pPr><w:r><w:t>Second step</w:t></w:r>)x"
          R"x(<w:r><w:endnoteReference w:id="1"/></w:r><w:r><w:footnoteReference w:id="1"/></w:r><w:r><w:footnoteReference w:id="9"/></w:r></w:p>)x"
        + extraBody
        + R"x(<w:sectPr><w:headerReference w:type="first" r:id="rId7"/><w:headerReference w:type="default" r:id="rId6"/><w:footerReference w:type="default" r:id="rId8"/></w:sectPr>)x";
    QByteArray document = documentPart(body);
    // The namespaces go into the first "<w:document " tag. If documentPart's root tag did not
    // match this exactly, nothing would be inserted.
    document.replace("<w:document ", "<w:document" + kDrawingNamespaces + " ");
    // The notes part lists the second note first: notes are numbered in the order of their marks.
    const QByteArray footnotes = notesPart("footnote",
        R"x(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)x"
        R"x(<w:footnote w:id="2"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> Steps take </w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>time</w:t></w:r><w:r><w:t>.</w:t></w:r></w:p></w:footnote>)x"
        R"x(<w:footnote w:id="1"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> Counted in March.</w:t></w:r></w:p><w:p><w:r><w:t>Second note paragraph.</w:t></w:r></w:p></w:footnote>)x");
    // The continuationSeparator endnote, like the separator footnote, is a layout note and does
    // not appear among the numbered notes.
    const QByteArray endnotes = notesPart("endnote",
        R"x(<w:endnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:endnote>)x"
        R"x(<w:endnote w:id="1"><w:p><w:r><w:endnoteRef/></w:r><w:r><w:t xml:space="preserve"> Sources listed.</w:t></w:r></w:p></w:endnote>)x");
    // header2 is the first-page header. Only the default header1 text appears in kReportText. The
    // picture argument replaces image1.png, which is how the hostile-picture test swaps in
    // oversized bytes.
    return archiveBytes(
        {{QStringLiteral("[Content_Types].xml"), contentTypes()},
         {QStringLiteral("_rels/.rels"), packageRelationships()},
         {QStringLiteral("word/document.xml"), document},
         {QStringLiteral("word/_rels/document.xml.rels"), kReportRelationships},
         {QStringLiteral("word/numbering.xml"), kNumbering},
         {QStringLiteral("word/footnotes.xml"), footnotes},
         {QStringLiteral("word/endnotes.xml"), endnotes},
         {QStringLiteral("word/header1.xml"), storyPart("hdr", "<w:p><w:r><w:t>Acme quarterly report</w:t></w:r></w:p>")},
         {QStringLiteral("word/header2.xml"), storyPart("hdr", "<w:p><w:r><w:t>Title page header</w:t></w:r></w:p>")},
         {QStringLiteral("word/footer1.xml"), storyPart("ftr", "<w:p><w:r><w:t>Confidential</w:t></w:r></w:p>")},
         {QStringLiteral("word/media/image1.png"), picture}});
}

// Only the default header is read, and it comes first, with "Header: " in front. Cells are joined
// by tabs: the two-paragraph cell reads "Pears each" and the empty cell leaves a trailing tab.
// Marks are numbered by first appearance: footnote 1 → 1, footnote 2 → 2, endnote 1 → 3; footnote
// 1 again reads 1 and footnote 9 adds nothing. The notes follow ten em dashes, and the footer
// closes the text without a newline.
inline const QString kReportText = QStringLiteral(
    "Header: Acme quarterly report\n"
    "Quarterly bold and italic words1 see our site.\n"
    "Name\tCount\tPrice\n"
    "Apples\t3\t1.20\n"
    "Pears each\t5\t\n"
    "Figure \uFFFC\uFFFClinked chart shown.\n"
    "\t4.\tFirst step2\n"
    "\t5.\tSecond step31\n"
    "\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\n"
    "1. Counted in March.\n"
    "Second note paragraph.\n"
    "2. Steps take time.\n"
    "3. Sources listed.\n"
    "Footer: Confidential");

} // namespace docxtest
