/*
 * Sorts a redirect into follow, stop or refuse from the two URLs and whether a body would be sent
 * again.
 */
#include "net/RedirectRule.h"

namespace net {

bool isSameOrigin(const QUrl& a, const QUrl& b)
{
    const int defaultPort = a.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort);
}

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

RedirectPlan planRedirect(const QUrl& from, const QUrl& to, bool sendsBody)
{
    using Action = RedirectPlan::Action;
    if (!to.isValid() || !isWebScheme(to) || to.host().isEmpty())
        return {Action::Refuse, true};
    // Same origin gives the default plan: follow, with credentials kept.
    if (isSameOrigin(from, to))
        return {};
    // Cross-origin redirects always drop credentials, and are not followed when a body would be
    // sent again.
    return {sendsBody ? Action::Stop : Action::Follow, true};
}

} // namespace net
