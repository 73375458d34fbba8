#include "export/QuilloExport.h"

QVariantMap QuilloExport::failureUserInfo(const std::optional<QString>& message,
                                          const std::optional<platform::Error>& error)
{
    QVariantMap info;
    if (message)
        info.insert(platform::LocalizedDescriptionKey, *message);
    if (error)
        info.insert(platform::UnderlyingErrorKey, QVariant::fromValue(*error));
    return info;
}
