// The post-options views that publish HTML, each over a real account of its kind: the fields they
// start with, the entry they fill from what the user chose (tags, labels, states, custom address,
// custom fields), the button that reads Back or Cancel, and the room the further options ask for.

#include "publishing-ui/blogger/QPBloggerOptionsViewController.h"
#include "publishing-ui/common/QPResourceUploads.h"
#include "publishing-ui/evernote/QPEvernoteOptionsViewController.h"
#include "publishing-ui/medium/QPMediumOptionsViewController.h"
#include "publishing-ui/sheet/QPPublishingOptionsFactory.h"
#include "publishing-ui/sheet/QuilloDocumentProxy.h"
#include "publishing-ui/tumblr/QPTumblrOptionsViewController.h"
#include "publishing-ui/wordpress/QPWordPressOptionsViewController.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/blogger/QPBlogger.h"
#include "publishing/evernote/QPEvernote.h"
#include "publishing/medium/QPMedium.h"
#include "publishing/metaweblog/QPMetaWeblog.h"
#include "publishing/scriptogram/QPScriptogram.h"
#include "publishing/tumblr/QPTumblr.h"

#include "support/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stands in for the sheet and records every callback. entry keeps only the most recent entry,
// cancels counts cancel requests, heights appends every height asked for, and activity records
// each status text in order.
struct RecordingDelegate : QPPublishingOptionsDelegate {
    std::shared_ptr<QPPublishingEntry> entry;
    int cancels = 0;
    QList<int> heights;
    QStringList activity;
    void publishingOptionsViewControllerShouldPublishEntry(QPPublishingOptionsViewController*,
                                                          const std::shared_ptr<QPPublishingEntry>& e) override
    {
        entry = e;
    }
    void publishingOptionsViewControllerDidCancel(QPPublishingOptionsViewController*) override { ++cancels; }
    void publishingOptionsViewControllerShouldChangeHeightTo(QPPublishingOptionsViewController*, int height,
                                                            std::function<void()> completion) override
    {
        heights.append(height);
        // Calls the completion at once, so the view finishes its resize before the click returns
        // and the test can read the new height right away; an empty completion is skipped.
        if (completion)
            completion();
    }
    void publishingOptionsViewControllerShouldDisplayActivity(QPPublishingOptionsViewController*,
                                                             const std::optional<QString>& text, bool) override
    {
        // An empty optional is recorded as "<clear>", so one export reads as ["Exporting
        // Markdown…", "<clear>"].
        activity.append(text.value_or(QStringLiteral("<clear>")));
    }
};

// Selects all the text and then types over it, so the field receives real key events as from a
// user, and the typed text replaces whatever the field held before.
void setText(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Holds a level-one heading and some emphasis, so the Blogger check can look for "<h1" in the
// exported body.
const QString kMarkdown = QStringLiteral("# Hello\n\nSome *text*.\n");

// One row per kind of account. choose also checks the fields' starting values, and check inspects
// the entry the delegate received.
struct OptionsCase {
    const char* name;
    std::function<std::shared_ptr<QPPublishingService>()> account;
    // Fills the view's fields as a user would.
    std::function<void(QPPublishingOptionsViewController*)> choose;
    // Checks the entry the view made.
    std::function<void(const std::shared_ptr<QPPublishingEntry>&)> check;
};

const OptionsCase optionsCases[] = {
    {"Blogger", [] { return std::make_shared<QPBlogger>(); },
     [](QPPublishingOptionsViewController* v) {
         auto* view = static_cast<QPBloggerOptionsViewController*>(v);
         EXPECT_EQ(view->titleTextField()->text(), QStringLiteral("Doc Title"));
         setText(view->titleTextField(), QStringLiteral("Edited"));
         // The Blogger case types labels with a space after a comma and an empty segment between
         // two commas; the check expects both to be kept.
         setText(view->labelsTextField(), QStringLiteral("travel, food,,x"));
     },
     [](const std::shared_ptr<QPPublishingEntry>& e) {
         auto entry = std::dynamic_pointer_cast<QPBloggerEntry>(e);
         // Inside these lambdas an ASSERT only returns from the lambda itself, so the calling test
         // keeps running after such a failure.
         ASSERT_TRUE(entry);
         EXPECT_EQ(entry->title, QStringLiteral("Edited"));
         // Split at every comma, as typed.
         EXPECT_EQ(entry->labels, (QStringList{QStringLiteral("travel"), QStringLiteral(" food"), QString(), QStringLiteral("x")}));
         EXPECT_TRUE(entry->text.contains(QStringLiteral("<h1")));
         // The entry carries only the body fragment, not a whole HTML page.
         EXPECT_FALSE(entry->text.contains(QStringLiteral("<body")));
     }},
    {"Evernote", [] { return std::make_shared<QPEvernote>(); },
     [](QPPublishingOptionsViewController* v) {
         // Tags typed with spaces around them, an empty segment and a trailing comma; the check
         // expects them trimmed and the empty ones dropped, giving ["a", "b"].
         setText(static_cast<QPEvernoteOptionsViewController*>(v)->tagsTextField(), QStringLiteral(" a , ,b,"));
     },
     [](const std::shared_ptr<QPPublishingEntry>& e) {
         auto entry = std::dynamic_pointer_cast<QPEvernoteEntry>(e);
         ASSERT_TRUE(entry);
         // No title was typed, so the title set by makeOptions, "Doc Title", carries through to
         // the entry.
         EXPECT_EQ(entry->title(), QStringLiteral("Doc Title"));
         EXPECT_EQ(entry->tags, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
     }},
    {"Tumblr", [] { return std::make_shared<QPTumblr>(); },
     [](QPPublishingOptionsViewController* v) {
         auto* view = static_cast<QPTumblrOptionsViewController*>(v);
         QStringList states;
         for (int i = 0; i < view->statePopUpButton()->count(); ++i)
             states.append(view->statePopUpButton()->itemText(i));
         EXPECT_EQ(states, (QStringList{QStringLiteral("Published"), QStringLiteral("Draft"), QStringLiteral("Queue"),
                                        QStringLiteral("Private")}));
         // Index 2 is "Queue" in the listed order, and the check expects the entry's state to be
         // "queue".
         view->statePopUpButton()->setCurrentIndex(2);
         setText(view->tagsTextField(), QStringLiteral("a, b"));
         // The custom address field sits in the further options, which stay hidden until the
         // button is clicked.
         EXPECT_TRUE(view->moreOptionsView()->isHidden());
         view->moreOptionsButton()->click();
         EXPECT_FALSE(view->moreOptionsView()->isHidden());
         setText(view->customURLTextField(), QStringLiteral("my-post"));
     },
     [](const std::shared_ptr<QPPublishingEntry>& e) {
         auto entry = std::dynamic_pointer_cast<QPTumblrEntry>(e);
         ASSERT_TRUE(entry);
         EXPECT_EQ(entry->state, QStringLiteral("queue"));
         // Tumblr keeps its tags as the single string typed, without splitting it.
         EXPECT_EQ(entry->tags, QStringLiteral("a, b"));
         EXPECT_EQ(entry->slug, QStringLiteral("my-post"));
     }},
    {"Medium", [] { return std::make_shared<QPMedium>(); },
     [](QPPublishingOptionsViewController* v) {
         auto* view = static_cast<QPMediumOptionsViewController*>(v);
         EXPECT_EQ(view->publishStatusPopUpButton()->currentText(), QStringLiteral("Public"));
         // Index 2 of the status pop-up is expected to give the "unlisted" status, while the
         // starting value is "Public".
         view->publishStatusPopUpButton()->setCurrentIndex(2);
         setText(view->tagsTextField(), QStringLiteral("one, two"));
     },
     [](const std::shared_ptr<QPPublishingEntry>& e) {
         auto entry = std::dynamic_pointer_cast<QPMediumEntry>(e);
         ASSERT_TRUE(entry);
         EXPECT_EQ(entry->publishStatus, QStringLiteral("unlisted"));
         // Medium splits at commas without trimming, so " two" keeps its leading space.
         EXPECT_EQ(entry->tags, (QStringList{QStringLiteral("one"), QStringLiteral(" two")}));
     }},
    {"WordPress", [] { return std::make_shared<QPMetaWeblog>(QUrl(QStringLiteral("https://blog.example/xmlrpc.php"))); },
     [](QPPublishingOptionsViewController* v) {
         auto* view = static_cast<QPWordPressOptionsViewController*>(v);
         EXPECT_EQ(view->statusPopUpButton()->currentText(), QStringLiteral("Published"));
         // Index 2 of the status pop-up is expected to give "pending", while the starting value is
         // "Published".
         view->statusPopUpButton()->setCurrentIndex(2);
         // Categories are expected trimmed, with the empty segment between the two commas dropped:
         // ["news", "notes"].
         setText(view->categoriesTextField(), QStringLiteral(" news ,, notes "));
         view->moreOptionsButton()->click();
         setText(view->customURLTextField(), QStringLiteral("hello-world"));
         setText(view->tagsTextField(), QStringLiteral("a,b"));
         ASSERT_TRUE(view->customFieldsTextField());
         // The pair with an empty key, "=x", is expected to be dropped, leaving the single key and
         // value pair for "mood".
         setText(view->customFieldsTextField(), QStringLiteral("mood=calm, =x"));
     },
     [](const std::shared_ptr<QPPublishingEntry>& e) {
         auto entry = std::dynamic_pointer_cast<QPMetaWeblogEntry>(e);
         ASSERT_TRUE(entry);
         EXPECT_EQ(entry->status, QStringLiteral("pending"));
         EXPECT_EQ(entry->categories, (QStringList{QStringLiteral("news"), QStringLiteral("notes")}));
         EXPECT_EQ(entry->slug, QStringLiteral("hello-world"));
         EXPECT_EQ(entry->tags, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
         ASSERT_TRUE(entry->customFields);
         EXPECT_EQ(*entry->customFields, (QList<QVariantMap>{{{QStringLiteral("key"), QStringLiteral("mood")},
                                                              {QStringLiteral("value"), QStringLiteral("calm")}}}));
     }},
};

// Builds the options view for an account the way the sheet would. It returns null when the factory
// offers no view. The delegate, the back setting, the document source and the service are all set
// before loadView, and the Blogger case's check of the starting title depends on that order.
std::unique_ptr<QPPublishingOptionsViewController> makeOptions(const std::shared_ptr<QPPublishingService>& account,
                                                               RecordingDelegate& delegate, bool canGoBack,
                                                               const std::shared_ptr<QuilloDocumentProxy>& proxy)
{
    std::unique_ptr<QPPublishingOptionsViewController> view(QPPublishingOptionsFactory::optionsViewControllerForService(*account));
    if (!view)
        return view;
    view->setDelegate(&delegate);
    view->setCanGoBack(canGoBack);
    // Views that edit documents get only the proxy; all other views are given the title and the
    // Markdown directly.
    if (view->wantsDocumentProxy()) {
        view->setQuilloDocumentProxy(proxy);
    } else {
        view->setArticleTitle(QStringLiteral("Doc Title"));
        view->setArticleContent(kMarkdown);
    }
    view->setService(account);
    view->loadView();
    return view;
}

// A proxy over no document: the views that edit documents start with an empty title and text.
std::shared_ptr<QuilloDocumentProxy> emptyProxy()
{
    return QuilloDocumentProxy::proxyForDocument(nullptr);
}

TEST(OptionsViews, TheEntryCarriesWhatTheUserChose)
{
    for (const OptionsCase& c : optionsCases) {
        RecordingDelegate delegate;
        // Built with canGoBack false, so this test never looks at the back label.
        auto view = makeOptions(c.account(), delegate, false, emptyProxy());
        ASSERT_TRUE(view) << c.name;
        // Every kind in the table is expected to use the HTML options base, which supplies the
        // publish button.
        auto* html = dynamic_cast<QPHTMLOptionsViewController*>(view.get());
        ASSERT_TRUE(html) << c.name;
        c.choose(view.get());
        html->publishButton()->click();
        // The publish button must be disabled right after the click, before any entry has arrived.
        EXPECT_FALSE(html->publishButton()->isEnabled()) << c.name;
        // The export runs asynchronously, so the test waits up to 20000 ms for the delegate to
        // receive an entry.
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.entry != nullptr; }, 20000)) << c.name;
        EXPECT_EQ(delegate.activity, (QStringList{QStringLiteral("Exporting Markdown…"), QStringLiteral("<clear>")})) << c.name;
        // Views fed by the empty proxy export an empty document, so the field-by-field check
        // applies only to views that were given the title and text directly.
        if (view->wantsDocumentProxy()) {
            // No document text: the entry goes out with an empty body.
            continue;
        }
        c.check(delegate.entry);
    }
}

TEST(OptionsViews, BackOrCancelAndTheRoomForMoreOptions)
{
    for (const OptionsCase& c : optionsCases) {
        // Each kind is built twice, once per back setting, each time with a fresh delegate, so the
        // counts start at zero.
        for (bool canGoBack : {false, true}) {
            RecordingDelegate delegate;
            auto view = makeOptions(c.account(), delegate, canGoBack, emptyProxy());
            auto* html = dynamic_cast<QPHTMLOptionsViewController*>(view.get());
            ASSERT_TRUE(html) << c.name;
            EXPECT_EQ(html->cancelButton()->text(), canGoBack ? QStringLiteral("Back") : QStringLiteral("Cancel")) << c.name;
            html->cancelButton()->click();
            // A single click must cause exactly one cancel call, whichever label the button shows.
            EXPECT_EQ(delegate.cancels, 1) << c.name;
            // Views without further options skip the height checks.
            if (!html->moreOptionsButton())
                continue;
            const int closed = view->height();
            html->moreOptionsButton()->click();
            ASSERT_EQ(delegate.heights.size(), 1) << c.name;
            // Opening asks for the closed height plus the options view's height plus 16; for
            // example, a closed height of 200 and options 80 high give 296.
            EXPECT_EQ(delegate.heights.first(), closed + html->moreOptionsView()->height() + 16) << c.name;
            // Because the delegate ran the completion at once, the view already has the height it
            // asked for.
            EXPECT_EQ(view->height(), delegate.heights.first()) << c.name;
            html->moreOptionsButton()->click();
            // Closing asks for the original height again, so heights now holds two entries.
            EXPECT_EQ(delegate.heights.last(), closed) << c.name;
            EXPECT_TRUE(html->moreOptionsView()->isHidden()) << c.name;
        }
    }
}

// A site of the hosted WordPress service takes no custom fields: the field is not offered and
// the entry never carries any.
TEST(OptionsViews, WordPressHostedSitesHaveNoCustomFields)
{
    RecordingDelegate delegate;
    const QString hosted = QPServiceSettings::wordPressHostedDomain();
    auto account = std::make_shared<QPMetaWeblog>(QUrl(QStringLiteral("https://ada.%1/xmlrpc.php").arg(hosted)));
    auto view = makeOptions(account, delegate, false, emptyProxy());
    auto* wordpress = static_cast<QPWordPressOptionsViewController*>(view.get());
    EXPECT_FALSE(wordpress->customFieldsTextField());
    wordpress->publishButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.entry != nullptr; }, 20000));
    auto entry = std::dynamic_pointer_cast<QPMetaWeblogEntry>(delegate.entry);
    ASSERT_TRUE(entry);
    // With nothing typed, the optional lists stay unset rather than empty, the slug stays null and
    // the status is "publish".
    EXPECT_FALSE(entry->customFields);
    EXPECT_FALSE(entry->tags);
    EXPECT_FALSE(entry->categories);
    EXPECT_TRUE(entry->slug.isNull());
    EXPECT_EQ(entry->status, QStringLiteral("publish"));
    EXPECT_EQ(entry->title, QString(QLatin1String("")));

    // Every kind gets its own view; Scriptogram its raw-Markdown one.
    EXPECT_FALSE(dynamic_cast<QPHTMLOptionsViewController*>(
        makeOptions(std::make_shared<QPScriptogram>(), delegate, false, emptyProxy()).get()));
}

} // namespace

// There is no sandbox: a file the user can read is uploaded as it is, and only one whose
// permissions keep the user from reading it is a matter for the file-access window. What is no
// regular file at all goes to the upload, which refuses it with its own message.
TEST(ResourceUploads, OnlyFilesThePermissionsKeepFromTheUserNeedTheAccessWindow)
{
    QTemporaryDir folder;
    // Creates the named file and writes four bytes to it; it returns true only when the file
    // opened and all four bytes were written.
    const auto write = [&](const char* name) {
        QFile file(folder.filePath(QLatin1String(name)));
        return file.open(QIODevice::WriteOnly) && file.write("\x89PNG") == 4;
    };
    ASSERT_TRUE(write("readable.png"));
    ASSERT_TRUE(write("locked.png"));
    // Leaves the owner only the write permission, so the owner can no longer read the file.
    ASSERT_TRUE(QFile::setPermissions(folder.filePath(QStringLiteral("locked.png")), QFile::WriteOwner));
    // A named pipe with owner read and write permissions: readable by the user, but not a regular
    // file, so it is expected to count neither as accessible nor as needing the access window.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    // Root reads whatever the permissions say.
    const bool permissionsHold = ::geteuid() != 0;
    // Each row states whether the file should count as accessible and whether its permissions
    // should call for the access window. A file that does not exist fails both tests.
    struct Case {
        const char* name;
        bool accessible;
        bool asksForAccess;
    } cases[] = {
        {"readable.png", true, false},
        {"locked.png", !permissionsHold, permissionsHold},
        {"pipe.png", false, false},
        {"missing.png", false, false},
    };
    for (const Case& c : cases) {
        const QUrl url = QUrl::fromLocalFile(folder.filePath(QLatin1String(c.name)));
        // Both checks run for every file, so a file may be inaccessible without asking for access,
        // as the pipe and the missing file are expected to be.
        EXPECT_EQ(QPResourceUploads::isResourceAccessibleAtURL(url), c.accessible) << c.name;
        EXPECT_EQ(QPResourceUploads::isResourceUnreadableForPermissions(url), c.asksForAccess) << c.name;
    }
}
