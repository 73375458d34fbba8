#pragma once
// The Evernote client's connection operation: the networking layer's connection operation, run on
// the Evernote network thread and seen through the client's own request and response values. It
// shares that operation's redirect, trust and credential rules, states, archiving and copying, and
// differs only where the note service's client expects it to: start and finish notices of its own,
// posted at once on the thread that changes the state; a completion block that has run before
// waiters wake; a byte count that is complete when the operation finishes; a protection-space
// question before every challenge; and a cancellation before the start that just finishes.

#include "evernote/ENURLRequest.h"
#include "net/QNURLConnectionOperation.h"

#include <QSslError>

#include <functional>
#include <memory>
#include <optional>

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

class ENQNURLConnectionOperation : public QNURLConnectionOperation {
public:
    // Bytes in this chunk, total bytes so far, total bytes expected (-1 when unknown).
    using ProgressBlock = std::function<void(qint64 bytes, qint64 totalBytes, qint64 totalBytesExpected)>;
    using AuthenticationAgainstProtectionSpaceBlock = std::function<bool(const ENURLProtectionSpace&)>;
    using AuthenticationChallengeBlock = std::function<void(ENURLAuthenticationChallenge&)>;
    // The request to send instead of following the redirect as proposed; none stops at the redirect.
    using RedirectResponseBlock =
        std::function<std::optional<ENURLRequest>(const ENURLRequest& proposed, const ENURLResponse& redirect)>;

    static inline const QString DidStartNotification = QStringLiteral("org.quillo.evernote.operation.start");
    static inline const QString DidFinishNotification = QStringLiteral("org.quillo.evernote.operation.finish");

    // The operation in the ready state; the reply body is collected in memory.
    static std::shared_ptr<ENQNURLConnectionOperation> operationWithRequest(const ENURLRequest& request);
    // Make it with std::make_shared (or operationWithRequest).
    explicit ENQNURLConnectionOperation(const net::URLRequest& request);

    static const QNOperationClass& operationClass();
    const QNOperationClass& instanceClass() const override { return operationClass(); }
    static QThread* networkRequestThread();

    // Runs once, on the thread that finishes the operation, before waiters wake; then it is cleared.
    void setCompletionBlock(Block block) override;

    ENURLRequest request() const;
    std::optional<ENURLResponse> response() const;
    // The body once loading finished; none after a failure or cancellation, or when the output
    // stream was replaced by one that does not write to memory.
    std::optional<QByteArray> responseData() const;

    void setAuthenticationAgainstProtectionSpaceBlock(AuthenticationAgainstProtectionSpaceBlock block);
    void setAuthenticationChallengeBlock(AuthenticationChallengeBlock block);
    void setRedirectResponseBlock(RedirectResponseBlock block);

    static std::shared_ptr<ENQNURLConnectionOperation> initWithCoder(const platform::ArchivedObject& archive);
    // Every class name an archive of an operation may hold.
    static QSet<QString> archiveClassNames();
    // A new ready operation on the same request with the same blocks.
    std::shared_ptr<ENQNURLConnectionOperation> copy() const;

    void connectionWillSendRequestForAuthenticationChallenge(net::Connection* connection,
                                                             net::AuthenticationChallenge& challenge) override;

protected:
    net::NetworkRequestThread& networkThread() const override;
    void postNotice(Notice notice) override;
    bool failsWhenCancelledBeforeStart() const override { return false; }
    bool countsBytesReadOnArrival() const override { return true; }
    bool mayAcceptUntrustedServer() const override;
    void encodeValues(QVariantMap& values) const override;

private:
    void stateDidChange(const QString& key);
    bool canAuthenticateAgainstProtectionSpace(const ENURLProtectionSpace& space) const;

    Block m_completion;
    AuthenticationAgainstProtectionSpaceBlock m_authenticationAgainstProtectionSpace;
    AuthenticationChallengeBlock m_authenticationChallenge;
};
