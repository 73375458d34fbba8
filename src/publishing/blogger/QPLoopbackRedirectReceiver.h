#pragma once
// The end of a desktop sign-in in the user's browser (OAuth 2.0 for native applications, RFC 8252):
// a listener on 127.0.0.1, on a port the system picks, that waits for the provider's redirect.
// Any account of the machine can connect to 127.0.0.1, so it hears only connections from the
// account it runs as (QPLoopbackListener); any other connection, or one whose owner cannot be
// found, is reset unanswered before anything of it is read, and counts for nothing. It takes exactly one answer: a GET of its own path, addressed to its own
// host and port, whose "state" is the one this sign-in sent. It then stops listening and hands
// the answer's parameters over once; a request that fails a check is answered and ignored. The
// browser that brought the accepted answer waits, up to a bound, for the sign-in's outcome, so
// that its page never says the sign-in is complete before it is.
//
// It also serves the address the user's browser is opened on: a one-time path, unguessable, that
// forwards the browser to the provider's sign-in page. That address holds none of the sign-in's
// secrets, but it stands on the command line of the program that starts the browser, and its
// first load hands out the sign-in's state and PKCE challenge. So it forwards once, and a second
// load (from the user's own account: no other one is heard) means that two clients had it: the
// one that came first may not be the user's browser. The sign-in then ends: the listener closes,
// so that nothing the first load handed out is taken any more, and the spent handler runs instead
// of the handler. Main thread.

#include "publishing/blogger/QPLoopbackListener.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QTcpSocket;

class QPLoopbackRedirectReceiver {
public:
    // The query parameters of the accepted redirect ("code", or "error" when the user refused).
    using Handler = std::function<void(const QMap<QString, QString>& parameters)>;
    // The one-time address was loaded a second time: the sign-in has ended unanswered.
    using SpentHandler = std::function<void()>;

    static inline const QString RedirectPath = QStringLiteral("/");
    // Bounds on what one connection may send and how long it may take.
    static constexpr qsizetype maximumRequestBytes = 16 * 1024;
    static constexpr int requestTimeoutMilliseconds = 10000;
    // How long the browser of the accepted answer waits for the outcome at most: a code exchange
    // and a user-info request, each of which may wait a minute in silence.
    static constexpr int defaultOutcomeTimeoutMilliseconds = 150000;

    QPLoopbackRedirectReceiver(QString expectedState, Handler handler,
                               int outcomeTimeoutMilliseconds = defaultOutcomeTimeoutMilliseconds);
    // Called at most once, and never after the handler.
    void setSpentHandler(SpentHandler handler);
    ~QPLoopbackRedirectReceiver();
    QPLoopbackRedirectReceiver(const QPLoopbackRedirectReceiver&) = delete;
    QPLoopbackRedirectReceiver& operator=(const QPLoopbackRedirectReceiver&) = delete;

    // Starts listening; false when no port could be had.
    bool listen();
    bool isListening() const;
    // "http://127.0.0.1:<port>/": the redirect address the sign-in names.
    QUrl redirectURI() const;
    // "http://127.0.0.1:<port>/<random path>": the listener's one address that forwards one
    // browser load to the destination. Made at the first call; later calls give the same address
    // (and keep its first destination). Empty when the receiver is not listening.
    QUrl forwardingAddress(const QUrl& destination);
    // Tells the browser that brought the accepted answer how the sign-in ended: complete, or not,
    // with the reason (shown on its page). Once; nothing when no browser waits any more.
    void answerBrowser(bool signedIn, const QString& reason = QString());
    // Stops listening and drops the handlers; nothing is handed over afterwards. A browser still
    // waiting hears that the sign-in did not complete.
    void close();

    // Whether a request (its first line and headers) is the awaited redirect; the parameters of the
    // query when it is. Exposed for the tests of the checks.
    static bool acceptsRequest(const QByteArray& head, quint16 port, const QString& expectedState,
                               QMap<QString, QString>* parameters);
    // The target of a request's first line when the request is a GET addressed to this listener
    // (by its one Host header, "127.0.0.1:<port>"); empty otherwise.
    static QByteArray ownTarget(const QByteArray& head, quint16 port);

private:
    // What the connections read; they hold it weakly, so that a connection that outlives the
    // receiver finds nothing to hand over.
    struct State {
        QString expectedState;
        Handler handler;
        SpentHandler spentHandler;
        std::unique_ptr<QPLoopbackListener> listener;
        quint16 port = 0;
        bool answered = false;
        int outcomeTimeoutMilliseconds = defaultOutcomeTimeoutMilliseconds;
        // The browser of the accepted answer, while it waits for the outcome.
        QPointer<QTcpSocket> waitingBrowser;
        // The forwarding address's path and where it leads; whether it has been loaded.
        QByteArray forwardingPath;
        QUrl forwardingDestination;
        bool forwarded = false;
    };
    enum class Page { SignedIn, NotSignedIn, StillUnderWay, NotOurs, LoadedTwice };
    // Closes the listener and takes both handlers out of the state, so that neither runs again.
    static void stopListening(State& state);
    static void handleConnection(const std::weak_ptr<State>& state, QTcpSocket* socket);
    static void answer(QTcpSocket* socket, Page page, const QString& reason = QString());
    static void forward(QTcpSocket* socket, const QUrl& destination);

    std::shared_ptr<State> m_state;
};
