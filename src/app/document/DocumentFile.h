#pragma once
// A document's file on disk: what it held when the document last read or wrote it (size,
// modification time, a digest of the bytes), so that any other writer's change is seen however
// soon it follows ours; and the atomic write that replaces it whole, keeping its permissions and
// the extended attributes other programs put on it.

#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

struct FileSignature {
    enum class State { Unknown, Present, Missing, Unreadable };
    State state = State::Unknown;
    qint64 size = -1;
    QDateTime modified;
    QByteArray digest;

    static FileSignature ofBytes(const QByteArray& bytes, const QString& path);
    // Reads the file whole; a file that is there but cannot be read is Unreadable, with its
    // size and time when they can be had.
    static FileSignature ofFile(const QString& path);

    bool isKnown() const { return state == State::Present; }
    // The same content: the digests decide, since a second write can keep size and time.
    bool sameContentAs(const FileSignature& other) const
    {
        return state == other.state && (state != State::Present || (size == other.size && digest == other.digest));
    }
    // The same size and time, for a file whose content cannot be read.
    bool sameSizeAndTimeAs(const FileSignature& other) const
    {
        return size == other.size && modified == other.modified;
    }
};

// What the file system says of a file without reading it: whether another program is still
// writing it shows as a size, time or identity that moves.
struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    qint64 modifiedNanoseconds = 0;
    quint64 device = 0;
    quint64 inode = 0;

    static FileStamp ofFile(const QString& path);
    bool operator==(const FileStamp& other) const = default;
};

namespace DocumentFile {

// The extended attribute the editor keeps on its documents' files; not carried over on a save,
// since the selection it holds is written again at close.
inline const char* const ownAttributePrefix = "user.org.quillo.";

// Writes the bytes in place of the file at the path through a temporary file that is renamed
// over it, so a crash or a kill at any moment leaves the whole old file or the whole new one.
// The old file's permissions and extended attributes (other than the editor's own) pass to the
// new one. Failure: Cocoa domain; 513 no permission, 640 no space or too large, 4 no such folder,
// 512 otherwise; the description names the file and the reason.
// A path that is a link is written through to the file it points at when `throughLink`; else
// the new file takes the link's own place, and whatever the link points at stays as it was.
bool write(const QString& path, const QByteArray& bytes, platform::Error* error, bool throughLink = true);

} // namespace DocumentFile
