#include "net/RedirectRule.h"

namespace net {

bool isSameOrigin(const QUrl& a, const QUrl& b)
{
    const int defaultPort = a.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort);
}

RedirectPlan planRedirect(const QUrl& from, const QUrl& to, bool sendsBody)
{
    if (isSameOrigin(from, to))
        return {};
    return {!sendsBody, true};
}

} // namespace net
