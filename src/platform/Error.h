#pragma once
// Error values: a domain, a code and user information, reported to the user through
// localizedDescription(). Failures in Quillo are values of this type, never silent.

#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace platform {

// User-information keys shared by every domain.
inline const QString LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
inline const QString LocalizedFailureReasonKey = QStringLiteral("NSLocalizedFailureReason");
inline const QString LocalizedRecoverySuggestionKey = QStringLiteral("NSLocalizedRecoverySuggestion");
inline const QString UnderlyingErrorKey = QStringLiteral("NSUnderlyingError");
inline const QString FilePathErrorKey = QStringLiteral("NSFilePath");
inline const QString URLErrorKey = QStringLiteral("NSURL");
inline const QString URLErrorFailingURLErrorKey = QStringLiteral("NSErrorFailingURLKey");
inline const QString URLErrorFailingURLStringErrorKey = QStringLiteral("NSErrorFailingURLStringKey");

// The domain of transport failures (URL loading) and of file-system failures.
inline const QString URLErrorDomain = QStringLiteral("NSURLErrorDomain");
inline const QString CocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");

struct Error {
    QString domain;
    qint64 code = 0;
    QVariantMap userInfo;

    Error() = default;
    Error(QString d, qint64 c, QVariantMap info = {}) : domain(std::move(d)), code(c), userInfo(std::move(info)) {}

    // An error with only a description.
    static Error withDescription(const QString& domain, qint64 code, const QString& description);

    bool isValid() const { return !domain.isEmpty(); }
    // The description set by whoever raised it; else the platform's standard sentence for the
    // code, naming the file under FilePathErrorKey or URLErrorKey; never a domain or a number.
    QString localizedDescription() const;
    QString localizedFailureReason() const;
    // The error stored under UnderlyingErrorKey, or an invalid error.
    Error underlyingError() const;

    friend bool operator==(const Error& a, const Error& b)
    {
        return a.domain == b.domain && a.code == b.code;
    }
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Error)
