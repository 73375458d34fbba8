#pragma once
// The one rule for following redirects, shared by every connection that follows them itself.
// A redirect goes only to http or https: any other target (a local file, inline data, a scheme
// nobody knows) is refused, and the request fails without reading it. To the same origin a
// request goes on as it was. To another origin (another scheme, host or port, so https to http
// too) it loses the headers that carry credentials, and a request whose body would be sent again
// (307, 308, or a method other than POST on 301 and 302) is not followed at all: its body may hold
// a token or a password, so the redirect response is the answer.

#include <QUrl>

namespace net {

bool isSameOrigin(const QUrl& a, const QUrl& b);
// http or https, whatever the case.
bool isWebScheme(const QUrl& url);

struct RedirectPlan {
    enum class Action { Follow, Stop, Refuse };
    Action action = Action::Follow;
    bool dropCredentials = false;

    bool follows() const { return action == Action::Follow; }
    // The target is no web address: the request fails.
    bool refuses() const { return action == Action::Refuse; }
};

// from: the URL that answered with the redirect; to: where it points; sendsBody: whether the
// request as it would be sent there still has a body.
RedirectPlan planRedirect(const QUrl& from, const QUrl& to, bool sendsBody);

} // namespace net
