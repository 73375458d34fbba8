/*
 * Converts between the client's plain request and response values and the networking layer's
 * types, and looks up headers by name without regard to case. Headers travel as Latin-1 bytes in
 * both directions.
 */
#include "evernote/ENURLRequest.h"

#include "net/URLRequest.h"
#include "net/URLResponse.h"

namespace {

QByteArray headerValue(const ENHTTPHeaderList& headers, const QByteArray& name)
{
    // The first matching header wins. If none matches, a null array comes back.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

ENHTTPHeaderList headerList(const net::HTTPHeaderFields& fields)
{
    ENHTTPHeaderList headers;
    for (const auto& [name, value] : fields.fields())
        headers.append({name.toLatin1(), value.toLatin1()});
    return headers;
}

} // namespace

ENURLRequest ENURLRequest::fromURLRequest(const net::URLRequest& request)
{
    ENURLRequest r(request.url());
    r.httpMethod = request.httpMethod().toLatin1();
    r.headers = headerList(request.allHTTPHeaderFields());
    r.httpBody = request.httpBody();
    r.httpBodyStream = request.httpBodyStream();
    r.timeoutInterval = request.timeoutInterval();
    return r;
}

net::URLRequest ENURLRequest::toURLRequest() const
{
    net::URLRequest r(url);
    r.setHTTPMethod(QString::fromLatin1(httpMethod));
    // Headers are added in list order. The value comes first in the call, then the field name.
    for (const auto& [name, value] : headers)
        r.addValueForHTTPHeaderField(QString::fromLatin1(value), QString::fromLatin1(name));
    // A set body stream takes precedence, and httpBody is then ignored.
    if (httpBodyStream)
        r.setHTTPBodyStream(httpBodyStream);
    else
        r.setHTTPBody(httpBody);
    r.setTimeoutInterval(timeoutInterval);
    return r;
}

ENURLResponse ENURLResponse::fromURLResponse(const net::URLResponse& response)
{
    ENURLResponse r;
    r.url = response.url();
    r.isHTTP = response.isHTTP();
    r.statusCode = response.statusCode();
    r.headers = headerList(response.allHeaderFields());
    r.mimeType = response.mimeType();
    r.textEncodingName = response.textEncodingName();
    r.expectedContentLength = response.expectedContentLength();
    return r;
}

QByteArray ENURLRequest::valueForHTTPHeaderField(const QByteArray& name) const
{
    return headerValue(headers, name);
}

void ENURLRequest::setValueForHTTPHeaderField(const QByteArray& value, const QByteArray& name)
{
    for (qsizetype i = 0; i < headers.size(); ++i) {
        // Only the first header matching the name, in any case, is changed or removed. For
        // example, setting "Accept" over "accept: a" keeps the stored name "accept" and stores the
        // new value.
        if (headers[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            // Only a null value removes the header; an empty but non-null value is stored as an
            // empty header.
            if (value.isNull())
                headers.removeAt(i);
            else
                headers[i].second = value;
            return;
        }
    }
    // A null value for an absent header changes nothing; any other value is appended under the
    // name as given.
    if (!value.isNull())
        headers.append({name, value});
}

QString ENURLRequest::description() const
{
    // RemovePassword keeps any password in the URL out of the text.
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
    // Only HTTP responses show the status code, for example "<ENHTTPURLResponse: url { Status
    // Code: 404 }>".
    if (isHTTP)
        return QStringLiteral("<%1: %2 { Status Code: %3 }>")
            .arg(className(), url.toString(QUrl::RemovePassword))
            .arg(statusCode);
    return QStringLiteral("<%1: %2>").arg(className(), url.toString(QUrl::RemovePassword));
}
