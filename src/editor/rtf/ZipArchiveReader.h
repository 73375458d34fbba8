#pragma once
// Reads named entries of a zip archive held in memory (through libzip), for DOCX files. The
// archive is untrusted: entries larger than a bound, or compressed more densely than any
// document would be (zip bombs), are refused, and names are looked up exactly, never resolved
// on a file system.

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class ZipArchiveReader {
public:
    static constexpr qint64 defaultMaximumEntrySize = 64LL * 1024 * 1024;
    static constexpr qint64 defaultMaximumTotalSize = 256LL * 1024 * 1024;
    static constexpr qint64 maximumCompressionRatio = 1000;

    ZipArchiveReader();
    ~ZipArchiveReader();
    ZipArchiveReader(const ZipArchiveReader&) = delete;
    ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

    // False with *error (corrupt file, code 259) when the bytes are not a zip archive.
    bool open(const QByteArray& data, platform::Error* error = nullptr);

    bool contains(const QString& name) const;
    // The entry's bytes; nothing with *error when it is missing, too large, too densely
    // compressed, damaged, or when the archive's total read bound is used up.
    std::optional<QByteArray> read(const QString& name, platform::Error* error = nullptr);

    qint64 maximumEntrySize() const { return m_maximumEntrySize; }
    void setMaximumEntrySize(qint64 bytes) { m_maximumEntrySize = bytes; }
    void setMaximumTotalSize(qint64 bytes) { m_maximumTotalSize = bytes; }

    // A part name resolved against the folder of another part ("word/document.xml" and
    // "media/a.png" give "word/media/a.png"; a leading "/" starts at the archive's root).
    // Nothing when the path leaves the archive, or names a location outside it (a URL).
    static std::optional<QString> resolvePartName(const QString& basePart, const QString& target);

private:
    struct Archive;
    std::unique_ptr<Archive> m_archive;
    QByteArray m_data;
    qint64 m_maximumEntrySize = defaultMaximumEntrySize;
    qint64 m_maximumTotalSize = defaultMaximumTotalSize;
    qint64 m_totalRead = 0;
};
