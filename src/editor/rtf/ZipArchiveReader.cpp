/*
 * Opens a zip archive from an in-memory copy of its bytes through libzip and hands out entries by
 * exact name. Before decompressing, each entry's declared size is checked against a per-entry
 * bound, against what is left of a running total for the archive, and against a compression ratio.
 * open must succeed before contains or read find anything, and each open resets the running total.
 * resolvePartName only works on path strings and needs no open archive.
 */
#include "editor/rtf/ZipArchiveReader.h"

#include <QStringList>

#include <zip.h>

namespace {

platform::Error zipError(const QString& reason)
{
    // Every failure carries the corrupt-file code 259 and the same description; only the failure
    // reason tells the cases apart.
    return platform::Error(platform::CocoaErrorDomain, 259,
                           {{platform::LocalizedFailureReasonKey, reason},
                            {platform::LocalizedDescriptionKey,
                             QStringLiteral("The file couldn\u2019t be opened because it isn\u2019t in the correct format.")}});
}

void setError(platform::Error* error, const QString& reason)
{
    if (error)
        *error = zipError(reason);
}

} // namespace

// Owns the libzip handle; zip_discard closes it without writing anything back.
struct ZipArchiveReader::Archive {
    zip_t* zip = nullptr;
    ~Archive()
    {
        if (zip)
            zip_discard(zip);
    }
};

ZipArchiveReader::ZipArchiveReader() = default;
ZipArchiveReader::~ZipArchiveReader() = default;

bool ZipArchiveReader::open(const QByteArray& data, platform::Error* error)
{
    // The old archive is dropped before m_data is replaced, because its source still reads from
    // the old buffer.
    m_archive.reset();
    m_data = data;  // the source reads from this copy for the archive's whole life
    m_totalRead = 0;
    zip_error_t zipError;
    zip_error_init(&zipError);
    // A freep flag of 0 leaves the buffer unowned by libzip, so m_data must outlive the archive.
    zip_source_t* source = zip_source_buffer_create(m_data.constData(), zip_uint64_t(m_data.size()), 0, &zipError);
    if (!source) {
        zip_error_fini(&zipError);
        setError(error, QStringLiteral("The archive could not be read."));
        return false;
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError);
    if (!zip) {
        // When opening fails, the source is not yet owned by an archive and is freed here.
        zip_source_free(source);
        setError(error, QStringLiteral("The file is not a valid zip archive (%1).")
                            .arg(QString::fromUtf8(zip_error_strerror(&zipError))));
        zip_error_fini(&zipError);
        return false;
    }
    zip_error_fini(&zipError);
    m_archive = std::make_unique<Archive>();
    m_archive->zip = zip;
    return true;
}

bool ZipArchiveReader::contains(const QString& name) const
{
    return m_archive && zip_name_locate(m_archive->zip, name.toUtf8().constData(), ZIP_FL_ENC_GUESS) >= 0;
}

std::optional<QByteArray> ZipArchiveReader::read(const QString& name, platform::Error* error)
{
    if (!m_archive) {
        setError(error, QStringLiteral("No archive is open."));
        return std::nullopt;
    }
    const zip_int64_t index = zip_name_locate(m_archive->zip, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0) {
        setError(error, QStringLiteral("The archive has no entry \u201c%1\u201d.").arg(name));
        return std::nullopt;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive->zip, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        setError(error, QStringLiteral("The archive entry \u201c%1\u201d is damaged.").arg(name));
        return std::nullopt;
    }
    // Clamped so that a declared size above INT64_MAX cannot turn negative.
    const qint64 declared = qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(INT64_MAX)));
    // The subtraction avoids overflowing m_totalRead + declared: with a 256 MiB total bound and
    // 250 MiB already read, any entry above 6 MiB is refused.
    if (declared > m_maximumEntrySize || declared > m_maximumTotalSize - m_totalRead) {
        setError(error, QStringLiteral("The archive entry \u201c%1\u201d is too large.").arg(name));
        return std::nullopt;
    }
    // For example, 5,000,000 declared bytes in 4096 compressed bytes gives a ratio of 1220, which
    // is above 1000 and refused. Entries of 4096 bytes or less skip this check, and a zero
    // compressed size for a larger entry is refused.
    if ((stat.valid & ZIP_STAT_COMP_SIZE) && declared > 4096
        && (stat.comp_size == 0 || declared / qint64(stat.comp_size) > maximumCompressionRatio)) {
        setError(error, QStringLiteral("The archive entry \u201c%1\u201d is compressed implausibly densely.").arg(name));
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(m_archive->zip, zip_uint64_t(index), 0);
    if (!file) {
        setError(error, QStringLiteral("The archive entry \u201c%1\u201d cannot be read.").arg(name));
        return std::nullopt;
    }
    // The declared size is not trusted: reading stops one byte past it.
    QByteArray bytes;
    bytes.reserve(declared);
    char buffer[65536];
    bool failed = false;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        bytes.append(buffer, qsizetype(n));
        if (bytes.size() > declared) {
            failed = true;
            break;
        }
    }
    zip_fclose(file);
    // Stopping short of the declared size counts as damage, just as running past it does.
    if (failed || bytes.size() != declared) {
        setError(error, QStringLiteral("The archive entry \u201c%1\u201d is damaged.").arg(name));
        return std::nullopt;
    }
    // Only reads that succeed count toward the total bound.
    m_totalRead += bytes.size();
    return bytes;
}

std::optional<QString> ZipArchiveReader::resolvePartName(const QString& basePart, const QString& target)
{
    if (target.isEmpty() || target.contains(QLatin1Char('\\')) || target.contains(QLatin1Char('\0')))
        return std::nullopt;
    // A scheme ("file:", "http:") names something outside the archive.
    const qsizetype colon = target.indexOf(QLatin1Char(':'));
    const qsizetype slash = target.indexOf(QLatin1Char('/'));
    if (colon >= 0 && (slash < 0 || colon < slash))
        return std::nullopt;
    QStringList parts;
    if (!target.startsWith(QLatin1Char('/'))) {
        parts = basePart.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!parts.isEmpty())
            parts.removeLast();  // the base part's own file name
    }
    for (const QString& piece : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            // For example, base "word/document.xml" with "../media/a.png" gives "media/a.png",
            // while a second ".." would climb above the root and is refused.
            if (parts.isEmpty())
                return std::nullopt;
            parts.removeLast();
            continue;
        }
        parts.append(piece);
    }
    // A target such as "/" or "." resolved against a root-level base leaves no parts.
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char('/'));
}
