/*
 * Finds the first HTTP failure in an error's chain of underlying errors and turns it into a
 * sentence for the writer. httpFailure walks down from the given error, at most eight levels,
 * reading a URL response from each level's user info. sentence picks its wording by status and
 * names the host when one is known. describe joins the two and returns the caller's fallback when
 * the chain holds no such failure.
 */
#include "publishing-ui/common/PublishingFailureText.h"

#include "net/NetworkingErrors.h"
#include "net/URLResponse.h"

#include "platform/Localization.h"

#include <QUrl>

namespace PublishingFailureText {

namespace {

// Chains are short; a longer one is cut rather than followed without end.
constexpr int deepestUnderlyingError = 8;

} // namespace

// A chain of a wrapping error and then one holding a 503 response yields status 503, found on the
// second pass. An invalid error ends the walk early.
std::optional<HTTPFailure> httpFailure(const platform::Error& error)
{
    platform::Error current = error;
    for (int depth = 0; depth < deepestUnderlyingError && current.isValid(); ++depth) {
        const QVariant value = current.userInfo.value(QuilloNetworkingOperationFailingURLResponseErrorKey);
        if (value.canConvert<net::URLResponse>()) {
            const net::URLResponse response = value.value<net::URLResponse>();
            const int status = response.statusCode();
            // A status of zero or less is skipped as no status at all, and 1xx and 3xx statuses
            // count as failures just as 4xx and 5xx do.
            if (response.isHTTP() && status > 0 && (status < 200 || status > 299)) {
                QUrl url = response.url();
                // When the response's URL has no host, the failing URL stored in the same error is
                // tried; if that has none either, host stays empty.
                if (url.host().isEmpty())
                    url = current.userInfo.value(platform::URLErrorFailingURLErrorKey).toUrl();
                // The details pair the code with this level's description, not the top error's,
                // such as "HTTP 404: " followed by that description.
                const QString details = QStringLiteral("HTTP %1: %2").arg(status).arg(current.localizedDescription());
                return HTTPFailure{status, url.host(), details};
            }
        }
        current = current.underlyingError();
    }
    return std::nullopt;
}

QString sentence(const HTTPFailure& failure)
{
    const QString server = failure.host.isEmpty()
                               ? platform::localized("The server")
                               : platform::localized("The server at %1").arg(failure.host);
    const QString code = QString::number(failure.status);
    const int status = failure.status;
    QString text;
    // The order matters: 408 and 504 come before the general 500 branch, and 401, 403, 404, 410
    // and 413 before the general 400 branch. So 503 reads as not available, while 418 reads as not
    // accepted. Anything below 400 falls to the last wording.
    if (status == 429)
        text = platform::localized("%1 is busy with too many requests (HTTP %2). Try again in a few minutes.");
    else if (status == 408 || status == 504)
        text = platform::localized("%1 took too long to answer (HTTP %2). Try again in a few minutes.");
    else if (status >= 500)
        text = platform::localized("%1 is not available right now (HTTP %2). Try again in a few minutes.");
    else if (status == 401 || status == 403)
        text = platform::localized("%1 refused access (HTTP %2). Check the account in the publishing preferences, then try again.");
    else if (status == 404 || status == 410)
        text = platform::localized("%1 does not know the address asked for (HTTP %2). Check the blog\u2019s address in the publishing preferences.");
    else if (status == 413)
        text = platform::localized("%1 refused the article as too large (HTTP %2).");
    else if (status >= 400)
        text = platform::localized("%1 did not accept the request (HTTP %2). Trying again will not help until its cause is fixed.");
    else
        text = platform::localized("%1 answered in a way Quillo does not understand (HTTP %2).");
    // The two-argument arg fills both placeholders in one pass, so a "%" in the server phrase is
    // not taken as a placeholder.
    return text.arg(server, code);
}

QString describe(const platform::Error& error, const QString& fallback)
{
    const std::optional<HTTPFailure> failure = httpFailure(error);
    return failure ? sentence(*failure) : fallback;
}

} // namespace PublishingFailureText
