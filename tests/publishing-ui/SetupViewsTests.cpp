// The setup views of the publishing preferences over real widgets and real services against
// their loopback peers: when the primary button may be pressed, what a refused sign-in shows, and
// that a second press while a sign-in runs starts no second one.

#include "PublishingTestSupport.h"

#include "publishing-ui/blogger/QPBloggerSetupViewController.h"
#include "publishing-ui/common/QuilloPublishingActivityView.h"
#include "publishing-ui/common/SetupErrorLine.h"
#include "publishing-ui/evernote/QPEvernoteOAuthViewController.h"
#include "publishing-ui/medium/QPMediumSetupViewController.h"
#include "publishing-ui/preferences/QuilloPublishingNotifications.h"
#include "publishing-ui/scriptogram/QPScriptogramSetupViewController.h"
#include "publishing-ui/tumblr/QPTumblrSetupViewController.h"
#include "publishing-ui/wordpress/QPWordPressSetupViewController.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/blogger/QPBlogger.h"
#include "publishing/blogger/QPBloggerOAuth2Client.h"
#include "publishing/medium/QPMedium.h"
#include "publishing/tumblr/QPTumblr.h"

#include "app/shell/WebPageOpener.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace pubtest;
using peers::RawPeer;
using peers::Reply;

namespace {

// Types into a field as the keyboard does, and empties it the same way.
void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

// The shape the form setups share: fields that must all hold text before the primary button can
// be pressed.
struct FormSetup {
    const char* name;
    std::function<QWidget*()> make;
    std::function<QList<QLineEdit*>(QWidget*)> fields;
    std::function<QPushButton*(QWidget*)> primary;
    const char* primaryTitle;
};

const FormSetup formSetups[] = {
    {"Scriptogram", [] { return new QPScriptogramSetupViewController(); },
     [](QWidget* w) { return QList<QLineEdit*>{static_cast<QPScriptogramSetupViewController*>(w)->scriptogramIdTextField()}; },
     [](QWidget* w) { return static_cast<QPScriptogramSetupViewController*>(w)->signInButton(); }, "Sign In"},
    {"Medium", [] { return new QPMediumSetupViewController(); },
     [](QWidget* w) { return QList<QLineEdit*>{static_cast<QPMediumSetupViewController*>(w)->mediumTokenTextField()}; },
     [](QWidget* w) { return static_cast<QPMediumSetupViewController*>(w)->signInButton(); }, "Sign In"},
    {"Tumblr", [] { return new QPTumblrSetupViewController(); },
     [](QWidget* w) {
         auto* v = static_cast<QPTumblrSetupViewController*>(w);
         return QList<QLineEdit*>{v->usernameTextField(), v->passwordTextField()};
     },
     [](QWidget* w) { return static_cast<QPTumblrSetupViewController*>(w)->signInButton(); }, "Sign In"},
    {"WordPress address", [] { return new QPWordPressSetupViewController(); },
     [](QWidget* w) { return QList<QLineEdit*>{static_cast<QPWordPressSetupViewController*>(w)->hostTextField()}; },
     [](QWidget* w) { return static_cast<QPWordPressSetupViewController*>(w)->nextButton(); }, "Next"},
    {"WordPress credentials",
     [] {
         auto* view = new QPWordPressSetupViewController();
         view->presentStepTwo();
         return view;
     },
     [](QWidget* w) {
         auto* v = static_cast<QPWordPressSetupViewController*>(w);
         return QList<QLineEdit*>{v->usernameTextField(), v->passwordTextField()};
     },
     [](QWidget* w) { return static_cast<QPWordPressSetupViewController*>(w)->nextButton(); }, "Sign In"},
};

TEST(SetupViews, ThePrimaryButtonWaitsForEveryField)
{
    for (const FormSetup& setup : formSetups) {
        std::unique_ptr<QWidget> view(setup.make());
        const QList<QLineEdit*> fields = setup.fields(view.get());
        QPushButton* primary = setup.primary(view.get());
        EXPECT_EQ(primary->text(), QString::fromLatin1(setup.primaryTitle)) << setup.name;
        EXPECT_FALSE(primary->isEnabled()) << setup.name;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            typeInto(fields.at(i), QStringLiteral("x"));
            EXPECT_EQ(primary->isEnabled(), i == fields.size() - 1) << setup.name << " field " << i;
        }
        typeInto(fields.first(), QString());
        EXPECT_FALSE(primary->isEnabled()) << setup.name;
        typeInto(fields.first(), QStringLiteral("y"));
        EXPECT_TRUE(primary->isEnabled()) << setup.name;
    }
}

// The error line lies over the description; the description's links (Medium's token page, the
// Blogger page again) must still take the clicks.
TEST(SetupViews, NothingCoversTheDescription)
{
    for (const FormSetup& setup : formSetups) {
        std::unique_ptr<QWidget> view(setup.make());
        view->show();
        for (QLabel* label : view->findChildren<QLabel*>()) {
            const QPoint centre = label->mapTo(view.get(), label->rect().center());
            if (label->text().isEmpty() || !label->isVisible() || !view->rect().contains(centre))
                continue;
            EXPECT_EQ(view->childAt(centre), label) << setup.name << ": " << label->text().toStdString();
        }
    }
}

class SetupSignIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString reason;
        ASSERT_TRUE(keychainAvailable(&reason)) << reason.toStdString();
        RawPeer::Options options;
        options.ssl = tlsServerConfiguration();
        ASSERT_FALSE(options.ssl.localCertificate().isNull()) << "openssl is needed for the TLS peers";
        peer = std::make_unique<RawPeer>(options);
        plain = std::make_unique<RawPeer>();
        for (const QString& key : {QPServiceSettings::TumblrSignInHostKey, QPServiceSettings::TumblrAPIHostKey,
                                   QPServiceSettings::MediumWebHostKey, QPServiceSettings::MediumAPIHostKey})
            settings.push_back(std::make_unique<ScopedSetting>(key, hostOf(*peer)));
        auto& center = platform::NotificationCenter::defaultCenter();
        center.addObserver(QuilloPublishingDidFinishServiceSetupNotification, nullptr,
                           [this](const platform::Notification&) { ++finished; }, &observations);
        center.addObserver(QuilloPublishingDidCancelServiceSetupNotification, nullptr,
                           [this](const platform::Notification&) { ++cancelled; }, &observations);
        center.addObserver(QuilloPublishingDidFailServiceSetupNotification, nullptr,
                           [this](const platform::Notification&) { ++failed; }, &observations);
    }
    void TearDown() override { platform::NotificationCenter::defaultCenter().removeObservers(&observations); }

    std::unique_ptr<RawPeer> peer;
    std::unique_ptr<RawPeer> plain;
    std::vector<std::unique_ptr<ScopedSetting>> settings;
    QObject observations;
    int finished = 0;
    int cancelled = 0;
    int failed = 0;
};

// A refused sign-in shows the service's words in the error line and keeps the sheet open; the
// Tumblr and WordPress views empty the password. Pressed twice while it runs, one sign-in goes out.
TEST_F(SetupSignIn, ARefusedSignInIsShownInPlace)
{
    const QByteArray refusal = R"({"meta":{"status":401,"msg":"Not Authorized"},"response":[]})";
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        RawPeer* peer;
        Reply reply;
        QStringList typed;
        QString error;
        bool passwordEmptied;
    };
    const Case cases[] = {
        {"Tumblr", [] { return new QPTumblrSetupViewController(); }, peer.get(),
         Reply::http(401, {{"Content-Type", "application/json"}}, refusal), {QStringLiteral("ada"), QStringLiteral("pw")},
         QStringLiteral("Invalid username or password"), true},
        {"Medium", [] { return new QPMediumSetupViewController(); }, peer.get(),
         Reply::http(401, {{"Content-Type", "application/json"}}, R"({"errors":[{"message":"Token was invalid.","code":6003}]})"),
         {QStringLiteral("bad-token")}, QStringLiteral("Token was invalid."), false},
        {"WordPress address", [] { return new QPWordPressSetupViewController(); }, plain.get(), Reply::http(200, {{"Content-Type", "text/html"}}, "<html><head></head></html>"),
         {QStringLiteral("http://127.0.0.1:%1/blog").arg(plain->port())},
         QStringLiteral("WordPress XML-RPC interface not found. Confirm that the given address points to a WordPress blog."),
         false},
    };
    for (const Case& c : cases) {
        const int before = c.peer->requestCount();
        c.peer->enqueue(c.reply);
        std::unique_ptr<QWidget> view(c.make());
        // The fields a user sees (a step waiting off to the side is not seen), top to bottom.
        QList<QLineEdit*> fields;
        for (QLineEdit* field : view->findChildren<QLineEdit*>()) {
            const int x = field->mapTo(view.get(), QPoint()).x();
            if (x >= 0 && x < view->width())
                fields.append(field);
        }
        std::sort(fields.begin(), fields.end(), [](QLineEdit* a, QLineEdit* b) {
            return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
        });
        for (qsizetype i = 0; i < c.typed.size(); ++i)
            typeInto(fields.at(i), c.typed.at(i));
        QPushButton* primary = nullptr;
        for (QPushButton* button : view->findChildren<QPushButton*>())
            if (button->isDefault())
                primary = button;
        ASSERT_TRUE(primary) << c.name;
        ASSERT_TRUE(primary->isEnabled()) << c.name;
        primary->click();
        primary->click();
        auto* errorLabel = view->findChild<SetupErrorLine*>();
        ASSERT_TRUE(errorLabel) << c.name;
        ASSERT_TRUE(testsupport::waitUntil([&] { return errorLabel->isShowingError(); }, timeout)) << c.name;
        settle(100);
        EXPECT_EQ(c.peer->requestCount() - before, 1) << c.name;
        bool found = false;
        for (QLabel* label : view->findChildren<QLabel*>())
            found = found || label->text().contains(c.error.toHtmlEscaped());
        EXPECT_TRUE(found) << c.name << ": " << c.error.toStdString();
        if (c.passwordEmptied)
            EXPECT_TRUE(fields.last()->text().isEmpty()) << c.name;
        EXPECT_EQ(finished + failed + cancelled, 0) << c.name;
    }
}

// Blogger: the setup sends the browser to Google's page (with the loopback redirect) and waits
// with a Cancel button; cancelling ends the wait, so a late answer from the browser reaches nobody.
TEST_F(SetupSignIn, BloggerWaitsForTheBrowserAndCancelEndsTheWait)
{
    QList<QUrl> opened;
    WebPageOpener::shared().setHandler([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    ScopedSetting accounts(QPServiceSettings::BloggerAccountsHostKey, hostOf(*peer));
    QDialog sheet;
    auto view = std::make_unique<QPBloggerSetupViewController>();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opened.isEmpty(); }, timeout));
    WebPageOpener::shared().setHandler({});
    EXPECT_EQ(opened.first(), view->authorizationURL());
    EXPECT_EQ(view->activityView()->text(), QStringLiteral("Waiting for Google…"));
    EXPECT_TRUE(view->activityView()->displayingProgress());
    EXPECT_EQ(view->cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(view->primaryButton());
    const QUrlQuery page(opened.first());
    const QUrl redirect(page.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));

    // In its sheet, Return (typed in the browser's page, say) does not end the wait: only Cancel does.
    sheet.setFixedSize(view->size());
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view.get());
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(view->childAt(view->descriptionLabel()->geometry().center()), view->descriptionLabel());

    // The page asked for again, or a desktop without a browser: the page's address is offered for
    // copying too, and the wait goes on.
    struct Again {
        bool opens;
        const char* says;
    };
    EXPECT_FALSE(view->addressField()->isVisible());
    for (const Again& again : {Again{true, "If the page did not open"}, Again{false, "could not open a browser"}}) {
        WebPageOpener::shared().setHandler([&](const QUrl& url) {
            opened.append(url);
            return again.opens;
        });
        view->openAuthorizationPage();
        WebPageOpener::shared().setHandler({});
        EXPECT_EQ(opened.last(), view->authorizationURL()) << again.says;
        EXPECT_TRUE(view->addressField()->isVisible()) << again.says;
        EXPECT_EQ(QUrl(view->addressField()->text()), view->authorizationURL()) << again.says;
        EXPECT_TRUE(view->addressField()->isReadOnly()) << again.says;
        EXPECT_TRUE(view->descriptionLabel()->text().contains(QString::fromUtf8(again.says))) << again.says;
        EXPECT_EQ(view->activityView()->text(), QStringLiteral("Waiting for Google…")) << again.says;
    }

    view->cancelButton()->click();
    EXPECT_EQ(cancelled, 1);
    view.reset();
    QUrl late = redirect;
    late.setQuery(QStringLiteral("code=late&state=") + page.queryItemValue(QStringLiteral("state")));
    EXPECT_EQ(browserGet(late), 0);
    EXPECT_EQ(peer->requestCount(), 0);
    EXPECT_EQ(finished + failed, 0);
}

// The Evernote sign-in page hands the callback over once and never loads it; every other
// address is left to the page.
TEST(EvernoteSignInPage, TheCallbackIsCaughtOnceAndNeverLoaded)
{
    struct Recorder : QPEvernoteOAuthDelegate {
        QList<QUrl> callbacks;
        void oauthViewControllerDidCancel(QPEvernoteOAuthViewController*) override {}
        void oauthViewControllerDidFailWithError(QPEvernoteOAuthViewController*, const platform::Error&) override {}
        void oauthViewControllerReceivedOAuthCallbackURL(QPEvernoteOAuthViewController*, const QUrl& url) override
        {
            callbacks.append(url);
        }
        void oauthViewControllerDidFinishLoadingView(QPEvernoteOAuthViewController*) override {}
    } recorder;
    QPEvernoteOAuthViewController page(QUrl(QStringLiteral("about:blank")), QStringLiteral("en-key://response"), &recorder);
    EXPECT_TRUE(page.decidePolicyForNavigation(QUrl(QStringLiteral("https://www.evernote.example/Login.action"))));
    const QUrl callback(QStringLiteral("en-key://response?oauth_token=t&oauth_verifier=v"));
    EXPECT_FALSE(page.decidePolicyForNavigation(callback));
    EXPECT_FALSE(page.decidePolicyForNavigation(callback));
    ASSERT_EQ(recorder.callbacks.size(), 1);
    EXPECT_EQ(recorder.callbacks.first(), callback);
}

} // namespace
