#include "export/PastedPictures.h"

#include "export/PictureTags.h"
#include "platform/PictureFile.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QMimeDatabase>

#include <algorithm>
#include <optional>

namespace {

// The local file a picture source names, as an absolute path; nothing for a remote or inline
// picture, for a source of another host, and for a relative source without a folder to resolve
// it against.
std::optional<QString> localPicturePath(const QString& source, const QUrl& documentFolder)
{
    if (source.trimmed().isEmpty())
        return std::nullopt;
    QUrl url(source);
    if (!url.isValid())
        return std::nullopt;
    if (url.isRelative()) {
        if (!url.host().isEmpty())
            return std::nullopt;  // "//host/picture.png": another machine's
        if (!url.path().startsWith(QLatin1Char('/')) && documentFolder.isEmpty())
            return std::nullopt;
        url = (documentFolder.isEmpty() ? QUrl(QStringLiteral("file:///")) : documentFolder).resolved(url);
    }
    if (!url.isLocalFile() || !url.host().isEmpty())
        return std::nullopt;
    const QString path = url.toLocalFile();
    // "file:picture.png" has a relative path, which opening would take from the working folder.
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    return QDir::cleanPath(path);
}

// The picture type of the bytes (from their content, never from the name), or nothing when they
// are not a picture.
std::optional<QString> pictureType(const QByteArray& bytes)
{
    const QString type = QMimeDatabase().mimeTypeForData(bytes).name();
    if (!type.startsWith(QLatin1String("image/")))
        return std::nullopt;
    return type;
}

} // namespace

bool pageNamesPictures(const QString& html)
{
    return html.contains(QLatin1String("<img"), Qt::CaseInsensitive);
}

QString pageWithPastablePictures(const QString& html, const QUrl& documentFolder, qint64 budget)
{
    if (!pageNamesPictures(html))
        return html;
    return replacePictureTags(html, [&](const PictureTag& tag) {
        const std::optional<QString> path = localPicturePath(tag.source, documentFolder);
        if (!path)
            return tag.element;
        platform::RegularFile file = platform::RegularFile::open(*path);
        if (!file.isOpen())
            return tag.element;
        const qint64 room = std::min(budget, platform::maximumPictureFileSize);
        if (file.size() <= room) {
            const std::optional<QByteArray> bytes = file.readAll(room);
            if (!bytes)
                return tag.element;
            const std::optional<QString> type = pictureType(*bytes);
            if (!type)
                return tag.element;
            budget -= bytes->size();
            return tag.withSource(QStringLiteral("data:%1;base64,%2").arg(*type, QString::fromLatin1(bytes->toBase64())));
        }
        // Too much to carry: a picture is named where it lies, which a program on this machine can
        // still read; anything else keeps its own source.
        const std::optional<QByteArray> head = file.readHead(4096);
        if (!head || !pictureType(*head))
            return tag.element;
        return tag.withSource(QUrl::fromLocalFile(*path).toString(QUrl::FullyEncoded));
    });
}
