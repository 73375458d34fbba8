#pragma once
// A picture held in rich text: the file's name and bytes, its size in pixels and the size the
// document shows it at. It stands on one U+FFFC character under the text's attachment attribute.

#include "platform/PictureFile.h"

#include <QByteArray>
#include <QMetaType>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

struct TextAttachment {
    // Pictures larger than this are not read into text, wherever they come from.
    static constexpr qint64 maximumContentsSize = platform::maximumPictureFileSize;

    QString fileName;      // the name the picture is written under (in a package)
    QByteArray contents;   // the file's bytes as read
    QSize pixelSize;       // as decoded; invalid when the bytes are no picture Qt reads
    QSizeF displaySize;    // the size the document gives it, in text units; none when it gives none

    // Text units are 96 to the inch: a picture the document gives no size shows one unit per pixel.
    static constexpr double unitsPerInch = 96;
    // Word processors allow no picture larger than this on either side.
    static constexpr double largestDisplaySide = 22 * unitsPerInch;

    // The size the picture shows at: the document's, else one unit per pixel.
    QSizeF shownSize() const { return displaySize.isEmpty() ? QSizeF(pixelSize) : displaySize; }
    // A size a document gives, when it is one a picture can have.
    static QSizeF displaySizeIfSound(const QSizeF& size)
    {
        const bool sound = size.width() > 0 && size.height() > 0 && size.width() <= largestDisplaySide
                           && size.height() <= largestDisplaySide;
        return sound ? size : QSizeF();
    }

    // Shows the picture at the size a document gives it. A side given as 0 follows the other in
    // the proportions of the pixels; a size no picture can have leaves it at one unit a pixel.
    void showAt(QSizeF size);

    // A CSS length ("120", "120px", "90pt", "1.25in", "2cm", "20mm", "6pc") in text units; none
    // for what is no number, a negative one, or a length relative to something else ("50%", "em").
    static std::optional<double> cssLength(QStringView length);
    // The width and height a CSS declaration list ("width: 90pt; height: 60pt") gives, in text
    // units; a side it leaves out, or gives in no absolute length, is 0.
    static QSizeF cssSize(QStringView style);

    // The picture a page or pasted HTML names by src: a local file (relative ones against base),
    // or the bytes of a base64 data: address, read within the picture bounds. Nothing for other
    // addresses, which are never fetched, or for bytes that are no picture; the name is the
    // file's, or "picture" with the format's extension.
    static std::optional<TextAttachment> fromPictureFile(const QString& src, const QUrl& base);

    friend bool operator==(const TextAttachment& a, const TextAttachment& b)
    {
        return a.fileName == b.fileName && a.contents == b.contents && a.shownSize() == b.shownSize();
    }
};

Q_DECLARE_METATYPE(TextAttachment)

inline constexpr char16_t attachmentCharacter = 0xFFFC;
