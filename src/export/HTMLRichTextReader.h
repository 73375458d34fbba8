#pragma once
// Reads the HTML pages the renderers produce into rich text: paragraphs, headings, quotes, lists,
// code, tables, emphasis, links and pictures. Pictures are read from files beside the document
// (resolved against the base URL) or from base64 data: addresses and become attachments, shown
// at the width and height the page gives them; pictures that cannot be read, and those on other
// hosts, leave their alternative text. Scripts, styles and the head are skipped.
//
// The reader is lenient: unknown tags are passed over and unclosed ones end with their parents.

#include "editor/text/AttributedString.h"

#include <QFont>
#include <QUrl>

class HTMLRichTextReader {
public:
    // The body text takes this font's family; its size is the page's text size in points.
    explicit HTMLRichTextReader(QFont baseFont, QUrl baseResourcesURL = {});

    AttributedString read(const QString& html) const;

    // The engine's notes (the list at the end of the page, each linked from its mark) become
    // footnotes on their marks (TextFootnote) when set; otherwise they stay a numbered list.
    void setReadsNotesAsFootnotes(bool notes) { m_notesAsFootnotes = notes; }

    // The font of text that the page does not style: the editor font's family at the size a
    // page shows it (its point size as a share of 16 pixels, in points).
    static QFont defaultBaseFont();

private:
    QFont m_baseFont;
    QUrl m_baseURL;
    bool m_notesAsFootnotes = false;
};
