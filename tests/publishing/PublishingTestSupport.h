#pragma once
// Shared pieces of the publishing tests: recording completions, pointing a service's settings at
// a loopback peer, a TLS server configuration issued by a throw-away authority that the
// networking layer trusts, keychain items removed after each test, and readers of the wire
// formats the peers receive (forms, OAuth 1.0 signatures, XML-RPC calls).

#include "peers/RawPeer.h"
#include "peers/RecordedRequest.h"

#include "platform/Error.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QVariant>

#include <functional>
#include <ostream>
#include <memory>

namespace pubtest {

// Generous: the tests must hold on a loaded two-core machine.
inline constexpr int timeout = 30000;

// How a completion block was called.
struct Outcome {
    int calls = 0;
    bool success = false;
    bool onMainThread = true;
    platform::Error error;
    QVariant result;

    bool done() const { return calls > 0; }
};

std::function<void(bool, const platform::Error&)> record(const std::shared_ptr<Outcome>& outcome);
std::function<void(bool, const platform::Error&, const QVariant&)> recordUpload(const std::shared_ptr<Outcome>& outcome);
// Spins the event loop until the completion ran (or the time ran out); true when it ran.
bool wait(const std::shared_ptr<Outcome>& outcome, int milliseconds = timeout);
// Spins a little longer to catch a second, wrong call.
void settle(int milliseconds = 200);
// Waits for every completion, then a little longer: each must have run exactly once, with the
// success given. False (with the failures reported) when one did not.
bool answeredOnce(const QList<std::shared_ptr<Outcome>>& outcomes, bool success);

// Stores a setting for the test and removes it when the scope ends.
class ScopedSetting {
public:
    ScopedSetting(const QString& key, const QVariant& value);
    ~ScopedSetting();
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    QString m_key;
};

// A server configuration for TLS peers on 127.0.0.1, issued by an authority that the networking
// layer is told to trust (made once per run); an empty configuration when openssl is missing.
QSslConfiguration tlsServerConfiguration();
// "127.0.0.1:<port>" of a peer.
QString hostOf(const peers::RawPeer& peer);

// Keychain items that a test may create, deleted before and after it.
class KeychainCleaner {
public:
    void add(const QString& service, const QString& account);
    void clean();
    ~KeychainCleaner() { clean(); }

private:
    QList<QPair<QString, QString>> m_items;
};
// The name with this process's id: keychain items of test processes running side by side in one
// session never meet.
QString uniqueName(const QString& base);
// True when the Secret Service answers; otherwise the reason.
bool keychainAvailable(QString* reason);

// Plays the user's browser at the end of a sign-in: a GET of the address, with the Host header
// given (or the address's own), run on a thread of its own while this thread's event loop keeps
// turning. The status of the answer; 0 when the connection was refused or nothing came back.
int browserGet(const QUrl& url, const QByteArray& hostHeader = {}, int milliseconds = timeout);
// The same with the page that came back, and with another method if asked.
struct BrowserPage {
    int status = 0;
    QByteArray location;   // the Location header, where the page forwards the browser
    QByteArray body;
    // Segments the browser's end had to send again, its first SYN among them: one that no
    // listener took in the first place waits a second before it is sent again.
    int retransmissions = -1;
};
BrowserPage browserPage(const QUrl& url, const QByteArray& hostHeader = {}, int milliseconds = timeout,
                        const QByteArray& method = "GET");

// A client of another account of this machine: a child process that drops to the account
// "nobody" (uid and gid 65534), connects to the address and port, sends the bytes, and reads
// until the connection ends (or, with hangUp, closes it at once), while this thread's event loop
// keeps turning. Only root can drop to another account: otherwise nothing runs, and why says so.
inline constexpr quint32 otherAccountUid = 65534;
struct OtherAccountConnection {
    bool connected = false;   // the child ran as the other account and its connection was made
    QString why;              // what went wrong when it was not
    QByteArray received;      // every byte that came back
    bool ended = false;       // the connection was closed or reset by the other end
};
OtherAccountConnection connectAsAnotherAccount(const QHostAddress& address, quint16 port, const QByteArray& bytes,
                                               bool hangUp = false, int milliseconds = timeout);

// A flood from another account: a child process that drops to the account "nobody", opens
// connections to the address and port and closes each at once, with up to 50 in flight, until the
// seconds given have passed. Only root can run it; otherwise why() says so.
class OtherAccountFlood {
public:
    OtherAccountFlood(const QHostAddress& address, quint16 port, int seconds);
    ~OtherAccountFlood();
    OtherAccountFlood(const OtherAccountFlood&) = delete;
    OtherAccountFlood& operator=(const OtherAccountFlood&) = delete;

    QString why() const;               // what went wrong, empty while all is well
    quint64 connections() const;       // made so far
    bool hasEnded() const;             // the seconds have passed and the child has stopped
    // Turns this thread's event loop until the flood is under way: until it has made that many
    // connections, or has gone on for a second (the listener may take few), or has ended.
    void waitUntilUnderWay(quint64 connections);
    // Turns this thread's event loop until the flood has ended; false when it never did.
    bool waitForEnd(int milliseconds = timeout);

private:
    struct Shared;
    Shared* m_shared = nullptr;
    qint64 m_child = -1;
    QString m_why;
};

// Connections of another account, made on command: a child process that drops to the account
// "nobody" and answers each command once it is done. Only root can run it; otherwise why() says so.
// The connections it holds end with it.
class OtherAccountClients {
public:
    OtherAccountClients();
    ~OtherAccountClients();
    OtherAccountClients(const OtherAccountClients&) = delete;
    OtherAccountClients& operator=(const OtherAccountClients&) = delete;

    QString why() const;
    // Connects to the address and port from the port given (any when 0) and holds the connection,
    // or with closeAtOnce closes it as soon as it is made; returns once the client's end is
    // connected (a listener's queue holds the connection until it is taken). The port it came
    // from; 0, and why() says why, when it could not be made.
    quint16 connect(const QHostAddress& address, quint16 port, quint16 fromPort = 0, bool closeAtOnce = false);
    // Makes that many connections to the address and port, one after another, and closes each as
    // soon as it is made. False, and why() says why, when one could not be made.
    bool connectAndClose(const QHostAddress& address, quint16 port, int count);
    // Closes every connection it holds with a reset, so that nothing is left of them and their
    // ports are free again. False, and why() says why, when the child did not answer.
    bool resetHeld();

private:
    struct Reply {
        int stage = -1;   // 0 done, 1 could not become the other account, 2 could not connect
        int error = 0;
        quint16 port = 0;
    };
    Reply command(const QHostAddress& address, quint16 port, quint16 fromPort, int count, bool close,
                  bool resetHeld = false);

    int m_channel = -1;
    qint64 m_child = -1;
    QString m_why;
};

// Has the other account leave that many rows in the kernel's table of TCP sockets: connections of
// its own, each closed first by its client, wait out their time (TIME_WAIT, about a minute) with
// no file open. Their clients are bound to ports below the system's range for outgoing
// connections, on 127.0.0.2 and up, so that the connections the test makes still find ports. Empty
// when done; otherwise why not.
QString leaveClosedConnectionsAsAnotherAccount(int rows);

// Rows that another account holds in the kernel's table of TCP sockets: connections of its own,
// open at both ends (two rows each), held by as many child processes as its limit on open files
// asks for, until this ends. Their clients are bound to ports below the system's range for
// outgoing connections, on 127.64.0.1 and up. Only root can make them; otherwise why() says so.
class OtherAccountRows {
public:
    explicit OtherAccountRows(int rows);
    ~OtherAccountRows();
    OtherAccountRows(const OtherAccountRows&) = delete;
    OtherAccountRows& operator=(const OtherAccountRows&) = delete;

    QString why() const { return m_why; }

private:
    QList<qint64> m_children;
    QString m_why;
};

// Runs the current test again in a child process in a network namespace of its own, whose
// loopback is up and whose sockets are the test's alone: true in that child, which goes on with
// the test; false in the parent, which has taken the child's verdict. Only root can make one (the
// caller skips the test otherwise).
bool inOwnNetworkNamespace();

// A form body or a query string decoded ("+" is a blank in forms).
QMap<QString, QString> decodeForm(const QByteArray& body);
// The pairs of an "Authorization: OAuth ..." header, decoded.
QMap<QString, QString> oauthHeaderParameters(const QByteArray& header);
// Checks the request's OAuth 1.0 HMAC-SHA1 signature independently of the signer: the base string
// over the method, the base URL and every query, form and oauth parameter, keyed by the secrets.
bool verifyOAuthSignature(const peers::RecordedRequest& request, const QString& scheme, const QString& host,
                          const QString& consumerSecret, const QString& tokenSecret, QString* why = nullptr);

// An XML-RPC call as received: the method name and the decoded parameters (strings, integers,
// booleans, doubles, base64 as QByteArray, arrays as lists, structs as maps).
struct XMLRPCCall {
    QString method;
    QVariantList parameters;
    bool valid = false;
};
XMLRPCCall decodeXMLRPCCall(const QByteArray& body);
// A methodResponse holding the value, and a fault reply.
QByteArray xmlrpcResponse(const QVariant& value);
QByteArray xmlrpcFault(int code, const QString& text);

// A WordPress site on loopback that takes any password: endpoint discovery, the user's two blogs
// ("Main" and "Notes"), uploads (the file's address on the blog carries its name) and posts.
peers::Reply wordPressSite(const peers::RecordedRequest& request);

} // namespace pubtest

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& string, std::ostream* os)
{
    *os << '"' << string.toStdString() << '"';
}
