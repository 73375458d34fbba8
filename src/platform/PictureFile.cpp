#include "platform/PictureFile.h"

#include "platform/RegularFile.h"

namespace platform {

std::optional<QByteArray> readPictureFile(const QString& path, qint64 maximumSize)
{
    return readRegularFile(path, maximumSize);
}

} // namespace platform
