/*
 * Turns requests, responses and errors into archived objects (a class name with a map of values)
 * and reads them back. Header fields travel through archiveHeaderFields and unarchiveHeaderFields
 * as lists of two-string lists, and fields that HTTPHeaderFields::carriesCredentials flags are
 * left out on the way in. Addresses lose their user information before they are stored, and
 * requests lose their body and Content-Length. Errors keep only the string and URL entries of
 * their user information. Reading back falls back to defaults for missing or unreadable values
 * instead of failing.
 */
#include "net/URLArchiving.h"

#include "platform/StoredNumber.h"

namespace net {

QVariantList archiveHeaderFields(const HTTPHeaderFields& headers)
{
    QVariantList list;
    // Fields keep the order headers.fields() gives them, and a field dropped for credentials
    // leaves no gap in the list.
    for (const auto& field : headers.fields()) {
        if (!HTTPHeaderFields::carriesCredentials(field.first))
            list.append(QVariant(QStringList{field.first, field.second}));
    }
    return list;
}

HTTPHeaderFields unarchiveHeaderFields(const QVariantList& list)
{
    HTTPHeaderFields headers;
    for (const QVariant& item : list) {
        // An item that is not a list of exactly two strings is skipped, so one damaged entry does
        // not spoil the other fields.
        const QStringList pair = item.toStringList();
        if (pair.size() == 2)
            headers.setValue(pair[0], pair[1]);
    }
    return headers;
}

platform::ArchivedObject archiveRequest(const URLRequest& request)
{
    // The body stays out: an XML-RPC call carries the blog's password, a sign-in form or a note
    // store call its secret or token, and nothing in the request tells those from a harmless
    // body. Its length goes with it, so that the request read back does not announce one.
    HTTPHeaderFields headers = request.allHTTPHeaderFields();
    headers.remove(QStringLiteral("Content-Length"));
    // RemoveUserInfo strips the user name and password from the address before it is stored; the
    // timeout goes in as a double of seconds.
    return {QStringLiteral("URLRequest"),
            {{QStringLiteral("url"), request.url().adjusted(QUrl::RemoveUserInfo)},
             {QStringLiteral("method"), request.httpMethod()},
             {QStringLiteral("headers"), archiveHeaderFields(headers)},
             {QStringLiteral("timeout"), request.timeoutInterval()}}};
}

URLRequest unarchiveRequest(const platform::ArchivedObject& archive)
{
    // A missing url key gives an empty QUrl, and so a request whose isNull() is true.
    URLRequest request(archive.values.value(QStringLiteral("url")).toUrl());
    const QString method = archive.values.value(QStringLiteral("method")).toString();
    // An empty or missing method keeps the constructor's default, GET.
    if (!method.isEmpty())
        request.setHTTPMethod(method);
    request.setAllHTTPHeaderFields(unarchiveHeaderFields(archive.values.value(QStringLiteral("headers")).toList()));
    request.setHTTPBody(archive.values.value(QStringLiteral("body")).toByteArray());
    // The timeout is set only when storedReal yields a value; otherwise the default of 60 seconds
    // stays.
    if (const auto timeout = platform::storedReal(archive.values.value(QStringLiteral("timeout")), 0))
        request.setTimeoutInterval(*timeout);
    return request;
}

platform::ArchivedObject archiveResponse(const URLResponse& response)
{
    // Every field is stored for both kinds of response, and the http flag lets the reader pick the
    // matching factory.
    return {QStringLiteral("URLResponse"),
            {{QStringLiteral("url"), response.url().adjusted(QUrl::RemoveUserInfo)},
             {QStringLiteral("http"), response.isHTTP()},
             {QStringLiteral("statusCode"), response.statusCode()},
             {QStringLiteral("headers"), archiveHeaderFields(response.allHeaderFields())},
             {QStringLiteral("mimeType"), response.mimeType()},
             {QStringLiteral("textEncodingName"), response.textEncodingName()},
             {QStringLiteral("expectedContentLength"), response.expectedContentLength()}}};
}

URLResponse unarchiveResponse(const platform::ArchivedObject& archive)
{
    const QVariantMap& v = archive.values;
    const QUrl url = v.value(QStringLiteral("url")).toUrl();
    // An HTTP response is rebuilt from status code and header fields alone, because
    // URLResponse::http derives MIME type, charset and length from the fields again. A status code
    // that storedInteger does not yield becomes 0.
    if (v.value(QStringLiteral("http")).toBool())
        return URLResponse::http(url, int(platform::storedInteger(v.value(QStringLiteral("statusCode")), 0, 999).value_or(0)),
                                 unarchiveHeaderFields(v.value(QStringLiteral("headers")).toList()));
    // A response of another scheme takes the stored MIME type and encoding name, and a length that
    // storedInteger does not yield becomes -1, the unknown length.
    return URLResponse::other(url, v.value(QStringLiteral("mimeType")).toString(),
                              platform::storedInteger(v.value(QStringLiteral("expectedContentLength")), -1).value_or(-1),
                              v.value(QStringLiteral("textEncodingName")).toString());
}

platform::ArchivedObject archiveError(const platform::Error& error)
{
    QVariantMap texts;
    for (auto it = error.userInfo.cbegin(); it != error.userInfo.cend(); ++it) {
        // Only QString and QUrl entries are copied, so a value of any other type in the user
        // information never reaches the archive.
        if (it.value().typeId() == QMetaType::QString || it.value().typeId() == QMetaType::QUrl)
            texts.insert(it.key(), it.value());
    }
    return {QStringLiteral("Error"),
            {{QStringLiteral("domain"), error.domain}, {QStringLiteral("code"), error.code}, {QStringLiteral("userInfo"), texts}}};
}

platform::Error unarchiveError(const platform::ArchivedObject& archive)
{
    // A code that storedInteger does not yield becomes 0, and the user information comes back as
    // the stored map of texts.
    return platform::Error(archive.values.value(QStringLiteral("domain")).toString(),
                           platform::storedInteger(archive.values.value(QStringLiteral("code"))).value_or(0),
                           archive.values.value(QStringLiteral("userInfo")).toMap());
}

} // namespace net
