// Publishing while the service's servers fail on the way: every kind of account, its servers
// answering 503 or not listening at all, through the publish sheet. The sheet ends in a failure
// with Retry, a 503 told as a sentence with its status; the account stays in the registry, nobody
// is told it was disabled, and its secret stays stored. And a WordPress account that asks for its
// password is asked in the sheet, not removed.

#include "PublishingTestSupport.h"

#include "publishing-ui/sheet/QuilloPublishActionWindowController.h"
#include "publishing-ui/sheet/QuilloPublishResultViewController.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/QuilloPublishingController.h"
#include "publishing/blogger/QPBlogger.h"
#include "publishing/evernote/QPEvernote.h"
#include "publishing/medium/QPMedium.h"
#include "publishing/metaweblog/QPMetaWeblog.h"
#include "publishing/scriptogram/QPScriptogram.h"
#include "publishing/tumblr/QPTumblr.h"

#include "app/feedback/QuilloFeedbackController.h"
#include "net/keychain/KXKeychain.h"
#include "platform/KeyedArchive.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace pubtest;
using peers::RawPeer;
using peers::RecordedRequest;
using peers::Reply;

namespace {

const QString kUser = uniqueName(QStringLiteral("ada"));

// One account of each kind whose every server is the given TLS peer (plain for Scriptogram, which
// speaks http), with the secret it keeps in the keychain.
struct Account {
    // Label used only in the SCOPED_TRACE message, so a failed expectation shows which kind of
    // account it came from.
    const char* name;
    std::shared_ptr<QPPublishingService> service;
    // The keychain item the secret is written to before publishing and read back from afterwards
    // to check that it is unchanged.
    QString keychainService;
    QString keychainAccount;
    // Stored bytes as they are: a plain password for WordPress, an archived credentials record for
    // Blogger, Evernote and Tumblr, and a raw token or id for Medium and Scriptogram.
    QByteArray secret;
};

// Builds fresh accounts on every call, so each failure round starts from new objects. Of these
// accounts, only the WordPress endpoint, its blog URL and the Evernote note store URL carry
// secureHost in the account itself.
QList<Account> accounts(const QString& secureHost, const QString& plainHost)
{
    // The one blog is both in the list and the selected blog, so the sheet has a blog to publish
    // to without asking.
    auto blog = std::make_shared<QPMetaWeblogBlog>();
    blog->setBlogid(QStringLiteral("1"));
    blog->setUrl(QUrl(QStringLiteral("https://%1/").arg(secureHost)));
    auto wordpress = std::make_shared<QPMetaWeblog>(QUrl(QStringLiteral("https://%1/xmlrpc.php").arg(secureHost)));
    wordpress->setBlogAddress(QStringLiteral("https://%1").arg(secureHost));
    wordpress->setUsername(kUser);
    wordpress->setBlogs({blog});
    wordpress->setSelectedBlog(blog);

    // The blogspot URL is only the blog's address; the requests go to the hosts set by
    // pointServicesAt.
    auto bloggerBlog = std::make_shared<QPBloggerBlog>();
    bloggerBlog->blogid = QStringLiteral("b1");
    bloggerBlog->url = QUrl(QStringLiteral("http://one.blogspot.example/"));
    auto blogger = std::make_shared<QPBlogger>();
    blogger->setUserid(kUser);
    blogger->setBlogs({bloggerBlog});
    blogger->setSelectedBlog(bloggerBlog);
    // Expired: publishing refreshes it first.
    QPBloggerCredentials bloggerRecord;
    bloggerRecord.accessToken = QStringLiteral("acc");
    bloggerRecord.refreshToken = QStringLiteral("ref");
    // Sixty seconds before now in UTC, so the token counts as expired however fast the test runs.
    bloggerRecord.expirationDate = QDateTime::currentDateTimeUtc().addSecs(-60);
    bloggerRecord.userid = kUser;

    auto notebook = std::make_shared<QPEvernoteNotebook>();
    notebook->notebookid = QStringLiteral("nb-1");
    notebook->name = QStringLiteral("Inbox");
    // The account's only notebook, marked as the default, so there is no choice of notebook left
    // to make.
    notebook->defaultNotebook = true;
    auto evernote = std::make_shared<QPEvernote>();
    evernote->setUserID(kUser);
    evernote->setNotebooks({notebook});
    QPEvernoteCredentials evernoteRecord;
    evernoteRecord.userID = kUser;
    evernoteRecord.authenticationToken = QStringLiteral("tok");
    evernoteRecord.noteStoreURL = QStringLiteral("https://%1/shard/s1/notestore").arg(secureHost);

    auto tumblr = std::make_shared<QPTumblr>();
    tumblr->setUsername(kUser);
    tumblr->setBlogs({std::make_shared<QPTumblrBlog>(QStringLiteral("https://bea.tumblr.example/"), QStringLiteral("bea"))});
    QPTumblrCredentials tumblrRecord;
    tumblrRecord.authenticationToken = QStringLiteral("t");
    tumblrRecord.tokenSecret = QStringLiteral("s");

    auto medium = std::make_shared<QPMedium>();
    medium->setUserId(QStringLiteral("u-1"));
    medium->setUsername(kUser);

    auto scriptogram = std::make_shared<QPScriptogram>();
    scriptogram->setUsername(kUser);
    Q_UNUSED(plainHost);

    // The WordPress keychain service comes from the instance, since it depends on that account's
    // endpoint. The other kinds use a static identifier per service.
    return {
        {"WordPress", wordpress, wordpress->serviceIdentifier(), kUser, "s3cret"},
        {"Blogger", blogger, QPBlogger::serviceIdentifier(), kUser, bloggerRecord.archivedData()},
        {"Evernote", evernote, QPEvernote::serviceIdentifier(), kUser, evernoteRecord.archivedData()},
        {"Tumblr", tumblr, QPTumblr::serviceIdentifier(), kUser, tumblrRecord.archivedData()},
        {"Medium", medium, QPMedium::serviceIdentifier(), kUser, "token"},
        {"Scriptogram", scriptogram, QPScriptogram::serviceIdentifier(), kUser, "id-77"},
    };
}

class TransientFailures : public ::testing::Test {
protected:
    // Every test here writes and reads real keychain items, so an unavailable keychain stops the
    // test with its reason rather than letting later checks fail. Feedback prompts are answered
    // with OtherButton at once, so none can block the event loop.
    void SetUp() override
    {
        QString reason;
        ASSERT_TRUE(keychainAvailable(&reason)) << reason.toStdString();
        QuilloFeedbackController::sharedFeedbackController().setPromptPresenter(
            [](const QuilloFeedbackController::Prompt&) { return QuilloFeedbackController::PromptAnswer::OtherButton; });
    }
    // Deletes any leftover QMessageBox so one test's alert is not seen by anAlertIsUp in the next
    // test.
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget))
                delete widget;
        }
    }

    // Points every service's hosts at the given host and port.
    void pointServicesAt(const QString& secureHost, const QString& plainHost)
    {
        // Drops the previous round's ScopedSetting objects before making new ones, so the second
        // failure round does not keep the first round's values alongside its own.
        settings.clear();
        for (const QString& key : {QPServiceSettings::BloggerAPIHostKey, QPServiceSettings::BloggerAccountsHostKey,
                                   QPServiceSettings::EvernoteHostKey, QPServiceSettings::MediumAPIHostKey,
                                   QPServiceSettings::MediumWebHostKey, QPServiceSettings::TumblrAPIHostKey,
                                   QPServiceSettings::TumblrSignInHostKey})
            settings.push_back(std::make_unique<ScopedSetting>(key, secureHost));
        // Scriptogram gets the plain host because it speaks http. In the no-connection round both
        // hosts are the same dead address.
        settings.push_back(std::make_unique<ScopedSetting>(QPServiceSettings::ScriptogramHostKey, plainHost));
        // Bounds the Blogger token request, which the expired record in accounts makes the first
        // step of every Blogger publish.
        settings.push_back(std::make_unique<ScopedSetting>(QPServiceSettings::BloggerTokenRequestTimeoutKey, QStringLiteral("5")));
    }

    // Publishes through the sheet and waits for the result; null when none came.
    QuilloPublishResultViewController* publish(QuilloPublishActionWindowController& sheet,
                                               const std::shared_ptr<QPPublishingService>& service)
    {
        // No selection view controller is passed; only the service matters here.
        sheet.blogSelectionViewControllerDidSelectService(nullptr, service);
        sheet.publishEntry(service->entryWithText(QStringLiteral("<p>Hello</p>"), QStringLiteral("Post")));
        // `timeout` comes from the test support. If no result view appears by then, the cast below
        // yields null, and the caller's ASSERT_TRUE reports it.
        testsupport::waitUntil(
            [&] { return qobject_cast<QuilloPublishResultViewController*>(sheet.detailViewController()) != nullptr; },
            timeout);
        return qobject_cast<QuilloPublishResultViewController*>(sheet.detailViewController());
    }

    // Only a visible QMessageBox counts, so a hidden or closed box that still exists does not make
    // the check fail.
    static bool anAlertIsUp()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return true;
        return false;
    }

    // One ScopedSetting per host key, kept alive for the whole round so the services see the test
    // hosts while publishing.
    std::vector<std::unique_ptr<ScopedSetting>> settings;
    // Collects the keychain items the test adds with add().
    KeychainCleaner keychain;
};

TEST_F(TransientFailures, EveryAccountStaysWithItsSecretAndRetry)
{
    RawPeer::Options options;
    options.ssl = tlsServerConfiguration();
    ASSERT_FALSE(options.ssl.localCertificate().isNull()) << "openssl is needed for the TLS peers";
    // Every request, on either peer, gets a 503 with Retry-After and a JSON error body. The
    // connection index argument is ignored.
    const auto unavailable = [](const RecordedRequest&, int) {
        return Reply::http(503, {{"Content-Type", "application/json"}, {"Retry-After", "120"}},
                           R"({"error":"backend_error","meta":{"status":503,"msg":"Service Unavailable"}})");
    };
    RawPeer secure(options);
    secure.setHandler(unavailable);
    RawPeer plain;
    plain.setHandler(unavailable);
    // Listening on port 0 makes the system pick a free port. When the server is destroyed at the
    // end of the block, that port is left with nothing listening, so connections to it are
    // refused.
    quint16 deadPort = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        deadPort = closed.serverPort();
    }
    const QString dead = QStringLiteral("127.0.0.1:%1").arg(deadPort);

    struct Failure {
        const char* what;
        QString secureHost;
        QString plainHost;
    };
    // Two rounds over all accounts: first the peers answering 503, then the dead address for both
    // the secure and the plain host.
    for (const Failure& failure : {Failure{"503", hostOf(secure), hostOf(plain)}, Failure{"no connection", dead, dead}}) {
        pointServicesAt(failure.secureHost, failure.plainHost);
        for (const Account& account : accounts(failure.secureHost, failure.plainHost)) {
            SCOPED_TRACE(testing::Message() << account.name << ", " << failure.what);
            // Registers the item with the KeychainCleaner before writing it.
            keychain.add(account.keychainService, account.keychainAccount);
            ASSERT_TRUE(KXKeychain::setPasswordData(account.secret, account.keychainService, account.keychainAccount));
            // A fresh registry holding only this account, so a size of 1 afterwards shows the
            // failure did not remove it.
            QuilloPublishingController registry;
            registry.setServices(QuilloPublishingController::ServiceList{account.service});
            QuilloPublishActionWindowController sheet;
            sheet.setPublishingController(&registry);
            sheet.setDocumentTitle(QStringLiteral("Post"));
            sheet.setDocumentText(QStringLiteral("# Hello\n"));
            // The sheet is presented before publishing, as a user would see it.
            sheet.presentModalWindowController();

            QuilloPublishResultViewController* result = publish(sheet, account.service);
            ASSERT_TRUE(result);
            EXPECT_FALSE(result->published());
            EXPECT_FALSE(result->errorDescription().isEmpty());
            // Compares the text with std::string, since comparing the two const char* values would
            // compare pointers.
            if (failure.what == std::string("503")) {
                // A sentence the writer understands, with the status kept for the details.
                EXPECT_EQ(result->errorLabel()->text(),
                          QStringLiteral("The server at 127.0.0.1 is not available right now (HTTP 503). "
                                         "Try again in a few minutes."));
                EXPECT_TRUE(result->errorLabel()->toolTip().startsWith(QStringLiteral("HTTP 503: ")))
                    << result->errorLabel()->toolTip().toStdString();
            }
            EXPECT_TRUE(result->retryButton()->isEnabled());
            EXPECT_EQ(sheet.selectedService(), account.service);
            ASSERT_TRUE(registry.services());
            EXPECT_EQ(registry.services()->size(), 1);
            // A condition that is never true, so this just runs the event loop for 200 more,
            // giving a late alert or a late removal time to show up before the checks below.
            testsupport::waitUntil([] { return false; }, 200);
            EXPECT_FALSE(anAlertIsUp());
            // The stored bytes must match exactly, so neither a rewrite nor a deletion goes
            // unnoticed.
            EXPECT_EQ(KXKeychain::passwordDataForService(account.keychainService, account.keychainAccount),
                      std::optional<QByteArray>(account.secret));
        }
    }
    // Both peers must have been reached in the 503 round, so the TLS and plain paths were
    // exercised rather than failing before any request was made.
    EXPECT_GT(secure.requestCount(), 0);
    EXPECT_GT(plain.requestCount(), 0);
}

// A WordPress site that knows one password: the accounts' sign-in and posts.
Reply wordPressSite(const RecordedRequest& request, const QString& base)
{
    // Answers XML-RPC like a site whose only password is "site-pw". The password is parameter 1 of
    // wp.getUsersBlogs and parameter 2 of metaWeblog.newPost; anything else, or a wrong password,
    // gets fault 403.
    const XMLRPCCall call = decodeXMLRPCCall(request.body);
    const auto xml = [](const QByteArray& body) { return Reply::http(200, {{"Content-Type", "text/xml"}}, body); };
    if (call.method == QLatin1String("wp.getUsersBlogs")) {
        if (call.parameters.value(1) != QStringLiteral("site-pw"))
            return xml(xmlrpcFault(403, QStringLiteral("Incorrect username or password.")));
        // One blog, with its url and xmlrpc endpoint under base, so signing in succeeds with a
        // blog to post to.
        return xml(xmlrpcResponse(QVariantList{QVariantMap{{QStringLiteral("blogid"), QStringLiteral("1")},
                                                           {QStringLiteral("blogName"), QStringLiteral("Notes")},
                                                           {QStringLiteral("url"), base + QStringLiteral("/")},
                                                           {QStringLiteral("xmlrpc"), base + QStringLiteral("/xmlrpc.php")}}}));
    }
    if (call.method == QLatin1String("metaWeblog.newPost") && call.parameters.value(2) == QStringLiteral("site-pw"))
        return xml(xmlrpcResponse(QStringLiteral("9")));
    return xml(xmlrpcFault(403, QStringLiteral("Incorrect username or password.")));
}

TEST_F(TransientFailures, AWordPressAccountThatAsksForItsPasswordIsAskedNotRemoved)
{
    RawPeer site;
    const QString base = QStringLiteral("http://%1").arg(hostOf(site));
    site.setHandler([base](const RecordedRequest& request, int) { return wordPressSite(request, base); });
    // A second origin on the same host whose port differs from the site's: if the site is on port
    // 1 this is port 2, otherwise port 1.
    const QString otherBase = QStringLiteral("http://127.0.0.1:%1").arg(site.port() == 1 ? 2 : 1);
    // The item named by host only, without a port, which both accounts could match.
    const QString hostOnly = QStringLiteral("Quillo: %1@127.0.0.1").arg(kUser);
    // Three items registered for cleanup: by host only, by the site's origin, and by the other
    // origin.
    for (const QString& item : {hostOnly, QStringLiteral("Quillo: %1@%2").arg(kUser, base),
                                QStringLiteral("Quillo: %1@%2").arg(kUser, otherBase)})
        keychain.add(item, kUser);
    // Only the host-only item holds a password, and "host-pw" is not the site's, so any sign-in
    // with it is refused.
    ASSERT_TRUE(KXKeychain::setPassword(QStringLiteral("host-pw"), hostOnly, kUser));

    // Two accounts of the user on two ports of the host, stored before items were named by site.
    QVariantList root;
    for (const QString& at : {base, otherBase}) {
        // Both accounts have the site as their blog address, but each has its endpoint and blog
        // URL at its own origin.
        auto account = std::make_shared<QPMetaWeblog>(QUrl(at + QStringLiteral("/xmlrpc.php")));
        account->setBlogAddress(base);
        account->setUsername(kUser);
        auto only = std::make_shared<QPMetaWeblogBlog>();
        only->setBlogid(QStringLiteral("1"));
        only->setUrl(QUrl(at + QStringLiteral("/")));
        account->setBlogs({only});
        account->setSelectedBlog(only);
        platform::ArchivedObject archived = account->encodeWithCoder();
        // Removing siteOrigin gives each archived account the stored form the comment above
        // describes.
        archived.values.remove(QStringLiteral("siteOrigin"));
        root.append(QVariant::fromValue(archived));
    }
    ScopedSetting stored(QuilloPublishingController::PublishingServicesKey,
                         platform::KeyedArchiver::archivedDataWithRootObject(root));
    QuilloPublishingController registry;
    // The accounts are read back from the stored setting, as on launch, rather than built in
    // memory.
    registry.setServices(QuilloPublishingController::loadCurrentServices());
    ASSERT_TRUE(registry.services() && registry.services()->size() == 2);
    // The first loaded account; the test requires it to be one that asks for its password before
    // anything is published.
    const auto account = std::static_pointer_cast<QPMetaWeblog>(registry.services()->first());
    ASSERT_TRUE(account->asksForPassword());

    QuilloPublishActionWindowController sheet;
    sheet.setPublishingController(&registry);
    sheet.setDocumentTitle(QStringLiteral("Post"));
    sheet.setDocumentText(QStringLiteral("# Hello\n"));
    sheet.presentModalWindowController();
    const auto entry = account->entryWithText(QStringLiteral("<p>Hello</p>"), QStringLiteral("Post"));
    // A null QString rejects the prompt, standing for cancel; any other value, even an empty one,
    // is typed in and accepted. If no prompt appears within the timeout, the failed expectation is
    // recorded and nothing is answered.
    const auto answerPrompt = [&](const QString& password) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return sheet.passwordPrompt() && sheet.passwordPrompt()->isVisible(); }, timeout));
        QInputDialog* prompt = sheet.passwordPrompt();
        if (!prompt)
            return;
        EXPECT_TRUE(prompt->labelText().contains(kUser)) << prompt->labelText().toStdString();
        EXPECT_EQ(prompt->textEchoMode(), QLineEdit::Password);
        if (password.isNull()) {
            prompt->reject();
            return;
        }
        prompt->setTextValue(password);
        prompt->accept();
    };
    // Keeps the detail view from before the answer, so only a new result view counts. Without it,
    // the second and third publishes would return the result left by the previous attempt.
    const auto resultAfter = [&](const std::function<void()>& answer) {
        QWidget* before = sheet.detailViewController();
        answer();
        testsupport::waitUntil(
            [&] {
                auto* result = qobject_cast<QuilloPublishResultViewController*>(sheet.detailViewController());
                return result && result != before;
            },
            timeout);
        return qobject_cast<QuilloPublishResultViewController*>(sheet.detailViewController());
    };

    // Asked, and the question turned down: the failure stands, with Retry.
    sheet.blogSelectionViewControllerDidSelectService(nullptr, account);
    sheet.publishEntry(entry);
    // QString() is null, so the prompt is rejected.
    auto* result = resultAfter([&] { answerPrompt(QString()); });
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->published());
    EXPECT_TRUE(result->retryButton()->isEnabled());

    // A wrong password: refused, and the account still stays.
    sheet.publishEntry(entry);
    // "wrong" reaches the site and gets the 403 fault back.
    result = resultAfter([&] { answerPrompt(QStringLiteral("wrong")); });
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->published());
    EXPECT_TRUE(result->retryButton()->isEnabled());
    // After a refused password, both loaded accounts are still in the registry.
    EXPECT_EQ(registry.services()->size(), 2);

    // The right one signs in and the post goes out.
    sheet.publishEntry(entry);
    // With "site-pw", both wp.getUsersBlogs and metaWeblog.newPost succeed on the site.
    result = resultAfter([&] { answerPrompt(QStringLiteral("site-pw")); });
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->published()) << result->errorDescription().toStdString();
    EXPECT_FALSE(account->asksForPassword());
    // The account now holds the password that was typed in.
    EXPECT_EQ(account->password(), QStringLiteral("site-pw"));
    EXPECT_EQ(registry.services()->size(), 2);
    EXPECT_FALSE(anAlertIsUp());
    // The other account may still own the old password.
    EXPECT_EQ(KXKeychain::passwordForService(hostOnly, kUser), QStringLiteral("host-pw"));
}

} // namespace
