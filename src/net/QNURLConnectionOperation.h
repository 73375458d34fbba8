#pragma once
// An operation that runs exactly one URL request on the shared network thread and collects the
// reply. Callers start, cancel, pause and resume it from any thread; observers follow its state
// by key and by the start and finish notifications, which are posted on the main thread. A paused
// transfer resumes with a Range request for the rest. It answers the server's trust (with
// optional certificate or public-key pinning) and credential questions, and reports upload and
// download progress on the main thread.

#include "net/ConnectionDelegate.h"
#include "net/QNOperationClass.h"
#include "net/StringEncoding.h"
#include "net/URLCredential.h"
#include "net/URLRequest.h"
#include "net/URLResponse.h"

#include "platform/Error.h"
#include "platform/KeyedArchive.h"
#include "platform/Operation.h"

#include <QByteArray>
#include <QRecursiveMutex>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QThread;

namespace net {
class NetworkRequestThread;
}

enum QNOperationState : qint16 {
    QNOperationPausedState = -1,
    QNOperationReadyState = 1,
    QNOperationExecutingState = 2,
    QNOperationFinishedState = 3,
};

enum QNSSLPinningMode : qint32 {
    QNSSLPinningModeNone = 0,
    QNSSLPinningModePublicKey = 1,
    QNSSLPinningModeCertificate = 2,
};

class QNURLConnectionOperation : public platform::Operation, public net::ConnectionDelegate {
public:
    using UploadProgressBlock =
        std::function<void(qint64 bytesWritten, qint64 totalBytesWritten, qint64 totalBytesExpectedToWrite)>;
    using DownloadProgressBlock =
        std::function<void(qint64 bytesRead, qint64 totalBytesRead, qint64 totalBytesExpectedToRead)>;
    // Replaces the built-in answers to trust and credential questions; runs on the network thread.
    using AuthenticationChallengeBlock = std::function<void(net::Connection*, net::AuthenticationChallenge&)>;
    // The request to send for a redirect, or nothing to stop at the redirect; network thread.
    using RedirectResponseBlock = std::function<std::optional<net::URLRequest>(
        net::Connection*, const net::URLRequest& request, const net::URLResponse& redirectResponse)>;

    // Make it with std::make_shared: a running operation keeps itself alive through its connection.
    explicit QNURLConnectionOperation(const net::URLRequest& request);
    ~QNURLConnectionOperation() override;

    static const QNOperationClass& operationClass();
    virtual const QNOperationClass& instanceClass() const { return operationClass(); }

    static QThread* networkRequestThread();
    // The DER data of every "cer" file at the top of the bundle's resources, by file name;
    // read once per process.
    static QList<QByteArray> pinnedCertificates();
    // The DER data of the public key of each pinned certificate, in the same order.
    static QList<QByteArray> pinnedPublicKeys();

    void start() override;
    void cancel() override;
    virtual void pause();
    virtual void resume();
    bool isReady() const override;
    bool isExecuting() const override;
    bool isFinished() const override;
    bool isPaused() const;
    bool isConcurrent() const override { return true; }
    // The block runs once and is then cleared, which breaks cycles of blocks holding the operation.
    void setCompletionBlock(Block block) override;

    QNOperationState state() const;
    net::URLRequest request() const;
    net::URLResponse response() const;
    // The failure, or an invalid error.
    virtual platform::Error error() const;
    // The body kept in memory; null while loading or when the output stream is not a memory one.
    QByteArray responseData() const;
    // The body as text in responseStringEncoding(); null when the bytes do not decode.
    QString responseString() const;
    virtual net::StringEncoding responseStringEncoding() const;
    qint64 totalBytesRead() const;

    std::shared_ptr<QIODevice> inputStream() const;
    void setInputStream(std::shared_ptr<QIODevice> stream);
    // Where received bytes go: a memory buffer unless another device is set before the reply.
    std::shared_ptr<QIODevice> outputStream() const;
    void setOutputStream(std::shared_ptr<QIODevice> stream);

    net::URLCredential credential() const;
    void setCredential(const net::URLCredential& credential);
    QNSSLPinningMode SSLPinningMode() const;
    void setSSLPinningMode(QNSSLPinningMode mode);
    bool allowsInvalidSSLCertificate() const;
    void setAllowsInvalidSSLCertificate(bool allows);
    // When false, a credential answers this operation only: the network thread's access manager
    // forgets it when the operation ends. Nothing is ever stored beyond the run.
    bool shouldUseCredentialStorage() const;
    void setShouldUseCredentialStorage(bool use);
    QVariantMap userInfo() const;
    void setUserInfo(const QVariantMap& info);
    // The largest reply body taken (inflated bytes counted): a reply that announces more fails
    // before its body, one that grows past it fails as it arrives, both with
    // URLErrorDataLengthExceedsMaximum. net::defaultMaximumReplySize unless set; 0 takes any size.
    qint64 maximumResponseSize() const;
    void setMaximumResponseSize(qint64 bytes);
    // Seconds the whole request may last, redirects, upload and reply body included; past it the
    // operation fails with URLErrorTimedOut however steadily bytes still arrive. Unless set (or
    // set to 0): derived from the request's time-out (net::wholeRequestTimeout), ten minutes for
    // the default 60 seconds.
    double wholeRequestTimeout() const;
    void setWholeRequestTimeout(double seconds);

    void setUploadProgressBlock(UploadProgressBlock block);
    void setDownloadProgressBlock(DownloadProgressBlock block);
    void setWillSendRequestForAuthenticationChallengeBlock(AuthenticationChallengeBlock block);
    void setRedirectResponseBlock(RedirectResponseBlock block);

    QRecursiveMutex& lock() const { return m_lock; }
    QString description() const;

    // Archiving: an executing operation is paused first and stored as ready. The archive holds
    // no credential: not the request's body, nor user information in addresses, nor credential
    // header fields; nor the invalid-certificate flag, which a decoded operation never takes on.
    platform::ArchivedObject encodeWithCoder();
    // Rebuilds an operation of the archived class (a registered operation class), or null.
    static std::shared_ptr<QNURLConnectionOperation> decodeWithCoder(const platform::ArchivedObject& archive);
    // A new, ready operation of the same class on the same request, with the same blocks and
    // invalid-certificate flag.
    std::shared_ptr<QNURLConnectionOperation> copy() const;

    // Connection delegate (network thread).
    std::optional<net::URLRequest> connectionWillSendRequest(net::Connection* connection, const net::URLRequest& proposed,
                                                             const net::URLResponse& redirectResponse) override;
    void connectionWillSendRequestForAuthenticationChallenge(net::Connection* connection,
                                                             net::AuthenticationChallenge& challenge) override;
    void connectionDidSendBodyData(net::Connection* connection, qint64 bytesWritten, qint64 totalBytesWritten,
                                   qint64 totalBytesExpectedToWrite) override;
    void connectionDidReceiveResponse(net::Connection* connection, const net::URLResponse& response) override;
    void connectionDidReceiveData(net::Connection* connection, const QByteArray& data) override;
    void connectionDidFinishLoading(net::Connection* connection) override;
    void connectionDidFailWithError(net::Connection* connection, const platform::Error& error) override;

protected:
    enum class Notice { Started, Finished, Paused };

    // Where this class's connections run: the shared network thread, unless a class keeps its
    // connections apart.
    virtual net::NetworkRequestThread& networkThread() const;
    // Tells observers that the operation started, finished, or paused (reported as finished).
    // This class posts its notifications later on the main thread.
    virtual void postNotice(Notice notice);
    // Whether an operation cancelled before its connection was made fails with the cancellation
    // error, or just finishes.
    virtual bool failsWhenCancelledBeforeStart() const { return true; }
    // Whether totalBytesRead() grows on the network thread as the bytes arrive, or later on the
    // main thread, just before the download progress block is told.
    virtual bool countsBytesReadOnArrival() const { return false; }
    // Whether a server-trust answer may accept a chain Qt does not trust.
    virtual bool mayAcceptUntrustedServer() const;

    void setState(QNOperationState state);
    void setRequest(const net::URLRequest& request);
    // The error of the connection, without what subclasses add.
    platform::Error connectionError() const;
    // The archive keys this class writes; subclasses add theirs.
    virtual void encodeValues(QVariantMap& values) const;
    virtual void decodeValues(const QVariantMap& values);

private:
    void operationDidStart();
    void cancelConnection();
    void finish();
    void dropConnection();
    void closeOutputStream();
    void addBytesRead(qint64 length, qint64 expected);
    // Makes room in the memory output for the next bytes of the body.
    void reserveForBody(QByteArray& body, qsizetype incoming) const;
    // Empties a memory or file output stream and counts from zero again (a resumed transfer that
    // the server answers with the whole body).
    void discardReceivedBytes();
    bool serverTrustAccepted(const net::AuthenticationChallenge& challenge) const;

    mutable QRecursiveMutex m_lock;
    QNOperationState m_state = QNOperationState(0);
    bool m_allowsInvalidSSLCertificate = false;
    bool m_shouldUseCredentialStorage = true;
    QNSSLPinningMode m_pinningMode = QNSSLPinningModeNone;
    net::Connection* m_connection = nullptr;   // network thread only
    net::URLRequest m_request;
    net::URLResponse m_response;
    platform::Error m_error;
    QByteArray m_responseData;
    mutable QString m_responseString;
    mutable net::StringEncoding m_responseStringEncoding = 0;
    qint64 m_totalBytesRead = 0;   // main thread writes
    mutable std::shared_ptr<QIODevice> m_outputStream;
    net::URLCredential m_credential;
    QVariantMap m_userInfo;
    qint64 m_maximumResponseSize;
    double m_wholeRequestTimeout = 0;
    UploadProgressBlock m_uploadProgress;
    DownloadProgressBlock m_downloadProgress;
    AuthenticationChallengeBlock m_authenticationChallenge;
    RedirectResponseBlock m_redirectResponse;
};
