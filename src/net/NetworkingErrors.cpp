/*
 * Builds URL-domain errors for transport failures. It maps Qt reply errors to URL error codes,
 * gives each code a localized standard description, and stores the failing URL and an optional
 * reason in the error's user information. urlErrorCodeForFailedReply first handles cancelled
 * replies and failed handshakes that followed certificate problems, then falls back to
 * urlErrorCodeForReplyError for every other case. cancelledError is a narrower builder for
 * requests that were called off.
 */
#include "net/NetworkingErrors.h"

#include "platform/Localization.h"

namespace net {

using namespace platform;

namespace {
// One localized sentence per known code. Any code not listed, including
// URLErrorResourceUnavailable and URLErrorUnknown from the reply mapping below, gets the generic
// unknown-error text.
QString standardDescription(qint64 code)
{
    switch (code) {
    case URLErrorCancelled: return localized("cancelled");
    case URLErrorBadURL: return localized("bad URL");
    case URLErrorTimedOut: return localized("The request timed out.");
    case URLErrorUnsupportedURL: return localized("unsupported URL");
    case URLErrorCannotFindHost: return localized("A server with the specified hostname could not be found.");
    case URLErrorCannotConnectToHost: return localized("Could not connect to the server.");
    case URLErrorNetworkConnectionLost: return localized("The network connection was lost.");
    case URLErrorHTTPTooManyRedirects: return localized("too many HTTP redirects");
    case URLErrorNotConnectedToInternet: return localized("The Internet connection appears to be offline.");
    case URLErrorBadServerResponse: return localized("The server returned an unexpected response.");
    case URLErrorUserCancelledAuthentication: return localized("The server’s identity could not be confirmed.");
    case URLErrorUserAuthenticationRequired: return localized("The server requires authentication.");
    // Both decoding codes share one description.
    case URLErrorCannotDecodeRawData: return localized("The server’s reply could not be decoded.");
    case URLErrorCannotDecodeContentData: return localized("The server’s reply could not be decoded.");
    case URLErrorCannotParseResponse: return localized("The server’s reply could not be parsed.");
    case URLErrorAppTransportSecurityRequiresSecureConnection:
        return localized("The server redirected to an address that is not secure.");
    case URLErrorFileDoesNotExist: return localized("The requested URL was not found on this server.");
    case URLErrorNoPermissionsToReadFile: return localized("The file could not be read.");
    case URLErrorDataLengthExceedsMaximum: return localized("The server’s reply is too large.");
    case URLErrorSecureConnectionFailed:
        return localized("An SSL error has occurred and a secure connection to the server cannot be made.");
    case URLErrorServerCertificateUntrusted: return localized("The certificate for this server is invalid.");
    default: return localized("An unknown network error occurred.");
    }
}
} // namespace

platform::Error urlError(qint64 code, const QUrl& failingURL, const QString& reason)
{
    // The description is always present; the URL keys and the failure reason are added only when
    // they are given.
    QVariantMap info{{LocalizedDescriptionKey, standardDescription(code)}};
    if (!failingURL.isEmpty()) {
        // The failing URL is stored twice: as a URL value and as its string form.
        info.insert(URLErrorFailingURLErrorKey, failingURL);
        info.insert(URLErrorFailingURLStringErrorKey, failingURL.toString());
    }
    // An empty reason adds no failure-reason key, so readers fall back to the description alone.
    if (!reason.isEmpty())
        info.insert(LocalizedFailureReasonKey, reason);
    return platform::Error(URLErrorDomain, code, info);
}

// Unlike urlError, this stores only the URL value, not its string form, and never a failure
// reason.
platform::Error cancelledError(const URLRequest& request)
{
    QVariantMap info;
    if (!request.url().isEmpty())
        info.insert(URLErrorFailingURLErrorKey, request.url());
    info.insert(LocalizedDescriptionKey, standardDescription(URLErrorCancelled));
    return platform::Error(URLErrorDomain, URLErrorCancelled, info);
}

qint64 urlErrorCodeForReplyError(QNetworkReply::NetworkError error, bool fileURL)
{
    switch (error) {
    // A reply without an error maps to 0, which no error carries.
    case QNetworkReply::NoError: return 0;
    case QNetworkReply::ConnectionRefusedError: return URLErrorCannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError: return URLErrorNetworkConnectionLost;
    case QNetworkReply::HostNotFoundError: return URLErrorCannotFindHost;
    case QNetworkReply::TimeoutError: return URLErrorTimedOut;
    case QNetworkReply::OperationCanceledError: return URLErrorCancelled;
    case QNetworkReply::SslHandshakeFailedError: return URLErrorSecureConnectionFailed;
    // A temporary failure, a failed network session and a disallowed background request all read
    // as being offline.
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return URLErrorNotConnectedToInternet;
    case QNetworkReply::BackgroundRequestNotAllowedError: return URLErrorNotConnectedToInternet;
    case QNetworkReply::TooManyRedirectsError: return URLErrorHTTPTooManyRedirects;
    case QNetworkReply::InsecureRedirectError: return URLErrorAppTransportSecurityRequiresSecureConnection;
    // All proxy connection problems read as being unable to reach the host; proxy authentication
    // reads as authentication being required.
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError: return URLErrorCannotConnectToHost;
    case QNetworkReply::ProxyAuthenticationRequiredError: return URLErrorUserAuthenticationRequired;
    // For a file URL this names the missing file; otherwise the resource is unavailable. For
    // example, ContentNotFoundError with fileURL true gives URLErrorFileDoesNotExist, and with
    // false gives URLErrorResourceUnavailable.
    case QNetworkReply::ContentNotFoundError: return fileURL ? URLErrorFileDoesNotExist : URLErrorResourceUnavailable;
    case QNetworkReply::ContentAccessDenied: return fileURL ? URLErrorNoPermissionsToReadFile : URLErrorResourceUnavailable;
    case QNetworkReply::ProtocolUnknownError: return URLErrorUnsupportedURL;
    case QNetworkReply::ProtocolFailure: return URLErrorCannotParseResponse;
    case QNetworkReply::AuthenticationRequiredError: return URLErrorUserAuthenticationRequired;
    // Every Qt error not listed above, such as an HTTP server error, becomes URLErrorUnknown.
    default: return URLErrorUnknown;
    }
}

qint64 urlErrorCodeForFailedReply(QNetworkReply::NetworkError error, bool fileURL, bool hadCertificateErrors)
{
    // Checked before the plain mapping, which would give URLErrorCancelled for this same value.
    if (error == QNetworkReply::OperationCanceledError)
        return URLErrorTimedOut;
    // Without earlier certificate errors, a failed handshake stays URLErrorSecureConnectionFailed
    // through the plain mapping.
    if (error == QNetworkReply::SslHandshakeFailedError && hadCertificateErrors)
        return URLErrorServerCertificateUntrusted;
    return urlErrorCodeForReplyError(error, fileURL);
}

// A direct pass-through to localized.
QString networkingString(const QString& text)
{
    return localized(text);
}

} // namespace net
