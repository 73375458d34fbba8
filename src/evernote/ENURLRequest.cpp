#include "evernote/ENURLRequest.h"

namespace {

QByteArray headerValue(const ENHTTPHeaderList& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace

QByteArray ENURLRequest::valueForHTTPHeaderField(const QByteArray& name) const
{
    return headerValue(headers, name);
}

void ENURLRequest::setValueForHTTPHeaderField(const QByteArray& value, const QByteArray& name)
{
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (headers[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            if (value.isNull())
                headers.removeAt(i);
            else
                headers[i].second = value;
            return;
        }
    }
    if (!value.isNull())
        headers.append({name, value});
}

QString ENURLRequest::description() const
{
    return QStringLiteral("<ENURLRequest: %1 %2>").arg(QString::fromLatin1(httpMethod), url.toString(QUrl::RemovePassword));
}

QByteArray ENURLResponse::valueForHTTPHeaderField(const QByteArray& name) const
{
    return headerValue(headers, name);
}

QString ENURLResponse::className() const
{
    return isHTTP ? QStringLiteral("ENHTTPURLResponse") : QStringLiteral("ENURLResponse");
}

QString ENURLResponse::description() const
{
    if (isHTTP)
        return QStringLiteral("<%1: %2 { Status Code: %3 }>")
            .arg(className(), url.toString(QUrl::RemovePassword))
            .arg(statusCode);
    return QStringLiteral("<%1: %2>").arg(className(), url.toString(QUrl::RemovePassword));
}
