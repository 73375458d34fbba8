/*
 * Keeps the two body forms of a request exclusive, and renders a log line with user information
 * removed from the address and header fields redacted.
 */
#include "net/URLRequest.h"

#include <QIODevice>

namespace net {

void URLRequest::setHTTPBody(const QByteArray& body)
{
    m_body = body;
    m_bodyStream.reset();
}

void URLRequest::setHTTPBodyStream(std::shared_ptr<QIODevice> stream)
{
    m_bodyStream = std::move(stream);
    m_body.clear();
}

QString URLRequest::description() const
{
    return QStringLiteral("<URLRequest %1 %2 %3>")
        .arg(m_method, m_url.toString(QUrl::RemoveUserInfo), m_headers.redactedDescription());
}

} // namespace net
