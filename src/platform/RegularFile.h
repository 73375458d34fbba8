#pragma once
// Reading a file that someone else named: a document the user opens, a picture, style sheet or
// font a document refers to. Only a regular file is read. What the name stands for is judged
// before it is opened and again on the opened descriptor (opened without blocking), so a named
// pipe, a socket, a device or a folder, even one swapped in between, never makes the caller
// wait. Sizes are checked before a byte is read.
//
// An opened file is what its descriptor holds, whatever the name stands for afterwards: where it
// really is (realPath) and its first bytes (peekHead) are told from the descriptor, so a caller
// can judge a file and read that very file, with no time between in which another one takes its
// name.

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

class Progress;

class RegularFile {
public:
    // Why a file was not opened.
    enum class Refusal {
        None,          // opened
        Missing,       // nothing at the path (or a dangling or looping link)
        Folder,
        Pipe,          // a named pipe (FIFO)
        Socket,
        Device,        // a character or block device
        OtherKind,     // any other thing that is not a regular file
        NoPermission,  // the running user may not read it
        Failed,        // the system refused it for another reason (see error())
    };

    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // Opens the file at the path for reading, when it is a regular file.
    static RegularFile open(const QString& path);

    bool isOpen() const { return m_fd >= 0; }
    Refusal refusal() const { return m_refusal; }
    // The system's error number behind a refusal of kind Failed, NoPermission or Missing.
    int error() const { return m_error; }
    // The size the file had when it was opened.
    qint64 size() const { return m_size; }
    // Where the opened file really is: the path of what the descriptor holds, every link on the
    // way resolved, and checked to name that same file (device and inode) now. Empty when no path
    // names it any more (removed or moved since it was opened) or it cannot be told.
    QString realPath() const;
    // Up to count bytes from the start, read without moving the descriptor's offset (a readAll
    // afterwards still reads the whole file); nothing when a read fails.
    std::optional<QByteArray> peekHead(qint64 count) const;

    // The whole file, when it holds at most maximumSize bytes (checked before reading, and
    // again while reading, since the file may grow); nothing when larger or a read fails. The
    // progress, when given, has the bytes read added to it, and a cancel stops the read (nothing).
    std::optional<QByteArray> readAll(qint64 maximumSize, Progress* progress = nullptr);
    // Up to count bytes from the start; nothing when a read fails.
    std::optional<QByteArray> readHead(qint64 count);

private:
    std::optional<QByteArray> readUpTo(qint64 limit, bool failWhenLonger, Progress* progress);

    int m_fd = -1;
    // The path it was opened by.
    QString m_path;
    Refusal m_refusal = Refusal::Missing;
    int m_error = 0;
    qint64 m_size = -1;
};

// The whole regular file at the path within the cap, or nothing.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maximumSize);

} // namespace platform
