#pragma once
// What answers a reply's request for a user and password on a network thread: the object the
// reply names under replyAuthenticatorProperty. The network thread routes the request through
// this alone, so it needs to know nothing of the connections that answer.

#include <QNetworkReply>
#include <QObject>
#include <QVariant>

class QAuthenticator;

namespace net {

inline constexpr char replyAuthenticatorProperty[] = "quilloConnection";

class ReplyAuthenticator {
public:
    virtual ~ReplyAuthenticator() = default;
    virtual void authenticationRequired(QAuthenticator* authenticator) = 0;

    // The one the reply names, or null.
    static ReplyAuthenticator* forReply(QNetworkReply* reply)
    {
        return reply ? dynamic_cast<ReplyAuthenticator*>(reply->property(replyAuthenticatorProperty).value<QObject*>())
                     : nullptr;
    }
};

} // namespace net
