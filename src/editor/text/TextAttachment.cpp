#include "editor/text/TextAttachment.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

std::optional<TextAttachment> TextAttachment::fromPictureFile(const QString& src, const QUrl& base)
{
    if (src.isEmpty())
        return std::nullopt;
    QUrl url(src);
    if (url.isRelative()) {
        if (!base.isValid() || base.isEmpty())
            return std::nullopt;
        url = base.resolved(url);
    }
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    std::optional<QByteArray> contents = platform::readPictureFile(path);
    if (!contents)
        return std::nullopt;
    TextAttachment attachment{QFileInfo(path).fileName(), std::move(*contents), {}};
    QBuffer buffer(&attachment.contents);
    attachment.pixelSize = QImageReader(&buffer).size();
    if (!attachment.pixelSize.isValid())
        return std::nullopt;
    return attachment;
}
