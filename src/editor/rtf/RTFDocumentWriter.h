#pragma once
// Writes attributed text as RTF that RTFDocumentReader, word processors and the clipboard read
// back: a font and a colour table, text lists in a list table (each item's marker, kept in
// the text, written as its list text), paragraph styles, character formatting, links as
// HYPERLINK fields and pictures. Characters outside ASCII are written as Windows-1252 bytes
// where they have one and as \u escapes otherwise.

#include "editor/rtf/RTFDocumentInfo.h"
#include "editor/text/AttributedString.h"

#include <QByteArray>
#include <QSize>
#include <QSizeF>

#include <functional>

struct TextAttachment;

class RTFDocumentWriter {
public:
    // The RTF that stands for a picture; empty leaves the picture out.
    using PictureWriter = std::function<QByteArray(const TextAttachment&)>;

    // Pictures are embedded as PNG or JPEG data (\pict), the form word processors and the
    // clipboard read, unless another picture writer is given.
    static QByteArray write(const AttributedString& text, const RTFDocumentInfo& info = {});
    static QByteArray write(const AttributedString& text, platform::Range range, const RTFDocumentInfo& info = {},
                            const PictureWriter& pictureWriter = {});

    static QByteArray embeddedPicture(const TextAttachment& attachment);
    // The size a picture is shown at on a page, in twips: three quarters of a point a text unit,
    // narrowed to the page's text column.
    static QSize pictureGoalTwips(const QSizeF& shown);
};
