#include "platform/Error.h"

#include "platform/Localization.h"

namespace platform {

Error Error::withDescription(const QString& domain, qint64 code, const QString& description)
{
    return Error(domain, code, {{LocalizedDescriptionKey, description}});
}

QString Error::localizedDescription() const
{
    const QVariant d = userInfo.value(LocalizedDescriptionKey);
    if (d.isValid() && !d.toString().isEmpty())
        return d.toString();
    return localized("The operation couldn’t be completed. (%1 error %2.)").arg(domain).arg(code);
}

QString Error::localizedFailureReason() const
{
    return userInfo.value(LocalizedFailureReasonKey).toString();
}

Error Error::underlyingError() const
{
    const QVariant v = userInfo.value(UnderlyingErrorKey);
    return v.canConvert<Error>() ? v.value<Error>() : Error();
}

} // namespace platform
