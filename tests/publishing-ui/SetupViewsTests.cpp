// The setup views of the publishing preferences over real widgets and real services against
// their loopback peers: when the primary button may be pressed, what a refused sign-in shows, and
// that a second press while a sign-in runs starts no second one.

#include "PublishingTestSupport.h"
#include "SetupFailureChecks.h"

#include "publishing-ui/blogger/QPBloggerSetupViewController.h"
#include "publishing-ui/common/QPSetupViewController.h"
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
#include "platform/ChildEnvironment.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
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
// The words show whole above the buttons, which stay on the screen, even when a server sends a
// page of them.
TEST_F(SetupSignIn, ARefusedSignInIsShownInPlace)
{
    const QByteArray refusal = R"({"meta":{"status":401,"msg":"Not Authorized"},"response":[]})";
    QString pageOfWords;
    for (int word = 0; pageOfWords.size() < 30000; ++word)
        pageOfWords += QStringLiteral("refusal%1 ").arg(word);
    pageOfWords.resize(29999);
    pageOfWords += QLatin1Char('.');
    const QByteArray pageRefusal = QJsonDocument(QJsonObject{{QStringLiteral("errors"),
                                                              QJsonArray{QJsonObject{{QStringLiteral("message"), pageOfWords},
                                                                                     {QStringLiteral("code"), 6003}}}}})
                                       .toJson(QJsonDocument::Compact);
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
        {"Medium, a page of 30,000 characters", [] { return new QPMediumSetupViewController(); }, peer.get(),
         Reply::http(401, {{"Content-Type", "application/json"}}, pageRefusal), {QStringLiteral("bad-token")}, pageOfWords,
         false},
    };
    for (const Case& c : cases) {
        const int before = c.peer->requestCount();
        c.peer->enqueue(c.reply);
        std::unique_ptr<QWidget> view(c.make());
        view->show();
        view->move(view->screen()->availableGeometry().topLeft());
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
        expectFailureShownWhole(qobject_cast<QPSetupViewController*>(view.get()), c.error, c.name);
    }
}

namespace {

// An environment variable set for a while, put back as it was.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_value;
};

// The command line of every process this test may read, each as its arguments joined by blanks.
QStringList everyCommandLine()
{
    QStringList lines;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toInt(&number);
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (number && file.open(QIODevice::ReadOnly))
            lines.append(QString::fromLocal8Bit(file.readAll().replace('\0', ' ')));
    }
    return lines;
}

} // namespace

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
    EXPECT_EQ(view->activityView()->text(), QStringLiteral("Waiting for Google…"));
    EXPECT_TRUE(view->activityView()->displayingProgress());
    EXPECT_EQ(view->cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(view->primaryButton());
    const QUrlQuery page(view->authorizationURL());
    const QUrl redirect(page.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));
    // The browser is opened on the listener's one-time address, which leads to the page.
    EXPECT_EQ(opened.first().host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(opened.first().port(), redirect.port());
    EXPECT_EQ(QUrl::fromEncoded(browserPage(opened.first()).location), view->authorizationURL());

    // In its sheet, Return (typed in the browser's page, say) does not end the wait: only Cancel does.
    sheet.setFixedSize(view->size());
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view.get());
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(view->childAt(view->descriptionLabel()->geometry().center()), view->descriptionLabel());

    // The page asked for again, or a desktop without a browser: a new sign-in (a new state and
    // listener) replaces the one that waited, its one-time address goes to the opener, and its
    // page's own address is offered for copying too; the wait goes on.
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
        const QUrl before = view->authorizationURL();
        view->openAuthorizationPageAgain();
        WebPageOpener::shared().setHandler({});
        EXPECT_EQ(opened.last().host(), QStringLiteral("127.0.0.1")) << again.says;
        EXPECT_NE(opened.last().port(), opened.at(opened.size() - 2).port()) << again.says;
        EXPECT_NE(QUrlQuery(view->authorizationURL()).queryItemValue(QStringLiteral("state")),
                  QUrlQuery(before).queryItemValue(QStringLiteral("state")))
            << again.says;
        EXPECT_EQ(QUrl::fromEncoded(browserPage(opened.last()).location), view->authorizationURL()) << again.says;
        EXPECT_TRUE(view->addressField()->isVisible()) << again.says;
        EXPECT_EQ(QUrl(view->addressField()->text()), view->authorizationURL()) << again.says;
        EXPECT_TRUE(view->addressField()->isReadOnly()) << again.says;
        EXPECT_TRUE(view->descriptionLabel()->text().contains(QString::fromUtf8(again.says))) << again.says;
        EXPECT_EQ(view->activityView()->text(), QStringLiteral("Waiting for Google…")) << again.says;
    }

    view->cancelButton()->click();
    EXPECT_EQ(cancelled, 1);
    const QUrlQuery last(view->authorizationURL());
    const QUrl lastRedirect(last.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    view.reset();
    QUrl late = lastRedirect;
    late.setQuery(QStringLiteral("code=late&state=") + last.queryItemValue(QStringLiteral("state")));
    EXPECT_EQ(browserGet(late), 0);
    EXPECT_EQ(browserGet(opened.last()), 0) << "the address leads nowhere once the wait ended";
    EXPECT_EQ(peer->requestCount(), 0);
    EXPECT_EQ(finished + failed, 0);
}

// A Blogger sign-in that ends without the account is shown in the setup, which stays open:
// Google's refusal (never taken for the user's Cancel) and a second load of the one-time address
// alike. "Open the page again", offered in the failure's line, starts a new sign-in on a new
// address, which the user's browser completes, and the account is handed over.
TEST_F(SetupSignIn, AnEndedBloggerSignInIsShownAndOpeningThePageAgainSignsIn)
{
    QList<QUrl> opened;
    WebPageOpener::shared().setHandler([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    ScopedSetting accounts(QPServiceSettings::BloggerAccountsHostKey, hostOf(*peer));
    ScopedSetting api(QPServiceSettings::BloggerAPIHostKey, hostOf(*peer));
    KeychainCleaner keychain;
    keychain.add(QPBlogger::serviceIdentifier(), QStringLiteral("g-1"));
    // The provider's redirect back to the loopback address of the page the address forwarded to.
    const auto back = [](const QUrl& address, const QString& pair) {
        const BrowserPage forwarded = browserPage(address);
        EXPECT_EQ(forwarded.status, 302);
        const QUrlQuery query(QUrl::fromEncoded(forwarded.location, QUrl::StrictMode));
        QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        redirect.setQuery(pair + QStringLiteral("&state=")
                          + QUrl::toPercentEncoding(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)));
        return redirect;
    };
    struct Ending {
        const char* what;
        std::function<void(const QUrl& address)> browser;
        QString says;
    };
    const Ending endings[] = {
        {"Google refuses",
         [&](const QUrl& address) { EXPECT_EQ(browserGet(back(address, QStringLiteral("error=access_denied"))), 403); },
         QStringLiteral("Google refused the sign-in")},
        {"the address is loaded twice",
         [](const QUrl& address) {
             EXPECT_EQ(browserPage(address).status, 302);
             EXPECT_EQ(browserPage(address).status, 403);
         },
         QStringLiteral("its page was opened twice")},
    };
    const peers::Headers json{{"Content-Type", "application/json; charset=UTF-8"}};
    for (const Ending& ending : endings) {
        opened.clear();
        finished = 0;
        auto view = std::make_unique<QPBloggerSetupViewController>();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !opened.isEmpty(); }, timeout)) << ending.what;
        ending.browser(opened.last());
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->errorLine()->isShowingError(); }, timeout)) << ending.what;
        EXPECT_TRUE(view->errorLabel()->text().contains(ending.says)) << ending.what;
        EXPECT_FALSE(view->isBusy()) << ending.what;
        EXPECT_EQ(finished + failed + cancelled, 0) << ending.what << ": the setup stays";

        // The failure's line offers the page again.
        QStringList links;
        for (const auto& match : QRegularExpression(QStringLiteral("href=\"([^\"]+)\"")).globalMatch(view->errorLabel()->text()))
            if (match.captured(1) != SetupErrorLine::dismissAddress)
                links.append(match.captured(1));
        ASSERT_EQ(links.size(), 1) << ending.what;
        peer->enqueue(Reply::http(200, json, R"({"access_token":"acc-1","expires_in":3600,"refresh_token":"ref-1"})"));
        peer->enqueue(Reply::http(200, json, R"({"id":"g-1","displayName":"Ada"})"));
        peer->enqueue(Reply::http(200, json, R"({"items":[{"id":"b1","name":"One","url":"http://one.blogspot.example/"}]})"));
        emit view->errorLabel()->linkActivated(links.first());
        ASSERT_EQ(opened.size(), 2) << ending.what;
        EXPECT_NE(opened.last(), opened.first()) << ending.what;
        EXPECT_FALSE(view->errorLine()->isShowingError()) << ending.what;
        EXPECT_EQ(view->activityView()->text(), QStringLiteral("Waiting for Google…")) << ending.what;
        EXPECT_EQ(browserGet(back(opened.last(), QStringLiteral("code=mine"))), 200) << ending.what;
        ASSERT_TRUE(testsupport::waitUntil([&] { return finished == 1; }, timeout)) << ending.what;
        EXPECT_EQ(failed + cancelled, 0) << ending.what;
        EXPECT_EQ(view->blogger()->userid(), QStringLiteral("g-1")) << ending.what;
    }
    WebPageOpener::shared().setHandler({});
    QStringList exchanged;
    for (const auto& request : peer->requests())
        if (request.path() == "/o/oauth2/token")
            exchanged.append(decodeForm(request.body).value(QStringLiteral("code")));
    EXPECT_EQ(exchanged, (QStringList{QStringLiteral("mine"), QStringLiteral("mine")}));
}

// The sign-in address carries the sign-in's state and its PKCE challenge, and any account on the
// machine can read any process's command line. The whole sign-in, with the desktop's opener played
// by a program on PATH that records what it is given: the opener gets an http address on
// 127.0.0.1, which any browser, however packaged, can load; while it runs, no process's command
// line holds the state, the challenge or the sign-in address's query; loaded as a browser loads
// it, the address forwards to the sign-in page.
TEST_F(SetupSignIn, TheBloggerSignInAddressStandsOnNoCommandLine)
{
    QTemporaryDir programs;
    ASSERT_TRUE(programs.isValid());
    // The opener notes its arguments, then stays until it is let go, so that the command lines
    // are read while it runs.
    const QString seen = programs.filePath(QStringLiteral("seen"));
    ASSERT_TRUE(QDir().mkpath(seen));
    const QByteArray out = QFile::encodeName(seen);
    {
        QFile opener(programs.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\n"
                     "printf '%s\\n' \"$@\" > '" + out + "/arguments.part'\n"
                     "mv '" + out + "/arguments.part' '" + out + "/arguments'\n"
                     "i=0\n"
                     "while [ ! -e '" + out + "/release' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n");
        opener.close();
        ASSERT_TRUE(opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    ScopedEnvironment path("PATH", QFile::encodeName(programs.path()) + ':' + qgetenv("PATH"));
    WebPageOpener::shared().setHandler({});
    platform::setDesktopOpenerHandler({});

    ScopedSetting accounts(QPServiceSettings::BloggerAccountsHostKey, hostOf(*peer));
    ScopedSetting api(QPServiceSettings::BloggerAPIHostKey, hostOf(*peer));
    const peers::Headers json{{"Content-Type", "application/json; charset=UTF-8"}};
    peer->enqueue(Reply::http(200, json, R"({"access_token":"acc-1","expires_in":3600,"refresh_token":"ref-1"})"));
    peer->enqueue(Reply::http(200, json, R"({"id":"g-1","displayName":"Ada"})"));
    peer->enqueue(Reply::http(200, json, R"({"items":[{"id":"b1","name":"One","url":"http://one.blogspot.example/"}]})"));

    auto view = std::make_unique<QPBloggerSetupViewController>();
    const QString arguments = seen + QStringLiteral("/arguments");
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(arguments); }, timeout)) << "the opener never ran";
    const QStringList commandLines = everyCommandLine();
    const QUrl address = view->authorizationURL();
    ASSERT_TRUE(address.isValid());
    const QUrlQuery query(address);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    const QString challenge = query.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded);
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    ASSERT_GE(state.size(), 43);
    ASSERT_GE(challenge.size(), 43);
    ASSERT_GT(redirect.port(), 0);

    // The opener was given one argument: an http address on the loopback listener, without a query.
    QFile argumentsFile(arguments);
    ASSERT_TRUE(argumentsFile.open(QIODevice::ReadOnly));
    const QStringList given = QString::fromLocal8Bit(argumentsFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(given.size(), 1);
    const QUrl opened(given.first(), QUrl::StrictMode);
    EXPECT_EQ(opened.scheme(), QStringLiteral("http"));
    EXPECT_EQ(opened.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(opened.port(), redirect.port());
    EXPECT_FALSE(opened.hasQuery()) << given.first().toStdString();
    // No process's command line, the opener's or any other, holds a secret of the sign-in.
    EXPECT_GT(commandLines.size(), 1);
    bool openerSeen = false;
    for (const QString& line : commandLines) {
        openerSeen = openerSeen || line.contains(programs.filePath(QStringLiteral("xdg-open")));
        for (const QString& secret : {state, challenge, QString::fromLatin1(QUrl::toPercentEncoding(state)),
                                      QString::fromLatin1(QUrl::toPercentEncoding(challenge)), address.query(QUrl::FullyEncoded),
                                      address.toString(QUrl::FullyEncoded)})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
    EXPECT_TRUE(openerSeen) << "the opener ended before the command lines were read";
    QFile release(seen + QStringLiteral("/release"));
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.close();

    // Loaded as a browser loads it, the address takes the browser to the sign-in page.
    const BrowserPage forwarded = browserPage(opened);
    EXPECT_EQ(forwarded.status, 302);
    EXPECT_EQ(QUrl::fromEncoded(forwarded.location, QUrl::StrictMode), address);

    // The user allows Quillo; the provider sends the browser back with the code.
    QUrl back = redirect;
    back.setQuery(QStringLiteral("code=c-1&state=") + QUrl::toPercentEncoding(state));
    const BrowserPage complete = browserPage(back);
    EXPECT_EQ(complete.status, 200);
    EXPECT_TRUE(complete.body.contains("The sign-in is complete.")) << complete.body.constData();
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished == 1; }, timeout)) << "failed " << failed;
    EXPECT_EQ(browserGet(opened), 0) << "the address leads nowhere once the sign-in ended";
    EXPECT_EQ(peer->requestCount(), 3);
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
