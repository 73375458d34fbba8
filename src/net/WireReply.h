#pragma once
// One HTTP/1.1 exchange over a connection of its own, as a network reply: it writes the request,
// reads the response with HTTPResponseReader and hands the body on as it arrives. It exists so
// that the framing of a reply is checked here: a chunk size that cannot be read, a body cut short
// or a head that makes no sense fail the reply instead of ending it as if it were complete.
//
// Each exchange opens its own connection (plain or TLS, directly or through the application's
// HTTP proxy) and closes it at the end. It answers a server's request for a user and password
// (Basic and Digest) by asking the reply's authenticator, sends and keeps cookies in the given
// jar, bounds the wait for each next byte (the request's transfer time-out) and reads no more
// from the connection than its read buffer size while its reader falls behind. A request whose
// method or header fields would not read back as they were meant fails before any connection.

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

#include <memory>

class QAbstractSocket;
class QNetworkCookieJar;
class QTimer;

namespace net {

class HTTPResponseReader;

class WireReply : public QNetworkReply {
public:
    // Whether this class carries requests to the URL (http and https).
    static bool handles(const QUrl& url);

    // Starts on the next round of the event loop. The body is `body`, or read from `stream`
    // when one is given (the stream must outlive the reply; its length is the request's
    // Content-Length when set, else what remains of the stream: a sequential stream without a
    // Content-Length is read to its end before anything is sent, and a read error fails the reply).
    WireReply(const QNetworkRequest& request, const QByteArray& method, const QByteArray& body, QIODevice* stream,
              QNetworkCookieJar* cookies, QObject* parent = nullptr);
    ~WireReply() override;

    void abort() override;
    void ignoreSslErrors() override;
    void setReadBufferSize(qint64 size) override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    void sslConfigurationImplementation(QSslConfiguration& configuration) const override;
    void ignoreSslErrorsImplementation(const QList<QSslError>& errors) override;

private:
    void connectToServer();
    void onConnected();
    void writeRequest();
    void writeMoreBody();
    // Reads what the stream has of a body without an announced length; connects once it ended.
    void gatherBody();
    void onBytesWritten(qint64 bytes);
    void readFromSocket();
    void onSocketDisconnected();
    void onSocketError();
    void onSslErrors(const QList<QSslError>& errors);
    bool takeHead();
    bool answerChallenge();
    void finishWithSuccess();
    void finishWithError(NetworkError error, const QString& text);
    void closeSocket();
    QByteArray requestHead() const;
    // Why the caller's request cannot be written as it is (a method or field name that is not a
    // token, a line break or null character in a value), or nothing.
    QString unsendableRequestReason() const;

    QByteArray m_method;
    QByteArray m_body;
    QIODevice* m_stream = nullptr;
    qint64 m_streamStart = 0;
    qint64 m_bodyLength = 0;
    bool m_gatheringBody = false;   // the stream is being read whole before the request goes out
    QPointer<QNetworkCookieJar> m_cookies;
    QSslConfiguration m_sslConfiguration;
    QSslConfiguration m_sessionConfiguration;   // of the last TLS connection, with the server's chain

    QAbstractSocket* m_socket = nullptr;
    std::unique_ptr<HTTPResponseReader> m_reader;
    QTimer* m_transferTimer = nullptr;
    bool m_viaProxy = false;   // http through an HTTP proxy: the request names the whole address
    QByteArray m_proxyAuthorization;
    qint64 m_headSize = 0;
    qint64 m_written = 0;
    qint64 m_bodyQueued = 0;   // bytes of the stream handed to the socket
    qint64 m_lastProgress = 0;
    bool m_requestSent = false;
    bool m_headTaken = false;
    bool m_socketEnded = false;
    bool m_ignoreSslErrors = false;
    qint64 m_readBufferSize = 0;
    QByteArray m_buffer;   // body bytes not yet read by the reader

    // Answering a server's request for a user and password.
    QByteArray m_authorization;
    QString m_lastUser;
    QString m_lastPassword;
    int m_challengesAnswered = 0;
    quint32 m_digestCount = 0;
};

} // namespace net
