#include "publishing/QPPublishingService.h"

#include "publishing/QPPublishingKit.h"

#include "platform/PictureFile.h"
#include "platform/RegularFile.h"

#include <QFileInfo>

bool QPPublishingService::implements(Operation) const
{
    return false;
}

void QPPublishingService::uploadFileAtURL(const QUrl& fileURL, UploadCompletionBlock completion)
{
    const QString path = fileURL.toLocalFile();
    // A device, a pipe, a folder or an oversized file reads as no data, which the services refuse
    // with their "unable to read" error.
    const QByteArray data = platform::readPictureFile(path).value_or(QByteArray());
    uploadFileData(data, QFileInfo(path).fileName(), mime_type_for_file_path(path), std::move(completion));
}

void QPPublishingService::uploadOpenFile(platform::RegularFile& file, const QString& name,
                                         UploadCompletionBlock completion)
{
    // The same cap as a picture read by its path, checked before a byte is read.
    const QByteArray data = file.isOpen() ? file.readAll(platform::maximumPictureFileSize).value_or(QByteArray())
                                          : QByteArray();
    uploadFileData(data, QFileInfo(name).fileName(), mime_type_for_file_name(name), std::move(completion));
}

void QPPublishingService::uploadFileData(const QByteArray&, const QString&, const QString&,
                                         UploadCompletionBlock completion)
{
    if (completion)
        completion(false, {}, {});
}

void QPPublishingService::deleteEntry(const QString&, CompletionBlock completion)
{
    if (completion)
        completion(false, {});
}

platform::Error QPMakeError(const QString& domain, qint64 code, const QString& description,
                            const platform::Error& underlying, const QString& recoverySuggestion)
{
    QVariantMap info;
    if (!description.isNull())
        info.insert(platform::LocalizedDescriptionKey, description);
    if (!recoverySuggestion.isNull())
        info.insert(platform::LocalizedRecoverySuggestionKey, recoverySuggestion);
    if (underlying.isValid())
        info.insert(platform::UnderlyingErrorKey, QVariant::fromValue(underlying));
    return platform::Error(domain, code, info);
}
