/*
 * Reading a picture file hands off to readRegularFile under the size cap. Telling a picture opens
 * the path as a RegularFile, reads at most 16 leading bytes and matches them against fixed leading
 * signatures.
 */
#include "platform/PictureFile.h"

#include "platform/RegularFile.h"

namespace platform {

std::optional<QByteArray> readPictureFile(const QString& path, qint64 maximumSize)
{
    return readRegularFile(path, maximumSize);
}

bool startsLikePicture(const QByteArray& head)
{
    static const QByteArray png = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
    if (head.startsWith(png))
        return true;
    if (head.startsWith(QByteArrayLiteral("\xff\xd8\xff")))
        return true;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return true;
    // The size check comes first, so a head shorter than 12 bytes fails before the four bytes at
    // offset 8 are compared.
    return head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP";
}

bool isPictureFile(const QString& path)
{
    RegularFile file = RegularFile::open(path);
    if (!file.isOpen())
        return false;
    const std::optional<QByteArray> head = file.readHead(16);
    return head && startsLikePicture(*head);
}

} // namespace platform
