// Publishing while the desktop's keyring cannot be used: locked (the unlock prompt cannot be
// shown) or missing altogether (no Secret Service). For every kind of account the publish sheet
// ends in a failure whose message names the keyring; the account stays in the registry, nobody
// is told it was disabled, and its secret stays stored. And a WordPress password kept the old
// way, found while the keyring is locked, is moved once the keyring is unlocked, and publishes.

#include "PublishingTestSupport.h"

#include "publishing-ui/common/QPHTMLOptionsViewController.h"
#include "publishing-ui/scriptogram/QPScriptogramOptionsViewController.h"
#include "publishing-ui/sheet/QuilloPublishActionWindowController.h"
#include "publishing-ui/sheet/QuilloPublishResultViewController.h"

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
#include "support/KeyringChild.h"
#include "support/KeyringUnlock.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One account of each kind, as the registry would hold it, with the keychain item it reads.
struct Account {
    const char* name;
    std::function<std::shared_ptr<QPPublishingService>()> make;
    QString keychainService;
    QString keychainAccount;
    QByteArray secret;
};

QList<Account> accounts()
{
    auto blog = std::make_shared<QPMetaWeblogBlog>();
    blog->setBlogid(QStringLiteral("1"));
    blog->setUrl(QUrl(QStringLiteral("https://blog.example/")));
    auto bloggerBlog = std::make_shared<QPBloggerBlog>();
    bloggerBlog->blogid = QStringLiteral("b1");
    bloggerBlog->url = QUrl(QStringLiteral("http://one.blogspot.example/"));
    auto notebook = std::make_shared<QPEvernoteNotebook>();
    notebook->notebookid = QStringLiteral("nb-1");
    notebook->name = QStringLiteral("Inbox");
    notebook->defaultNotebook = true;

    QPBloggerCredentials bloggerRecord;
    bloggerRecord.accessToken = QStringLiteral("acc");
    bloggerRecord.refreshToken = QStringLiteral("ref");
    bloggerRecord.expirationDate = QDateTime::currentDateTimeUtc().addDays(1);
    bloggerRecord.userid = QStringLiteral("g-1");
    QPEvernoteCredentials evernoteRecord;
    evernoteRecord.userID = QStringLiteral("31");
    evernoteRecord.authenticationToken = QStringLiteral("tok");
    evernoteRecord.noteStoreURL = QStringLiteral("https://www.evernote.com/shard/s1/notestore");
    QPTumblrCredentials tumblrRecord;
    tumblrRecord.authenticationToken = QStringLiteral("t");
    tumblrRecord.tokenSecret = QStringLiteral("s");

    return {
        {"WordPress",
         [blog] {
             auto a = std::make_shared<QPMetaWeblog>(QUrl(QStringLiteral("https://blog.example/xmlrpc.php")));
             a->setBlogAddress(QStringLiteral("https://blog.example"));
             a->setUsername(QStringLiteral("ada"));
             a->setBlogs({blog});
             a->setSelectedBlog(blog);
             return a;
         },
         QStringLiteral("Quillo: ada@https://blog.example:443"), QStringLiteral("ada"), "s3cret"},
        {"Blogger",
         [bloggerBlog] {
             auto a = std::make_shared<QPBlogger>();
             a->setUserid(QStringLiteral("g-1"));
             a->setBlogs({bloggerBlog});
             a->setSelectedBlog(bloggerBlog);
             return a;
         },
         QPBlogger::serviceIdentifier(), QStringLiteral("g-1"), bloggerRecord.archivedData()},
        {"Evernote",
         [notebook] {
             auto a = std::make_shared<QPEvernote>();
             a->setUserID(QStringLiteral("31"));
             a->setNotebooks({notebook});
             return a;
         },
         QPEvernote::serviceIdentifier(), QStringLiteral("31"), evernoteRecord.archivedData()},
        {"Tumblr",
         [] {
             auto a = std::make_shared<QPTumblr>();
             a->setUsername(QStringLiteral("bea"));
             a->setBlogs({std::make_shared<QPTumblrBlog>(QStringLiteral("https://bea.tumblr.example/"), QStringLiteral("bea"))});
             return a;
         },
         QPTumblr::serviceIdentifier(), QStringLiteral("bea"), tumblrRecord.archivedData()},
        {"Medium",
         [] {
             auto a = std::make_shared<QPMedium>();
             a->setUserId(QStringLiteral("u-1"));
             a->setUsername(QStringLiteral("cy"));
             return a;
         },
         QPMedium::serviceIdentifier(), QStringLiteral("cy"), "token"},
        {"Scriptogram",
         [] {
             auto a = std::make_shared<QPScriptogram>();
             a->setUsername(QStringLiteral("dee"));
             return a;
         },
         QPScriptogram::serviceIdentifier(), QStringLiteral("dee"), "id-77"},
    };
}

QString childRole()
{
    return testsupport::keyringChildRole();
}

// Publishes a document to the account through the sheet and checks what the user is told.
void publishThroughTheSheet(const Account& account)
{
    SCOPED_TRACE(account.name);
    QuilloPublishingController registry;
    const auto service = account.make();
    registry.setServices(QuilloPublishingController::ServiceList{service});
    QuilloPublishActionWindowController sheet;
    sheet.setPublishingController(&registry);
    sheet.setDocumentTitle(QStringLiteral("Post"));
    sheet.setDocumentText(QStringLiteral("# Hello\n"));
    sheet.presentModalWindowController();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return qobject_cast<QPPublishingOptionsViewController*>(sheet.detailViewController()) != nullptr; }, 20000));
    QPushButton* publish = nullptr;
    for (QPushButton* button : sheet.detailViewController()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Publish"))
            publish = button;
    ASSERT_TRUE(publish);
    publish->click();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return qobject_cast<QuilloPublishResultViewController*>(sheet.detailViewController()) != nullptr; }, 20000));
    auto* result = qobject_cast<QuilloPublishResultViewController*>(sheet.detailViewController());
    EXPECT_FALSE(result->published());
    EXPECT_TRUE(result->errorDescription().contains(QStringLiteral("keyring"))) << result->errorDescription().toStdString();
    // Retry stays possible: the account was not taken away.
    EXPECT_EQ(sheet.selectedService(), service);
    ASSERT_TRUE(registry.services());
    EXPECT_EQ(registry.services()->size(), 1);
    testsupport::waitUntil([] { return false; }, 250);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            ADD_FAILURE() << "an alert: " << box->text().toStdString();
}

// Runs this test again in a child process with the role set, with no display to show an unlock
// prompt on.
void runChild(const QString& role, QProcessEnvironment environment, const QString& program, const QStringList& arguments)
{
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    testsupport::runKeyringChild(role, environment, program, arguments, 180000);
}

void quietFeedback()
{
    QuilloFeedbackController::sharedFeedbackController().setPromptPresenter(
        [](const QuilloFeedbackController::Prompt&) { return QuilloFeedbackController::PromptAnswer::OtherButton; });
}

TEST(KeyringDuringPublishing, ALockedKeyringKeepsEveryAccount)
{
    if (childRole() == u"store") {
        for (const Account& account : accounts())
            ASSERT_TRUE(KXKeychain::setPasswordData(account.secret, account.keychainService, account.keychainAccount))
                << account.name;
        return;
    }
    if (childRole() == u"locked") {
        quietFeedback();
        for (const Account& account : accounts())
            publishThroughTheSheet(account);
        // Every secret is still there, locked.
        for (const Account& account : accounts()) {
            platform::Error error;
            const auto listed = KXKeychain::accountsForService(account.keychainService, &error);
            EXPECT_TRUE(listed && !listed->isEmpty()) << account.name << " " << error.code;
            error = {};
            EXPECT_FALSE(KXKeychain::passwordDataForService(account.keychainService, account.keychainAccount, &error));
            EXPECT_EQ(error.code, KXKeychainErrorLocked) << account.name;
        }
        return;
    }
    // A bus and keyring of their own: the secrets are stored, the keyring locked as a user locks
    // it, and then the accounts publish, with no display to show an unlock prompt on.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    testsupport::runWithLockedKeyring(environment, 180000);
}

TEST(KeyringDuringPublishing, AMissingKeyringKeepsEveryAccount)
{
    if (childRole() == u"nobus") {
        quietFeedback();
        for (const Account& account : accounts())
            publishThroughTheSheet(account);
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/quillo-no-bus"));
    runChild(QStringLiteral("nobus"), environment, QCoreApplication::applicationFilePath(), {});
}

// What publishing through the sheet ended in: the result, and whether an alert came up.
struct SheetOutcome {
    bool published = false;
    QString error;
    bool alert = false;
};

SheetOutcome publishWith(QuilloPublishingController& registry, const std::shared_ptr<QPPublishingService>& service)
{
    SheetOutcome outcome;
    QuilloPublishActionWindowController sheet;
    sheet.setPublishingController(&registry);
    sheet.setDocumentTitle(QStringLiteral("Post"));
    sheet.setDocumentText(QStringLiteral("# Hello\n"));
    sheet.presentModalWindowController();
    sheet.blogSelectionViewControllerDidSelectService(nullptr, service);
    sheet.publishEntry(service->entryWithText(QStringLiteral("<p>Hello</p>"), QStringLiteral("Post")));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return qobject_cast<QuilloPublishResultViewController*>(sheet.detailViewController()) != nullptr; }, 20000));
    if (auto* result = qobject_cast<QuilloPublishResultViewController*>(sheet.detailViewController())) {
        outcome.published = result->published();
        outcome.error = result->errorDescription();
    }
    testsupport::waitUntil([] { return false; }, 250);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            outcome.alert = true;
    return outcome;
}

// An account stored before keychain items were named by site keeps its password in the item
// named by the host alone, which the account's own item takes over when the accounts load. When
// the keyring is locked at that moment, the move waits: publishing fails naming the keyring, and
// the account stays, also when the list is stored meanwhile. Once the user unlocks the keyring,
// the next publish moves the password and goes out.
TEST(KeyringDuringPublishing, AWordPressPasswordFromBeforeMovesOnceTheKeyringIsUnlocked)
{
    const QString user = QStringLiteral("wp-from-before");
    const QString hostOnly = QStringLiteral("Quillo: %1@127.0.0.1").arg(user);
    if (childRole() == u"store") {
        ASSERT_TRUE(KXKeychain::setPassword(QStringLiteral("site-pw"), hostOnly, user));
        return;
    }
    if (childRole() != u"locked") {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        testsupport::runWithLockedKeyring(environment, 180000);
        return;
    }
    quietFeedback();
    peers::RawPeer site;
    const QString base = QStringLiteral("http://%1").arg(pubtest::hostOf(site));
    QStringList passwordsSent;
    QMutex sentLock;
    site.setHandler([&](const peers::RecordedRequest& request, int) {
        const pubtest::XMLRPCCall call = pubtest::decodeXMLRPCCall(request.body);
        const auto xml = [](const QByteArray& body) { return peers::Reply::http(200, {{"Content-Type", "text/xml"}}, body); };
        if (call.method == QLatin1String("metaWeblog.newPost")) {
            QMutexLocker lock(&sentLock);
            passwordsSent << call.parameters.value(2).toString();
            if (call.parameters.value(2) == QStringLiteral("site-pw"))
                return xml(pubtest::xmlrpcResponse(QStringLiteral("9")));
        }
        return xml(pubtest::xmlrpcFault(403, QStringLiteral("Incorrect username or password.")));
    });

    auto before = std::make_shared<QPMetaWeblog>(QUrl(base + QStringLiteral("/xmlrpc.php")));
    before->setBlogAddress(base);
    before->setUsername(user);
    auto only = std::make_shared<QPMetaWeblogBlog>();
    only->setBlogid(QStringLiteral("1"));
    only->setUrl(QUrl(base + QStringLiteral("/")));
    before->setBlogs({only});
    before->setSelectedBlog(only);
    platform::ArchivedObject archived = before->encodeWithCoder();
    archived.values.remove(QStringLiteral("siteOrigin"));
    pubtest::ScopedSetting stored(QuilloPublishingController::PublishingServicesKey,
                                  platform::KeyedArchiver::archivedDataWithRootObject(QVariantList{QVariant::fromValue(archived)}));
    const auto accountOf = [](const QuilloPublishingController& registry) {
        return registry.services() && registry.services()->size() == 1
                   ? std::dynamic_pointer_cast<QPMetaWeblog>(registry.services()->first())
                   : nullptr;
    };

    // Loaded while the keyring is locked: nothing could move.
    QuilloPublishingController registry;
    auto account = accountOf(registry);
    ASSERT_TRUE(account);
    EXPECT_TRUE(account->awaitsKeyring());
    SheetOutcome outcome = publishWith(registry, account);
    EXPECT_FALSE(outcome.published);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("keyring"))) << outcome.error.toStdString();
    EXPECT_FALSE(outcome.alert);
    EXPECT_EQ(accountOf(registry), account);
    // The list stored meanwhile, with the account's site, and loaded again: the move still waits.
    registry.updatePublishingService(account);
    QuilloPublishingController reloaded;
    account = accountOf(reloaded);
    ASSERT_TRUE(account);
    EXPECT_TRUE(account->awaitsKeyring());

    // The user unlocks the keyring.
    QString why;
    ASSERT_TRUE(testsupport::unlockDefaultKeyring("pw", &why)) << why.toStdString();
    ASSERT_TRUE(KXKeychain::passwordForService(hostOnly, user).has_value());

    outcome = publishWith(reloaded, account);
    EXPECT_TRUE(outcome.published) << outcome.error.toStdString();
    EXPECT_FALSE(outcome.alert);
    EXPECT_EQ(accountOf(reloaded), account);
    EXPECT_FALSE(account->awaitsKeyring());
    EXPECT_EQ(account->password(), QStringLiteral("site-pw"));
    EXPECT_FALSE(KXKeychain::passwordForService(hostOnly, user).has_value());
    QMutexLocker lock(&sentLock);
    EXPECT_EQ(passwordsSent, QStringList{QStringLiteral("site-pw")});
    KXKeychain::deletePasswordForService(account->serviceIdentifier(), user);
}

} // namespace
