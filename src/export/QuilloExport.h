#pragma once
// The export interface: exportDocument() starts the export, which then posts exactly one finish
// or one failure notification of its family, with itself (as a const QuilloExport*) as object.
// A failure carries the message under platform::LocalizedDescriptionKey and the underlying
// error under platform::UnderlyingErrorKey; a failure with neither means the user cancelled.

#include "platform/Error.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class QuilloExport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void exportDocument() = 0;

    // The notification object of this export.
    const void* notificationObject() const { return static_cast<const QuilloExport*>(this); }

protected:
    // The user information of a failure: each value only when given.
    static QVariantMap failureUserInfo(const std::optional<QString>& message, const std::optional<platform::Error>& error);
};

namespace ExportNotification {
inline const QString FileExportDidFinish = QStringLiteral("QuilloFileExportDidFinishNotification");
inline const QString FileExportDidFail = QStringLiteral("QuilloFileExportDidFailNotification");
inline const QString ClipboardExportDidFinish = QStringLiteral("QuilloClipboardExportDidFinishNotification");
inline const QString ClipboardExportDidFail = QStringLiteral("QuilloClipboardExportDidFailNotification");
inline const QString PrintExportDidFinish = QStringLiteral("QuilloPrintExportDidFinishNotification");
inline const QString PrintExportDidFail = QStringLiteral("QuilloPrintExportDidFailNotification");
} // namespace ExportNotification
