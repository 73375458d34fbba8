// Messages of the account setup that a writer must not miss, through the application as a user
// meets it: the publishing preferences from the document window's menu, a WordPress account's
// setup against a loopback site, and a desktop whose keyring cannot be reached. The failure stays
// until it is answered, and the password typed stays for the next try. And what a server's HTTP
// failure reads as.

#include "PublishingTestSupport.h"
#include "SetupFailureChecks.h"
#include "app/JourneySupport.h"

#include "publishing-ui/PublishingInstallation.h"
#include "publishing-ui/common/PublishingAlerts.h"
#include "publishing-ui/common/PublishingFailureText.h"
#include "publishing-ui/common/SetupErrorLine.h"
#include "publishing-ui/preferences/QuilloAddPublishingServiceViewController.h"
#include "publishing-ui/preferences/QuilloPublishingPreferencesWindowController.h"
#include "publishing-ui/wordpress/QPWordPressSetupViewController.h"

#include "publishing/QuilloPublishingController.h"

#include "net/NetworkingErrors.h"
#include "net/URLResponse.h"
#include "support/KeyringChild.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

using namespace pubtest;
using peers::RawPeer;
using peers::RecordedRequest;
using peers::Reply;

namespace {

class SetupMessages : public journey::JourneyFixture {
protected:
    void SetUp() override
    {
        QuilloPublishingController::saveCurrentServices({});
        journey::JourneyFixture::SetUp();
        PublishingInstallation::install(delegate());
    }
    void TearDown() override
    {
        if (QWidget* preferences = delegate().publishingPreferencesWindow())
            preferences->close();
        journey::JourneyFixture::TearDown();
        QuilloPublishingController::saveCurrentServices({});
    }

    // The WordPress setup sheet, opened as a user opens it: Edit > Publishing…, then the kind.
    QPWordPressSetupViewController* openWordPressSetup(QuilloPublishingPreferencesWindowController** window)
    {
        writeFile(QStringLiteral("post.md"), "# Post\n");
        QuilloDocument* document = open(QStringLiteral("post.md"));
        if (!document || !choose(document, {QStringLiteral("Edit"), QStringLiteral("Publishing…")}))
            return nullptr;
        auto* preferences = qobject_cast<QuilloPublishingPreferencesWindowController*>(delegate().publishingPreferencesWindow());
        if (!preferences)
            return nullptr;
        auto* list = qobject_cast<QuilloAddPublishingServiceViewController*>(preferences->detailViewController());
        if (!list)
            return nullptr;
        const QString identifier = QuilloPublishingPreferencesWindowController::serviceIdentifier(QStringLiteral("wordpress"));
        for (int i = 0; i < list->services().size(); ++i)
            if (list->services().at(i).value(QStringLiteral("identifier")).toString() == identifier)
                list->tableView()->selectRow(i);
        testsupport::waitUntil([&] { return preferences->modalViewController() != nullptr; }, timeout);
        *window = preferences;
        return qobject_cast<QPWordPressSetupViewController*>(preferences->modalViewController());
    }

    static void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
};

// The keyring cannot be reached: the sign-in succeeds at the site, but the password cannot be
// kept. The message says so and stays, well past the few seconds it used to fade after; the
// password stays in its field, so Sign In works again as soon as the keyring does. Dismiss takes
// the message away, and so does setting about the cause (another try, an edit).
TEST_F(SetupMessages, AKeyringFailureStaysUntilAnsweredAndThePasswordStays)
{
    if (testsupport::keyringChildRole() != u"nobus") {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/quillo-no-bus"));
        testsupport::runKeyringChild(QStringLiteral("nobus"), environment, QCoreApplication::applicationFilePath(), {},
                                     180000);
        return;
    }
    RawPeer site;
    site.setHandler([](const RecordedRequest& request, int) { return wordPressSite(request); });
    QuilloPublishingPreferencesWindowController* preferences = nullptr;
    QPWordPressSetupViewController* setup = openWordPressSetup(&preferences);
    ASSERT_NE(setup, nullptr);
    typeInto(setup->hostTextField(), QStringLiteral("http://%1/").arg(hostOf(site)));
    setup->nextButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return setup->currentSetupStep() == 1; }, timeout));
    settle(400);  // the second step slides in
    typeInto(setup->usernameTextField(), QStringLiteral("ada"));
    typeInto(setup->passwordTextField(), QStringLiteral("s3cret"));
    setup->nextButton()->click();

    SetupErrorLine* line = setup->errorLine();
    ASSERT_TRUE(testsupport::waitUntil([&] { return line->isShowingError(); }, timeout));
    EXPECT_TRUE(setup->errorLabel()->text().contains(QStringLiteral("keyring"))) << setup->errorLabel()->text().toStdString();
    // Long after the old fade: still there, over the description, and nothing was typed away.
    testsupport::waitUntil([] { return false; }, SetupErrorLine::fadeMilliseconds + 4000);
    EXPECT_TRUE(line->isShowingError());
    EXPECT_FALSE(setup->errorLabel()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "its Dismiss link takes clicks";
    EXPECT_EQ(setup->passwordTextField()->text(), QStringLiteral("s3cret"));
    EXPECT_TRUE(setup->nextButton()->isEnabled());
    EXPECT_EQ(preferences->modalViewController(), setup) << "the sheet stays open";
    ASSERT_TRUE(setup->errorLabel()->text().contains(SetupErrorLine::dismissAddress));
    emit setup->errorLabel()->linkActivated(SetupErrorLine::dismissAddress);  // the link, clicked
    EXPECT_FALSE(line->isShowingError());

    // Trying again shows it again; an edit of a field answers it as well.
    setup->nextButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return line->isShowingError(); }, timeout));
    EXPECT_EQ(setup->passwordTextField()->text(), QStringLiteral("s3cret"));
    typeInto(setup->passwordTextField(), QStringLiteral("!"));
    EXPECT_FALSE(line->isShowingError());
    EXPECT_TRUE(delegate().publishingController().services().value_or(QuilloPublishingController::ServiceList()).isEmpty());
}

// A site whose page names an endpoint on another host over plain http: the password is not sent
// there, and the message says why and what to do, in sentences that used to be cut after "nor
// the site". Every word shows, above the buttons, which stay inside the sheet. A site may name an
// address of 30,000 characters, which used to grow the sheet to 9,791 pixels with its buttons far
// below an 800-pixel screen: a few lines show and the rest scrolls, the buttons on the screen.
TEST_F(SetupMessages, ALongFailureShowsWholeAboveTheButtons)
{
    QString longPath;
    while (longPath.size() < 30000)
        longPath += QStringLiteral("/wordpress%1").arg(longPath.size());
    const struct {
        const char* name;
        QString endpoint;
    } failures[] = {
        {"a few sentences", QStringLiteral("http://blog.elsewhere.example/wordpress/xmlrpc.php")},
        {"an address of 30,000 characters", QStringLiteral("http://blog.elsewhere.example") + longPath + QStringLiteral("/xmlrpc.php")},
    };
    QString endpoint;
    RawPeer site;
    site.setHandler([&endpoint](const RecordedRequest&, int) {
        return Reply::http(200, {{"Content-Type", "text/html"}},
                           "<html><head><link rel=\"pingback\" href=\"" + endpoint.toUtf8() + "\" /></head></html>");
    });
    QuilloPublishingPreferencesWindowController* preferences = nullptr;
    QPWordPressSetupViewController* setup = openWordPressSetup(&preferences);
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(setup->window(), setup) << "the setup stands in a sheet";
    typeInto(setup->hostTextField(), QStringLiteral("http://%1/").arg(hostOf(site)));
    SetupErrorLine* line = setup->errorLine();
    // One after the other in the same sheet, as a writer who tries again meets them.
    for (const auto& failure : failures) {
        endpoint = failure.endpoint;
        setup->nextButton()->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return line->isShowingError(); }, timeout)) << failure.name;
        EXPECT_TRUE(setup->errorLabel()->text().contains(
            QStringLiteral("nor the site you typed with http://. To use this site without encryption, type its address "
                           "starting with http://.")))
            << failure.name;
        expectFailureShownWhole(setup, endpoint, failure.name);
        EXPECT_EQ(setup->currentSetupStep(), 0) << failure.name;
    }
}

// The alert of a failure that a setup or an upload shows: a service's message of 30,000
// characters used to grow the box to 9,542 pixels, its OK far below an 800-pixel screen. A few
// lines show and the rest scrolls, whole; a short message stands as it did.
TEST_F(SetupMessages, AnAlertOfALongFailureKeepsTheBoxAndItsButtonOnTheScreen)
{
    QString longText;
    while (longText.size() < 31908)
        longText += QStringLiteral("The service said something long %1. ").arg(longText.size());
    const struct {
        const char* name;
        QString description;
        QString suggestion;
        bool scrolls;
    } cases[] = {
        {"a short message", QStringLiteral("The blog could not be reached."), QStringLiteral("Try again later."), false},
        {"a long description", longText, QStringLiteral("Try again later."), true},
        {"a long suggestion", QStringLiteral("The blog could not be reached."), longText, true},
    };
    for (const auto& c : cases) {
        const platform::Error error(QStringLiteral("QPTestErrorDomain"), 1,
                                    {{platform::LocalizedDescriptionKey, c.description},
                                     {platform::LocalizedRecoverySuggestionKey, c.suggestion}});
        QPointer<QMessageBox> box = PublishingAlerts::presentError(error);
        ASSERT_TRUE(box) << c.name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box)) << c.name;
        QLabel* label = nullptr;
        for (QLabel* each : box->findChildren<QLabel*>())
            if (each->text() == c.description || each->text() == c.suggestion)
                if (!label || each->text().size() > label->text().size())
                    label = each;
        ASSERT_NE(label, nullptr) << c.name << ": the whole text is in the box";
        auto* area = qobject_cast<QScrollArea*>(label->parentWidget() ? label->parentWidget()->parentWidget() : nullptr);
        EXPECT_EQ(area != nullptr, c.scrolls) << c.name;
        if (area) {
            // Scrolled to its end, its last line is in view; it is reached with Tab.
            EXPECT_TRUE(area->focusPolicy() & Qt::TabFocus) << c.name;
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << c.name;
            QScrollBar* bar = area->verticalScrollBar();
            EXPECT_GT(bar->maximum(), 0) << c.name;
            bar->setValue(bar->maximum());
            EXPECT_LE(label->mapTo(area->viewport(), QPoint(0, label->height())).y(), area->viewport()->height())
                << c.name;
        }
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(box->frameGeometry())) << c.name << ": " << box->frameGeometry().height() << " px";
        ASSERT_EQ(box->buttons().size(), 1) << c.name;
        QAbstractButton* ok = box->buttons().front();
        EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint()), ok->size())))
            << c.name << ": OK at " << ok->mapToGlobal(QPoint()).y() << " on a screen " << screen.height() << " px tall";
        if (area)
            EXPECT_LE(area->mapTo(box, QPoint(0, area->height())).y(), ok->mapTo(box, QPoint()).y()) << c.name;
        ok->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(box.isNull()) << c.name;
    }
}

// A server's HTTP failure, wherever it lies under the service's own error, reads as a sentence:
// the server, whether to try again, and the status; other failures keep their own words.
TEST(FailureText, AServersHTTPFailureReadsAsASentence)
{
    const auto httpError = [](int status) {
        const QUrl url(QStringLiteral("https://blog.example/xmlrpc.php"));
        return platform::Error(QuilloNetworkingErrorDomain, platform::URLErrorBadServerResponse,
                               {{platform::LocalizedDescriptionKey, QStringLiteral("Expected status code in (200-299), got %1").arg(status)},
                                {platform::URLErrorFailingURLErrorKey, url},
                                {QuilloNetworkingOperationFailingURLResponseErrorKey,
                                 QVariant::fromValue(net::URLResponse::http(url, status, {}))}});
    };
    const struct {
        int status;
        const char* sentence;
    } cases[] = {
        {503, "The server at blog.example is not available right now (HTTP 503). Try again in a few minutes."},
        {500, "The server at blog.example is not available right now (HTTP 500). Try again in a few minutes."},
        {429, "The server at blog.example is busy with too many requests (HTTP 429). Try again in a few minutes."},
        {504, "The server at blog.example took too long to answer (HTTP 504). Try again in a few minutes."},
        {403, "The server at blog.example refused access (HTTP 403). Check the account in the publishing preferences, then try again."},
        {404, "The server at blog.example does not know the address asked for (HTTP 404). Check the blog\u2019s address in the publishing preferences."},
        {400, "The server at blog.example did not accept the request (HTTP 400). Trying again will not help until its cause is fixed."},
    };
    for (const auto& c : cases) {
        // Wrapped as the services wrap it.
        platform::Error wrapped(QStringLiteral("QPMetaWeblogErrorDomain"), -1004,
                                {{platform::LocalizedDescriptionKey, QStringLiteral("A network error occurred.")},
                                 {platform::UnderlyingErrorKey, QVariant::fromValue(httpError(c.status))}});
        const auto failure = PublishingFailureText::httpFailure(wrapped);
        ASSERT_TRUE(failure) << c.status;
        EXPECT_EQ(failure->status, c.status);
        EXPECT_EQ(failure->details, QStringLiteral("HTTP %1: Expected status code in (200-299), got %1").arg(c.status));
        EXPECT_EQ(PublishingFailureText::describe(wrapped, QStringLiteral("fallback")), QString::fromUtf8(c.sentence));
    }
    const platform::Error refused(QStringLiteral("QPMetaWeblogErrorDomain"), -1002,
                                  {{platform::LocalizedDescriptionKey, QStringLiteral("Invalid username or password.")}});
    EXPECT_FALSE(PublishingFailureText::httpFailure(refused));
    EXPECT_EQ(PublishingFailureText::describe(refused, refused.localizedDescription()),
              QStringLiteral("Invalid username or password."));
}

} // namespace
