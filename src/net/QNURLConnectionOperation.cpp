/*
 * Runs one URL request as an operation with a lock-guarded state machine of ready, executing,
 * paused and finished. start() moves to executing and hands operationDidStart to the shared
 * network thread, which creates a Connection. That Connection's delegate callbacks for redirect,
 * authentication, upload, response, data, finish and failure are handled here. Received bytes go
 * to the output stream, which by default is an in-memory buffer copied into responseData at the
 * end. pause drops the connection and adds Range and If-Range headers so that resume continues
 * where the stream stopped. Progress blocks and notices run on the main thread, and operations can
 * be archived, restored or copied.
 */
#include "net/QNURLConnectionOperation.h"

#include "net/Connection.h"
#include "net/NetworkRequestThread.h"
#include "net/NetworkingErrors.h"
#include "net/ReplyLimits.h"
#include "net/ServerTrust.h"
#include "net/URLArchiving.h"

#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/Locked.h"
#include "platform/Precondition.h"
#include "platform/NotificationCenter.h"
#include "platform/StoredNumber.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QSslKey>

using platform::lockedAssign;
using platform::lockedCopy;
using namespace net;
using platform::Error;

namespace {

// These names are the observed keys setState announces for the old and the new state.
QString keyForState(QNOperationState state)
{
    switch (state) {
    case QNOperationReadyState: return QStringLiteral("isReady");
    case QNOperationExecutingState: return QStringLiteral("isExecuting");
    case QNOperationFinishedState: return QStringLiteral("isFinished");
    case QNOperationPausedState: return QStringLiteral("isPaused");
    default: return QStringLiteral("state");
    }
}

// Ready may go to executing or paused, and straight to finished only once cancelled. Executing may
// go to paused or finished, paused only back to ready, and finished to nothing. A starting value
// outside the four states allows any move.
bool transitionAllowed(QNOperationState from, QNOperationState to, bool cancelled)
{
    switch (from) {
    case QNOperationReadyState:
        return to == QNOperationExecutingState || to == QNOperationPausedState ||
               (to == QNOperationFinishedState && cancelled);
    case QNOperationExecutingState:
        return to == QNOperationPausedState || to == QNOperationFinishedState;
    case QNOperationFinishedState:
        return false;
    case QNOperationPausedState:
        return to == QNOperationReadyState;
    default:
        return true;
    }
}

struct PinnedData {
    QList<QByteArray> certificates;
    QList<QByteArray> publicKeys;
};

const PinnedData& pinnedData()
{
    // Built once on first use from every ".cer" file in the bundle's resource directory, in name
    // order. Unreadable files are skipped, while a file with no certificate or no public key goes
    // to preconditionFailure. The two lists stay parallel, one entry per file.
    static const PinnedData data = [] {
        PinnedData d;
        const QDir dir(platform::Bundle::main().resourcePath());
        for (const QString& name : dir.entryList({QStringLiteral("*.cer")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QSslCertificate certificate = certificateFromData(file.readAll());
            if (certificate.isNull())
                platform::preconditionFailure("allowedCertificate");
            const QByteArray key = certificate.publicKey().toDer();
            if (key.isEmpty())
                platform::preconditionFailure("allowedPublicKey");
            d.certificates.append(certificate.toDer());
            d.publicKeys.append(key);
        }
        return d;
    }();
    return data;
}

} // namespace

const QNOperationClass& QNURLConnectionOperation::operationClass()
{
    // The factory lets copy() and decodeWithCoder rebuild an operation of the instance's class
    // from just a request.
    static QNOperationClass c(QStringLiteral("QNURLConnectionOperation"), nullptr,
                              [](const URLRequest& r) { return std::make_shared<QNURLConnectionOperation>(r); });
    return c;
}

QNURLConnectionOperation::QNURLConnectionOperation(const URLRequest& request)
    : m_request(request), m_maximumResponseSize(defaultMaximumReplySize)
{
    // Credential storage is on by default, and the operation begins ready.
    m_shouldUseCredentialStorage = true;
    setState(QNOperationReadyState);
}

QNURLConnectionOperation::~QNURLConnectionOperation()
{
    closeOutputStream();
}

QThread* QNURLConnectionOperation::networkRequestThread()
{
    return &NetworkRequestThread::shared();
}

NetworkRequestThread& QNURLConnectionOperation::networkThread() const
{
    return NetworkRequestThread::shared();
}

QList<QByteArray> QNURLConnectionOperation::pinnedCertificates()
{
    return pinnedData().certificates;
}

QList<QByteArray> QNURLConnectionOperation::pinnedPublicKeys()
{
    return pinnedData().publicKeys;
}

// MARK: state

QNOperationState QNURLConnectionOperation::state() const { return lockedCopy(m_lock, m_state); }

void QNURLConnectionOperation::setState(QNOperationState state)
{
    // start, pause, resume and the finish paths call this while already holding m_lock, so the
    // same thread takes the lock again here.
    QMutexLocker lock(&m_lock);
    // Moves the table does not allow are dropped without any change notice, e.g. anything out of
    // finished.
    if (!transitionAllowed(m_state, state, isCancelled()))
        return;
    const QString oldKey = keyForState(m_state);
    const QString newKey = keyForState(state);
    // Will-change goes out new then old and did-change old then new, so the old key's change is
    // nested inside the new key's.
    willChangeValueForKey(newKey);
    willChangeValueForKey(oldKey);
    m_state = state;
    didChangeValueForKey(oldKey);
    didChangeValueForKey(newKey);
}

bool QNURLConnectionOperation::isReady() const
{
    // Both this operation's own state and the base Operation's readiness must hold.
    return state() == QNOperationReadyState && Operation::isReady();
}

bool QNURLConnectionOperation::isExecuting() const
{
    return state() == QNOperationExecutingState;
}

bool QNURLConnectionOperation::isFinished() const
{
    return state() == QNOperationFinishedState;
}

bool QNURLConnectionOperation::isPaused() const
{
    return state() == QNOperationPausedState;
}

void QNURLConnectionOperation::setCompletionBlock(Block block)
{
    QMutexLocker lock(&m_lock);
    if (!block) {
        Operation::setCompletionBlock({});
        return;
    }
    std::weak_ptr<Operation> weak = weak_from_this();
    // The wrapper runs the caller's block, then clears the completion block so what it captured is
    // released. It reaches the operation through a weak pointer so the stored closure does not
    // keep the operation alive.
    Operation::setCompletionBlock([weak, block] {
        block();
        if (auto self = weak.lock())
            self->Operation::setCompletionBlock({});
    });
}

// MARK: lifecycle

void QNURLConnectionOperation::start()
{
    QMutexLocker lock(&m_lock);
    // Only a ready operation starts; a second start, or one while paused or finished, is ignored.
    if (!isReady())
        return;
    setState(QNOperationExecutingState);
    auto self = std::static_pointer_cast<QNURLConnectionOperation>(shared_from_this());
    // The captured shared pointer keeps the operation alive until the network thread runs
    // operationDidStart.
    networkThread().perform([self] { self->operationDidStart(); });
}

void QNURLConnectionOperation::operationDidStart()
{
    {
        QMutexLocker lock(&m_lock);
        // If a cancel arrived before this point, no connection is made at all.
        if (!isCancelled()) {
            Connection::Options options;
            // True whenever invalid certificates are allowed or a challenge block exists. The
            // connection then goes on despite certificate errors and leaves the decision to
            // serverTrustAccepted or that block.
            options.mayAcceptUntrustedServer = mayAcceptUntrustedServer();
            options.keepsCredentials = m_shouldUseCredentialStorage;
            options.maximumReplySize = m_maximumResponseSize;
            options.wholeRequestTimeout = m_wholeRequestTimeout;
            auto self = std::static_pointer_cast<QNURLConnectionOperation>(shared_from_this());
            // m_connection is a raw pointer kept here until dropConnection cancels it and hands it
            // to deleteLater.
            m_connection = new Connection(m_request, self, options);
            m_connection->start();
        }
    }
    postNotice(Notice::Started);
    // Checked again after the lock is released, to cover a cancel that raced with connection
    // setup. The connection is dropped and the operation finished, with a cancelled error only
    // when failsWhenCancelledBeforeStart says so.
    if (isCancelled()) {
        QMutexLocker lock(&m_lock);
        // Already finished means cancelConnection or a connection callback has completed the
        // operation, so nothing is left to do.
        if (isFinished())
            return;
        if (m_connection)
            dropConnection();
        if (failsWhenCancelledBeforeStart())
            m_error = cancelledError(m_request);
        finish();
    }
}

void QNURLConnectionOperation::finish()
{
    setState(QNOperationFinishedState);
    postNotice(Notice::Finished);
}

void QNURLConnectionOperation::postNotice(Notice notice)
{
    const QString name = notice == Notice::Started ? QuilloNetworkingOperationDidStartNotification
                                                   : QuilloNetworkingOperationDidFinishNotification;
    auto self = shared_from_this();
    // The captured shared pointer keeps the operation alive until the queued post runs, and
    // observers receive it as sender on the main thread.
    platform::Dispatch::mainAsync([self, name] { platform::NotificationCenter::defaultCenter().post(name, self.get()); });
}

bool QNURLConnectionOperation::mayAcceptUntrustedServer() const
{
    QMutexLocker lock(&m_lock);
    // An installed challenge block counts as permission because that block, not
    // serverTrustAccepted, then decides trust.
    return m_allowsInvalidSSLCertificate || m_authenticationChallenge;
}

void QNURLConnectionOperation::dropConnection()
{
    // Doing nothing without a connection lets the finish paths call this more than once.
    if (!m_connection)
        return;
    m_connection->cancel();
    // Deletion waits for the event loop, so a connection whose callback is still running outlives
    // this call.
    m_connection->deleteLater();
    m_connection = nullptr;
}

void QNURLConnectionOperation::cancel()
{
    QMutexLocker lock(&m_lock);
    // Cancel takes effect once; it is marked under the lock before the connection is touched, so
    // operationDidStart sees it.
    if (isFinished() || isCancelled())
        return;
    markCancelled();
    auto self = std::static_pointer_cast<QNURLConnectionOperation>(shared_from_this());
    // The connection is cancelled on the network thread, where it was created and where its
    // callbacks run.
    networkThread().perform([self] { self->cancelConnection(); });
}

void QNURLConnectionOperation::cancelConnection()
{
    const Error error = cancelledError(request());
    // With no connection yet nothing happens here, and operationDidStart handles the cancellation
    // instead.
    if (!isFinished() && m_connection) {
        m_connection->cancel();
        // Going through the normal failure path stores the cancelled error, closes the stream and
        // finishes the operation.
        connectionDidFailWithError(m_connection, error);
    }
}

void QNURLConnectionOperation::pause()
{
    QMutexLocker lock(&m_lock);
    if (isPaused() || isFinished() || isCancelled())
        return;
    // The resumed request asks only for what the output stream does not hold yet, and only if the
    // resource is still the one the first part came from.
    qint64 offset = 0;
    // A file stream at position 4096, or a buffer holding 4096 bytes, gives "Range: bytes=4096-".
    if (auto* file = dynamic_cast<QFileDevice*>(m_outputStream.get()))
        offset = file->pos();
    else if (auto* buffer = dynamic_cast<QBuffer*>(m_outputStream.get()))
        offset = buffer->data().size();
    const QString etag = m_response.allHeaderFields().value(QStringLiteral("ETag"));
    // If-Range carries the ETag, so a changed resource comes back whole;
    // connectionDidReceiveResponse then discards the old part.
    if (m_response.isHTTP() && !etag.isNull())
        m_request.setValueForHTTPHeaderField(etag, QStringLiteral("If-Range"));
    m_request.setValueForHTTPHeaderField(QStringLiteral("bytes=%1-").arg(quint64(offset)), QStringLiteral("Range"));
    // Only a running operation has a connection to drop; a ready one just becomes paused with the
    // headers set.
    if (isExecuting()) {
        auto self = std::static_pointer_cast<QNURLConnectionOperation>(shared_from_this());
        networkThread().perform([self] { self->dropConnection(); });
        postNotice(Notice::Paused);
    }
    setState(QNOperationPausedState);
}

void QNURLConnectionOperation::resume()
{
    QMutexLocker lock(&m_lock);
    if (!isPaused())
        return;
    // Going back through ready lets start's isReady check pass, and start then makes a new
    // connection with the ranged request.
    setState(QNOperationReadyState);
    start();
}

// MARK: accessors

URLRequest QNURLConnectionOperation::request() const { return lockedCopy(m_lock, m_request); }
void QNURLConnectionOperation::setRequest(const URLRequest& request) { lockedAssign(m_lock, m_request, request); }
URLResponse QNURLConnectionOperation::response() const { return lockedCopy(m_lock, m_response); }
Error QNURLConnectionOperation::connectionError() const { return lockedCopy(m_lock, m_error); }

Error QNURLConnectionOperation::error() const
{
    return connectionError();
}

QByteArray QNURLConnectionOperation::responseData() const { return lockedCopy(m_lock, m_responseData); }
qint64 QNURLConnectionOperation::totalBytesRead() const { return lockedCopy(m_lock, m_totalBytesRead); }

StringEncoding QNURLConnectionOperation::responseStringEncoding() const
{
    QMutexLocker lock(&m_lock);
    // Computed once per response, and connectionDidReceiveResponse resets it to 0. The result
    // falls back to UTF-8 when no charset is named or encodingForIANACharsetName returns 0 for it.
    if (m_responseStringEncoding == 0 && !m_response.isNull()) {
        StringEncoding encoding = StringEncodings::UTF8;
        if (!m_response.textEncodingName().isEmpty()) {
            const StringEncoding named = encodingForIANACharsetName(m_response.textEncodingName());
            if (named != 0)
                encoding = named;
        }
        m_responseStringEncoding = encoding;
    }
    return m_responseStringEncoding;
}

QString QNURLConnectionOperation::responseString() const
{
    QMutexLocker lock(&m_lock);
    if (m_responseString.isNull() && !m_response.isNull() && !m_responseData.isNull()) {
        // An empty decode is stored as an empty non-null string so it is not decoded again. A
        // failed decode leaves the cache null and is retried on the next call.
        if (auto text = decodeString(m_responseData, responseStringEncoding()))
            m_responseString = text->isNull() ? QString(QLatin1String("")) : *text;
    }
    return m_responseString;
}

std::shared_ptr<QIODevice> QNURLConnectionOperation::inputStream() const
{
    // The input stream lives on the request as its body stream, so setRequest replaces it too.
    return request().httpBodyStream();
}

void QNURLConnectionOperation::setInputStream(std::shared_ptr<QIODevice> stream)
{
    QMutexLocker lock(&m_lock);
    willChangeValueForKey(QStringLiteral("inputStream"));
    m_request.setHTTPBodyStream(std::move(stream));
    didChangeValueForKey(QStringLiteral("inputStream"));
}

std::shared_ptr<QIODevice> QNURLConnectionOperation::outputStream() const
{
    QMutexLocker lock(&m_lock);
    // With no stream set, body bytes go to a lazily made in-memory buffer, which
    // connectionDidFinishLoading copies into responseData.
    if (!m_outputStream)
        m_outputStream = std::make_shared<QBuffer>();
    return m_outputStream;
}

void QNURLConnectionOperation::setOutputStream(std::shared_ptr<QIODevice> stream)
{
    QMutexLocker lock(&m_lock);
    // Setting the same stream again returns early so that it is not closed.
    if (stream == m_outputStream)
        return;
    willChangeValueForKey(QStringLiteral("outputStream"));
    // The old stream is closed before being replaced; other holders of its shared pointer still
    // have it.
    closeOutputStream();
    m_outputStream = std::move(stream);
    didChangeValueForKey(QStringLiteral("outputStream"));
}

void QNURLConnectionOperation::closeOutputStream()
{
    if (m_outputStream && m_outputStream->isOpen())
        m_outputStream->close();
}

URLCredential QNURLConnectionOperation::credential() const { return lockedCopy(m_lock, m_credential); }
void QNURLConnectionOperation::setCredential(const URLCredential& credential)
{
    lockedAssign(m_lock, m_credential, credential);
}

QNSSLPinningMode QNURLConnectionOperation::SSLPinningMode() const { return lockedCopy(m_lock, m_pinningMode); }
void QNURLConnectionOperation::setSSLPinningMode(QNSSLPinningMode mode) { lockedAssign(m_lock, m_pinningMode, mode); }
bool QNURLConnectionOperation::allowsInvalidSSLCertificate() const
{
    return lockedCopy(m_lock, m_allowsInvalidSSLCertificate);
}

void QNURLConnectionOperation::setAllowsInvalidSSLCertificate(bool allows)
{
    lockedAssign(m_lock, m_allowsInvalidSSLCertificate, allows);
}

bool QNURLConnectionOperation::shouldUseCredentialStorage() const
{
    return lockedCopy(m_lock, m_shouldUseCredentialStorage);
}

void QNURLConnectionOperation::setShouldUseCredentialStorage(bool use)
{
    lockedAssign(m_lock, m_shouldUseCredentialStorage, use);
}

QVariantMap QNURLConnectionOperation::userInfo() const { return lockedCopy(m_lock, m_userInfo); }
void QNURLConnectionOperation::setUserInfo(const QVariantMap& info) { lockedAssign(m_lock, m_userInfo, info); }
qint64 QNURLConnectionOperation::maximumResponseSize() const { return lockedCopy(m_lock, m_maximumResponseSize); }
void QNURLConnectionOperation::setMaximumResponseSize(qint64 bytes)
{
    lockedAssign(m_lock, m_maximumResponseSize, bytes);
}

double QNURLConnectionOperation::wholeRequestTimeout() const
{
    QMutexLocker lock(&m_lock);
    // Zero or below means unset, and the value net::wholeRequestTimeout derives from the request
    // is used instead.
    return m_wholeRequestTimeout > 0 ? m_wholeRequestTimeout : net::wholeRequestTimeout(m_request);
}

void QNURLConnectionOperation::setWholeRequestTimeout(double seconds)
{
    lockedAssign(m_lock, m_wholeRequestTimeout, seconds);
}

void QNURLConnectionOperation::setUploadProgressBlock(UploadProgressBlock block)
{
    lockedAssign(m_lock, m_uploadProgress, std::move(block));
}

void QNURLConnectionOperation::setDownloadProgressBlock(DownloadProgressBlock block)
{
    lockedAssign(m_lock, m_downloadProgress, std::move(block));
}

void QNURLConnectionOperation::setWillSendRequestForAuthenticationChallengeBlock(AuthenticationChallengeBlock block)
{
    lockedAssign(m_lock, m_authenticationChallenge, std::move(block));
}

void QNURLConnectionOperation::setRedirectResponseBlock(RedirectResponseBlock block)
{
    lockedAssign(m_lock, m_redirectResponse, std::move(block));
}

QString QNURLConnectionOperation::description() const
{
    QMutexLocker lock(&m_lock);
    // The address is printed in hex, and the response reads "(null)" until one arrives.
    return QStringLiteral("<%1: %2, state: %3, cancelled: %4 request: %5, response: %6>")
        .arg(instanceClass().name())
        .arg(QStringLiteral("0x%1").arg(quintptr(this), 0, 16))
        .arg(keyForState(m_state))
        .arg(isCancelled() ? QStringLiteral("YES") : QStringLiteral("NO"))
        .arg(m_request.description())
        .arg(m_response.isNull() ? QStringLiteral("(null)") : m_response.description());
}

void QNURLConnectionOperation::discardReceivedBytes()
{
    QMutexLocker lock(&m_lock);
    if (!m_outputStream)
        return;
    // A buffer is emptied and rewound and a file truncated to 0 bytes; any other stream type keeps
    // its bytes.
    if (auto* buffer = dynamic_cast<QBuffer*>(m_outputStream.get())) {
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (auto* file = dynamic_cast<QFileDevice*>(m_outputStream.get())) {
        file->resize(0);
        file->seek(0);
    }
    // When bytes are counted on arrival the counter is reset at once. Otherwise counting happens
    // in tasks queued to the main thread, so the reset is queued behind them to keep its order.
    if (countsBytesReadOnArrival()) {
        m_totalBytesRead = 0;
        return;
    }
    auto self = std::static_pointer_cast<QNURLConnectionOperation>(shared_from_this());
    platform::Dispatch::mainAsync([self] {
        QMutexLocker lock(&self->m_lock);
        self->m_totalBytesRead = 0;
    });
}

// MARK: connection delegate

std::optional<URLRequest> QNURLConnectionOperation::connectionWillSendRequest(Connection* connection,
                                                                           const URLRequest& proposed,
                                                                           const URLResponse& redirectResponse)
{
    // The block is copied under the lock and called after it is released, so the block can call
    // into the operation freely; the other delegate methods do the same.
    RedirectResponseBlock block;
    {
        QMutexLocker lock(&m_lock);
        block = m_redirectResponse;
    }
    if (block)
        return block(connection, proposed, redirectResponse);
    return proposed;
}

bool QNURLConnectionOperation::serverTrustAccepted(const AuthenticationChallenge& challenge) const
{
    QMutexLocker lock(&m_lock);
    // Pinning narrows trust, it never replaces it: a chain Qt does not trust fails unless
    // invalid certificates are explicitly allowed.
    if (!challenge.sslErrors.isEmpty() && !m_allowsInvalidSSLCertificate)
        return false;
    // Without pinning, a chain that Qt accepts, or whose errors are allowed, passes.
    if (m_pinningMode == QNSSLPinningModeNone)
        return true;
    // Pins are matched against every certificate in the chain certifyingChain builds to the trust
    // anchors, not only the leaf.
    const QList<QSslCertificate> chain = certifyingChain(challenge.presentedCertificates, trustAnchors());
    if (m_pinningMode == QNSSLPinningModePublicKey) {
        const QList<QByteArray> pinned = pinnedPublicKeys();
        if (pinned.isEmpty())
            qFatal("QNSSLPinningModePublicKey needs at least one key file in the application bundle");
        for (const QSslCertificate& certificate : chain) {
            if (pinned.contains(certificate.publicKey().toDer()))
                return true;
        }
        qWarning("Error: Unknown Public Key during Pinning operation");
        return false;
    }
    // Certificate mode compares whole DER certificates, while key mode compares DER public keys. A
    // reissued certificate with the same key therefore passes only key mode.
    const QList<QByteArray> pinned = pinnedCertificates();
    if (pinned.isEmpty())
        qFatal("QNSSLPinningModeCertificate needs at least one certificate file in the application bundle");
    for (const QSslCertificate& certificate : chain) {
        if (pinned.contains(certificate.toDer()))
            return true;
    }
    qWarning("Error: Unknown Certificate during Pinning operation");
    return false;
}

void QNURLConnectionOperation::connectionWillSendRequestForAuthenticationChallenge(Connection* connection,
                                                                                   AuthenticationChallenge& challenge)
{
    AuthenticationChallengeBlock block;
    URLCredential credential;
    {
        QMutexLocker lock(&m_lock);
        block = m_authenticationChallenge;
        credential = m_credential;
    }
    // A challenge block takes over every kind of challenge, server trust included, and must answer
    // it itself.
    if (block) {
        block(connection, challenge);
        return;
    }
    if (challenge.kind == AuthenticationChallenge::Kind::ServerTrust) {
        if (serverTrustAccepted(challenge))
            challenge.useCredential();
        else
            challenge.cancel();
        return;
    }
    // The user and password of the address answer as the platform's own loading would.
    const QUrl url = connection ? connection->currentRequest().url() : request().url();
    if (credential.isNull() && !url.userName().isEmpty() && !url.password().isEmpty())
        credential = {url.userName(), url.password()};
    // A credential is offered only on the first attempt; after a failure the challenge continues
    // without one.
    if (challenge.previousFailureCount == 0 && !credential.isNull())
        challenge.useCredential(credential);
    else
        challenge.continueWithoutCredential();
}

void QNURLConnectionOperation::connectionDidSendBodyData(Connection*, qint64 bytesWritten, qint64 totalBytesWritten,
                                                         qint64 totalBytesExpectedToWrite)
{
    UploadProgressBlock block;
    {
        QMutexLocker lock(&m_lock);
        block = m_uploadProgress;
    }
    // Progress reaches the main thread with the values captured at the time of the call.
    if (block)
        platform::Dispatch::mainAsync([block, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite] {
            block(bytesWritten, totalBytesWritten, totalBytesExpectedToWrite);
        });
}

void QNURLConnectionOperation::connectionDidReceiveResponse(Connection*, const URLResponse& response)
{
    QMutexLocker lock(&m_lock);
    // A server that answers a Range request with the whole body (the resource changed, or it does
    // not do ranges) must not have that body appended to the part received before the pause.
    if (response.isHTTP() && response.statusCode() != 206 &&
        !m_request.valueForHTTPHeaderField(QStringLiteral("Range")).isNull())
        discardReceivedBytes();
    m_response = response;
    // The encoding and string caches are reset so they are computed again for the new response.
    m_responseStringEncoding = 0;
    m_responseString = QString();
    auto stream = outputStream();
    if (!stream->isOpen())
        stream->open(QIODevice::WriteOnly | QIODevice::Append);
}

void QNURLConnectionOperation::connectionDidReceiveData(Connection* connection, const QByteArray& data)
{
    std::shared_ptr<QIODevice> stream;
    {
        QMutexLocker lock(&m_lock);
        // Bytes that arrive while a pause is stopping the connection are dropped: the resumed
        // request asks for everything after what the stream holds.
        if (!isExecuting())
            return;
        stream = outputStream();
        if (auto* buffer = dynamic_cast<QBuffer*>(stream.get()))
            reserveForBody(buffer->buffer(), data.size());
        qint64 written = 0;
        // write may take fewer bytes than given, so it loops, and 0 or -1 counts as a failure.
        while (written < data.size()) {
            const qint64 n = stream->write(data.constData() + written, data.size() - written);
            if (n <= 0) {
                const QString reason = stream->errorString();
                // The lock is released first because the failure path takes it and finishes the
                // operation.
                lock.unlock();
                if (m_connection)
                    m_connection->cancel();
                connectionDidFailWithError(connection,
                                           Error(platform::CocoaErrorDomain, 512,
                                                 {{platform::LocalizedDescriptionKey,
                                                   platform::localized("The received data could not be written.")},
                                                  {platform::LocalizedFailureReasonKey, reason}}));
                return;
            }
            written += n;
        }
    }
    // response() takes m_lock, so it is read only after the block above has released it.
    addBytesRead(data.size(), response().expectedContentLength());
}

void QNURLConnectionOperation::reserveForBody(QByteArray& body, qsizetype incoming) const
{
    // A body past a megabyte grows no more by copies, each of which holds the old block and the
    // new one at once: it gets one block for all it may become (the announced size, else the
    // most the operation takes), whose pages take memory only as bytes arrive.
    constexpr qint64 copiedGrowth = 1024 * 1024;
    // A 1 MiB body at full capacity plus a 64 KiB chunk needs more room. With 10 MB announced and
    // a 50 MB maximum, 10 MB is reserved once.
    const qint64 needed = qint64(body.size()) + incoming;
    if (needed <= body.capacity() || needed <= copiedGrowth)
        return;
    const qint64 announced = m_response.expectedContentLength();
    qint64 reserve = m_maximumResponseSize;
    // The announced size is used only when it covers what is needed and stays within a positive
    // maximum. Otherwise the maximum is used, and nothing is reserved if that falls short too.
    if (announced >= needed && (reserve <= 0 || announced <= reserve))
        reserve = announced;
    if (reserve >= needed)
        body.reserve(qsizetype(reserve));
}

void QNURLConnectionOperation::addBytesRead(qint64 length, qint64 expected)
{
    auto self = std::static_pointer_cast<QNURLConnectionOperation>(shared_from_this());
    const auto count = [self, length] {
        QMutexLocker lock(&self->m_lock);
        return self->m_totalBytesRead += length;
    };
    const auto report = [self, length, expected](qint64 total) {
        DownloadProgressBlock block;
        {
            QMutexLocker lock(&self->m_lock);
            block = self->m_downloadProgress;
        }
        if (block)
            block(length, total, expected);
    };
    // On arrival, the total is updated here and only the report is queued. Otherwise count and
    // report run together on the main thread, in step with discardReceivedBytes' queued reset.
    // Each report passes the chunk length, the running total and the expected length.
    if (countsBytesReadOnArrival())
        platform::Dispatch::mainAsync([report, total = count()] { report(total); });
    else
        platform::Dispatch::mainAsync([count, report] { report(count()); });
}

void QNURLConnectionOperation::connectionDidFinishLoading(Connection*)
{
    QMutexLocker lock(&m_lock);
    auto stream = outputStream();
    if (auto* buffer = dynamic_cast<QBuffer*>(stream.get())) {
        // Room reserved for a body larger than the one that came is given back.
        if (buffer->buffer().capacity() - buffer->buffer().size() > 1024 * 1024)
            buffer->buffer().squeeze();
        // A finished buffered download always yields non-null responseData, empty for an empty
        // body, so responseString can tell it from none. File streams leave responseData unset.
        m_responseData = buffer->data().isNull() ? QByteArray("") : buffer->data();
    }
    closeOutputStream();
    finish();
    dropConnection();
}

void QNURLConnectionOperation::connectionDidFailWithError(Connection*, const Error& error)
{
    QMutexLocker lock(&m_lock);
    // Each failure overwrites the error; bytes already written stay in the stream, and
    // responseData is not set.
    m_error = error;
    closeOutputStream();
    finish();
    dropConnection();
}

// MARK: archiving and copying

void QNURLConnectionOperation::encodeValues(QVariantMap& values) const
{
    QMutexLocker lock(&m_lock);
    const QNOperationState s = m_state;
    values.insert(QStringLiteral("request"), QVariant::fromValue(archiveRequest(m_request)));
    // Executing and paused are stored as ready, so a decoded operation can start again with the
    // Range header pause left on the request.
    values.insert(QStringLiteral("state"),
                  qint64(s == QNOperationExecutingState || s == QNOperationPausedState ? QNOperationReadyState : s));
    values.insert(QStringLiteral("isCancelled"), isCancelled());
    if (!m_response.isNull())
        values.insert(QStringLiteral("response"), QVariant::fromValue(archiveResponse(m_response)));
    if (m_error.isValid())
        values.insert(QStringLiteral("error"), QVariant::fromValue(archiveError(m_error)));
    if (!m_responseData.isNull())
        values.insert(QStringLiteral("responseData"), m_responseData);
    values.insert(QStringLiteral("totalBytesRead"), m_totalBytesRead);
    // Accepting any certificate is a choice the code makes for one connection; written into an
    // archive it would reach whatever reads the archive back, so it is never stored.
}

platform::ArchivedObject QNURLConnectionOperation::encodeWithCoder()
{
    // Pausing first stops any connection and writes the Range header into the request before it is
    // archived.
    pause();
    platform::ArchivedObject archive;
    archive.className = instanceClass().name();
    encodeValues(archive.values);
    return archive;
}

void QNURLConnectionOperation::decodeValues(const QVariantMap& values)
{
    // Stored state is read back only as one of the states there are.
    if (const auto state = platform::storedInteger(values.value(QStringLiteral("state")), QNOperationPausedState,
                                                   QNOperationFinishedState);
        state && *state != 0)
        setState(QNOperationState(*state));
    if (values.value(QStringLiteral("isCancelled")).toBool())
        markCancelled();
    QMutexLocker lock(&m_lock);
    if (values.contains(QStringLiteral("response")))
        m_response = unarchiveResponse(values.value(QStringLiteral("response")).value<platform::ArchivedObject>());
    if (values.contains(QStringLiteral("error")))
        m_error = unarchiveError(values.value(QStringLiteral("error")).value<platform::ArchivedObject>());
    if (values.contains(QStringLiteral("responseData")))
        m_responseData = values.value(QStringLiteral("responseData")).toByteArray();
    // A missing or unreadable count reads as 0.
    m_totalBytesRead = platform::storedInteger(values.value(QStringLiteral("totalBytesRead")), 0).value_or(0);
    // An older archive's "allowsInvalidSSLCertificate" is not obeyed: a decoded operation checks
    // certificates until its owner says otherwise.
}

std::shared_ptr<QNURLConnectionOperation> QNURLConnectionOperation::decodeWithCoder(const platform::ArchivedObject& archive)
{
    // An unknown class name gives nullptr; the request is rebuilt first because each class makes
    // its operation from one.
    const QNOperationClass* cls = QNOperationClass::named(archive.className);
    if (!cls)
        return nullptr;
    const URLRequest request =
        unarchiveRequest(archive.values.value(QStringLiteral("request")).value<platform::ArchivedObject>());
    auto operation = cls->makeOperation(request);
    if (operation)
        operation->decodeValues(archive.values);
    return operation;
}

std::shared_ptr<QNURLConnectionOperation> QNURLConnectionOperation::copy() const
{
    // The copy shares class and request, and takes over the blocks, invalid-certificate
    // permission, size limit and timeout. Its state, response, data, error and other settings
    // start as newly made.
    auto operation = instanceClass().makeOperation(request());
    if (!operation)
        return nullptr;
    QMutexLocker lock(&m_lock);
    operation->m_uploadProgress = m_uploadProgress;
    operation->m_downloadProgress = m_downloadProgress;
    operation->m_authenticationChallenge = m_authenticationChallenge;
    operation->m_redirectResponse = m_redirectResponse;
    operation->m_allowsInvalidSSLCertificate = m_allowsInvalidSSLCertificate;
    operation->m_maximumResponseSize = m_maximumResponseSize;
    operation->m_wholeRequestTimeout = m_wholeRequestTimeout;
    return operation;
}
