// The account views of the kinds that post to one of several blogs or notebooks, over real
// accounts: what the pop-up lists and shows chosen, what choosing an entry does to the account,
// the signed-in line, sign-out, and an account that has lost its password.

#include "publishing-ui/blogger/QPBloggerConfigViewController.h"
#include "publishing-ui/evernote/QPEvernoteConfigViewController.h"
#include "publishing-ui/preferences/PublishingNotices.h"
#include "publishing-ui/preferences/QuilloPublishingNotifications.h"
#include "publishing-ui/preferences/PublishingViewFactory.h"
#include "publishing-ui/tumblr/QPTumblrConfigViewController.h"
#include "publishing-ui/wordpress/QPWordPressConfigViewController.h"

#include "publishing/blogger/QPBlogger.h"
#include "publishing/evernote/QPEvernote.h"
#include "publishing/metaweblog/QPMetaWeblog.h"
#include "publishing/tumblr/QPTumblr.h"

#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Records, in the order they arrive, the names of three publishing notifications posted on the
// default center while the object lives. All three observers are filed under the address of the
// context member, so one removeObservers call takes them all away again. The observers capture
// this, and the QObject member already makes the struct impossible to copy, which keeps that
// pointer from going stale.
struct Notices {
    Notices()
    {
        auto& center = platform::NotificationCenter::defaultCenter();
        // The same recording lambda is added once for each of the three names, so a test sees
        // every one of them in the single names list, in posting order.
        for (const QString& name : {QuilloPublishingDidUpdateServiceNotification, QuilloPublishingShouldDeleteServiceNotification,
                                    QuilloPublishingDidInvalidateServiceCredentialsNotification})
            center.addObserver(name, nullptr, [this](const platform::Notification& n) { names.append(n.name); }, &context);
    }
    // The destructor body runs before any member is destroyed, so the observers are removed while
    // names and context still exist and no late notice can write into a freed list.
    ~Notices() { platform::NotificationCenter::defaultCenter().removeObservers(&context); }
    QStringList names;
    QObject context;
};

// Reads every item text from index 0 up to count minus 1, in order, so the test can compare what
// the pop-up really shows with the case's list; an empty pop-up gives an empty list.
QStringList popUpItems(QComboBox* popUp)
{
    QStringList items;
    for (int i = 0; i < popUp->count(); ++i)
        items.append(popUp->itemText(i));
    return items;
}

// One row per kind of account. account builds a fresh account on each call, so every loop pass
// starts unchanged. listed is the expected pop-up order, chosen the entry expected to show as
// current, and signedIn the name expected in bold in the signed-in line; an empty signedIn means
// the line should show the waiting text.
struct ConfigCase {
    const char* name;
    std::function<std::shared_ptr<QPPublishingService>()> account;
    QStringList listed;
    QString chosen;
    QString signedIn;
    // Whether the account now posts to the entry named.
    std::function<bool(const std::shared_ptr<QPPublishingService>&, const QString&)> postsTo;
};

// Sets the id and address through the blog's setters; the pop-up is expected to show the display
// name derived from that address.
std::shared_ptr<QPMetaWeblogBlog> wordpressBlog(const char* id, const char* url)
{
    auto blog = std::make_shared<QPMetaWeblogBlog>();
    blog->setBlogid(QString::fromLatin1(id));
    blog->setUrl(QUrl(QString::fromLatin1(url)));
    return blog;
}

// Blogger blogs have their fields set directly; the case expects the pop-up to show the host of
// the address.
std::shared_ptr<QPBloggerBlog> bloggerBlog(const char* id, const char* url)
{
    auto blog = std::make_shared<QPBloggerBlog>();
    blog->blogid = QString::fromLatin1(id);
    blog->url = QUrl(QString::fromLatin1(url));
    return blog;
}

// isDefault marks the notebook the Evernote case expects to show as chosen even though it is
// listed second.
std::shared_ptr<QPEvernoteNotebook> notebook(const char* id, const char* name, bool isDefault)
{
    auto book = std::make_shared<QPEvernoteNotebook>();
    book->notebookid = QString::fromLatin1(id);
    book->name = QString::fromLatin1(name);
    book->defaultNotebook = isDefault;
    return book;
}

// Each case lists exactly two entries. The retarget step in the test relies on this, because it
// always switches to whichever of the two is not chosen.
const ConfigCase configCases[] = {
    {"WordPress",
     [] {
         auto account = std::make_shared<QPMetaWeblog>(QUrl(QStringLiteral("https://blog.example/xmlrpc.php")));
         account->setUsername(QStringLiteral("ada"));
         account->setBlogs({wordpressBlog("1", "https://blog.example/"), wordpressBlog("2", "https://blog.example/notes/")});
         account->setBlogid(QStringLiteral("2"));
         return account;
     },
     {QStringLiteral("blog.example"), QStringLiteral("blog.example/notes/")}, QStringLiteral("blog.example/notes/"),
     QStringLiteral("ada"),
     [](const auto& a, const QString& name) {
         auto blog = std::static_pointer_cast<QPMetaWeblog>(a)->selectedBlog();
         // Converts the selected blog's address with the same display-name function the pop-up
         // uses, so the result can be compared directly with the listed text.
         return blog && QPWordPressConfigViewController::displayNameForBlogURL(blog->url()) == name;
     }},
    {"Blogger",
     [] {
         // No username is set, so the case expects the signed-in line to show the waiting text and
         // not a bold name.
         auto account = std::make_shared<QPBlogger>();
         account->setBlogs({bloggerBlog("1", "http://one.blogspot.example/"), bloggerBlog("2", "http://two.blogspot.example/")});
         // Selects blog "1", which the case expects to show as the chosen entry
         // "one.blogspot.example".
         account->setBlogid(QStringLiteral("1"));
         return account;
     },
     {QStringLiteral("one.blogspot.example"), QStringLiteral("two.blogspot.example")},
     QStringLiteral("one.blogspot.example"), QString(),
     [](const auto& a, const QString& name) {
         auto blog = std::static_pointer_cast<QPBlogger>(a)->selectedBlog();
         return blog && blog->url.host() == name;
     }},
    {"Tumblr",
     [] {
         // No blog is selected here, and the case expects the first blog, "bea.tumblr.example", to
         // show as chosen.
         auto account = std::make_shared<QPTumblr>();
         account->setUsername(QStringLiteral("bea"));
         account->setBlogs({std::make_shared<QPTumblrBlog>(QStringLiteral("https://bea.tumblr.example/"), QStringLiteral("bea")),
                            std::make_shared<QPTumblrBlog>(QStringLiteral("https://art.tumblr.example/"), QStringLiteral("art"))});
         return account;
     },
     {QStringLiteral("bea.tumblr.example"), QStringLiteral("art.tumblr.example")}, QStringLiteral("bea.tumblr.example"),
     QStringLiteral("bea"),
     [](const auto& a, const QString& name) {
         auto blog = std::static_pointer_cast<QPTumblr>(a)->selectedBlog();
         return blog && blog->domain() == name;
     }},
    {"Evernote",
     [] {
         auto account = std::make_shared<QPEvernote>();
         account->setUserID(QStringLiteral("777"));
         // The user ID "777" doubles as the expected signed-in name, and "Inbox" is the expected
         // choice because it is the default notebook.
         account->setNotebooks({notebook("nb-1", "Work", false), notebook("nb-2", "Inbox", true)});
         return account;
     },
     {QStringLiteral("Work"), QStringLiteral("Inbox")}, QStringLiteral("Inbox"), QStringLiteral("777"),
     [](const auto& a, const QString& name) {
         auto book = std::static_pointer_cast<QPEvernote>(a)->selectedNotebook();
         return book && book->name == name;
     }},
};

TEST(ConfigViews, ThePopUpListsTheBlogsAndChoosingOneRetargetsTheAccount)
{
    for (const ConfigCase& c : configCases) {
        // A new recorder for each pass, destroyed at the end of the pass, so notices caused by one
        // kind never count toward the next.
        Notices notices;
        const auto account = c.account();
        std::unique_ptr<QuilloPublishingConfigViewController> base(PublishingViewFactory::configViewControllerForService(account));
        // All four kinds must share the blog-choice base. ASSERT_TRUE ends the whole test at the
        // first kind that does not.
        auto* view = dynamic_cast<QPBlogChoiceConfigViewController*>(base.get());
        ASSERT_TRUE(view) << c.name;
        // Checks both the view's own name list and the items actually placed in the pop-up, so the
        // two cannot drift apart unnoticed.
        EXPECT_EQ(view->blogsDisplayNames(), c.listed) << c.name;
        EXPECT_EQ(popUpItems(view->blogsPopUpButton()), c.listed) << c.name;
        EXPECT_EQ(view->blogsPopUpButton()->currentText(), c.chosen) << c.name;
        // The label is refreshed explicitly before it is read, so its text reflects the account as
        // it is now.
        view->updateSignInAsLabel();
        // For a named account the line must contain the name in bold, for example "<b>ada</b>";
        // for an account without a name it must contain the waiting text. On failure the actual
        // label text is printed.
        EXPECT_TRUE(view->signedInAsLabel()->text().contains(c.signedIn.isEmpty() ? QStringLiteral("Waiting for user info…")
                                                                                  : QStringLiteral("<b>%1</b>").arg(c.signedIn)))
            << c.name << view->signedInAsLabel()->text().toStdString();

        // Picks the entry that is not chosen. If the chosen entry is at index 0 it takes index 1,
        // otherwise index 0. For WordPress the chosen entry is at index 1, so other is
        // "blog.example".
        const QString other = c.listed.at(c.listed.indexOf(c.chosen) == 0 ? 1 : 0);
        view->blogsPopUpButton()->setCurrentIndex(int(c.listed.indexOf(other)));
        // In Qt, setCurrentIndex does not emit activated, which is sent only for a user's choice.
        // The signal is emitted by hand so the view reacts as if a user had picked the entry.
        emit view->blogsPopUpButton()->activated(int(c.listed.indexOf(other)));
        EXPECT_TRUE(c.postsTo(account, other)) << c.name;
        // Exactly one update notice is expected, with no deletion request and no credentials
        // notice, so the account is only retargeted.
        EXPECT_EQ(notices.names, QStringList{QuilloPublishingDidUpdateServiceNotification}) << c.name;
    }
}

TEST(ConfigViews, WithoutBlogsThePopUpSaysSoAndBloggerOffersToMakeOne)
{
    auto blogger = std::make_shared<QPBlogger>();
    // A Blogger account with no blogs shows the placeholder view in place of a hidden pop-up.
    QPBloggerConfigViewController bloggerView(blogger);
    EXPECT_FALSE(bloggerView.emptyBlogsPlaceholderView()->isHidden());
    EXPECT_TRUE(bloggerView.blogsPopUpButton()->isHidden());
    auto evernote = std::make_shared<QPEvernote>();
    // An Evernote account with no notebooks shows a single disabled item that says so.
    QPEvernoteConfigViewController evernoteView(evernote);
    EXPECT_EQ(popUpItems(evernoteView.blogsPopUpButton()), QStringList{QStringLiteral("No notebooks available")});
    EXPECT_FALSE(evernoteView.blogsPopUpButton()->isEnabled());
    // The address of a site root is displayed as its host alone.
    EXPECT_EQ(QPWordPressConfigViewController::displayNameForBlogURL(QUrl(QStringLiteral("https://x.example/"))),
              QStringLiteral("x.example"));
}

// A WordPress account whose password is gone is not refused by any site: its refresh says that
// the password is needed, and the account stays. Signing out asks for the account's removal.
TEST(ConfigViews, ALostPasswordIsAskedForAndSignOutRemoves)
{
    Notices notices;
    QStringList activity;
    QObject context;
    // Collects the description text of every activity notice. This observer is filed under its own
    // context, apart from the Notices recorder.
    platform::NotificationCenter::defaultCenter().addObserver(
        QuilloPublishingActivityNotification, nullptr,
        [&](const platform::Notification& n) { activity.append(n.userInfo.value(QuilloPublishingActivityDescription).toString()); },
        &context);
    auto account = std::make_shared<QPMetaWeblog>(QUrl(QStringLiteral("https://blog.example/xmlrpc.php")));
    // The username carries this process's id, for example "nobody-4242", so test processes running
    // at the same time do not share the name.
    const QString user = QStringLiteral("nobody-%1").arg(QCoreApplication::applicationPid());
    account->setUsername(user);
    QPWordPressConfigViewController view(account);
    // The test expects preparing the view to start the account refresh whose activity message it
    // then waits for.
    view.prepareForPresentation();
    const QString needed = QStringLiteral("Quillo needs the password of %1 on blog.example.").arg(user);
    // Waits up to 10000 ms. On failure it prints all the collected activity texts, joined with
    // "|".
    EXPECT_TRUE(testsupport::waitUntil([&] { return activity.contains(needed); }, 10000)) << activity.join(u'|').toStdString();
    // The credentials must not be declared invalid: the account stays usable once a password is
    // given.
    EXPECT_FALSE(notices.names.contains(QuilloPublishingDidInvalidateServiceCredentialsNotification));
    view.signOutButton()->click();
    EXPECT_EQ(notices.names.last(), QuilloPublishingShouldDeleteServiceNotification);
    // Removes the activity observer before activity and context go out of scope; the Notices
    // destructor takes care of its own observers.
    platform::NotificationCenter::defaultCenter().removeObservers(&context);
}

} // namespace
