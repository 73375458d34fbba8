#pragma once
// Reads a picture file that outside content names (an <img> of a document, pasted HTML): only a
// regular file, and only when its size, checked before any byte is read, is within the cap.
// A device, a pipe, a folder or an oversized file reads as nothing, like a missing picture, so
// the caller's conversion goes on with its placeholder.

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

inline constexpr qint64 maximumPictureFileSize = 50LL * 1024 * 1024;

std::optional<QByteArray> readPictureFile(const QString& path, qint64 maximumSize = maximumPictureFileSize);

// Whether the bytes start the way a PNG, JPEG, GIF or WebP picture does. The name of a file says
// nothing about what it holds, so this is what tells a picture from any other file.
bool startsLikePicture(const QByteArray& head);
// Whether the path names a regular file that starts like a picture (only its first bytes are
// read, without waiting on a pipe or a device).
bool isPictureFile(const QString& path);

} // namespace platform
