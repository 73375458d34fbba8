#pragma once
// One URL request in flight on the network thread: it sends an http or https request as a
// WireReply (which reads the reply's framing strictly), any other through the thread's network
// access manager, and reports to its delegate as the reply arrives. It follows redirects
// itself, to http and https only (asking the delegate first), asks the delegate whether to trust
// the server, and inflates gzip and deflate bodies itself (stacked codings too), so that a body
// that does not inflate, or that would stay compressed, fails. A status of 400 and above is an
// answer like any other; a body Qt could not take in is a failure, and nothing of it reaches the
// delegate's caller as a result. A server's request for a credential is put to the delegate only
// for the origin of the first request, over https or loopback. Every TLS connection, the first
// and each opened later for the same request, is judged by the delegate's trust answer before
// anything is sent on it. Replies are bounded as they arrive, whatever the method: in size
// (Options::maximumReplySize), in the wait for their head (the request's time-out, counted from
// the end of the upload) and in the time of the whole request.

#include "net/ConnectionDelegate.h"
#include "net/ReplyAuthenticator.h"

#include <QObject>
#include <QPointer>
#include <QSslError>

#include <memory>

class QAuthenticator;
class QTimer;
class QNetworkReply;

namespace net {

class ContentDecoder;

// Whether a server's request for a user and password may be answered: over https, or on this
// machine (loopback), never in the clear across a network.
bool mayAnswerCredentialChallenge(const QUrl& url);

class Connection : public QObject, public ReplyAuthenticator {
public:
    struct Options {
        // Server-trust answers that accept a chain Qt does not trust are possible: such
        // connections are never shared with strictly checked requests.
        bool mayAcceptUntrustedServer = false;
        // Whether the thread's access manager may keep a credential this connection sent, and
        // offer it to later requests to the same server; when not, it forgets it at the end.
        bool keepsCredentials = true;
        // The largest reply body taken, inflated bytes counted; 0 or less takes any size.
        qint64 maximumReplySize = 0;
        // Seconds the whole request may last; 0 or less: the bound derived from the request's
        // time-out (net::wholeRequestTimeout).
        double wholeRequestTimeout = 0;
    };

    // Must be made on the network thread. The connection keeps its delegate alive while it runs.
    Connection(const URLRequest& request, std::shared_ptr<ConnectionDelegate> delegate, Options options);
    ~Connection() override;

    void start();
    // Stops at once; the delegate hears nothing more.
    void cancel();

    URLRequest currentRequest() const { return m_request; }

    // The connection whose reply this is, if any.
    static Connection* forReply(QNetworkReply* reply);
    void authenticationRequired(QAuthenticator* authenticator) override;

private:
    void send();
    void detachReply();
    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    void onSslErrors(const QList<QSslError>& errors);
    void onEncrypted();
    void onUploadProgress(qint64 sent, qint64 total);
    bool followRedirectIfAny();
    void failForRedirectTarget();
    void failForSize();
    void failForTime(const QString& reason);
    bool decideServerTrust(const QList<QSslError>& errors);
    bool ensureServerTrust();
    void deliverResponseIfNeeded();
    void deliverBody();
    void fail(const platform::Error& error);
    void end();
    URLResponse responseFromReply() const;

    URLRequest m_request;
    QUrl m_firstURL;   // the one origin that credentials are offered to
    std::shared_ptr<ConnectionDelegate> m_delegate;
    Options m_options;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<ContentDecoder> m_decoder;
    QString m_refusedCodings;   // of the current response, when its body cannot be decoded
    qint64 m_bodyBytes = 0;   // of the current response, as received
    bool m_responseDelivered = false;
    bool m_trustDecided = false;
    bool m_done = false;
    bool m_cancelled = false;
    std::optional<platform::Error> m_failure;
    QList<QSslError> m_sslErrors;
    int m_redirects = 0;
    int m_authenticationFailures = 0;
    bool m_sentCredential = false;
    qint64 m_lastBytesSent = 0;
    // The wait for the reply head once the request is sent, and the whole request.
    QTimer* m_headTimer = nullptr;
    QTimer* m_wholeRequestTimer = nullptr;
};

} // namespace net
