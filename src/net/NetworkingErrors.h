#pragma once
// The networking error domain, its user-information keys, the notification names of the
// connection operations and the client, and the transport errors built from Qt's reply errors.

#include "net/URLRequest.h"

#include "platform/Error.h"
#include "platform/URLError.h"

#include <QNetworkReply>
#include <QString>

// Failures of status code, content type and decoding.
inline const QString QuilloNetworkingErrorDomain = QStringLiteral("QuilloNetworkingErrorDomain");
inline const QString QuilloNetworkingOperationFailingURLRequestErrorKey =
    QStringLiteral("QuilloNetworkingOperationFailingURLRequestErrorKey");
inline const QString QuilloNetworkingOperationFailingURLResponseErrorKey =
    QStringLiteral("QuilloNetworkingOperationFailingURLResponseErrorKey");
// The JSON reader's detailed account of a parse error.
inline const QString QuilloNetworkingJSONDebugDescriptionErrorKey = QStringLiteral("NSDebugDescription");
// The certificate problems of a server that was not trusted, as a list of texts.
inline const QString QuilloNetworkingSSLErrorsErrorKey = QStringLiteral("QuilloNetworkingSSLErrorsErrorKey");

inline const QString QuilloNetworkingOperationDidStartNotification =
    QStringLiteral("org.quillo.networking.operation.start");
inline const QString QuilloNetworkingOperationDidFinishNotification =
    QStringLiteral("org.quillo.networking.operation.finish");
inline const QString QuilloNetworkingReachabilityDidChangeNotification =
    QStringLiteral("org.quillo.networking.reachability.change");
inline const QString QuilloNetworkingReachabilityNotificationStatusItem =
    QStringLiteral("QuilloNetworkingReachabilityNotificationStatusItem");

namespace net {

// A URL-domain error with its standard description, the failing URL and, when given, a reason.
platform::Error urlError(qint64 code, const QUrl& failingURL, const QString& reason = {});
// The cancellation error of a request (-999), with the failing URL when the request has one.
platform::Error cancelledError(const URLRequest& request);
// The URL-domain code of a transport failure that Qt reported.
qint64 urlErrorCodeForReplyError(QNetworkReply::NetworkError error, bool fileURL);
// The code of a reply that ended in a transport failure, for every connection alike. Connections
// never abort a reply they still listen to, so a cancelled reply is Qt's transfer timeout; a
// failed handshake after certificate problems is an untrusted server.
qint64 urlErrorCodeForFailedReply(QNetworkReply::NetworkError error, bool fileURL, bool hadCertificateErrors);
// Looks a format up in the networking string table (the text itself when it has no entry).
QString networkingString(const QString& text);

} // namespace net
