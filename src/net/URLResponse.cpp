/*
 * Builds responses in one of two ways. For HTTP, it derives MIME type, charset and expected length
 * from the Content-Type and Content-Length fields. For other schemes, it takes those values as
 * given. It also renders responses for logs with user information removed from the address.
 */
#include "net/URLResponse.h"

namespace net {

namespace {
// Trims whitespace and removes one pair of enclosing double quotes, leaving escapes inside
// untouched: "utf-8" in quotes becomes utf-8, and a lone quote stays as it is.
QString unquoted(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return value;
}
} // namespace

URLResponse URLResponse::http(const QUrl& url, int statusCode, const HTTPHeaderFields& headers)
{
    URLResponse r;
    r.m_url = url;
    r.m_http = true;
    r.m_statusCode = statusCode;
    r.m_headers = headers;
    const QString contentType = headers.value(QStringLiteral("Content-Type"));
    if (!contentType.isNull()) {
        const QStringList params = contentType.split(QLatin1Char(';'));
        // Example: a Content-Type of Text/HTML; Charset="UTF-8" gives mimeType text/html and
        // textEncodingName UTF-8; the charset value keeps its case.
        r.m_mimeType = params.first().trimmed().toLower();
        for (qsizetype i = 1; i < params.size(); ++i) {
            const QString p = params[i].trimmed();
            const qsizetype eq = p.indexOf(QLatin1Char('='));
            // eq > 0 demands a non-empty name before '='; the name is matched without regard to
            // case, and a later charset parameter overwrites an earlier one.
            if (eq > 0 && p.left(eq).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) == 0)
                r.m_textEncodingName = unquoted(p.mid(eq + 1));
        }
    }
    bool ok = false;
    const qint64 length = headers.value(QStringLiteral("Content-Length")).trimmed().toLongLong(&ok);
    // A missing, non-numeric or negative Content-Length gives -1, the unknown length.
    r.m_expectedContentLength = ok && length >= 0 ? length : -1;
    return r;
}

URLResponse URLResponse::other(const QUrl& url, const QString& mimeType, qint64 expectedContentLength,
                               const QString& textEncodingName)
{
    URLResponse r;
    r.m_url = url;
    r.m_mimeType = mimeType;
    r.m_expectedContentLength = expectedContentLength;
    r.m_textEncodingName = textEncodingName;
    return r;
}

QString URLResponse::description() const
{
    if (m_http)
        return QStringLiteral("<URLResponse %1 status %2 %3>")
            .arg(m_url.toString(QUrl::RemoveUserInfo))
            .arg(m_statusCode)
            .arg(m_headers.redactedDescription());
    return QStringLiteral("<URLResponse %1 %2>").arg(m_url.toString(QUrl::RemoveUserInfo), m_mimeType);
}

} // namespace net
