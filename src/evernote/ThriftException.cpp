/*
 * Wraps ENException for the Thrift runtime: every constructor and exceptionWithName factory ends
 * in the ThriftException constructor, which puts a valid platform error into the user-info map and
 * passes the name and reason through, while the transport and protocol kinds supply their fixed
 * Name.
 */
#include "evernote/ThriftException.h"

namespace {

std::optional<QVariantMap> userInfoFor(const platform::Error& error)
{
    // An invalid error yields no user info at all, rather than a map holding an empty error.
    if (!error.isValid())
        return std::nullopt;
    return QVariantMap{{ENException::ErrorKey, QVariant::fromValue(error)}};
}

} // namespace

ThriftException::ThriftException(QString name, QString reason, const platform::Error& error)
    : ENException(std::move(name), std::move(reason), userInfoFor(error))
{
}

ThriftException ThriftException::exceptionWithName(const QString& name)
{
    return ThriftException(name, QStringLiteral("unknown"));
}

ThriftException ThriftException::exceptionWithName(const QString& name, const QString& reason)
{
    return ThriftException(name, reason);
}

ThriftException ThriftException::exceptionWithName(const QString& name, const QString& reason,
                                                   const platform::Error& error)
{
    return ThriftException(name, reason, error);
}

ThriftTransportException::ThriftTransportException(const QString& reason, const platform::Error& error)
    : ThriftException(Name, reason, error)
{
}

ThriftTransportException ThriftTransportException::exceptionWithReason(const QString& reason,
                                                                       const platform::Error& error)
{
    return ThriftTransportException(reason, error);
}

// A protocol failure never carries a platform error.
ThriftProtocolException::ThriftProtocolException(const QString& reason) : ThriftException(Name, reason)
{
}
