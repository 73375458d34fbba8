#include "export/ExportFileWriting.h"

#include "platform/Localization.h"

#include <QSaveFile>

platform::Error fileWriteError(const QString& path, const QString& reason)
{
    return platform::Error(platform::CocoaErrorDomain, 512,
                           {{platform::LocalizedDescriptionKey,
                             platform::localized("The file could not be saved.") + QLatin1Char(' ') + reason},
                            {platform::LocalizedFailureReasonKey, reason},
                            {platform::FilePathErrorKey, path}});
}

std::optional<platform::Error> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fileWriteError(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fileWriteError(path, reason);
    }
    if (!file.commit())
        return fileWriteError(path, file.errorString());
    return std::nullopt;
}
