#pragma once
// The Evernote client's own connection operation: runs one URL request on the Evernote network
// thread and collects the reply in memory. It can be started, cancelled, paused and resumed from
// any thread, waited for, archived and copied; progress blocks run on the main thread.

#include "evernote/ENURLRequest.h"
#include "platform/Error.h"
#include "platform/KeyedArchive.h"

#include <QMutex>
#include <QRecursiveMutex>
#include <QSslError>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;

// The realm and kind of authentication a challenge is about.
struct ENURLProtectionSpace {
    static inline const QString ServerTrust = QStringLiteral("NSURLAuthenticationMethodServerTrust");
    static inline const QString ClientCertificate = QStringLiteral("NSURLAuthenticationMethodClientCertificate");
    static inline const QString HTTPBasic = QStringLiteral("NSURLAuthenticationMethodHTTPBasic");
    static inline const QString HTTPDigest = QStringLiteral("NSURLAuthenticationMethodHTTPDigest");
    static inline const QString Default = QStringLiteral("NSURLAuthenticationMethodDefault");

    QString host;
    int port = -1;
    QString realm;
    QString authenticationMethod;
};

// One authentication challenge; the challenge block answers it before returning.
class ENURLAuthenticationChallenge {
public:
    enum class Disposition { ContinueWithoutCredential, UseCredential, Cancel };

    ENURLProtectionSpace protectionSpace;
    int previousFailureCount = 0;
    // For a server-trust challenge: what made the trust fail.
    QList<QSslError> sslErrors;

    // For a server-trust challenge, accepting the server as it is; otherwise a user and password.
    void useCredential(const QString& user = {}, const QString& password = {});
    void continueWithoutCredential() { m_disposition = Disposition::ContinueWithoutCredential; }
    void cancel() { m_disposition = Disposition::Cancel; }

    Disposition disposition() const { return m_disposition; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }

private:
    Disposition m_disposition = Disposition::ContinueWithoutCredential;
    QString m_user;
    QString m_password;
};

class ENQNURLConnectionOperation : public std::enable_shared_from_this<ENQNURLConnectionOperation> {
    struct Private {};

public:
    enum class State : qint16 { Paused = -1, Ready = 1, Executing = 2, Finished = 3 };

    // Bytes in this chunk, total bytes so far, total bytes expected (-1 when unknown).
    using ProgressBlock = std::function<void(qint64 bytes, qint64 totalBytes, qint64 totalBytesExpected)>;
    using AuthenticationAgainstProtectionSpaceBlock = std::function<bool(const ENURLProtectionSpace&)>;
    using AuthenticationChallengeBlock = std::function<void(ENURLAuthenticationChallenge&)>;
    // The request to send instead of following the redirect as proposed; none stops at the redirect.
    using RedirectResponseBlock =
        std::function<std::optional<ENURLRequest>(const ENURLRequest& proposed, const ENURLResponse& redirect)>;

    static inline const QString DidStartNotification = QStringLiteral("org.quillo.evernote.operation.start");
    static inline const QString DidFinishNotification = QStringLiteral("org.quillo.evernote.operation.finish");
    // Redirects followed before the operation fails, as a browser would.
    static constexpr int MaximumRedirects = 16;

    // The operation in the ready state; the reply body is collected in memory.
    static std::shared_ptr<ENQNURLConnectionOperation> operationWithRequest(const ENURLRequest& request);
    ENQNURLConnectionOperation(const ENURLRequest& request, Private);
    ~ENQNURLConnectionOperation();

    static QThread* networkRequestThread();

    void start();
    void cancel();
    void pause();
    void resume();
    // Blocks the calling thread until the operation has finished.
    void waitUntilFinished();
    bool waitUntilFinished(int milliseconds);

    bool isReady() const;
    bool isExecuting() const;
    bool isFinished() const;
    bool isPaused() const;
    bool isCancelled() const;
    bool isConcurrent() const { return true; }
    State state() const;

    // Runs once, on the network thread, when the operation finishes; then it is cleared.
    void setCompletionBlock(std::function<void()> block);

    ENURLRequest request() const;
    std::optional<ENURLResponse> response() const;
    platform::Error error() const;
    // The body once loading finished; none after a failure or cancellation, or when the output
    // stream was replaced by one that does not write to memory.
    std::optional<QByteArray> responseData() const;
    // The body decoded with the response's character set (UTF-8 when unknown).
    QString responseString();
    qint64 totalBytesRead() const;

    std::shared_ptr<QIODevice> inputStream() const;
    void setInputStream(std::shared_ptr<QIODevice> stream);
    std::shared_ptr<QIODevice> outputStream() const;
    void setOutputStream(std::shared_ptr<QIODevice> stream);

    void setUploadProgressBlock(ProgressBlock block);
    void setDownloadProgressBlock(ProgressBlock block);
    void setAuthenticationAgainstProtectionSpaceBlock(AuthenticationAgainstProtectionSpaceBlock block);
    void setAuthenticationChallengeBlock(AuthenticationChallengeBlock block);
    void setRedirectResponseBlock(RedirectResponseBlock block);

    QString description() const;

    // Pauses the operation first; an executing or paused operation is stored as ready.
    platform::ArchivedObject encodeWithCoder();
    static std::shared_ptr<ENQNURLConnectionOperation> initWithCoder(const platform::ArchivedObject& archive);
    // Every class name an archive of an operation may hold.
    static QSet<QString> archiveClassNames();
    // A new ready operation on the same request with the same blocks.
    std::shared_ptr<ENQNURLConnectionOperation> copy() const;

    static QString keyForState(State state);

private:
    bool setState(State state);
    void operationDidStart(QNetworkAccessManager& manager);
    void sendRequest(QNetworkAccessManager& manager, const ENURLRequest& request);
    void cancelConnection();
    void abortReply();
    void finish();
    void didReceiveResponse(QNetworkReply* reply);
    void didReceiveData(QNetworkReply* reply);
    void didFinishLoading();
    void didFailWithError(const platform::Error& error);
    bool followRedirect(QNetworkReply* reply, const ENURLResponse& response, QNetworkAccessManager& manager);
    void handleAuthentication(QNetworkReply* reply, class QAuthenticator* authenticator);
    void handleSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    bool canAuthenticateAgainstProtectionSpace(const ENURLProtectionSpace& space) const;
    platform::Error cancellationError() const;

    mutable QRecursiveMutex m_lock;
    // Guards only the finished flag, so that waiting never takes the operation's lock.
    QMutex m_finishMutex;
    QWaitCondition m_finishedCondition;
    bool m_finishedFlag = false;

    bool m_cancelled = false;
    State m_state = State(0);
    ENURLRequest m_request;
    std::optional<ENURLResponse> m_response;
    platform::Error m_error;
    std::optional<QByteArray> m_responseData;
    QString m_responseString;
    bool m_hasResponseString = false;
    qint64 m_totalBytesRead = 0;
    std::shared_ptr<QIODevice> m_outputStream;
    std::function<void()> m_completionBlock;
    ProgressBlock m_uploadProgress;
    ProgressBlock m_downloadProgress;
    AuthenticationAgainstProtectionSpaceBlock m_authenticationAgainstProtectionSpace;
    AuthenticationChallengeBlock m_authenticationChallenge;
    RedirectResponseBlock m_redirectResponse;

    // Touched on the network thread only.
    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    bool m_answeredChallenge = false;
    int m_redirects = 0;
    int m_authenticationFailures = 0;
    qint64 m_lastBytesSent = 0;
    bool m_connectionCancelled = false;
};
