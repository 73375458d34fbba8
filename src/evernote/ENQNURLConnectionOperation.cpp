/*
 * Adapts the networking layer's connection operation to the client's request and response values
 * and runs it on the Evernote network thread. A state observer installed in the constructor drives
 * stateDidChange, which posts the start and finish notifications and runs the completion block
 * once. Every authentication challenge first goes through the protection-space check, then through
 * the challenge block if one is set, else through the base class. All blocks are stored under the
 * operation's lock, and each is copied out before it is called.
 */
#include "evernote/ENQNURLConnectionOperation.h"

#include "evernote/ENNetworkThread.h"
#include "net/Connection.h"
#include "net/NetworkRequestThread.h"
#include "platform/NotificationCenter.h"

void ENURLAuthenticationChallenge::useCredential(const QString& user, const QString& password)
{
    // A later call overwrites the user and password; the challenge block's last call decides the
    // answer.
    m_disposition = Disposition::UseCredential;
    m_user = user;
    m_password = password;
}

const QNOperationClass& ENQNURLConnectionOperation::operationClass()
{
    static QNOperationClass c(QStringLiteral("ENQNURLConnectionOperation"), nullptr,
                              [](const net::URLRequest& r) { return std::make_shared<ENQNURLConnectionOperation>(r); });
    return c;
}

std::shared_ptr<ENQNURLConnectionOperation> ENQNURLConnectionOperation::operationWithRequest(const ENURLRequest& request)
{
    return std::make_shared<ENQNURLConnectionOperation>(request.toURLRequest());
}

ENQNURLConnectionOperation::ENQNURLConnectionOperation(const net::URLRequest& request)
    : QNURLConnectionOperation(request)
{
    // The client's credential answers one call only; nothing is kept for the next.
    setShouldUseCredentialStorage(false);
    // Observers are told while the state changes, under the operation's lock, before waiters wake.
    addObserver([this](const QString& key, bool didChange) {
        // Only observer calls whose didChange is true reach stateDidChange.
        if (didChange)
            stateDidChange(key);
    });
}

QThread* ENQNURLConnectionOperation::networkRequestThread()
{
    return ENNetworkThread::networkRequestThread();
}

net::NetworkRequestThread& ENQNURLConnectionOperation::networkThread() const
{
    return ENNetworkThread::thread();
}

void ENQNURLConnectionOperation::stateDidChange(const QString& key)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    // The state is checked again, so a key whose value turned false posts nothing.
    if (key == QLatin1String("isExecuting") && isExecuting()) {
        center.post(DidStartNotification, this);
    } else if (key == QLatin1String("isFinished") && isFinished()) {
        center.post(DidFinishNotification, this);
        Block completion;
        {
            QMutexLocker lock(&this->lock());
            // The block is taken out and cleared under the lock, so a second finish finds nothing
            // and the block runs only once.
            completion = std::exchange(m_completion, nullptr);
        }
        if (completion)
            completion();
    }
}

void ENQNURLConnectionOperation::postNotice(Notice notice)
{
    // Start and finish go out with the change of state; a pause is reported as a finish at once.
    if (notice == Notice::Paused)
        platform::NotificationCenter::defaultCenter().post(DidFinishNotification, this);
}

void ENQNURLConnectionOperation::setCompletionBlock(Block block)
{
    QMutexLocker lock(&this->lock());
    // The block is kept here, not in the base operation; stateDidChange runs it and then clears
    // it.
    m_completion = std::move(block);
}

ENURLRequest ENQNURLConnectionOperation::request() const
{
    // Each call converts afresh, so edits to the returned value do not reach the operation.
    return ENURLRequest::fromURLRequest(QNURLConnectionOperation::request());
}

std::optional<ENURLResponse> ENQNURLConnectionOperation::response() const
{
    const net::URLResponse response = QNURLConnectionOperation::response();
    // A null response, meaning none has arrived yet, maps to nullopt rather than an empty
    // response.
    if (response.isNull())
        return std::nullopt;
    return ENURLResponse::fromURLResponse(response);
}

std::optional<QByteArray> ENQNURLConnectionOperation::responseData() const
{
    const QByteArray data = QNURLConnectionOperation::responseData();
    // Only a null array gives nullopt; an empty body that did load comes back as an empty array.
    if (data.isNull())
        return std::nullopt;
    return data;
}

void ENQNURLConnectionOperation::setAuthenticationAgainstProtectionSpaceBlock(AuthenticationAgainstProtectionSpaceBlock block)
{
    QMutexLocker lock(&this->lock());
    m_authenticationAgainstProtectionSpace = std::move(block);
}

void ENQNURLConnectionOperation::setAuthenticationChallengeBlock(AuthenticationChallengeBlock block)
{
    QMutexLocker lock(&this->lock());
    m_authenticationChallenge = std::move(block);
}

void ENQNURLConnectionOperation::setRedirectResponseBlock(RedirectResponseBlock block)
{
    if (!block) {
        // An empty block clears the base block, so redirects follow the base class's default
        // again.
        QNURLConnectionOperation::setRedirectResponseBlock({});
        return;
    }
    QNURLConnectionOperation::setRedirectResponseBlock(
        [block](net::Connection*, const net::URLRequest& proposed,
                const net::URLResponse& redirect) -> std::optional<net::URLRequest> {
            // The connection pointer is dropped. The proposed request and the redirect response
            // are converted for the block, and its answer is converted back.
            const auto next = block(ENURLRequest::fromURLRequest(proposed), ENURLResponse::fromURLResponse(redirect));
            if (!next)
                return std::nullopt;
            return next->toURLRequest();
        });
}

bool ENQNURLConnectionOperation::mayAcceptUntrustedServer() const
{
    QMutexLocker lock(&this->lock());
    // A challenge block may accept a server-trust challenge through useCredential, so having one
    // is enough to allow an untrusted server.
    return QNURLConnectionOperation::mayAcceptUntrustedServer() || m_authenticationChallenge;
}

bool ENQNURLConnectionOperation::canAuthenticateAgainstProtectionSpace(const ENURLProtectionSpace& space) const
{
    AuthenticationAgainstProtectionSpaceBlock block;
    {
        QMutexLocker lock(&this->lock());
        block = m_authenticationAgainstProtectionSpace;
    }
    // The block was copied under the lock and is called outside it.
    if (block)
        return block(space);
    // Server trust is left to the platform's own verification.
    return space.authenticationMethod != ENURLProtectionSpace::ServerTrust &&
           space.authenticationMethod != ENURLProtectionSpace::ClientCertificate;
}

void ENQNURLConnectionOperation::connectionWillSendRequestForAuthenticationChallenge(
    net::Connection* connection, net::AuthenticationChallenge& challenge)
{
    const bool serverTrust = challenge.kind == net::AuthenticationChallenge::Kind::ServerTrust;
    ENURLProtectionSpace space;
    space.host = challenge.host;
    space.port = challenge.port;
    space.realm = challenge.realm;
    // Qt does not say whether the server asked for Basic or Digest.
    space.authenticationMethod = serverTrust ? ENURLProtectionSpace::ServerTrust : ENURLProtectionSpace::Default;
    // A refused space is answered without a credential; the challenge block is not asked.
    if (!canAuthenticateAgainstProtectionSpace(space)) {
        challenge.continueWithoutCredential();
        return;
    }
    AuthenticationChallengeBlock block;
    {
        QMutexLocker lock(&this->lock());
        block = m_authenticationChallenge;
    }
    if (!block) {
        // Without a challenge block, the base class decides, including its own trust and
        // credential rules.
        QNURLConnectionOperation::connectionWillSendRequestForAuthenticationChallenge(connection, challenge);
        return;
    }
    ENURLAuthenticationChallenge question;
    question.protectionSpace = space;
    question.previousFailureCount = challenge.previousFailureCount;
    question.sslErrors = challenge.sslErrors;
    block(question);
    // A block that sets nothing leaves the default disposition, ContinueWithoutCredential.
    switch (question.disposition()) {
    case ENURLAuthenticationChallenge::Disposition::UseCredential:
        // For a server-trust challenge, the user and password are empty by default, which accepts
        // the server as it is.
        challenge.useCredential({question.user(), question.password()});
        break;
    case ENURLAuthenticationChallenge::Disposition::Cancel:
        challenge.cancel();
        break;
    case ENURLAuthenticationChallenge::Disposition::ContinueWithoutCredential:
        challenge.continueWithoutCredential();
        break;
    }
}

void ENQNURLConnectionOperation::encodeValues(QVariantMap& values) const
{
    QNURLConnectionOperation::encodeValues(values);
    // The archive drops this key, so a decoded operation does not carry that setting from its
    // archive.
    values.remove(QStringLiteral("allowsInvalidSSLCertificate"));
}

std::shared_ptr<ENQNURLConnectionOperation> ENQNURLConnectionOperation::initWithCoder(const platform::ArchivedObject& archive)
{
    // The archive is refused unless the class name is this class's and the "request" value is
    // itself an archived object.
    if (archive.className != operationClass().name() ||
        archive.values.value(QStringLiteral("request")).metaType() != QMetaType::fromType<platform::ArchivedObject>())
        return nullptr;
    return std::static_pointer_cast<ENQNURLConnectionOperation>(decodeWithCoder(archive));
}

QSet<QString> ENQNURLConnectionOperation::archiveClassNames()
{
    return {operationClass().name(), QStringLiteral("URLRequest"), QStringLiteral("URLResponse"),
            QStringLiteral("Error")};
}

std::shared_ptr<ENQNURLConnectionOperation> ENQNURLConnectionOperation::copy() const
{
    // The base copy is made first; then both authentication blocks are copied under this
    // operation's lock. The completion block is not copied here.
    auto operation = std::static_pointer_cast<ENQNURLConnectionOperation>(QNURLConnectionOperation::copy());
    QMutexLocker lock(&this->lock());
    operation->m_authenticationAgainstProtectionSpace = m_authenticationAgainstProtectionSpace;
    operation->m_authenticationChallenge = m_authenticationChallenge;
    return operation;
}
