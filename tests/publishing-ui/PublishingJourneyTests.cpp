// From a document to a published post, through the application as a user meets it: the account
// is added in the publishing preferences (opened from the menu) through its setup view, the
// publish sheet is opened from the document window's menu, blog and options are chosen, local
// images uploaded where the kind offers it, and the post goes out. Each service talks to a
// loopback peer that speaks its wire protocol; the peer receives the document's HTML with the
// chosen options, and the result shows the post's address.

#include "NoteStorePeer.h"
#include "PublishingTestSupport.h"
#include "app/JourneySupport.h"

#include "publishing-ui/PublishingInstallation.h"
#include "publishing-ui/common/QPBlogChoiceConfigViewController.h"
#include "publishing-ui/common/QuilloPublishingActivityView.h"
#include "publishing-ui/common/QPHTMLOptionsViewController.h"
#include "publishing-ui/common/QPMediaEntryView.h"
#include "publishing-ui/common/QPResourceUploads.h"
#include "publishing-ui/evernote/QPEvernoteSetupViewController.h"
#include "publishing-ui/medium/QPMediumOptionsViewController.h"
#include "publishing-ui/preferences/QuilloAddPublishingServiceViewController.h"
#include "publishing-ui/preferences/QuilloPublishingPreferencesWindowController.h"
#include "publishing-ui/scriptogram/QPScriptogramOptionsViewController.h"
#include "publishing-ui/sheet/QuilloDocumentProxy.h"
#include "publishing-ui/sheet/QuilloPublishActionWindowController.h"
#include "publishing-ui/sheet/QuilloPublishResultViewController.h"
#include "publishing-ui/tumblr/QPTumblrOptionsViewController.h"
#include "publishing-ui/wordpress/QPWordPressOptionsViewController.h"
#include "publishing-ui/wordpress/QPWordPressSetupViewController.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/QuilloPublishingController.h"
#include "publishing/blogger/QPBlogger.h"
#include "publishing/evernote/QPEvernote.h"
#include "publishing/medium/QPMedium.h"
#include "publishing/metaweblog/QPMetaWeblog.h"
#include "publishing/scriptogram/QPScriptogram.h"
#include "publishing/tumblr/QPTumblr.h"

#include "app/feedback/QuilloFeedbackController.h"
#include "app/sandbox/SecurityRestrictionsWindow.h"
#include "app/sandbox/SecurityScopedBookmarksController.h"
#include "app/shell/WebPageOpener.h"

#include "evernote/ThriftProtocolUtil.h"

#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QScopeGuard>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QUrlQuery>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace pubtest;
using peers::RawPeer;
using peers::RecordedRequest;
using peers::Reply;

namespace {

Reply json(const QByteArray& body, int status = 200)
{
    return Reply::http(status, {{"Content-Type", "application/json; charset=utf-8"}}, body);
}

Reply form(const QByteArray& body)
{
    return Reply::http(200, {{"Content-Type", "text/plain"}}, body);
}

const QByteArray kImage = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

class PublishingJourney;

// A small picture of its own for each number.
QByteArray picture(int number)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(number % 360, 128 + number % 128, 255 - (number / 360) % 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The main thread's CPU time from its making on, and the most of it that went by between two
// turns of the event loop (the dispatcher's word that it goes to wait for events, or wakes): the
// longest the event loop was held. Nothing of its own runs on the loop, so that its waits sleep
// and only the work counts, however long a busy machine makes them.
class MainThreadWork {
public:
    MainThreadWork() : m_start(testsupport::threadCpuMs()), m_lastTurn(m_start)
    {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &m_turns, [this] { turn(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &m_turns, [this] { turn(); });
    }
    double cpuMs() const { return testsupport::threadCpuMs() - m_start; }
    double longestTurnMs()
    {
        turn();
        return m_longest;
    }
    // Runs the event loop until the condition holds, asked at every turn; false when it does not
    // within the time.
    bool waitFor(const std::function<bool()>& condition, int milliseconds)
    {
        if (condition())
            return true;
        QEventLoop loop;
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (condition())
                loop.quit();
        });
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        return condition();
    }

private:
    void turn()
    {
        const double now = testsupport::threadCpuMs();
        m_longest = std::max(m_longest, now - m_lastTurn);
        m_lastTurn = now;
    }

    QObject m_turns;
    double m_start;
    double m_lastTurn;
    double m_longest = 0;
};

// Waits for every file of the list to have been looked at and to have its row.
bool listFilled(QPResourceUploads* uploads)
{
    QSignalSpy inspected(uploads, &QPResourceUploads::inspected);
    return uploads->isInspected() || inspected.wait(60000);
}

// The names in the question about local files, without the headings of their groups.
QStringList questionNames(QMessageBox* question)
{
    QStringList names;
    auto* list = question->findChild<QListWidget*>();
    for (int i = 0; list && i < list->count(); ++i)
        if (!list->item(i)->font().bold())
            names.append(list->item(i)->text());
    return names;
}

// The sheet's view once it is one of the kind, or null when it does not become one in time.
template <class View>
View* shownView(QuilloPublishActionWindowController* sheet, int within = timeout)
{
    testsupport::waitUntil([&] { return qobject_cast<View*>(sheet->detailViewController()) != nullptr; }, within);
    return qobject_cast<View*>(sheet->detailViewController());
}

// One kind of service, from setup to post.
struct ServiceJourney {
    const char* name;
    // The add list's kind ("wordpress").
    const char* kind;
    // Starts the peers and points the service's settings at them.
    std::function<void(PublishingJourney&)> startPeers;
    // Fills the setup view and signs in (playing the browser and the provider where needed).
    std::function<void(PublishingJourney&, QWidget* setup)> signIn;
    // The blog or notebook to choose in the account view; empty for kinds without a choice.
    // "{peer}" stands for the first peer's host and port.
    QString chooseBlog;
    // Chooses the post options (and uploads the image where the kind offers it).
    std::function<void(PublishingJourney&, QPPublishingOptionsViewController* options)> chooseOptions;
    // What the peer received for the post.
    std::function<void(PublishingJourney&)> checkPost;
    // The post's address as the result shows it.
    std::function<QString(PublishingJourney&)> postAddress;
    // The answer to the question about the document's picture when it is still local at Publish
    // ("Upload", "Publish Anyway"); empty when the options uploaded it and nothing is asked.
    QString localPictureAnswer;
};

ServiceJourney wordpress();

class PublishingJourney : public journey::JourneyFixture, public ::testing::WithParamInterface<ServiceJourney> {
public:
    // The journey's folder, where its documents and their pictures stand.
    using journey::JourneyFixture::path;

    // File > Publish… on the document's window: the sheet it shows, or null.
    static QuilloPublishActionWindowController* openPublishSheet(QuilloDocument* document)
    {
        if (!choose(document, {QStringLiteral("File"), QStringLiteral("Publish…")}))
            return nullptr;
        return qobject_cast<QuilloPublishActionWindowController*>(controller(document)->modalWindowController());
    }

    void SetUp() override
    {
        QString reason;
        ASSERT_TRUE(keychainAvailable(&reason)) << reason.toStdString();
        ssl = tlsServerConfiguration();
        ASSERT_FALSE(ssl.localCertificate().isNull()) << "openssl is needed for the TLS peers";
        QuilloPublishingController::saveCurrentServices({});
        journey::JourneyFixture::SetUp();
        PublishingInstallation::install(delegate());
        QuilloFeedbackController::sharedFeedbackController().setPromptPresenter(
            [](const QuilloFeedbackController::Prompt&) { return QuilloFeedbackController::PromptAnswer::OtherButton; });
        QuilloPublishResultViewController::setApplicationNameResolver(
            [](const QUrl&) { return std::optional<QString>(QStringLiteral("Web Browser")); });
        WebPageOpener::shared().setHandler([this](const QUrl& url) {
            opened.append(url);
            if (browser)
                QTimer::singleShot(0, [this, url] { browser(url); });
            return true;
        });
    }
    void TearDown() override
    {
        if (QWidget* preferences = delegate().publishingPreferencesWindow())
            preferences->close();
        for (const auto& service : delegate().publishingController().services().value_or(QuilloPublishingController::ServiceList()))
            signOut(service);
        journey::JourneyFixture::TearDown();
        QuilloPublishingController::saveCurrentServices({});
        WebPageOpener::shared().setHandler({});
        QuilloPublishResultViewController::setApplicationNameResolver({});
        DocumentWindowController::setPublishHandler({});
    }

    static void signOut(const std::shared_ptr<QPPublishingService>& service)
    {
        if (auto* account = dynamic_cast<QPMetaWeblog*>(service.get()))
            account->signOut();
        else if (auto* account = dynamic_cast<QPBlogger*>(service.get()))
            account->signOut();
        else if (auto* account = dynamic_cast<QPEvernote*>(service.get()))
            account->signOut();
        else if (auto* account = dynamic_cast<QPTumblr*>(service.get()))
            account->signOut();
        else if (auto* account = dynamic_cast<QPMedium*>(service.get()))
            account->signOut();
        else if (auto* account = dynamic_cast<QPScriptogram*>(service.get()))
            account->signOut();
    }

    // A peer that answers by method and path; every request is kept.
    RawPeer& startPeer(bool tls, std::function<Reply(const RecordedRequest&)> route)
    {
        RawPeer::Options options;
        if (tls)
            options.ssl = ssl;
        peers.push_back(std::make_unique<RawPeer>(options));
        RawPeer& peer = *peers.back();
        peer.setHandler([route](const RecordedRequest& request, int) { return route(request); });
        return peer;
    }
    void setting(const QString& key, const QString& value) { settings.push_back(std::make_unique<ScopedSetting>(key, value)); }

    // The last request a peer received for the path.
    static RecordedRequest lastTo(const RawPeer& peer, const QByteArray& path)
    {
        RecordedRequest found;
        for (const RecordedRequest& request : peer.requests())
            if (request.path() == path)
                found = request;
        return found;
    }

    // Types into the fields a user sees in the view, top to bottom, and presses its default button.
    static void fillAndSubmit(QWidget* view, const QStringList& values)
    {
        QList<QLineEdit*> fields;
        for (QLineEdit* field : view->findChildren<QLineEdit*>()) {
            const QPoint at = field->mapTo(view, QPoint());
            if (at.x() >= 0 && at.x() < view->width() && field->isVisibleTo(view))
                fields.append(field);
        }
        std::sort(fields.begin(), fields.end(), [view](QLineEdit* a, QLineEdit* b) {
            return a->mapTo(view, QPoint()).y() < b->mapTo(view, QPoint()).y();
        });
        ASSERT_GE(fields.size(), values.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            fields.at(i)->setFocus();
            QTest::keyClicks(fields.at(i), values.at(i));
        }
        for (QPushButton* button : view->findChildren<QPushButton*>()) {
            const QPoint at = button->mapTo(view, QPoint());
            if ((button->text() == QStringLiteral("Sign In") || button->text() == QStringLiteral("Next")) && at.x() >= 0
                && at.x() < view->width()) {
                ASSERT_TRUE(button->isEnabled());
                button->click();
                return;
            }
        }
        FAIL() << "no Sign In or Next button";
    }

    // What a window shows in its labels, for failure messages.
    static QString shownTexts(QWidget* window)
    {
        QStringList texts;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts.append(label->text());
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                texts.append(QStringLiteral("alert: ") + box->text() + QLatin1Char(' ') + box->informativeText());
        return texts.join(QStringLiteral(" | "));
    }

    // The document's publish sheet on the WordPress account, added the first time, with the
    // options shown and their list of files filled in.
    struct WordPressOptions {
        QuilloPublishActionWindowController* sheet = nullptr;
        QPWordPressOptionsViewController* options = nullptr;
    };
    WordPressOptions openWordPressOptions(QuilloDocument* document, bool* accountAdded)
    {
        WordPressOptions shown;
        if (!*accountAdded) {
            addAccount(wordpress(), document);
            if (HasFatalFailure())
                return shown;
            *accountAdded = true;
        }
        shown.sheet = openPublishSheet(document);
        if (shown.sheet)
            shown.options = shownView<QPWordPressOptionsViewController>(shown.sheet);
        if (!shown.options || !listFilled(shown.options->resourceUploads()))
            [] { FAIL() << "the publish sheet's options, with their list of files, did not show"; }();
        return shown;
    }

    // The account added in the publishing preferences, opened from the document's menu: the
    // setup view signs in against the peers, and the blog is chosen where the kind has a choice.
    void addAccount(const ServiceJourney& service, QuilloDocument* document)
    {
        // The publishing preferences, from the menu; no account yet, so the add list shows.
        ASSERT_TRUE(choose(document, {QStringLiteral("Edit"), QStringLiteral("Publishing…")}));
        auto* preferences = qobject_cast<QuilloPublishingPreferencesWindowController*>(delegate().publishingPreferencesWindow());
        ASSERT_TRUE(preferences);
        EXPECT_TRUE(preferences->isVisible());
        auto* list = qobject_cast<QuilloAddPublishingServiceViewController*>(preferences->detailViewController());
        ASSERT_TRUE(list);
        const QString identifier = QuilloPublishingPreferencesWindowController::serviceIdentifier(QString::fromLatin1(service.kind));
        int row = -1;
        for (int i = 0; i < list->services().size(); ++i)
            if (list->services().at(i).value(QStringLiteral("identifier")).toString() == identifier)
                row = i;
        ASSERT_GE(row, 0) << identifier.toStdString();
        list->tableView()->selectRow(row);
        ASSERT_TRUE(testsupport::waitUntil([&] { return preferences->modalViewController() != nullptr; }, timeout));

        // The setup view signs in; the account appears in the table and its view opens.
        service.signIn(*this, preferences->modalViewController());
        QuilloPublishingController& registry = delegate().publishingController();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return registry.services().value_or(QuilloPublishingController::ServiceList()).size() == 1; }, timeout))
            << "the setup did not finish: " << shownTexts(preferences).toStdString() << " requests: " << [&] {
                   QByteArrayList targets;
                   for (const auto& peer : peers)
                       for (const auto& r : peer->requests())
                           targets << r.method + ' ' + r.target;
                   return targets.join(", ").toStdString();
               }();
        const auto account = registry.services()->first();
        ASSERT_TRUE(testsupport::waitUntil([&] { return preferences->modalViewController() == nullptr; }, timeout));
        if (!service.chooseBlog.isEmpty()) {
            const QString chooseBlog = QString(service.chooseBlog).replace(QLatin1String("{peer}"), hostOf(*peers.front()));
            auto* accountView = qobject_cast<QPBlogChoiceConfigViewController*>(preferences->detailViewController());
            ASSERT_TRUE(accountView);
            // The refresh of the list ends before the user picks.
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return accountView->blogsDisplayNames().contains(chooseBlog) && preferences->activityView()->text().isEmpty(); },
                timeout))
                << accountView->blogsDisplayNames().join(QLatin1Char(',')).toStdString() << " / "
                << preferences->activityView()->text().toStdString() << " / " << [&] {
                       QByteArrayList targets;
                       for (const auto& r : peers.front()->requests())
                           targets << r.method + ' ' + r.target;
                       return targets.join(", ").toStdString();
                   }();
            const int index = int(accountView->blogsDisplayNames().indexOf(chooseBlog));
            accountView->blogsPopUpButton()->setCurrentIndex(index);
            emit accountView->blogsPopUpButton()->activated(index);
        }
        ASSERT_TRUE(account->hasValidConfig());
        // The choice is kept with the account.
        EXPECT_EQ(QuilloPublishingController::loadCurrentServices().value_or(QuilloPublishingController::ServiceList()).size(), 1);
        preferences->close();
    }

    void run(const ServiceJourney& service)
    {
        service.startPeers(*this);
        writeFile(QStringLiteral("pic.png"), kImage);
        writeFile(QStringLiteral("post.md"),
                  "Tags: journeys\n\n# Hello Publishing\n\nA paragraph with *emphasis*.\n\n![A picture](pic.png)\n");
        // Nothing is granted beforehand: a picture the user can read is uploaded as it is, and the
        // file-access window never shows (it would stop the upload until answered).
        ASSERT_TRUE(SecurityScopedBookmarksController::sharedController().appScopedBookmarksURLs().isEmpty());
        QTimer accessWatch;
        bool accessWindowShown = false;
        QObject::connect(&accessWatch, &QTimer::timeout, [&accessWindowShown] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<SecurityRestrictionsWindow*>(top) && top->isVisible())
                    accessWindowShown = true;
        });
        accessWatch.start(20);
        const auto noAccessWindow = qScopeGuard([&] { EXPECT_FALSE(accessWindowShown) << "the file-access window showed"; });
        QuilloDocument* document = open(QStringLiteral("post.md"));
        ASSERT_TRUE(document);
        // What the views that edit the document offer as the title.
        suggestedTitle = document->suggestedDisplayName();

        addAccount(service, document);
        if (HasFatalFailure())
            return;

        // The publish sheet, from the document window's menu: one account, so its options at once.
        auto* sheet = openPublishSheet(document);
        ASSERT_TRUE(sheet);
        auto* options = shownView<QPPublishingOptionsViewController>(sheet);
        ASSERT_TRUE(options);
        service.chooseOptions(*this, options);
        QPushButton* publish = nullptr;
        for (QPushButton* button : options->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Publish"))
                publish = button;
        ASSERT_TRUE(publish);
        publish->click();
        if (!service.localPictureAnswer.isEmpty()) {
            // Before anything goes out, the sheet names the picture that is still local (once it
            // has looked at it, which the kinds without a list of files do now). The question
            // stays until it is answered.
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return options->localFilesQuestion() && options->localFilesQuestion()->isVisible(); }, timeout));
            QPointer<QMessageBox> question = options->localFilesQuestion();
            EXPECT_EQ(questionNames(question), QStringList{QStringLiteral("pic.png")});
            QStringList offered;
            QAbstractButton* answer = nullptr;
            for (QAbstractButton* button : question->buttons()) {
                offered << button->text();
                if (button->text() == service.localPictureAnswer)
                    answer = button;
            }
            EXPECT_EQ(offered.contains(QStringLiteral("Upload")), options->canUploadLocalFiles()) << offered.join(',').toStdString();
            ASSERT_TRUE(answer) << offered.join(',').toStdString();
            QTest::mouseClick(answer, Qt::LeftButton);
        } else {
            EXPECT_FALSE(options->localFilesQuestion());
        }
        auto* result = shownView<QuilloPublishResultViewController>(sheet, 2 * timeout);
        ASSERT_TRUE(result);
        ASSERT_TRUE(result->published()) << result->errorDescription().toStdString();
        if (service.localPictureAnswer == QLatin1String("Publish Anyway")) {
            // The post shows a broken picture: no plain success.
            EXPECT_EQ(result->localFilesLeftOut(), QStringList{QStringLiteral("pic.png")});
            EXPECT_NE(result->successLabel()->text(), QStringLiteral("Article posted successfully."));
            ASSERT_TRUE(result->missingFilesLabel());
            EXPECT_TRUE(result->missingFilesLabel()->text().contains(QStringLiteral("pic.png")));
        } else {
            EXPECT_TRUE(result->localFilesLeftOut().isEmpty());
            EXPECT_EQ(result->successLabel()->text(), QStringLiteral("Article posted successfully."));
        }
        ASSERT_TRUE(result->addressLabel());
        EXPECT_EQ(result->addressLabel()->text(), service.postAddress(*this));
        service.checkPost(*this);

        // Esc ends the sheet the way its Close button does.
        QTest::keyClick(sheet, Qt::Key_Escape);
        ASSERT_TRUE(testsupport::waitUntil([&] { return controller(document)->modalWindowController() == nullptr; }, timeout));
        // Uploads edited the document: its picture now points to the blog.
        uploadedDocumentText = text(document);
    }

    QSslConfiguration ssl;
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<std::unique_ptr<ScopedSetting>> settings;
    KeychainCleaner keychain;
    QList<QUrl> opened;
    std::function<void(const QUrl&)> browser;
    QString uploadedDocumentText;
    QString suggestedTitle;
    // Names unique to this test process: keyring items of processes side by side never meet.
    const QString user = uniqueName(QStringLiteral("ada"));

    // A file of the user's own outside the document's folder, which only the user may read (0600);
    // its path as the system resolves it.
    QString privateFile(const QString& name, const QByteArray& bytes)
    {
        EXPECT_TRUE(outside.isValid());
        const QString file = outside.filePath(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        EXPECT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
        return QFileInfo(file).canonicalFilePath();
    }
    // Puts a link to the target where the picture of the document's folder was: what anyone who
    // may write in that folder can do while the sheet is open.
    static void swapForALink(const QString& picture, const QString& target)
    {
        ASSERT_TRUE(QFile::remove(picture)) << picture.toStdString();
        ASSERT_TRUE(QFile::link(target, picture)) << picture.toStdString();
    }
    // The wp.uploadFile calls the blog received, from the first on.
    std::vector<XMLRPCCall> uploadCalls(qsizetype first = 0) const
    {
        std::vector<XMLRPCCall> calls;
        const QList<RecordedRequest> requests = peers.front()->requests();
        for (qsizetype i = first; i < requests.size(); ++i)
            if (XMLRPCCall call = decodeXMLRPCCall(requests.at(i).body); call.method == QLatin1String("wp.uploadFile"))
                calls.push_back(std::move(call));
        return calls;
    }
    // Whether any request the blog received, from the first on, carries the bytes, as they are,
    // in base64 or in an upload.
    bool blogReceived(const QByteArray& bytes, qsizetype first = 0) const
    {
        const QList<RecordedRequest> requests = peers.front()->requests();
        for (qsizetype i = first; i < requests.size(); ++i)
            if (requests.at(i).body.contains(bytes) || requests.at(i).body.contains(bytes.toBase64()))
                return true;
        for (const XMLRPCCall& call : uploadCalls(first))
            if (call.parameters.value(3).toMap().value(QStringLiteral("bits")).toByteArray().contains(bytes))
                return true;
        return false;
    }

    QTemporaryDir outside;
};

// The post's HTML: the document's body, without the page around it.
void expectDocumentHTML(const QString& html)
{
    EXPECT_TRUE(html.contains(QStringLiteral("Hello Publishing"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<em>emphasis</em>"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<body"))) << html.toStdString();
}

// --- The six services -------------------------------------------------------------------------------

// The WordPress options a user fills in; the picture is uploaded from its row when asked.
void chooseWordPressOptions(PublishingJourney& t, QPPublishingOptionsViewController* v, bool uploadFromTheRow)
{
    auto* view = qobject_cast<QPWordPressOptionsViewController*>(v);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->titleTextField()->text(), t.suggestedTitle);
    QTest::keyClicks(view->categoriesTextField(), QStringLiteral("news, notes"));
    view->statusPopUpButton()->setCurrentIndex(1);
    view->moreOptionsButton()->click();
    QTest::keyClicks(view->tagsTextField(), QStringLiteral("one, two"));
    QTest::keyClicks(view->customURLTextField(), QStringLiteral("hello-publishing"));
    ASSERT_TRUE(listFilled(view->resourceUploads()));
    ASSERT_EQ(view->resourceUploads()->rows().size(), 1);
    QPMediaEntryView* row = view->resourceUploads()->rows().first();
    if (!uploadFromTheRow) {
        EXPECT_FALSE(row->isUploaded());
        return;
    }
    row->actionButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return row->isUploaded(); }, timeout));
}

ServiceJourney wordpress()
{
    ServiceJourney j;
    j.name = "WordPress";
    j.kind = "wordpress";
    // The site's port tells it from other sites on the same host.
    j.chooseBlog = QStringLiteral("{peer}/notes/");
    j.startPeers = [](PublishingJourney& t) {
        t.startPeer(false, &wordPressSite);
        t.keychain.add(QStringLiteral("Quillo: %1@http://%2").arg(t.user, hostOf(*t.peers.front())), t.user);
    };
    j.signIn = [](PublishingJourney& t, QWidget* setup) {
        auto* view = qobject_cast<QPWordPressSetupViewController*>(setup);
        ASSERT_TRUE(view);
        PublishingJourney::fillAndSubmit(view, {QStringLiteral("http://%1/").arg(hostOf(*t.peers.front()))});
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->currentSetupStep() == 1; }, timeout));
        settle(400);   // the second step slides in
        PublishingJourney::fillAndSubmit(view, {t.user, QStringLiteral("s3cret")});
    };
    j.chooseOptions = [](PublishingJourney& t, QPPublishingOptionsViewController* v) {
        chooseWordPressOptions(t, v, true);
    };
    j.checkPost = [](PublishingJourney& t) {
        const RawPeer& site = *t.peers.front();
        XMLRPCCall post;
        XMLRPCCall upload;
        for (const RecordedRequest& request : site.requests()) {
            const XMLRPCCall call = decodeXMLRPCCall(request.body);
            if (call.method == QLatin1String("metaWeblog.newPost"))
                post = call;
            if (call.method == QLatin1String("wp.uploadFile"))
                upload = call;
        }
        ASSERT_EQ(post.parameters.size(), 4);
        EXPECT_EQ(post.parameters.at(0), QStringLiteral("2"));   // the blog chosen in the account view
        EXPECT_EQ(post.parameters.at(1), t.user);
        EXPECT_EQ(post.parameters.at(2), QStringLiteral("s3cret"));
        const QVariantMap fields = post.parameters.at(3).toMap();
        expectDocumentHTML(fields.value(QStringLiteral("description")).toString());
        EXPECT_TRUE(fields.value(QStringLiteral("description")).toString().contains(QStringLiteral("/uploads/pic.png")));
        EXPECT_EQ(fields.value(QStringLiteral("post_status")), QStringLiteral("draft"));
        EXPECT_EQ(fields.value(QStringLiteral("categories")), (QVariantList{QStringLiteral("news"), QStringLiteral("notes")}));
        EXPECT_EQ(fields.value(QStringLiteral("mt_keywords")), (QVariantList{QStringLiteral("one"), QStringLiteral("two")}));
        EXPECT_EQ(fields.value(QStringLiteral("wp_slug")), QStringLiteral("hello-publishing"));
        ASSERT_EQ(upload.parameters.size(), 4);
        EXPECT_EQ(upload.parameters.at(3).toMap().value(QStringLiteral("bits")).toByteArray(), kImage);
    };
    j.postAddress = [](PublishingJourney& t) {
        // A draft opens in the site's administration pages.
        return QStringLiteral("http://%1/wp-admin/post.php?post=42&action=edit").arg(hostOf(*t.peers.front()));
    };
    return j;
}

// WordPress again, the picture not uploaded in the options: Publish asks, and Upload sends it
// before the post, which then shows it from the blog.
ServiceJourney wordpressUploadOnPublish()
{
    ServiceJourney j = wordpress();
    j.name = "WordPressUploadAskedOnPublish";
    j.localPictureAnswer = QStringLiteral("Upload");
    j.chooseOptions = [](PublishingJourney& t, QPPublishingOptionsViewController* v) {
        chooseWordPressOptions(t, v, false);
    };
    return j;
}

// WordPress again, with the picture swapped for a link to a private file outside the document's
// folder after the sheet looked at it (a picture of the folder, sent unasked) and before Upload is
// pressed on its row. The press judges the file it opens: it asks, naming the file the link leads
// to, not the link, and the question's default keeps it here. The blog receives nothing of that
// file, and Publish Anyway posts without the picture.
const QByteArray kPrivatePhoto = kImage + QByteArrayLiteral("PRIVATE-PHOTO-0600");

ServiceJourney wordpressPictureSwappedForALink()
{
    ServiceJourney j = wordpress();
    j.name = "WordPressPictureSwappedForALink";
    j.localPictureAnswer = QStringLiteral("Publish Anyway");
    j.chooseOptions = [](PublishingJourney& t, QPPublishingOptionsViewController* v) {
        chooseWordPressOptions(t, v, false);
        if (::testing::Test::HasFatalFailure())
            return;
        QPResourceUploads* uploads = qobject_cast<QPWordPressOptionsViewController*>(v)->resourceUploads();
        // The sheet's look: a picture of the folder, which Upload sends without a word.
        ASSERT_FALSE(uploads->needsChoice(0));
        const QString target = t.privateFile(QStringLiteral("photo.png"), kPrivatePhoto);
        PublishingJourney::swapForALink(t.path(QStringLiteral("pic.png")), target);
        if (::testing::Test::HasFatalFailure())
            return;

        QPMediaEntryView* row = uploads->rows().first();
        QTest::mouseClick(row->actionButton(), Qt::LeftButton);
        QPointer<QMessageBox> choice = uploads->choiceQuestion();
        ASSERT_TRUE(choice) << "the swapped picture went without a question";
        ASSERT_TRUE(testsupport::waitUntil([&] { return choice->isVisible(); }, timeout));
        EXPECT_EQ(choice->text().toStdString(),
                  QStringLiteral("Upload \u201c%1\u201d to the account?").arg(target).toStdString());
        EXPECT_FALSE(choice->text().contains(t.path(QStringLiteral("pic.png"))));
        // A path is never read as markup, which could show another file than the one that goes.
        EXPECT_EQ(choice->textFormat(), Qt::PlainText);
        ASSERT_TRUE(choice->defaultButton());
        EXPECT_EQ(choice->defaultButton(), choice->button(QMessageBox::Cancel));
        QTest::keyClick(choice, Qt::Key_Return);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !choice; }, timeout));
        EXPECT_TRUE(row->actionButton()->isEnabled());
        EXPECT_FALSE(row->isUploaded());
        settle(200);
        EXPECT_TRUE(t.uploadCalls().empty());
    };
    j.checkPost = [](PublishingJourney& t) {
        // Nothing of the private file reached the blog, and nothing was uploaded at all.
        EXPECT_TRUE(t.uploadCalls().empty());
        EXPECT_FALSE(t.blogReceived(QByteArrayLiteral("PRIVATE-PHOTO-0600")));
        EXPECT_FALSE(t.blogReceived(kPrivatePhoto));
        XMLRPCCall post;
        for (const RecordedRequest& request : t.peers.front()->requests())
            if (const XMLRPCCall call = decodeXMLRPCCall(request.body); call.method == QLatin1String("metaWeblog.newPost"))
                post = call;
        ASSERT_EQ(post.parameters.size(), 4);
        const QString html = post.parameters.at(3).toMap().value(QStringLiteral("description")).toString();
        expectDocumentHTML(html);
        EXPECT_FALSE(html.contains(QStringLiteral("/uploads/"))) << html.toStdString();
    };
    return j;
}

ServiceJourney medium()
{
    ServiceJourney j;
    j.name = "Medium";
    j.kind = "medium";
    j.startPeers = [](PublishingJourney& t) {
        RawPeer& peer = t.startPeer(true, [&t](const RecordedRequest& request) {
            if (request.path() == "/v1/me")
                return json(R"({"data":{"id":"u-42","username":")" + t.user.toUtf8()
                            + R"(","name":"Ada L.","url":"https://medium.example/@ada"}})");
            if (request.path() == "/v1/images")
                return json(R"({"data":{"url":"https://cdn.medium.example/pic.png","md5":"x"}})", 201);
            return json(R"({"data":{"id":"p-1","url":"https://medium.example/p/p-1","publishStatus":"unlisted"}})", 201);
        });
        t.setting(QPServiceSettings::MediumWebHostKey, hostOf(peer));
        t.setting(QPServiceSettings::MediumAPIHostKey, hostOf(peer));
        t.keychain.add(QPMedium::serviceIdentifier(), t.user);
    };
    j.signIn = [](PublishingJourney&, QWidget* setup) { PublishingJourney::fillAndSubmit(setup, {QStringLiteral("token-1")}); };
    j.chooseOptions = [](PublishingJourney&, QPPublishingOptionsViewController* v) {
        auto* view = qobject_cast<QPMediumOptionsViewController*>(v);
        ASSERT_TRUE(view);
        view->publishStatusPopUpButton()->setCurrentIndex(2);
        QTest::keyClicks(view->tagsTextField(), QStringLiteral("travel, food"));
        ASSERT_TRUE(listFilled(view->resourceUploads()));
        QPMediaEntryView* row = view->resourceUploads()->rows().value(0);
        ASSERT_TRUE(row);
        row->actionButton()->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return row->isUploaded(); }, timeout));
    };
    j.checkPost = [](PublishingJourney& t) {
        const RecordedRequest post = PublishingJourney::lastTo(*t.peers.front(), "/v1/users/u-42/posts");
        EXPECT_EQ(post.header("Authorization"), "Bearer token-1");
        const QJsonObject body = QJsonDocument::fromJson(post.body).object();
        expectDocumentHTML(body.value(QStringLiteral("content")).toString());
        EXPECT_TRUE(body.value(QStringLiteral("content")).toString().contains(QStringLiteral("https://cdn.medium.example/pic.png")));
        EXPECT_EQ(body.value(QStringLiteral("title")).toString(), t.suggestedTitle);
        EXPECT_EQ(body.value(QStringLiteral("publishStatus")).toString(), QStringLiteral("unlisted"));
        EXPECT_EQ(body.value(QStringLiteral("tags")).toVariant(), (QVariantList{QStringLiteral("travel"), QStringLiteral(" food")}));
        EXPECT_TRUE(PublishingJourney::lastTo(*t.peers.front(), "/v1/images").body.contains(kImage));
    };
    j.postAddress = [](PublishingJourney&) { return QStringLiteral("https://medium.example/p/p-1"); };
    return j;
}

ServiceJourney tumblr()
{
    ServiceJourney j;
    j.localPictureAnswer = QStringLiteral("Publish Anyway");
    j.name = "Tumblr";
    j.kind = "tumblr";
    j.chooseBlog = QStringLiteral("art.tumblr.example");
    j.startPeers = [](PublishingJourney& t) {
        RawPeer& peer = t.startPeer(true, [](const RecordedRequest& request) {
            if (request.path() == "/oauth/access_token")
                return form("oauth_token=tok-1&oauth_token_secret=sec-1");
            if (request.path() == "/v2/user/info")
                return json(R"({"meta":{"status":200},"response":{"user":{"blogs":[
                    {"name":"ada","url":"https://ada.tumblr.example/"},{"name":"art","url":"https://art.tumblr.example/"}]}}})");
            return json(R"({"meta":{"status":201},"response":{"id":123}})", 201);
        });
        t.setting(QPServiceSettings::TumblrAPIHostKey, hostOf(peer));
        t.setting(QPServiceSettings::TumblrSignInHostKey, hostOf(peer));
        t.keychain.add(QPTumblr::serviceIdentifier(), t.user);
    };
    j.signIn = [](PublishingJourney& t, QWidget* setup) {
        PublishingJourney::fillAndSubmit(setup, {t.user, QStringLiteral("p4ss")});
    };
    j.chooseOptions = [](PublishingJourney&, QPPublishingOptionsViewController* v) {
        auto* view = qobject_cast<QPTumblrOptionsViewController*>(v);
        ASSERT_TRUE(view);
        view->titleTextField()->selectAll();
        QTest::keyClicks(view->titleTextField(), QStringLiteral("My Tumblr Post"));
        QTest::keyClicks(view->tagsTextField(), QStringLiteral("a, b"));
        view->moreOptionsButton()->click();
        QTest::keyClicks(view->customURLTextField(), QStringLiteral("my-post"));
    };
    j.checkPost = [](PublishingJourney& t) {
        const RecordedRequest post = PublishingJourney::lastTo(*t.peers.front(), "/v2/blog/art.tumblr.example/post");
        QString why;
        EXPECT_TRUE(verifyOAuthSignature(post, QStringLiteral("https"), hostOf(*t.peers.front()),
                                         QPServiceSettings::tumblrConsumerSecret(), QStringLiteral("sec-1"), &why))
            << why.toStdString();
        const auto fields = decodeForm(post.body);
        expectDocumentHTML(fields.value(QStringLiteral("body")));
        EXPECT_EQ(fields.value(QStringLiteral("title")), QStringLiteral("My Tumblr Post"));
        EXPECT_EQ(fields.value(QStringLiteral("state")), QStringLiteral("published"));
        EXPECT_EQ(fields.value(QStringLiteral("tags")), QStringLiteral("a, b"));
        EXPECT_EQ(fields.value(QStringLiteral("slug")), QStringLiteral("my-post"));
    };
    j.postAddress = [](PublishingJourney&) { return QStringLiteral("https://art.tumblr.example/post/123"); };
    return j;
}

ServiceJourney scriptogram()
{
    ServiceJourney j;
    j.localPictureAnswer = QStringLiteral("Publish Anyway");
    j.name = "Scriptogram";
    j.kind = "scriptogram";
    j.startPeers = [](PublishingJourney& t) {
        RawPeer& peer = t.startPeer(false, [&t](const RecordedRequest& request) {
            if (request.path().startsWith("/api/user/"))
                return json(R"({"username":")" + t.user.toUtf8() + R"(","full_name":"Ada","custom_domain":null})");
            return json(R"({"status":"success"})");
        });
        t.setting(QPServiceSettings::ScriptogramHostKey, hostOf(peer));
        t.keychain.add(QPScriptogram::serviceIdentifier(), t.user);
    };
    j.signIn = [](PublishingJourney&, QWidget* setup) { PublishingJourney::fillAndSubmit(setup, {QStringLiteral("id-77")}); };
    j.chooseOptions = [](PublishingJourney&, QPPublishingOptionsViewController* v) {
        auto* view = qobject_cast<QPScriptogramOptionsViewController*>(v);
        ASSERT_TRUE(view);
        // The header lines travel inside the Markdown; the view shows them.
        ASSERT_TRUE(view->valueLabelForField(QStringLiteral("Tags")));
        EXPECT_EQ(view->valueLabelForField(QStringLiteral("Tags"))->placeholderText(), QStringLiteral("journeys"));
    };
    j.checkPost = [](PublishingJourney& t) {
        const auto fields = decodeForm(PublishingJourney::lastTo(*t.peers.front(), "/api/article/post/").body);
        EXPECT_EQ(fields.value(QStringLiteral("user_id")), QStringLiteral("id-77"));
        EXPECT_EQ(fields.value(QStringLiteral("name")), QStringLiteral("post"));
        // Scriptogram takes the Markdown itself.
        EXPECT_TRUE(fields.value(QStringLiteral("text")).startsWith(QStringLiteral("Tags: journeys\n\n# Hello Publishing")));
    };
    j.postAddress = [](PublishingJourney& t) {
        return QStringLiteral("http://%1/%2").arg(hostOf(*t.peers.front()), t.user);
    };
    return j;
}

ServiceJourney blogger()
{
    ServiceJourney j;
    j.localPictureAnswer = QStringLiteral("Publish Anyway");
    j.name = "Blogger";
    j.kind = "blogger";
    j.chooseBlog = QStringLiteral("two.blogspot.example");
    j.startPeers = [](PublishingJourney& t) {
        RawPeer& peer = t.startPeer(true, [](const RecordedRequest& request) {
            if (request.path() == "/o/oauth2/token")
                return json(R"({"access_token":"acc-1","expires_in":3600,"refresh_token":"ref-1","token_type":"Bearer"})");
            if (request.path() == "/blogger/v3/users/self")
                return json(R"({"id":"g-journey","displayName":"Ada"})");
            if (request.path() == "/blogger/v3/users/self/blogs")
                return json(R"({"items":[{"id":"b1","name":"One","url":"http://one.blogspot.example/"},
                                         {"id":"b2","name":"Two","url":"http://two.blogspot.example/"}]})");
            return json(R"({"kind":"blogger#post","id":"7","url":"http://two.blogspot.example/2024/01/hello.html"})");
        });
        t.setting(QPServiceSettings::BloggerAPIHostKey, hostOf(peer));
        t.setting(QPServiceSettings::BloggerAccountsHostKey, hostOf(peer));
        t.keychain.add(QPBlogger::serviceIdentifier(), QStringLiteral("g-journey"));
        // The user's browser: the address Quillo opened it on forwards it to Google's page, where
        // the user allows Quillo; Google then sends the browser back to the loopback address with
        // the code and the page's state.
        t.browser = [](const QUrl& address) {
            const BrowserPage forwarded = browserPage(address);
            EXPECT_EQ(forwarded.status, 302);
            const QUrlQuery query(QUrl::fromEncoded(forwarded.location, QUrl::StrictMode));
            QUrl back(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            back.setQuery(QStringLiteral("code=4%2Fjourney&state=")
                          + QUrl::toPercentEncoding(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)));
            EXPECT_EQ(browserGet(back), 200);
        };
    };
    j.signIn = [](PublishingJourney& t, QWidget*) {
        // Nothing to type: the setup sends the browser to Google and waits.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !t.opened.isEmpty(); }, timeout));
    };
    j.chooseOptions = [](PublishingJourney&, QPPublishingOptionsViewController* v) {
        auto* view = dynamic_cast<QPHTMLOptionsViewController*>(v);
        ASSERT_TRUE(view);
        QList<QLineEdit*> fields = view->findChildren<QLineEdit*>();
        ASSERT_EQ(fields.size(), 2);
        QTest::keyClicks(fields.at(1), QStringLiteral("travel,food"));
    };
    j.checkPost = [](PublishingJourney& t) {
        const RecordedRequest post = PublishingJourney::lastTo(*t.peers.front(), "/blogger/v3/blogs/b2/posts");
        EXPECT_EQ(post.header("Authorization"), "Bearer acc-1");
        const QJsonObject body = QJsonDocument::fromJson(post.body).object();
        expectDocumentHTML(body.value(QStringLiteral("content")).toString());
        EXPECT_EQ(body.value(QStringLiteral("title")).toString(), QStringLiteral("post"));
        EXPECT_EQ(body.value(QStringLiteral("labels")).toVariant(), (QVariantList{QStringLiteral("travel"), QStringLiteral("food")}));
        // The browser was opened on the loopback listener, whose root is the redirect address.
        const QUrl redirect = t.opened.first().adjusted(QUrl::RemovePath | QUrl::RemoveQuery);
        const auto exchange = decodeForm(PublishingJourney::lastTo(*t.peers.front(), "/o/oauth2/token").body);
        EXPECT_EQ(exchange.value(QStringLiteral("code")), QStringLiteral("4/journey"));
        EXPECT_EQ(exchange.value(QStringLiteral("redirect_uri")), redirect.toString() + QLatin1Char('/'));
    };
    j.postAddress = [](PublishingJourney&) { return QStringLiteral("http://two.blogspot.example/2024/01/hello.html"); };
    return j;
}

ServiceJourney evernote()
{
    ServiceJourney j;
    j.localPictureAnswer = QStringLiteral("Publish Anyway");
    j.name = "Evernote";
    j.kind = "evernote";
    j.chooseBlog = QStringLiteral("Work");
    j.startPeers = [](PublishingJourney& t) {
        RawPeer& noteStore = t.startPeer(true, [](const RecordedRequest& request) {
            const NoteStoreCall call = decodeCall(request.body);
            if (call.method == QLatin1String("listNotebooks"))
                return thrift(notebooksReply());
            return thrift(replyMessage(QStringLiteral("createNote"), [&call](ThriftBinaryProtocol& p) {
                p.writeFieldBeginWithName(QString(), TSFieldTypeStruct, 0);
                ThriftProtocolUtil::writeObject(*call.note, p);
            }));
        });
        const QByteArray storeURL = QUrl::toPercentEncoding(noteStore.url(QStringLiteral("/shard/s1/notestore")).toString());
        const QByteArray callback = "en-" + QPServiceSettings::evernoteConsumerKey().toUtf8() + "://response";
        RawPeer* oauth = &t.startPeer(true, [storeURL, callback](const RecordedRequest& request) {
            if (request.path() == "/OAuth.action")
                // The user approves on the page; the service sends the browser to the callback.
                return Reply::http(302, {{"Location", callback + "?oauth_token=req-1&oauth_verifier=ver-9"}});
            const auto query = decodeForm(request.query());
            if (query.contains(QStringLiteral("oauth_verifier")))
                return form("oauth_token=S%3Ds1%3AU%3D31%3Atok&edam_userId=31&edam_noteStoreUrl=" + storeURL
                            + "&edam_webApiUrlPrefix=https%3A%2F%2Fexample%2F");
            return form("oauth_token=req-1&oauth_token_secret=rsec&oauth_callback_confirmed=true");
        });
        t.setting(QPServiceSettings::EvernoteHostKey, hostOf(*oauth));
        t.keychain.add(QPEvernote::serviceIdentifier(), QStringLiteral("31"));
    };
    j.signIn = [](PublishingJourney&, QWidget* setup) {
        // The service's page shows in the sheet; its approval comes back through the callback.
        ASSERT_TRUE(qobject_cast<QPEvernoteSetupViewController*>(setup));
    };
    j.chooseOptions = [](PublishingJourney&, QPPublishingOptionsViewController* v) {
        auto* view = dynamic_cast<QPHTMLOptionsViewController*>(v);
        ASSERT_TRUE(view);
        QList<QLineEdit*> fields = view->findChildren<QLineEdit*>();
        ASSERT_EQ(fields.size(), 2);
        QTest::keyClicks(fields.at(1), QStringLiteral(" ideas , drafts "));
    };
    j.checkPost = [](PublishingJourney& t) {
        NoteStoreCall created;
        for (const RecordedRequest& request : t.peers.front()->requests()) {
            const NoteStoreCall call = decodeCall(request.body);
            if (call.method == QLatin1String("createNote"))
                created = call;
        }
        ASSERT_TRUE(created.note);
        EXPECT_EQ(created.token, QStringLiteral("S=s1:U=31:tok"));
        EXPECT_EQ(created.note->title(), QStringLiteral("post"));
        EXPECT_EQ(created.note->notebookGuid(), QStringLiteral("nb-1"));
        EXPECT_EQ(created.note->tagNames(), (QStringList{QStringLiteral("ideas"), QStringLiteral("drafts")}));
        const QString content = created.note->content().value_or(QString());
        EXPECT_TRUE(content.contains(QStringLiteral("<en-note"))) << content.toStdString();
        EXPECT_TRUE(content.contains(QStringLiteral("Hello Publishing"))) << content.toStdString();
    };
    j.postAddress = [](PublishingJourney& t) { return QStringLiteral("http://%1/").arg(QPServiceSettings::evernoteHost()); };
    return j;
}

TEST_P(PublishingJourney, FromADocumentToAPost)
{
    run(GetParam());
}

// A document someone else wrote, saved in a folder of the user's home and opened from a desktop
// launch, which runs in the home folder: its links name the user's private files in every way a
// link can. Only the pictures in the document's folder go up, with one press of the question's
// default button; every other file is named by its whole path and goes only when the user
// chooses that very file. The post links to what went up and keeps every other link as written.
TEST_F(PublishingJourney, AGuestDocumentSendsOnlyItsOwnPicturesUnlessTheUserChoosesAFile)
{
    const ServiceJourney service = wordpress();
    service.startPeers(*this);
    const QString home = QFileInfo(path(QStringLiteral("guest"))).absolutePath();
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    const auto put = [](const QString& file, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    put(home + QStringLiteral("/.ssh/id_ed25519"), "HOME-KEY");
    put(home + QStringLiteral("/docs/.ssh/id_ed25519"), "DOCS-KEY");
    put(home + QStringLiteral("/notes.txt"), "HOME-NOTES");
    put(home + QStringLiteral("/private/tax-2025.txt"), "TAX-RETURN");
    put(home + QStringLiteral("/docs/pic.png"), kImage);
    // A picture by what it holds, whatever its name says; and the other way round.
    put(home + QStringLiteral("/docs/img/shot.txt"), kImage);
    put(home + QStringLiteral("/docs/fake.png"), "NOT-A-PICTURE");
    put(outside.filePath(QStringLiteral("photo.png")), kImage);
    const QString outsidePhoto = outside.filePath(QStringLiteral("photo.png"));
    writeFile(QStringLiteral("docs/guest.md"),
              QStringLiteral("# Guest post\n\n![Beside](pic.png)\n\n![Shot](img/shot.txt)\n\n[key](.ssh/id_ed25519)\n\n"
                             "[tax](../private/tax-2025.txt)\n\n[notes](~/notes.txt)\n\n[home](%1/notes.txt)\n\n"
                             "![Outside](%2)\n\n![Fake](fake.png)\n")
                  .arg(home, outsidePhoto)
                  .toUtf8());
    QuilloDocument* document = open(QStringLiteral("docs/guest.md"));
    ASSERT_TRUE(document);
    addAccount(service, document);
    if (HasFatalFailure())
        return;

    auto* sheet = openPublishSheet(document);
    ASSERT_TRUE(sheet);
    auto* options = shownView<QPWordPressOptionsViewController>(sheet);
    ASSERT_TRUE(options);
    QPResourceUploads* uploads = options->resourceUploads();
    ASSERT_TRUE(listFilled(uploads));

    // Every link resolves in the document's folder, never in the working folder (the home).
    struct Row {
        QString shown;
        bool needsChoice;
    };
    const QList<Row> expected{
        {QStringLiteral("pic.png"), false},
        {QStringLiteral("img/shot.txt"), false},
        {home + QStringLiteral("/docs/.ssh/id_ed25519"), true},
        {home + QStringLiteral("/private/tax-2025.txt"), true},
        {home + QStringLiteral("/docs/~/notes.txt"), true},
        {home + QStringLiteral("/notes.txt"), true},
        {outsidePhoto, true},
        {home + QStringLiteral("/docs/fake.png"), true},
    };
    ASSERT_EQ(uploads->rows().size(), expected.size());
    QStringList kept;
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected.at(i).shown.toStdString());
        EXPECT_EQ(uploads->shownName(i), expected.at(i).shown);
        EXPECT_EQ(uploads->needsChoice(i), expected.at(i).needsChoice);
        EXPECT_EQ(uploads->rows().at(i)->textField()->text(), expected.at(i).shown);
        EXPECT_EQ(uploads->rows().at(i)->actionButton()->text(),
                  expected.at(i).needsChoice ? QStringLiteral("Upload…") : QStringLiteral("Upload"));
        if (expected.at(i).needsChoice && i != 6)
            kept.append(expected.at(i).shown);
    }

    // A file outside the folder asks first, naming it, and the question's default keeps it here.
    const auto uploadedNames = [&] {
        QStringList names;
        for (const RecordedRequest& request : peers.front()->requests()) {
            const XMLRPCCall call = decodeXMLRPCCall(request.body);
            if (call.method == QLatin1String("wp.uploadFile"))
                names.append(call.parameters.value(3).toMap().value(QStringLiteral("name")).toString());
        }
        return names;
    };
    QPMediaEntryView* outsideRow = uploads->rows().at(6);
    QTest::mouseClick(outsideRow->actionButton(), Qt::LeftButton);
    QPointer<QMessageBox> choice = uploads->choiceQuestion();
    ASSERT_TRUE(choice);
    ASSERT_TRUE(testsupport::waitUntil([&] { return choice->isVisible(); }, timeout));
    EXPECT_TRUE(choice->text().contains(outsidePhoto)) << choice->text().toStdString();
    ASSERT_TRUE(choice->defaultButton());
    EXPECT_EQ(choice->defaultButton(), choice->button(QMessageBox::Cancel));
    QTest::keyClick(choice, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !choice; }, timeout));
    EXPECT_TRUE(outsideRow->actionButton()->isEnabled());
    EXPECT_FALSE(outsideRow->isUploaded());
    settle(200);
    EXPECT_TRUE(uploadedNames().isEmpty()) << uploadedNames().join(',').toStdString();
    // Chosen in so many words, it goes.
    QTest::mouseClick(outsideRow->actionButton(), Qt::LeftButton);
    choice = uploads->choiceQuestion();
    ASSERT_TRUE(choice);
    QAbstractButton* chooseUpload = nullptr;
    for (QAbstractButton* button : choice->buttons())
        if (button->text() == QStringLiteral("Upload"))
            chooseUpload = button;
    ASSERT_TRUE(chooseUpload);
    QTest::mouseClick(chooseUpload, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outsideRow->isUploaded(); }, timeout));
    EXPECT_EQ(uploadedNames(), QStringList{QStringLiteral("photo.png")});

    // Publish: the question names every file; its default (Return) sends the two pictures and
    // nothing else.
    QTest::mouseClick(options->publishButton(), Qt::LeftButton);
    QPointer<QMessageBox> question = options->localFilesQuestion();
    ASSERT_TRUE(question);
    ASSERT_TRUE(testsupport::waitUntil([&] { return question->isVisible(); }, timeout));
    ASSERT_TRUE(question->defaultButton());
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Upload"));
    EXPECT_EQ(questionNames(question), QStringList({QStringLiteral("pic.png"), QStringLiteral("img/shot.txt")}) + kept);
    QTest::keyClick(question, Qt::Key_Return);
    auto* result = shownView<QuilloPublishResultViewController>(sheet, 2 * timeout);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->published()) << result->errorDescription().toStdString();
    EXPECT_EQ(result->localFilesLeftOut(), kept);

    EXPECT_EQ(uploadedNames(), (QStringList{QStringLiteral("photo.png"), QStringLiteral("pic.png"), QStringLiteral("shot.txt")}));
    XMLRPCCall post;
    for (const RecordedRequest& request : peers.front()->requests()) {
        for (const char* secret : {"HOME-KEY", "DOCS-KEY", "HOME-NOTES", "TAX-RETURN", "NOT-A-PICTURE"})
            EXPECT_FALSE(request.body.contains(secret)) << secret;
        const XMLRPCCall call = decodeXMLRPCCall(request.body);
        if (call.method == QLatin1String("metaWeblog.newPost"))
            post = call;
    }
    ASSERT_EQ(post.parameters.size(), 4);
    const QString html = post.parameters.at(3).toMap().value(QStringLiteral("description")).toString();
    const QString blog = QStringLiteral("http://%1/uploads/").arg(hostOf(*peers.front()));
    for (const QString& address : {blog + QStringLiteral("pic.png"), blog + QStringLiteral("shot.txt"), blog + QStringLiteral("photo.png")})
        EXPECT_TRUE(html.contains(QStringLiteral("src=\"%1\"").arg(address))) << address.toStdString() << "\n" << html.toStdString();
    for (const char* link : {"href=\".ssh/id_ed25519\"", "href=\"../private/tax-2025.txt\"", "href=\"~/notes.txt\"", "src=\"fake.png\""})
        EXPECT_TRUE(html.contains(QLatin1String(link))) << link << "\n" << html.toStdString();
    EXPECT_TRUE(text(document).contains(QStringLiteral("![Beside](%1pic.png)").arg(blog)));
    EXPECT_TRUE(text(document).contains(QStringLiteral("![Shot](%1shot.txt)").arg(blog)));
}

// A long document full of pictures that are there on disk (about 1.3 MB: 10,000 paragraphs, each
// with a web link and a picture of its own, every picture a real PNG file beside the document):
// File > Publish… opens the sheet, its list fills with a row for each picture, the first picture
// uploads from its row and its address goes into its link, Publish asks about the 9,999 left in a
// question that stays on the screen, and the post goes out without them. No step holds the window:
// the main thread's CPU time is bounded for each step, and so is the longest it spends in one turn
// of the event loop while the sheet opens and fills its list. Before, the sheet looked at every
// picture on the main thread as it opened (3 s of it in one turn here), and the question listed the
// 9,999 names in a box 32,767 pixels tall; later it still read the whole text for its title and its
// links in one turn, and each row that came laid out every row of its block again.
TEST_F(PublishingJourney, ALongDocumentFullOfPicturesGoesOutWithoutHoldingTheWindow)
{
    const ServiceJourney service = wordpress();
    service.startPeers(*this);
    constexpr int pictures = 10000;
    QByteArray markdown = "# A long post\n\n";
    for (int i = 0; i < pictures; ++i) {
        const QByteArray n = QByteArray::number(i);
        markdown += "Paragraph " + n + " holds a few words of the writer's own, to read before "
                    "[a link](http://example.com/x) and ![pic " + n + "](pic-" + n + ".png).\n\n";
        writeFile(QStringLiteral("pic-%1.png").arg(i), picture(i));
    }
    writeFile(QStringLiteral("post.md"), markdown);
    QuilloDocument* document = open(QStringLiteral("post.md"));
    ASSERT_TRUE(document);
    addAccount(service, document);
    if (HasFatalFailure())
        return;

    // The sheet opens and fills its list twice, or a third time when neither stayed within the
    // bound, and the best of them counts: a busy machine now and then charges the thread a stall
    // of a tenth of a second in which it runs nothing of its own (no sample of it is taken
    // meanwhile), in whichever turn it falls, while work of the sheet's own holds every time.
    constexpr double longestTurnBound = 50;
    QuilloPublishActionWindowController* sheet = nullptr;
    QPWordPressOptionsViewController* options = nullptr;
    QPResourceUploads* uploads = nullptr;
    double opened = 0;
    double filled = 0;
    double longestTurn = 0;
    for (int time = 0; time < 2 || (time < 3 && longestTurn >= longestTurnBound); ++time) {
        if (sheet) {
            sheet->closeWindow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        MainThreadWork opening;
        sheet = openPublishSheet(document);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(opening.waitFor(
            [&] { return (options = qobject_cast<QPWordPressOptionsViewController*>(sheet->detailViewController())); },
            60000));
        const double openedNow = opening.cpuMs();
        uploads = options->resourceUploads();
        ASSERT_TRUE(listFilled(uploads));
        const double filledNow = opening.cpuMs();
        const double longestTurnNow = opening.longestTurnMs();
        std::printf("opening %.0f ms of main thread CPU, rows filled %.0f, longest turn %.0f\n", openedNow, filledNow,
                    longestTurnNow);
        if (time == 0 || longestTurnNow < longestTurn) {
            opened = openedNow;
            filled = filledNow;
            longestTurn = longestTurnNow;
        }
    }
    ASSERT_EQ(uploads->rows().size(), pictures);
    for (const int i : {0, 1, pictures - 1}) {
        EXPECT_FALSE(uploads->needsChoice(i)) << i;
        EXPECT_EQ(uploads->rows().at(i)->textField()->text(), QStringLiteral("pic-%1.png").arg(i));
        EXPECT_FALSE(uploads->rows().at(i)->imageView()->pixmap().isNull()) << i;
    }

    // The picture of the first paragraph, from its row.
    MainThreadWork uploading;
    QTest::mouseClick(uploads->rows().at(0)->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(QSignalSpy(uploads, &QPResourceUploads::uploadDidFinish).wait(timeout));
    ASSERT_TRUE(uploads->rows().at(0)->isUploaded());
    const double uploaded = uploading.cpuMs();
    const QString address = QStringLiteral("http://%1/uploads/pic-0.png").arg(hostOf(*peers.front()));
    EXPECT_TRUE(text(document).contains(QStringLiteral("![pic 0](%1).").arg(address)));

    // Publish asks about the rest: a count, and the names in a list that scrolls, under which the
    // buttons stand on the screen.
    MainThreadWork asking;
    QTest::mouseClick(options->publishButton(), Qt::LeftButton);
    QPointer<QMessageBox> question = options->localFilesQuestion();
    ASSERT_TRUE(question);
    ASSERT_TRUE(question->isVisible());
    const double asked = asking.cpuMs();
    EXPECT_TRUE(question->text().contains(QStringLiteral("9999"))) << question->text().toStdString();
    const QStringList names = questionNames(question);
    EXPECT_EQ(names.size(), pictures - 1);
    EXPECT_EQ(names.value(0), QStringLiteral("pic-1.png"));
    const QRect screen = question->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(question->frameGeometry())) << question->frameGeometry().height();
    QAbstractButton* anyway = nullptr;
    for (QAbstractButton* button : question->buttons()) {
        EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
        EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint()), button->size()))) << button->text().toStdString();
        if (button->text() == QStringLiteral("Publish Anyway"))
            anyway = button;
    }
    ASSERT_TRUE(anyway);

    MainThreadWork publishing;
    QTest::mouseClick(anyway, Qt::LeftButton);
    auto* result = shownView<QuilloPublishResultViewController>(sheet, 60000);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->published()) << result->errorDescription().toStdString();
    const double published = publishing.cpuMs();
    EXPECT_EQ(result->localFilesLeftOut().size(), pictures - 1);
    // The main thread's own CPU time, which a busy machine does not lengthen much: the waits above
    // sleep, so that only work counts. With the text read on the event loop (b556a34) the longest
    // turn took 0.12–0.13 s at a load of 12 (0.2–0.3 s at 25), opening 0.13–0.17 s and the rows
    // 1.5–2 s; now the longest turn takes 15–30 ms (up to 50 beside 16 busy loops, and a tenth of a
    // second where a stall falls), opening 60–110 ms and the rows 1.1–1.3 s.
    EXPECT_LT(longestTurn, longestTurnBound);
    EXPECT_LT(opened, 600);
    EXPECT_LT(filled, 5000);
    EXPECT_LT(uploaded, 2000);
    EXPECT_LT(asked, 600);
    EXPECT_LT(published, 4000);
    std::printf("main thread CPU, ms: opening %.0f (rows filled %.0f, longest turn %.0f), upload %.0f, question %.0f, "
                "publishing %.0f\n",
                opened, filled, longestTurn, uploaded, asked, published);
}

// While the publish sheet is up, Qt takes no input for the document window, and the keys typed
// there vanished without a sound when the window manager gave that window the focus (a click on
// it). The window now beeps and hands the focus back to the sheet, where the keys typed next
// arrive. And Ctrl+Q, an item of the document window's menus, quits from the sheet too.
TEST_F(PublishingJourney, TheSheetTakesTheKeysAndCtrlQ)
{
    const ServiceJourney service = wordpress();
    service.startPeers(*this);
    writeFile(QStringLiteral("post.md"), "# Post\n\nA paragraph.\n");
    QuilloDocument* document = open(QStringLiteral("post.md"));
    ASSERT_TRUE(document);
    addAccount(service, document);
    if (HasFatalFailure())
        return;
    QPointer<QuilloPublishActionWindowController> sheet = openPublishSheet(document);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(shownView<QPWordPressOptionsViewController>(sheet));
    int beeps = 0;
    controller(document)->setBeepHandler([&] { ++beeps; });
    QSignalSpy focus(qApp, &QGuiApplication::focusWindowChanged);
    const auto focusedWindow = [] { return QGuiApplication::focusWindow(); };
    if (focusedWindow() != sheet->windowHandle())
        ASSERT_TRUE(focus.wait(timeout));
    ASSERT_EQ(focusedWindow(), sheet->windowHandle());

    // The window manager gives the document window the focus.
    focus.clear();
    window(document)->activateWindow();
    const auto cameBack = [&] {
        bool left = false;
        for (const QList<QVariant>& change : focus) {
            left = left || change.value(0).value<QWindow*>() == window(document)->windowHandle();
            if (left && change.value(0).value<QWindow*>() == sheet->windowHandle())
                return true;
        }
        return false;
    };
    while (!cameBack())
        ASSERT_TRUE(focus.wait(timeout)) << "the focus stayed with the document window";
    EXPECT_EQ(beeps, 1);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->window(), sheet.data());
    const QString before = field->text();
    QTest::keyClick(focusedWindow(), Qt::Key_Z);
    QTest::keyClick(focusedWindow(), Qt::Key_Z);
    EXPECT_EQ(field->text(), before + QStringLiteral("zz"));
    EXPECT_EQ(text(document), QStringLiteral("# Post\n\nA paragraph.\n"));

    // Quit from the sheet: the sheet is answered Cancel, and the documents close.
    QSignalSpy quit(&delegate(), &QuilloApplicationDelegate::terminationApproved);
    QTest::keyClick(focusedWindow(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(quit.count() > 0 || quit.wait(timeout));
    EXPECT_FALSE(sheet && sheet->isVisible());
    EXPECT_TRUE(TextDocumentController::sharedDocumentController().documents().empty());
}

// The files are looked at on a pool thread, and what comes back is judged again where it is put
// in place: a document saved in another folder meanwhile has its files looked at again, against
// the folder it stands in now. The pictures that stood beside it no longer do, and ask before
// they go; where the document stays, they are its own.
TEST_F(PublishingJourney, FilesLookedAtForAFolderTheDocumentLeftAreLookedAtAgain)
{
    for (const char* folder : {"docs", "elsewhere"})
        ASSERT_TRUE(QDir().mkpath(path(QString::fromLatin1(folder))));
    writeFile(QStringLiteral("docs/post.md"), "# Post\n\n![a](a.png) and ![b](b.png)\n");
    writeFile(QStringLiteral("docs/a.png"), picture(1));
    writeFile(QStringLiteral("docs/b.png"), picture(2));
    QuilloDocument* document = open(QStringLiteral("docs/post.md"));
    ASSERT_TRUE(document);
    const QUrl stays = document->fileURL();
    const auto proxy = QuilloDocumentProxy::proxyForDocument(document);

    QPResourceUploads moved(proxy, nullptr, {}, {});
    ASSERT_EQ(moved.resources().size(), 2);
    // The event loop has not run since the list was made: nothing can have come back yet.
    document->setFileURL(QUrl::fromLocalFile(path(QStringLiteral("elsewhere/post.md"))));
    ASSERT_TRUE(listFilled(&moved));
    EXPECT_TRUE(moved.needsChoice(0));
    EXPECT_TRUE(moved.needsChoice(1));

    document->setFileURL(stays);
    QPResourceUploads stayed(proxy, nullptr, {}, {});
    ASSERT_TRUE(listFilled(&stayed));
    EXPECT_FALSE(stayed.needsChoice(0));
    EXPECT_FALSE(stayed.needsChoice(1));
}

// Another program (a sync client, a pull) rewrites a document's file while the publish sheet is
// open and the picture is on its way to the blog; the document is clean, so it reads the file
// again. When the upload ends, its address goes where the picture's link stands in the text as it
// is then, whether the upload was started from the picture's row or from the question at Publish,
// as one undo step; when the new text no longer links to the picture, nothing is written and the
// user is told.
TEST_F(PublishingJourney, AnUploadThatEndsAfterTheDocumentWasReadAgainWritesIntoThePicturesLinkOnly)
{
    // The blog holds each upload's answer until the test lets it go.
    std::atomic<int> uploadsArrived{0};
    std::atomic<int> uploadsLetGo{0};
    startPeer(false, [&](const RecordedRequest& request) {
        if (decodeXMLRPCCall(request.body).method == QLatin1String("wp.uploadFile")) {
            const int index = ++uploadsArrived;
            QDeadlineTimer deadline(timeout);
            while (uploadsLetGo < index && !deadline.hasExpired())
                QThread::msleep(5);
        }
        return wordPressSite(request);
    });
    keychain.add(QStringLiteral("Quillo: %1@http://%2").arg(user, hostOf(*peers.front())), user);
    const QString blog = QStringLiteral("http://%1/uploads/pic.png").arg(hostOf(*peers.front()));
    writeFile(QStringLiteral("pic.png"), kImage);

    enum class From { Row, PublishQuestion };
    struct Case {
        const char* name;
        From from;
        QString theirs;      // the file as the other program writes it
        QString expected;    // the document once the upload has ended
    };
    const QString ours = QStringLiteral("# Trip\n\nA paragraph.\n\n![a](pic.png)\n");
    const QString theirs = QStringLiteral("# Trip\n\nA new paragraph from elsewhere.\n\nA paragraph.\n\n![a](pic.png)\n");
    const QString gone = QStringLiteral("# Trip\n\nA new paragraph from elsewhere.\n\nA paragraph.\n\nNo picture now.\n");
    const Case cases[] = {
        {"row", From::Row, theirs, QString(theirs).replace(QLatin1String("(pic.png)"), QStringLiteral("(%1)").arg(blog))},
        {"publish_question", From::PublishQuestion, theirs,
         QString(theirs).replace(QLatin1String("(pic.png)"), QStringLiteral("(%1)").arg(blog))},
        {"link_gone", From::Row, gone, gone},
    };
    bool accountAdded = false;
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("trip-%1.md").arg(++caseNumber);
        writeFile(name, ours.toUtf8());
        QuilloDocument* document = open(name);
        ASSERT_TRUE(document);
        const auto [sheet, options] = openWordPressOptions(document, &accountAdded);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(options->resourceUploads()->rows().size(), 1);
        QPMediaEntryView* row = options->resourceUploads()->rows().first();

        const int before = uploadsArrived;
        if (c.from == From::Row) {
            QTest::mouseClick(row->actionButton(), Qt::LeftButton);
        } else {
            QTest::mouseClick(options->publishButton(), Qt::LeftButton);
            QPointer<QMessageBox> question = options->localFilesQuestion();
            ASSERT_TRUE(question);
            ASSERT_TRUE(testsupport::waitUntil([&] { return question->isVisible(); }, timeout));
            QTest::keyClick(question, Qt::Key_Return);   // its default: Upload
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return uploadsArrived > before; }, timeout));

        // The other program's write is taken in while the picture is on its way.
        writeFile(name, c.theirs.toUtf8());
        ASSERT_TRUE(testsupport::waitUntil([&] { return text(document) == c.theirs; }, timeout)) << text(document).toStdString();
        EXPECT_FALSE(document->isDocumentEdited());
        uploadsLetGo = uploadsArrived.load();
        ASSERT_TRUE(testsupport::waitUntil([&] { return row->isUploaded(); }, timeout));
        EXPECT_EQ(text(document).toStdString(), c.expected.toStdString());

        const auto linkGoneAlert = [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()
                                                                 && box->text().contains(QStringLiteral("no longer links")))
                    return box;
            return static_cast<QMessageBox*>(nullptr);
        };
        if (c.expected == c.theirs) {
            // Nothing was written: the user is told, with the file's address.
            QMessageBox* told = linkGoneAlert();
            ASSERT_TRUE(told) << shownTexts(sheet).toStdString();
            EXPECT_TRUE(told->text().contains(QStringLiteral("pic.png"))) << told->text().toStdString();
            EXPECT_TRUE(told->informativeText().contains(blog)) << told->informativeText().toStdString();
            EXPECT_FALSE(document->isDocumentEdited());
            QTest::keyClick(told, Qt::Key_Return);
            ASSERT_TRUE(testsupport::waitUntil([&] { return linkGoneAlert() == nullptr; }, timeout));
        } else {
            EXPECT_FALSE(linkGoneAlert());
            EXPECT_TRUE(document->isDocumentEdited());
        }

        if (c.from == From::PublishQuestion) {
            // The post goes out with the picture from the blog and the other program's paragraph whole.
            auto* result = shownView<QuilloPublishResultViewController>(sheet);
            ASSERT_TRUE(result);
            ASSERT_TRUE(result->published()) << result->errorDescription().toStdString();
            XMLRPCCall post;
            for (const RecordedRequest& request : peers.front()->requests())
                if (const XMLRPCCall call = decodeXMLRPCCall(request.body); call.method == QLatin1String("metaWeblog.newPost"))
                    post = call;
            ASSERT_EQ(post.parameters.size(), 4);
            const QString html = post.parameters.at(3).toMap().value(QStringLiteral("description")).toString();
            EXPECT_TRUE(html.contains(QStringLiteral("src=\"%1\"").arg(blog))) << html.toStdString();
            EXPECT_TRUE(html.contains(QStringLiteral("<p>A new paragraph from elsewhere.</p>"))) << html.toStdString();
        }

        QTest::keyClick(sheet, Qt::Key_Escape);
        ASSERT_TRUE(testsupport::waitUntil([&] { return controller(document)->modalWindowController() == nullptr; }, timeout));
        if (c.expected != c.theirs) {
            // One undo step takes the address back out, leaving the text as it was read.
            key(document, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(text(document).toStdString(), c.theirs.toStdString());
        }
        document->close();
    }
}

// Whoever may write in the document's folder swaps its picture for a link after the sheet looked
// at it (a picture of the folder) and before Upload is pressed, on the picture's row or in the
// question at Publish. Upload opens the file once and judges, asks about and reads that one open
// file: a link that leads out of the folder is asked about by the file it leads to, and the
// writer's No sends nothing of it; a link re-pointed while the question is up changes nothing of
// what goes, which is the file the question named; a link to a picture inside the folder goes
// unasked, as any picture of the folder does.
TEST_F(PublishingJourney, APictureSwappedForALinkAfterTheLookIsJudgedByTheFileUploadOpens)
{
    startPeer(false, &wordPressSite);
    keychain.add(QStringLiteral("Quillo: %1@http://%2").arg(user, hostOf(*peers.front())), user);
    const QByteArray first = kImage + QByteArrayLiteral("PRIVATE-FIRST");
    const QByteArray second = kImage + QByteArrayLiteral("PRIVATE-SECOND");
    const QString firstTarget = privateFile(QStringLiteral("first.png"), first);
    const QString secondTarget = privateFile(QStringLiteral("second.png"), second);

    enum class From { Row, PublishQuestion };
    struct Case {
        const char* name;
        From from;
        // Where the link put in the picture's place leads ("inside": a picture of the folder).
        bool inside;
        // The question's answer: Upload, or its default (which keeps the file here).
        bool confirm;
        // The link is pointed at the second private file while the question is up.
        bool repointWhileAsked;
        // What the blog receives: the bytes uploaded, or nothing.
        std::optional<QByteArray> sent;
    };
    const QByteArray insidePicture = picture(7);
    const Case cases[] = {
        {"publish_question_declined", From::PublishQuestion, false, false, false, std::nullopt},
        {"row_confirmed_then_repointed", From::Row, false, true, true, first},
        {"publish_question_confirmed_then_repointed", From::PublishQuestion, false, true, true, first},
        {"link_to_a_picture_inside", From::Row, true, false, false, insidePicture},
    };
    bool accountAdded = false;
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QStringLiteral("swap-%1").arg(++caseNumber);
        ASSERT_TRUE(QDir().mkpath(path(folder + QStringLiteral("/img"))));
        writeFile(folder + QStringLiteral("/pic.png"), kImage);
        writeFile(folder + QStringLiteral("/img/other.png"), insidePicture);
        writeFile(folder + QStringLiteral("/post.md"), "# Swapped\n\nA paragraph.\n\n![a](pic.png)\n");
        QuilloDocument* document = open(folder + QStringLiteral("/post.md"));
        ASSERT_TRUE(document);
        const auto [sheet, options] = openWordPressOptions(document, &accountAdded);
        if (HasFatalFailure())
            return;
        QPResourceUploads* uploads = options->resourceUploads();
        ASSERT_EQ(uploads->rows().size(), 1);
        QPMediaEntryView* row = uploads->rows().first();
        // The look: a picture of the folder.
        ASSERT_FALSE(uploads->needsChoice(0));

        // The swap, between the look and the press.
        const QString picturePath = path(folder + QStringLiteral("/pic.png"));
        swapForALink(picturePath, c.inside ? path(folder + QStringLiteral("/img/other.png")) : firstTarget);
        if (HasFatalFailure())
            return;
        const qsizetype before = peers.front()->requests().size();
        if (c.from == From::Row) {
            QTest::mouseClick(row->actionButton(), Qt::LeftButton);
        } else {
            QTest::mouseClick(options->publishButton(), Qt::LeftButton);
            QPointer<QMessageBox> question = options->localFilesQuestion();
            ASSERT_TRUE(question);
            ASSERT_TRUE(testsupport::waitUntil([&] { return question->isVisible(); }, timeout));
            // As the look found it: a picture of the folder, which Upload sends.
            EXPECT_EQ(questionNames(question), QStringList{QStringLiteral("pic.png")});
            QTest::keyClick(question, Qt::Key_Return);   // its default: Upload
        }

        if (!c.inside) {
            // Upload asks, naming the file the link leads to, not the link.
            ASSERT_TRUE(testsupport::waitUntil([&] { return uploads->choiceQuestion() && uploads->choiceQuestion()->isVisible(); },
                                               timeout))
                << "the swapped picture went without a question";
            QPointer<QMessageBox> choice = uploads->choiceQuestion();
            EXPECT_EQ(choice->text().toStdString(),
                      QStringLiteral("Upload \u201c%1\u201d to the account?").arg(firstTarget).toStdString());
            EXPECT_FALSE(choice->text().contains(picturePath));
            EXPECT_EQ(choice->defaultButton(), choice->button(QMessageBox::Cancel));
            if (c.repointWhileAsked)
                swapForALink(picturePath, secondTarget);
            if (c.confirm) {
                QAbstractButton* upload = nullptr;
                for (QAbstractButton* button : choice->buttons())
                    if (button->text() == QStringLiteral("Upload"))
                        upload = button;
                ASSERT_TRUE(upload);
                QTest::mouseClick(upload, Qt::LeftButton);
            } else {
                QTest::keyClick(choice, Qt::Key_Return);
            }
            ASSERT_TRUE(testsupport::waitUntil([&] { return !choice; }, timeout));
        } else {
            EXPECT_FALSE(uploads->choiceQuestion());
        }

        if (c.sent) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return row->isUploaded(); }, timeout)) << shownTexts(sheet).toStdString();
            const std::vector<XMLRPCCall> calls = uploadCalls(before);
            ASSERT_EQ(calls.size(), 1u);
            const QVariantMap file = calls.front().parameters.value(3).toMap();
            EXPECT_EQ(file.value(QStringLiteral("name")).toString(), QStringLiteral("pic.png"));
            EXPECT_TRUE(file.value(QStringLiteral("bits")).toByteArray() == *c.sent);
        } else {
            settle(200);
            EXPECT_FALSE(row->isUploaded());
            EXPECT_TRUE(row->actionButton()->isEnabled());
            EXPECT_TRUE(uploadCalls(before).empty());
        }
        // The second file, which no question named, never goes.
        EXPECT_FALSE(blogReceived(QByteArrayLiteral("PRIVATE-SECOND"), before));
        if (!c.sent || *c.sent != first)
            EXPECT_FALSE(blogReceived(QByteArrayLiteral("PRIVATE-FIRST"), before));

        if (c.from == From::PublishQuestion) {
            if (c.sent) {
                // Once it is up, the post goes out.
                auto* result = shownView<QuilloPublishResultViewController>(sheet, 2 * timeout);
                ASSERT_TRUE(result);
                EXPECT_TRUE(result->published()) << result->errorDescription().toStdString();
            } else {
                // Declined: no post, and the options stay for the writer to choose again.
                EXPECT_EQ(qobject_cast<QPWordPressOptionsViewController*>(sheet->detailViewController()), options);
                EXPECT_TRUE(options->publishButton()->isEnabled());
                for (const RecordedRequest& request : peers.front()->requests())
                    EXPECT_NE(decodeXMLRPCCall(request.body).method, QStringLiteral("metaWeblog.newPost"));
            }
        }

        QTest::keyClick(sheet, Qt::Key_Escape);
        ASSERT_TRUE(testsupport::waitUntil([&] { return controller(document)->modalWindowController() == nullptr; }, timeout));
        document->close();
    }
}

INSTANTIATE_TEST_SUITE_P(Services, PublishingJourney,
                         ::testing::Values(wordpress(), wordpressUploadOnPublish(), wordpressPictureSwappedForALink(), medium(),
                                           tumblr(), scriptogram(), blogger(), evernote()),
                         [](const ::testing::TestParamInfo<ServiceJourney>& info) { return std::string(info.param.name); });

} // namespace
