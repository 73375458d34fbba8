// The Evernote service: three-legged OAuth 1.0 against a loopback TLS peer that verifies each
// signature, with the sheet's hand-off played by notifications; then notebooks and notes through
// the real note-store client against a loopback note store that decodes every Thrift call.

#include "NoteStorePeer.h"
#include "PublishingTestSupport.h"
#include "support/TestSupport.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/evernote/QPEvernote.h"
#include "publishing/medium/QPMediumEntry.h"

#include "evernote/EDAMExceptions.h"
#include "evernote/EDAMNoteTypes.h"
#include "evernote/ThriftBinaryProtocol.h"
#include "evernote/ThriftException.h"
#include "evernote/ThriftProtocolUtil.h"
#include "evernote/ThriftTransport.h"
#include "net/keychain/KXKeychain.h"
#include "platform/NotificationCenter.h"

#include <QDateTime>
#include <QMutex>
#include <QTcpServer>

#include <cstring>

#include <gtest/gtest.h>

using namespace pubtest;
using peers::RawPeer;
using peers::RecordedRequest;
using peers::Reply;

namespace {

// Test fixture with two loopback TLS peers. One answers OAuth requests and checks each signature;
// the other acts as the note store and decodes every Thrift call. It points the service's host
// setting at the OAuth peer and stands in for the authorization sheet by answering each
// needs-authorization notification. The peer handlers and the test body share the reply queues and
// the recorded results, so every access to them takes mutex.
class Evernote : public ::testing::Test {
protected:
    // A usable keychain and a TLS certificate are preconditions. A fatal ASSERT here stops the
    // test body from running against a half-built fixture.
    void SetUp() override
    {
        QString reason;
        ASSERT_TRUE(keychainAvailable(&reason)) << reason.toStdString();
        // Both peers are built from these same options, so the note store speaks TLS like the
        // OAuth peer.
        RawPeer::Options options;
        options.ssl = tlsServerConfiguration();
        // A null local certificate means tlsServerConfiguration could not produce one; the
        // assertion's message ties that to openssl.
        ASSERT_FALSE(options.ssl.localCertificate().isNull()) << "openssl is needed for the TLS peers";
        oauthPeer = std::make_unique<RawPeer>(options);
        ASSERT_TRUE(oauthPeer->isListening());
        // Each OAuth request is verified against the consumer secret and whatever token secret the
        // latest oauthReply set. The handler then serves the next queued reply, or 404 once the
        // queue is empty.
        oauthPeer->setHandler([this](const RecordedRequest& request, int) {
            QMutexLocker lock(&mutex);
            QString why;
            const bool valid = verifyOAuthSignature(request, QStringLiteral("https"), hostOf(*oauthPeer),
                                                    QPServiceSettings::evernoteConsumerSecret(), expectedTokenSecret, &why);
            // A valid request appends an empty string, so signatureProblems stays one entry per
            // request and a test can check that every entry is empty.
            signatureProblems.append(valid ? QString() : why);
            return oauthReplies.isEmpty() ? Reply::http(404) : oauthReplies.takeFirst();
        });
        // The note store is on the service's host (another port) and speaks TLS, as the sign-in
        // rule asks of every address it may send the token to.
        noteStore = std::make_unique<RawPeer>(options);
        ASSERT_TRUE(noteStore->isListening());
        // Every note store request is decoded into a NoteStoreCall (method, token and, for
        // createNote, the note) before the next queued reply is served, or 404 when none is
        // queued.
        noteStore->setHandler([this](const RecordedRequest& request, int) {
            QMutexLocker lock(&mutex);
            calls.append(decodeCall(request.body));
            return storeReplies.isEmpty() ? Reply::http(404) : storeReplies.takeFirst();
        });
        // The service host is held at the OAuth peer's address for the fixture's lifetime, so
        // sign-in and the trust rule for note store URLs both compare against that peer.
        host = std::make_unique<ScopedSetting>(QPServiceSettings::EvernoteHostKey, hostOf(*oauthPeer));
        // Every test keeps its credentials under this service identifier and account 777, which is
        // handed to the keychain cleaner here.
        keychain.add(QPEvernote::serviceIdentifier(), QStringLiteral("777"));
        // Plays the sheet. Each needs-authorization notification is recorded, then callback
        // decides the answer. A null callback posts nothing, so the sign-in keeps waiting. An
        // empty one posts completion without a URL, as if the sheet were closed. Any other value
        // posts completion carrying that URL.
        sheet = platform::NotificationCenter::defaultCenter().addObserver(
            QPEvernoteNeedsAuthorizationNotification, nullptr, [this](const platform::Notification& n) {
                needs.append(n);
                if (!callback.isNull()) {
                    QVariantMap info;
                    if (!callback.isEmpty())
                        info.insert(QPEvernoteAuthorizationCallbackURLKey, QUrl(callback));
                    platform::NotificationCenter::defaultCenter().post(QPEvernoteCompletedAuthorizationNotification,
                                                                       nullptr, info);
                }
            });
    }
    // The observer's lambda captures this, so it must be removed before the fixture is destroyed,
    // or a later notification would reach freed members.
    void TearDown() override { platform::NotificationCenter::defaultCenter().removeObserver(sheet); }

    // Queues one OAuth reply and sets the token secret used to verify every request that arrives
    // afterwards. Since there is only one expectedTokenSecret, the last call wins for all later
    // requests.
    void oauthReply(const QByteArray& body, const QString& tokenSecret = {}, int status = 200)
    {
        QMutexLocker lock(&mutex);
        oauthReplies.append(Reply::http(status, {{"Content-Type", "text/plain"}}, body));
        expectedTokenSecret = tokenSecret;
    }
    void storeReply(const Reply& reply)
    {
        QMutexLocker lock(&mutex);
        storeReplies.append(reply);
    }
    // Returns a copy taken under the lock, so the test reads a stable list while the peer handler
    // may still append.
    QList<NoteStoreCall> storeCalls()
    {
        QMutexLocker lock(&mutex);
        return calls;
    }
    // ThreeLeggedSignInYieldsTheNoteStoreCredentials passes this address in the access-token
    // reply. NotebooksComeFromTheNoteStore checks this path as the request target.
    QString noteStoreURL() const { return noteStore->url(QStringLiteral("/shard/s1/notestore")).toString(); }

    // Writes a complete credentials record straight into the keychain, skipping OAuth. The
    // returned service gets only the user ID; the tests then expect it to send the stored token to
    // the stored note store URL.
    std::shared_ptr<QPEvernote> signedIn()
    {
        auto record = std::make_shared<QPEvernoteCredentials>();
        record->host = hostOf(*oauthPeer);
        record->userID = QStringLiteral("777");
        record->noteStoreURL = noteStoreURL();
        record->authenticationToken = QStringLiteral("S=s1:U=777:tok");
        EXPECT_TRUE(KXKeychain::setPasswordData(record->archivedData(), QPEvernote::serviceIdentifier(), QStringLiteral("777")));
        auto service = std::make_shared<QPEvernote>();
        service->setUserID(QStringLiteral("777"));
        return service;
    }
    // Reports whether any record exists for account 777. Failure cases use it to tell whether an
    // error kept or dropped the credentials.
    bool credentialsStored()
    {
        return KXKeychain::passwordDataForService(QPEvernote::serviceIdentifier(), QStringLiteral("777")).has_value();
    }

    // Answers the request-token and access-token calls in the order oauthReplies holds them.
    std::unique_ptr<RawPeer> oauthPeer;
    std::unique_ptr<RawPeer> noteStore;
    std::unique_ptr<ScopedSetting> host;
    KeychainCleaner keychain;
    // Stays 0 until SetUp registers the observer.
    platform::NotificationCenter::Token sheet = 0;
    // Every needs-authorization notification the sheet observer has seen, in arrival order.
    QList<platform::Notification> needs;
    // The address the sheet intercepts; empty: closed without one; null: no sheet.
    QString callback;
    QMutex mutex;
    // Replies are consumed front-first, one per request; oauthReply and storeReply append under
    // the lock.
    QList<Reply> oauthReplies;
    QList<Reply> storeReplies;
    // Empty for the request-token call, which has no token secret yet; oauthReply sets it before
    // the access-token call.
    QString expectedTokenSecret;
    QStringList signatureProblems;
    QList<NoteStoreCall> calls;
};

TEST_F(Evernote, ThreeLeggedSignInYieldsTheNoteStoreCredentials)
{
    // The sheet answers with the request token req-1 and the verifier ver-9. Both must match the
    // first reply for the exchange to go on.
    callback = QStringLiteral("en-quilloapp://response?oauth_token=req-1&oauth_verifier=ver-9&sandbox_lnb=false");
    oauthReply("oauth_token=req-1&oauth_token_secret=rsec&oauth_callback_confirmed=true");
    auto service = std::make_shared<QPEvernote>();
    auto outcome = std::make_shared<Outcome>();
    service->authenticateWithCompletionBlock(record(outcome));
    // The access reply is queued only after the first request has arrived. That way
    // expectedTokenSecret is still empty while the request-token call is verified, and becomes
    // "rsec" only for the access-token call.
    ASSERT_TRUE(oauthPeer->waitForRequests(1));
    // The access-token request is signed with the temporary secret.
    oauthReply("oauth_token=S%3Ds1%3AU%3D777%3Atok&edam_shard=s1&edam_userId=777&edam_expires=1&edam_noteStoreUrl="
                   + QUrl::toPercentEncoding(noteStoreURL()) + "&edam_webApiUrlPrefix=https%3A%2F%2Fexample%2F",
               QStringLiteral("rsec"));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();

    const auto requests = oauthPeer->requests();
    ASSERT_EQ(requests.size(), 2);
    // An empty entry marks a request whose signature was valid.
    for (const QString& problem : signatureProblems)
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_EQ(requests.at(0).method, "GET");
    EXPECT_EQ(requests.at(0).path(), "/oauth");
    // oauth_callback carries only the prefix; the sheet's reply adds oauth_token and
    // oauth_verifier to it as query items.
    EXPECT_EQ(decodeForm(requests.at(0).query()).value(QStringLiteral("oauth_callback")), QStringLiteral("en-quilloapp://response"));
    const auto first = oauthHeaderParameters(requests.at(0).header("Authorization"));
    EXPECT_EQ(first.value(QStringLiteral("oauth_consumer_key")), QStringLiteral("quilloapp"));
    // No token exists before the temporary credentials arrive, so the first Authorization header
    // must not carry one.
    EXPECT_FALSE(first.contains(QStringLiteral("oauth_token")));
    EXPECT_EQ(decodeForm(requests.at(1).query()).value(QStringLiteral("oauth_verifier")), QStringLiteral("ver-9"));
    EXPECT_EQ(oauthHeaderParameters(requests.at(1).header("Authorization")).value(QStringLiteral("oauth_token")),
              QStringLiteral("req-1"));

    ASSERT_EQ(needs.size(), 1);
    // The authorization page is built from the service host and the request token, and the
    // notification carries it together with the callback prefix.
    EXPECT_EQ(needs.first().userInfo.value(QPEvernoteAuthorizationURLKey).toUrl(),
              QUrl(QStringLiteral("https://%1/OAuth.action?oauth_token=req-1").arg(hostOf(*oauthPeer))));
    EXPECT_EQ(needs.first().userInfo.value(QPEvernoteAuthorizationCallbackPrefixKey).toString(),
              QStringLiteral("en-quilloapp://response"));

    EXPECT_EQ(service->userID(), QStringLiteral("777"));
    EXPECT_TRUE(service->isAuthenticated());
    // The record read back from the keychain, not just the in-memory service, must hold the token,
    // note store URL and host.
    const auto data = KXKeychain::passwordDataForService(QPEvernote::serviceIdentifier(), QStringLiteral("777"));
    ASSERT_TRUE(data);
    const auto stored = QPEvernoteCredentials::unarchive(*data);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->authenticationToken, QStringLiteral("S=s1:U=777:tok"));
    EXPECT_EQ(stored->noteStoreURL, noteStoreURL());
    EXPECT_EQ(stored->host, hostOf(*oauthPeer));
    // description() is a printable form of the record and must never include the token itself.
    EXPECT_FALSE(stored->description().contains(QStringLiteral("S=s1:U=777:tok")));
}

// A sign-in asked for again while one waits for the browser joins it: one page, one exchange,
// and both callers hear the outcome once.
TEST_F(Evernote, ASignInAskedForAgainWhileUnderWayAnswersBothCallers)
{
    callback = QStringLiteral("en-quilloapp://response?oauth_token=req-1&oauth_verifier=ver-9");
    oauthReply("oauth_token=req-1&oauth_token_secret=rsec&oauth_callback_confirmed=true");
    // Both replies are queued up front because the two callers share one exchange. Exactly two
    // OAuth requests are expected, and any extra request would get 404.
    oauthReply("oauth_token=S%3Ds1%3AU%3D777%3Atok&edam_userId=777&edam_noteStoreUrl=" + QUrl::toPercentEncoding(noteStoreURL())
                   + "&edam_webApiUrlPrefix=https%3A%2F%2Fexample%2F",
               QStringLiteral("rsec"));
    auto service = std::make_shared<QPEvernote>();
    auto first = std::make_shared<Outcome>();
    auto second = std::make_shared<Outcome>();
    service->authenticateWithCompletionBlock(record(first));
    service->authenticateWithCompletionBlock(record(second));
    EXPECT_TRUE(answeredOnce({first, second}, true));
    // One sheet and two OAuth requests show that the second call joined the first rather than
    // starting its own exchange.
    EXPECT_EQ(needs.size(), 1);
    EXPECT_EQ(oauthPeer->requestCount(), 2);
    EXPECT_TRUE(credentialsStored());

    // Signed in, a further caller is answered at once.
    auto third = std::make_shared<Outcome>();
    service->authenticateWithCompletionBlock(record(third));
    // done() right after the call, with no wait, shows the completion ran synchronously.
    EXPECT_TRUE(third->done());
    EXPECT_TRUE(third->success);
}

TEST_F(Evernote, SignInsThatEndWithoutApproval)
{
    // Each row gives the URL the sheet returns, the expected error domain and code, and how many
    // OAuth requests the sign-in should make. Rows with 1 stop before the access-token exchange.
    // The last row gets as far as the exchange, but its access reply is refused.
    struct Case {
        const char* name;
        QString callback;
        qint64 code;
        QString domain;
        int requests;
    };
    const Case cases[] = {
        {"sheet closed", QStringLiteral(""), -1001, QStringLiteral("QPEvernoteErrorDomain"), 1},
        {"access denied", QStringLiteral("en-quilloapp://response?oauth_token=req-1"), -1001,
         QStringLiteral("QPEvernoteErrorDomain"), 1},
        {"another sign-in's token", QStringLiteral("en-quilloapp://response?oauth_token=req-X&oauth_verifier=v"), -1001,
         QStringLiteral("QPEvernoteErrorDomain"), 1},
        {"another application's callback", QStringLiteral("en-other://response?oauth_token=req-1&oauth_verifier=v"), -1001,
         QStringLiteral("QPEvernoteErrorDomain"), 1},
        {"incomplete access reply", QStringLiteral("en-quilloapp://response?oauth_token=req-1&oauth_verifier=v"), 0,
         QStringLiteral("Evernote"), 2},
    };
    for (const Case& c : cases) {
        // The peer's count grows across iterations, so each case checks only the difference it
        // caused.
        const int before = oauthPeer->requestCount();
        callback = c.callback;
        oauthReply("oauth_token=req-1&oauth_token_secret=rsec&oauth_callback_confirmed=true");
        oauthReply("oauth_token=tok&edam_noteStoreUrl=x&edam_userId=777", QStringLiteral("rsec"));
        auto service = std::make_shared<QPEvernote>();
        auto outcome = std::make_shared<Outcome>();
        service->authenticateWithCompletionBlock(record(outcome));
        ASSERT_TRUE(wait(outcome)) << c.name;
        EXPECT_FALSE(outcome->success) << c.name;
        EXPECT_EQ(outcome->error.domain, c.domain) << c.name;
        EXPECT_EQ(outcome->error.code, c.code) << c.name;
        EXPECT_EQ(oauthPeer->requestCount() - before, c.requests) << c.name;
        EXPECT_FALSE(credentialsStored()) << c.name;
        // In the one-request cases the access reply is never consumed. Clearing the queue stops it
        // from being served as the next iteration's request-token reply.
        oauthReplies.clear();
    }
    auto cancelled = std::make_shared<Outcome>();
    // A closed sheet again, this time to check the cancellation text rather than the code.
    callback = QStringLiteral("");
    oauthReply("oauth_token=req-1&oauth_token_secret=rsec&oauth_callback_confirmed=true");
    auto kept = std::make_shared<QPEvernote>();
    kept->authenticateWithCompletionBlock(record(cancelled));
    ASSERT_TRUE(wait(cancelled));
    EXPECT_EQ(cancelled->error.localizedDescription(), QStringLiteral("Authorization cancelled."));

    // Temporary credentials that the server did not confirm end the sign-in at once.
    oauthReply("oauth_token=req-1&oauth_token_secret=rsec");
    auto unconfirmed = std::make_shared<Outcome>();
    auto another = std::make_shared<QPEvernote>();
    another->authenticateWithCompletionBlock(record(unconfirmed));
    ASSERT_TRUE(wait(unconfirmed));
    EXPECT_EQ(unconfirmed->error.domain, QStringLiteral("Evernote"));
    EXPECT_EQ(unconfirmed->error.code, 0);
}

// The token goes only to a note store that is https and on the service's host or one of its
// subdomains: a sign-in whose reply names any other ends in failure and keeps nothing, and a
// record stored before the rule is not used for another address either.
TEST_F(Evernote, TheNoteStoreMustBeASecureAddressOfTheService)
{
    struct Rule {
        const char* name;
        const char* url;
        bool trusted;
    };
    const Rule rules[] = {
        {"the service's host", "https://www.evernote.example/shard/s1/notestore", true},
        {"a subdomain", "https://sandbox.www.evernote.example/shard/s1/notestore", true},
        {"another port", "https://www.evernote.example:8443/shard/s1/notestore", true},
        {"plain http", "http://www.evernote.example/shard/s1/notestore", false},
        {"another host", "https://evil.example/shard/s1/notestore", false},
        {"a lookalike suffix", "https://evilwww.evernote.example/shard/s1/notestore", false},
        {"the host as a prefix", "https://www.evernote.example.evil.example/notestore", false},
        {"credentials in the address", "https://user:pw@www.evernote.example/notestore", false},
        {"not an address", "notestore", false},
    };
    for (const Rule& rule : rules)
        EXPECT_EQ(QPEvernote::isTrustedNoteStoreURL(QUrl(QString::fromLatin1(rule.url)),
                                                    QStringLiteral("www.evernote.example")),
                  rule.trusted)
            << rule.name;
    // A host setting that carries a port still matches a URL on the same host name.
    EXPECT_TRUE(QPEvernote::isTrustedNoteStoreURL(QUrl(QStringLiteral("https://www.evernote.example/x")),
                                                  QStringLiteral("www.evernote.example:443")));

    // Addresses the sign-in must refuse: plain http to the loopback note store, https on a host
    // name other than the service's, and another host entirely.
    const QString hostile[] = {
        QStringLiteral("http://127.0.0.1:%1/shard/s1/notestore").arg(noteStore->port()),
        QStringLiteral("https://localhost:%1/shard/s1/notestore").arg(noteStore->port()),
        QStringLiteral("https://evil.example/shard/s1/notestore"),
    };
    for (const QString& url : hostile) {
        callback = QStringLiteral("en-quilloapp://response?oauth_token=req-1&oauth_verifier=ver-9");
        oauthReply("oauth_token=req-1&oauth_token_secret=rsec&oauth_callback_confirmed=true");
        // Everything else in this reply matches the successful sign-in, so only the note store URL
        // can cause the failure.
        oauthReply("oauth_token=S%3Ds1%3AU%3D777%3Atok&edam_userId=777&edam_noteStoreUrl=" + QUrl::toPercentEncoding(url)
                       + "&edam_webApiUrlPrefix=https%3A%2F%2Fexample%2F",
                   QStringLiteral("rsec"));
        auto service = std::make_shared<QPEvernote>();
        auto outcome = std::make_shared<Outcome>();
        service->authenticateWithCompletionBlock(record(outcome));
        ASSERT_TRUE(wait(outcome)) << url.toStdString();
        EXPECT_FALSE(outcome->success) << url.toStdString();
        EXPECT_EQ(outcome->error.domain, QStringLiteral("QPEvernoteErrorDomain")) << url.toStdString();
        // An untrusted note store ends the sign-in with -1006, apart from the -1001 that the
        // unapproved sign-ins return.
        EXPECT_EQ(outcome->error.code, -1006) << url.toStdString();
        EXPECT_FALSE(credentialsStored()) << url.toStdString();
        oauthReplies.clear();
    }

    // A record that already names such an address sends nothing there.
    auto stored = std::make_shared<QPEvernoteCredentials>();
    stored->host = hostOf(*oauthPeer);
    stored->userID = QStringLiteral("777");
    stored->noteStoreURL = QStringLiteral("http://127.0.0.1:%1/shard/s1/notestore").arg(noteStore->port());
    stored->authenticationToken = QStringLiteral("S=s1:U=777:tok");
    ASSERT_TRUE(KXKeychain::setPasswordData(stored->archivedData(), QPEvernote::serviceIdentifier(), QStringLiteral("777")));
    auto service = std::make_shared<QPEvernote>();
    service->setUserID(QStringLiteral("777"));
    auto outcome = std::make_shared<Outcome>();
    service->retrieveUserNotebooksWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_FALSE(outcome->success);
    EXPECT_EQ(outcome->error.code, -1002);
    EXPECT_EQ(noteStore->requestCount(), 0);
    EXPECT_TRUE(credentialsStored());
}

TEST_F(Evernote, ACancelledSignInIgnoresALateApproval)
{
    // A null callback makes the sheet observer post nothing, so the sign-in waits for an approval
    // that arrives only from this test.
    callback = QString();   // the sheet stays open
    oauthReply("oauth_token=req-1&oauth_token_secret=rsec&oauth_callback_confirmed=true");
    // The OAuth client is driven directly, with host and consumer values set by hand instead of
    // through QPEvernote.
    auto oauth = std::make_shared<QPEvernoteOAuth>();
    oauth->setHost(hostOf(*oauthPeer));
    oauth->setConsumerKey(QPServiceSettings::evernoteConsumerKey());
    oauth->setConsumerSecret(QPServiceSettings::evernoteConsumerSecret());
    int calls = 0;
    oauth->authenticateWithCompletionBlock([&](const auto&, const auto&) { ++calls; });
    // Seeing the notification proves the request token arrived and the client is waiting for
    // approval before cancelAuthenticate runs.
    ASSERT_TRUE(testsupport::waitUntil([&] { return needs.size() == 1; }, timeout));
    oauth->cancelAuthenticate();
    // A well-formed approval for req-1 posted after cancelling. It must neither reach the
    // completion nor trigger the access-token request, so the count stays at 1.
    platform::NotificationCenter::defaultCenter().post(
        QPEvernoteCompletedAuthorizationNotification, nullptr,
        {{QPEvernoteAuthorizationCallbackURLKey, QUrl(QStringLiteral("en-quilloapp://response?oauth_token=req-1&oauth_verifier=v"))}});
    // The pause gives any approval that was wrongly still being handled time to show up as a call
    // or a request.
    settle(300);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(oauthPeer->requestCount(), 1);
}

// A client without a host cannot sign its first request: the sign-in fails at once and sends nothing.
TEST_F(Evernote, ASignInWithoutAHostFailsAtOnce)
{
    auto oauth = std::make_shared<QPEvernoteOAuth>();
    oauth->setConsumerKey(QPServiceSettings::evernoteConsumerKey());
    oauth->setConsumerSecret(QPServiceSettings::evernoteConsumerSecret());
    // The completion runs inside authenticateWithCompletionBlock, so failure is already set when
    // the ASSERT below checks it, with no waiting.
    std::optional<platform::Error> failure;
    oauth->authenticateWithCompletionBlock([&](const auto& credentials, const platform::Error& error) {
        EXPECT_FALSE(credentials);
        failure = error;
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->domain, platform::URLErrorDomain);
    EXPECT_EQ(failure->code, -1000);
    EXPECT_EQ(failure->localizedDescription(), QStringLiteral("The sign-in address is not valid."));
    EXPECT_EQ(oauthPeer->requestCount(), 0);
}

TEST_F(Evernote, NotebooksComeFromTheNoteStore)
{
    auto service = signedIn();
    // The reply lists two notebooks. Index 0 is "Work" and not the default; nb-2, named "Inbox",
    // is the default.
    storeReply(thrift(notebooksReply()));
    auto outcome = std::make_shared<Outcome>();
    service->retrieveUserNotebooksWithCompletionBlock(record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->success);
    // The completion is expected on the main thread even though the note store reply arrives
    // through the peer.
    EXPECT_TRUE(outcome->onMainThread);
    const auto received = storeCalls();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().method, QStringLiteral("listNotebooks"));
    // The token sent is the one from the keychain record that signedIn wrote.
    EXPECT_EQ(received.first().token, QStringLiteral("S=s1:U=777:tok"));
    EXPECT_EQ(noteStore->requests().first().target, "/shard/s1/notestore");

    ASSERT_EQ(service->notebooks().size(), 2);
    EXPECT_EQ(service->notebooks().at(0)->name, QStringLiteral("Work"));
    EXPECT_FALSE(service->notebooks().at(0)->defaultNotebook);
    // No choice yet: the default notebook.
    ASSERT_TRUE(service->selectedNotebook());
    EXPECT_EQ(service->selectedNotebook()->notebookid, QStringLiteral("nb-2"));
    EXPECT_TRUE(service->hasValidConfig());
    // An explicit choice overrides the default, and the service title follows it.
    service->setSelectedNotebook(service->notebooks().at(0));
    EXPECT_EQ(service->serviceTitle(), QStringLiteral("Work"));
    // A choice that is no longer listed falls back to the default notebook.
    service->setNotebookid(QStringLiteral("gone"));
    EXPECT_EQ(service->serviceTitle(), QStringLiteral("Inbox"));
}

TEST_F(Evernote, ListingFailures)
{
    // Error code 9 with authenticationToken as the parameter is the case the service treats as an
    // expired token.
    EDAMUserException expired;
    expired.setErrorCode(9);
    expired.setParameter(QStringLiteral("authenticationToken"));
    EDAMSystemException busy;
    busy.setErrorCode(19);
    busy.setMessage(QStringLiteral("rate limited"));
    struct Case {
        const char* name;
        Reply reply;
        qint64 code;
        bool credentialsKept;
    };
    // A system exception and an HTTP 503 both map to -1002 and keep the record. The expired-token
    // user exception maps to -1003 and deletes it.
    const Case cases[] = {
        {"system error", thrift(exceptionReply(QStringLiteral("listNotebooks"), 2, busy)), -1002, true},
        {"HTTP failure", thrift("", 503), -1002, true},
        {"expired token", thrift(exceptionReply(QStringLiteral("listNotebooks"), 1, expired)), -1003, false},
    };
    for (const Case& c : cases) {
        // Each case rewrites the record through signedIn, because the expired-token case removes
        // it.
        auto service = signedIn();
        storeReply(c.reply);
        auto outcome = std::make_shared<Outcome>();
        service->retrieveUserNotebooksWithCompletionBlock(record(outcome));
        ASSERT_TRUE(wait(outcome)) << c.name;
        EXPECT_EQ(outcome->error.domain, QStringLiteral("QPEvernoteErrorDomain")) << c.name;
        EXPECT_EQ(outcome->error.code, c.code) << c.name;
        EXPECT_EQ(credentialsStored(), c.credentialsKept) << c.name;
    }
}

TEST_F(Evernote, PublishCreatesANoteInTheChosenNotebook)
{
    auto service = signedIn();
    // Runs twice with the same service: first with no notebook chosen, then with nb-1. The note
    // must carry notebookGuid only in the second pass.
    for (bool chosen : {false, true}) {
        service->setNotebookid(chosen ? QStringLiteral("nb-1") : QString());
        // Field 0 is the Thrift result slot for a return value, so the reply reads as a successful
        // createNote that returned a note with guid note-1.
        storeReply(thrift(replyMessage(QStringLiteral("createNote"), [](ThriftBinaryProtocol& p) {
            EDAMNote created;
            created.setGuid(QStringLiteral("note-1"));
            p.writeFieldBeginWithName(QString(), TSFieldTypeStruct, 0);
            ThriftProtocolUtil::writeObject(created, p);
        })));
        auto entry = std::static_pointer_cast<QPEvernoteEntry>(
            service->entryWithText(QStringLiteral("<h1>Hi</h1><p>Body<br></p>"), QStringLiteral(" \n Title\t\n")));
        // " a , ,b," gives ["a", "b"]: each piece is trimmed and empty pieces are dropped.
        entry->tags = evernote_tags_from_string(QStringLiteral(" a , ,b,"));
        // before is truncated to a whole second times 1000. A created time rounded down within the
        // same second therefore still satisfies created >= before. For example, at 12.7 s both
        // values are 12000.
        const qint64 before = QDateTime::currentSecsSinceEpoch() * 1000;
        auto outcome = std::make_shared<Outcome>();
        service->publishEntry(entry, record(outcome));
        ASSERT_TRUE(wait(outcome));
        EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();

        const NoteStoreCall call = storeCalls().last();
        EXPECT_EQ(call.method, QStringLiteral("createNote"));
        EXPECT_EQ(call.token, QStringLiteral("S=s1:U=777:tok"));
        ASSERT_TRUE(call.note);
        EXPECT_EQ(call.note->title(), QStringLiteral("Title"));
        const QString content = call.note->content().value_or(QString());
        EXPECT_TRUE(content.startsWith(QStringLiteral("<?xml"))) << content.toStdString();
        EXPECT_TRUE(content.contains(QStringLiteral("<en-note><h1>Hi</h1><p>Body<br /></p></en-note>")))
            << content.toStdString();
        const qint64 created = call.note->created().value_or(0);
        EXPECT_EQ(created % 1000, 0);
        EXPECT_GE(created, before);
        EXPECT_LE(created, before + 60000);
        EXPECT_EQ(call.note->tagNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        EXPECT_EQ(call.note->notebookGuid().has_value(), chosen);
        if (chosen) {
            EXPECT_EQ(*call.note->notebookGuid(), QStringLiteral("nb-1"));
        }
    }
    // The blog URL ignores the entry (null here) and is http on the service host.
    EXPECT_EQ(service->blogURLForEntry(nullptr), QUrl(QStringLiteral("http://%1/").arg(hostOf(*oauthPeer))));

    auto wrong = std::make_shared<Outcome>();
    // An entry of another service's type gets a completion at once, and the test expects it to
    // carry no valid error.
    service->publishEntry(std::make_shared<QPMediumEntry>(), record(wrong));
    ASSERT_TRUE(wrong->done());
    EXPECT_FALSE(wrong->error.isValid());
}

TEST_F(Evernote, PublishFailuresAreDescribed)
{
    EDAMSystemException internal;
    internal.setErrorCode(4);
    internal.setMessage(QStringLiteral("Shard unavailable"));
    EDAMUserException tooBig;
    tooBig.setErrorCode(6);
    tooBig.setParameter(QStringLiteral("Note.content"));
    EDAMUserException expired;
    expired.setErrorCode(9);
    struct Case {
        const char* name;
        Reply reply;
        qint64 code;
        QString description;
    };
    // The description is the text for the exception's error code, followed by "(Details: …)" built
    // from its message or parameter. An HTTP failure shows the status instead. The expired token
    // (code 9) gives -1003 and a fixed text; every other case here gives -1004.
    const Case cases[] = {
        {"system error", thrift(exceptionReply(QStringLiteral("createNote"), 2, internal)), -1004,
         QStringLiteral("Internal service error on Evernote. (Details: Shard unavailable)")},
        {"user error", thrift(exceptionReply(QStringLiteral("createNote"), 1, tooBig)), -1004,
         QStringLiteral("This document exceeds the maximum note size allowed by Evernote. (Details: Note.content)")},
        {"HTTP failure", thrift("", 503), -1004, QStringLiteral("Bad response from HTTP server: 503")},
        {"expired token", thrift(exceptionReply(QStringLiteral("createNote"), 1, expired)), -1003,
         QStringLiteral("Invalid authentication credentials.")},
    };
    for (const Case& c : cases) {
        auto service = signedIn();
        storeReply(c.reply);
        auto outcome = std::make_shared<Outcome>();
        service->publishEntry(service->entryWithText(QStringLiteral("<p>x</p>"), QStringLiteral("t")), record(outcome));
        ASSERT_TRUE(wait(outcome)) << c.name;
        EXPECT_EQ(outcome->error.domain, QStringLiteral("QPEvernoteErrorDomain")) << c.name;
        EXPECT_EQ(outcome->error.code, c.code) << c.name;
        EXPECT_EQ(outcome->error.localizedDescription(), c.description) << c.name;
        // Only the -1003 case removes the stored credentials.
        EXPECT_EQ(credentialsStored(), c.code != -1003) << c.name;
    }

    // A note store that cannot be reached: the transport's own description.
    auto service = signedIn();
    // A server listens on a free loopback port and is destroyed at the end of the block, leaving a
    // port number with no listener.
    quint16 deadPort = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        deadPort = closed.serverPort();
    }
    // The test edits the record returned by credentials() and expects the next publish to use the
    // dead address.
    auto record_ = service->credentials();
    record_->noteStoreURL = QStringLiteral("http://127.0.0.1:%1/shard/s1/notestore").arg(deadPort);
    auto outcome = std::make_shared<Outcome>();
    service->publishEntry(service->entryWithText(QStringLiteral("<p>x</p>"), QStringLiteral("t")), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(outcome->error.code, -1004);
    EXPECT_FALSE(outcome->error.localizedDescription().isEmpty());
    // The description must come from the transport's failure rather than a generic fallback text.
    EXPECT_NE(outcome->error.localizedDescription(), QStringLiteral("Could not make HTTP request"));

    // Without any credentials: an authentication error, and nothing is sent.
    auto nobody = std::make_shared<QPEvernote>();
    nobody->setUserID(QStringLiteral("777"));
    // Deleting the record makes sure nothing written earlier in this test is found, so the service
    // has no token to send.
    KXKeychain::deletePasswordForService(QPEvernote::serviceIdentifier(), QStringLiteral("777"));
    const int sent = noteStore->requestCount();
    outcome = std::make_shared<Outcome>();
    nobody->publishEntry(nobody->entryWithText(QStringLiteral("x"), QStringLiteral("t")), record(outcome));
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(outcome->error.code, -1003);
    // The unchanged count shows the missing credentials were caught before any request was made.
    EXPECT_EQ(noteStore->requestCount(), sent);
}

TEST(EvernoteValues, TagsExceptionTextsAndIdentity)
{
    // A null string gives no list at all, while a string of only separators gives an empty list.
    EXPECT_FALSE(evernote_tags_from_string(QString()));
    EXPECT_EQ(evernote_tags_from_string(QStringLiteral(" , ,")), QStringList());
    EXPECT_EQ(evernote_tags_from_string(QStringLiteral("one, ,two ,")), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));

    EDAMUserException noCode;
    // A user exception with no error code falls back to an "Unexpected error with code 0" text;
    // left(28) compares exactly that prefix.
    EXPECT_EQ(QPEvernote::descriptionForEvernoteException(noCode).left(28), QStringLiteral("Unexpected error with code 0"));
    EDAMNotFoundException notFound;
    notFound.setIdentifier(QStringLiteral("Note.notebookGuid"));
    EXPECT_TRUE(QPEvernote::descriptionForEvernoteException(notFound).startsWith(QStringLiteral("Unknown Evernote error.")));
    EXPECT_EQ(QPEvernote::descriptionForEvernoteException(ThriftTransportException(QStringLiteral("Bad response"))),
              QStringLiteral("Bad response"));
    // Error code 8 also counts as an authentication exception, alongside the 9 that the failure
    // tables map to -1003.
    EXPECT_TRUE(QPEvernote::isEvernoteAuthenticationException([] {
        EDAMUserException e;
        e.setErrorCode(8);
        return e;
    }()));

    // isEqual compares the user IDs: a and b share "1", c has "2".
    QPEvernote a, b, c;
    a.setUserID(QStringLiteral("1"));
    b.setUserID(QStringLiteral("1"));
    c.setUserID(QStringLiteral("2"));
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_FALSE(a.isEqual(c));
}

} // namespace
