#pragma once
// A picture held in rich text: the file's name and bytes and its size in pixels. It stands on
// one U+FFFC character under the text's attachment attribute.

#include "platform/PictureFile.h"

#include <QByteArray>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QUrl>

#include <optional>

struct TextAttachment {
    // Pictures larger than this are not read into text, wherever they come from.
    static constexpr qint64 maximumContentsSize = platform::maximumPictureFileSize;

    QString fileName;      // the name the picture is written under (in a package)
    QByteArray contents;   // the file's bytes as read
    QSize pixelSize;       // as decoded; invalid when the bytes are no picture Qt reads

    // The picture a page or pasted HTML names by src: a local file (relative ones against base),
    // read within the picture bounds. Nothing for other addresses, which are never fetched, or
    // for bytes that are no picture; the name is the file's.
    static std::optional<TextAttachment> fromPictureFile(const QString& src, const QUrl& base);

    friend bool operator==(const TextAttachment& a, const TextAttachment& b)
    {
        return a.fileName == b.fileName && a.contents == b.contents;
    }
};

Q_DECLARE_METATYPE(TextAttachment)

inline constexpr char16_t attachmentCharacter = 0xFFFC;
