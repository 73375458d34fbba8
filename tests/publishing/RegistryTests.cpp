// The accounts registry: adding, refusing duplicates, removing and updating, what the delegate is
// told, the stored archive of all six kinds of account, and the settings store's migration reading
// that archive.

#include "PublishingTestSupport.h"

#include "publishing/QPPublishingArchive.h"
#include "publishing/QuilloPublishingController.h"
#include "publishing/blogger/QPBlogger.h"
#include "publishing/evernote/QPEvernote.h"
#include "publishing/medium/QPMedium.h"
#include "publishing/metaweblog/QPMetaWeblog.h"
#include "publishing/scriptogram/QPScriptogram.h"
#include "publishing/tumblr/QPTumblr.h"

#include "platform/UserDefaults.h"

#ifdef QUILLO_HAVE_EDITOR_SETTINGS
#include "editor/settings/PublishingServicesArchive.h"
#include "editor/settings/QuilloUserDefaults.h"
#endif

#include <gtest/gtest.h>

namespace {

using ServiceList = QuilloPublishingController::ServiceList;

// Records every delegate call in order, so a test can compare the whole history at once; an empty
// list means the delegate was never told anything.
struct RecordingDelegate : QuilloPublishingControllerDelegate {
    // The size of the service list passed with each load notification, one entry per notification.
    QList<int> loadedCounts;
    // Indexes reported by update notifications, in the order they arrived.
    QList<quint64> updatedIndexes;
    void publishingControllerDidLoadServices(QuilloPublishingController*, const ServiceList& services) override
    {
        loadedCounts.append(int(services.size()));
    }
    void publishingControllerDidUpdateServiceAtIndex(QuilloPublishingController*, quint64 index) override
    {
        updatedIndexes.append(index);
    }
};

// Two accounts made here with the same username are the same kind and configuration, which the
// registry treats as duplicates even though they are distinct objects.
std::shared_ptr<QPTumblr> tumblr(const QString& username)
{
    auto service = std::make_shared<QPTumblr>();
    service->setUsername(username);
    return service;
}

std::shared_ptr<QPMedium> medium(const QString& userId, const QString& fullName = {})
{
    auto service = std::make_shared<QPMedium>();
    service->setUserId(userId);
    service->setUsername(QStringLiteral("user-") + userId);
    service->setFullName(fullName);
    service->setUserURL(QStringLiteral("https://medium.example/@") + userId);
    return service;
}

// Both branches set blogid "1", but only withBlog gives the account a nested QPMetaWeblogBlog
// record; without it the archive holds no nested MetaWeblog blog, which the migration tests rely
// on.
std::shared_ptr<QPMetaWeblog> metaWeblog(const QString& username, bool withBlog)
{
    auto service = std::make_shared<QPMetaWeblog>(QUrl(QStringLiteral("https://blog.example.org/xmlrpc.php")));
    service->setBlogAddress(QStringLiteral("blog.example.org"));
    service->setUsername(username);
    if (withBlog) {
        auto blog = std::make_shared<QPMetaWeblogBlog>();
        blog->setBlogid(QStringLiteral("1"));
        blog->setName(QStringLiteral("Field notes"));
        blog->setUrl(QUrl(QStringLiteral("https://blog.example.org/")));
        blog->setXmlrpc(QUrl(QStringLiteral("https://blog.example.org/xmlrpc.php")));
        service->setBlogs({blog});
        service->setBlogid(QStringLiteral("1"));
    } else {
        service->setBlogid(QStringLiteral("1"));
    }
    return service;
}

// The raw bytes saved under the registry's key; a missing key converts to an empty array.
QByteArray storedArchive()
{
    return platform::UserDefaults::standard().object(QuilloPublishingController::PublishingServicesKey).toByteArray();
}

// Every test shares the process-wide standard defaults, so the key is cleared before and after
// each test to start from nothing and leave nothing behind.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { platform::UserDefaults::standard().removeObject(QuilloPublishingController::PublishingServicesKey); }
    // Tearing down is the same removal as setting up.
    void TearDown() override { SetUp(); }
};

TEST_F(Registry, NothingStoredMeansNoListAndZeroAccounts)
{
    QuilloPublishingController controller;
    // Before anything is loaded or stored, services() holds no list at all rather than an empty
    // one.
    EXPECT_FALSE(controller.services().has_value());
    RecordingDelegate delegate;
    controller.setDelegate(&delegate);
    // Loading with nothing stored still tells the delegate, with a count of 0.
    controller.loadServices();
    EXPECT_EQ(delegate.loadedCounts, QList<int>{0});
    // Loading an empty store writes nothing back.
    EXPECT_FALSE(platform::UserDefaults::standard().contains(QuilloPublishingController::PublishingServicesKey));
}

TEST_F(Registry, AddingStoresTheListAndRefusesAnEqualAccount)
{
    QuilloPublishingController controller;
    RecordingDelegate delegate;
    controller.setDelegate(&delegate);

    const auto first = tumblr(QStringLiteral("ada"));
    platform::Error error;
    // On success the call returns the very pointer it was given and leaves the error invalid.
    EXPECT_EQ(controller.addPublishingService(first, &error), first);
    EXPECT_FALSE(error.isValid());
    ASSERT_TRUE(controller.services());
    EXPECT_EQ(controller.services()->size(), 1);
    // Each successful add triggers one load notification carrying the new size.
    EXPECT_EQ(delegate.loadedCounts, QList<int>{1});
    const QByteArray stored = storedArchive();
    // Adding saves at once, so the archive is already in the store.
    ASSERT_FALSE(stored.isEmpty());

    const auto duplicate = tumblr(QStringLiteral("ada"));
    // A duplicate returns the account already listed, not the argument, and fills in the error.
    const auto returned = controller.addPublishingService(duplicate, &error);
    EXPECT_EQ(returned, first);
    EXPECT_EQ(error.domain, QStringLiteral("PublishingController"));
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Service already exists"));
    EXPECT_EQ(error.userInfo.value(platform::LocalizedRecoverySuggestionKey).toString(),
              QStringLiteral("A service with the same configuration already exists."));
    EXPECT_EQ(controller.services()->size(), 1);
    // A refused add leaves the list, the delegate and the stored bytes all unchanged.
    EXPECT_EQ(delegate.loadedCounts.size(), 1);
    EXPECT_EQ(storedArchive(), stored);

    // Another user, and another kind of account with the same name, are not duplicates.
    const auto grace = tumblr(QStringLiteral("grace"));
    // The error argument may be left out.
    EXPECT_EQ(controller.addPublishingService(grace), grace);
    auto scriptogram = std::make_shared<QPScriptogram>();
    scriptogram->setUsername(QStringLiteral("ada"));
    // The same username under another account class is not a duplicate, giving three accounts.
    controller.addPublishingService(scriptogram);
    EXPECT_EQ(controller.services()->size(), 3);
}

TEST_F(Registry, RemovingTakesEveryEqualAccountAndIgnoresUnlistedOnes)
{
    QuilloPublishingController controller;
    RecordingDelegate delegate;
    controller.setDelegate(&delegate);
    // setServices accepts a list with two equal entries.
    controller.setServices(ServiceList{tumblr(QStringLiteral("ada")), medium(QStringLiteral("m1")),
                                       tumblr(QStringLiteral("ada"))});

    // Removing an account that is not listed neither notifies nor saves; the absent key also shows
    // setServices itself stored nothing.
    controller.removePublishingService(tumblr(QStringLiteral("nobody")));
    EXPECT_TRUE(delegate.loadedCounts.isEmpty());
    EXPECT_FALSE(platform::UserDefaults::standard().contains(QuilloPublishingController::PublishingServicesKey));

    // A new but equal object removes both equal entries at once, leaving only the Medium account,
    // with one notification and one save.
    controller.removePublishingService(tumblr(QStringLiteral("ada")));
    ASSERT_EQ(controller.services()->size(), 1);
    EXPECT_EQ(controller.services()->first()->className(), QStringLiteral("QPMedium"));
    EXPECT_EQ(delegate.loadedCounts, QList<int>{1});
    // Reading the store back confirms the removal was saved.
    const auto reloaded = QuilloPublishingController::loadCurrentServices();
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->size(), 1);
}

TEST_F(Registry, UpdateSavesAndReportsTheIndexOfTheListedAccount)
{
    QuilloPublishingController controller;
    RecordingDelegate delegate;
    controller.setDelegate(&delegate);
    const auto listed = medium(QStringLiteral("m2"), QStringLiteral("Old Name"));
    // These two adds put m1 at index 0 and m2 at index 1.
    controller.addPublishingService(medium(QStringLiteral("m1")));
    controller.addPublishingService(listed);

    // The registry holds this same object, so the change is already in its list; update only saves
    // and reports it.
    listed->setFullName(QStringLiteral("New Name"));
    controller.updatePublishingService(listed);
    // The delegate is told the index of the listed account, here 1.
    EXPECT_EQ(delegate.updatedIndexes, QList<quint64>{1});
    auto reloaded = QuilloPublishingController::loadCurrentServices();
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->at(1)->serviceTitle(), QStringLiteral("New Name"));

    // An account that is no longer listed: the list is still saved, nobody is told.
    std::static_pointer_cast<QPMedium>(controller.services()->first())->setFullName(QStringLiteral("Changed"));
    // For an unlisted account the whole list is still saved, which is why the in-place change to
    // account 0 reaches the store, but no index is reported.
    controller.updatePublishingService(medium(QStringLiteral("gone")));
    EXPECT_EQ(delegate.updatedIndexes, QList<quint64>{1});
    reloaded = QuilloPublishingController::loadCurrentServices();
    EXPECT_EQ(reloaded->at(0)->serviceTitle(), QStringLiteral("Changed"));
}

TEST_F(Registry, EverySortOfAccountSurvivesTheArchiveWithItsNestedRecords)
{
    auto blogger = std::make_shared<QPBlogger>();
    blogger->setUserid(QStringLiteral("g-1"));
    auto bloggerBlog = std::make_shared<QPBloggerBlog>();
    bloggerBlog->blogid = QStringLiteral("b-9");
    bloggerBlog->name = QStringLiteral("Daily");
    bloggerBlog->url = QUrl(QStringLiteral("http://daily.blogspot.example/"));
    blogger->setBlogs({bloggerBlog});
    // The selected blog is the nested record whose blogid matches this one.
    blogger->setBlogid(QStringLiteral("b-9"));

    auto evernote = std::make_shared<QPEvernote>();
    evernote->setUserID(QStringLiteral("e-7"));
    auto notebook = std::make_shared<QPEvernoteNotebook>();
    notebook->notebookid = QStringLiteral("nb-1");
    notebook->name = QStringLiteral("Drafts");
    // The only notebook is marked default, and after loading it is the selected one.
    notebook->defaultNotebook = true;
    evernote->setNotebooks({notebook});

    auto tumblrAccount = tumblr(QStringLiteral("ada"));
    auto tumblrBlog = std::make_shared<QPTumblrBlog>(QStringLiteral("ada.tumblr.example"), QStringLiteral("ada"));
    tumblrAccount->setBlogs({tumblrBlog});

    auto scriptogram = std::make_shared<QPScriptogram>();
    scriptogram->setUsername(QStringLiteral("writer"));
    scriptogram->setFullName(QStringLiteral("A Writer"));

    // Saving goes straight to the store without a controller or delegate.
    QuilloPublishingController::saveCurrentServices(
        {blogger, evernote, metaWeblog(QStringLiteral("wp"), true), medium(QStringLiteral("m1"), QStringLiteral("Medium User")),
         scriptogram, tumblrAccount});

    // A fresh controller reads the store when constructed, so services() has a value without
    // calling loadServices.
    QuilloPublishingController controller;
    ASSERT_TRUE(controller.services());
    const ServiceList& services = *controller.services();
    ASSERT_EQ(services.size(), 6);
    QStringList classes;
    for (const auto& service : services)
        classes.append(service->className());
    // Order is kept and each account comes back as its own class.
    EXPECT_EQ(classes, (QStringList{QStringLiteral("QPBlogger"), QStringLiteral("QPEvernote"),
                                    QStringLiteral("QPMetaWeblog"), QStringLiteral("QPMedium"),
                                    QStringLiteral("QPScriptogram"), QStringLiteral("QPTumblr")}));

    const auto b = std::static_pointer_cast<QPBlogger>(services.at(0));
    EXPECT_EQ(b->userid(), QStringLiteral("g-1"));
    ASSERT_TRUE(b->selectedBlog());
    // The Blogger title is the host of the selected blog's URL.
    EXPECT_EQ(b->serviceTitle(), QStringLiteral("daily.blogspot.example"));

    const auto e = std::static_pointer_cast<QPEvernote>(services.at(1));
    EXPECT_EQ(e->userID(), QStringLiteral("e-7"));
    ASSERT_TRUE(e->selectedNotebook());
    EXPECT_TRUE(e->selectedNotebook()->defaultNotebook);
    EXPECT_EQ(e->serviceTitle(), QStringLiteral("Drafts"));

    const auto w = std::static_pointer_cast<QPMetaWeblog>(services.at(2));
    EXPECT_EQ(w->blogAddress(), QStringLiteral("blog.example.org"));
    EXPECT_EQ(w->username(), QStringLiteral("wp"));
    EXPECT_EQ(w->xmlrpcEndpointURL(), QUrl(QStringLiteral("https://blog.example.org/xmlrpc.php")));
    ASSERT_TRUE(w->selectedBlog());
    EXPECT_EQ(w->selectedBlog()->name(), QStringLiteral("Field notes"));
    EXPECT_EQ(w->selectedBlog()->xmlrpc(), QUrl(QStringLiteral("https://blog.example.org/xmlrpc.php")));

    const auto m = std::static_pointer_cast<QPMedium>(services.at(3));
    EXPECT_EQ(m->userId(), QStringLiteral("m1"));
    EXPECT_EQ(m->username(), QStringLiteral("user-m1"));
    EXPECT_EQ(m->userURL(), QStringLiteral("https://medium.example/@m1"));
    EXPECT_EQ(m->serviceTitle(), QStringLiteral("Medium User"));

    const auto s = std::static_pointer_cast<QPScriptogram>(services.at(4));
    EXPECT_EQ(s->username(), QStringLiteral("writer"));
    EXPECT_EQ(s->fullName(), QStringLiteral("A Writer"));
    // A custom domain that was never set comes back null, not merely empty.
    EXPECT_TRUE(s->customDomain().isNull());

    const auto t = std::static_pointer_cast<QPTumblr>(services.at(5));
    EXPECT_EQ(t->username(), QStringLiteral("ada"));
    ASSERT_TRUE(t->selectedBlog());
    // The Tumblr blog was built from a bare host; its URL comes back with an http scheme, and the
    // title is the host.
    EXPECT_EQ(t->selectedBlog()->url(), QUrl(QStringLiteral("http://ada.tumblr.example")));
    EXPECT_EQ(t->serviceTitle(), QStringLiteral("ada.tumblr.example"));
}

TEST_F(Registry, TheArchiveHoldsNoSecretAndDamagedDataLoadsAsNoList)
{
    QuilloPublishingController::saveCurrentServices({metaWeblog(QStringLiteral("wp"), true)});
    // The stored data names only archived fields: no password key.
    const QByteArray stored = storedArchive();
    // A search of the raw bytes: no field named password is stored, while nested record class
    // names are.
    EXPECT_FALSE(stored.contains("password"));
    EXPECT_TRUE(stored.contains("QPMetaWeblogBlog"));

    // Bytes the archive reader cannot decode make services() hold no list, the same as when
    // nothing is stored.
    platform::UserDefaults::standard().setObject(QuilloPublishingController::PublishingServicesKey,
                                                 QByteArrayLiteral("\xa1garbage"));
    QuilloPublishingController controller;
    EXPECT_FALSE(controller.services().has_value());
}

#ifdef QUILLO_HAVE_EDITOR_SETTINGS

// Runs the settings store's 2.0.1 migration on the stored archive and reads the result back.
std::optional<ServiceList> migrate()
{
    // The settings store works over the same standard defaults; the callback ignores every string
    // it is given.
    QuilloUserDefaults settings(platform::UserDefaults::standard(), [](const QString&) {});
    // The migration rewrites the stored archive in place, and reading it back shows what the
    // registry would then load.
    settings.doMigration2_0_1();
    return QuilloPublishingController::loadCurrentServices();
}

TEST_F(Registry, MigrationDropsMetaWeblogAccountsFromTheRegistryArchive)
{
    // The MetaWeblog account sits between two others, so the test also shows that the order of the
    // survivors is kept.
    QuilloPublishingController::saveCurrentServices({medium(QStringLiteral("m1")), metaWeblog(QStringLiteral("wp"), false),
                                                     medium(QStringLiteral("m2"))});
    const auto migrated = migrate();
    ASSERT_TRUE(migrated);
    ASSERT_EQ(migrated->size(), 2);
    EXPECT_EQ(std::static_pointer_cast<QPMedium>(migrated->at(0))->userId(), QStringLiteral("m1"));
    EXPECT_EQ(std::static_pointer_cast<QPMedium>(migrated->at(1))->userId(), QStringLiteral("m2"));
}

TEST_F(Registry, MigrationReadsArchivesWithNestedBlogs)
{
    // The settings store's allow-list knows every record the registry nests in its archive.
    const QSet<QString>& known = PublishingServicesArchive::archiveClassNames();
    // Any nested class missing from the settings allow-list would stop the migration from reading
    // archives that contain it.
    for (const QString& nested : QPPublishingArchive::nestedClassNames())
        EXPECT_TRUE(known.contains(nested)) << nested.toStdString();
    // The MetaWeblog account carries a nested blog; it is dropped while Tumblr survives, proving
    // such an archive was read rather than rejected.
    QuilloPublishingController::saveCurrentServices({tumblr(QStringLiteral("ada")), metaWeblog(QStringLiteral("wp"), true)});
    const auto migrated = migrate();
    ASSERT_TRUE(migrated);
    ASSERT_EQ(migrated->size(), 1);
    EXPECT_EQ(migrated->first()->className(), QStringLiteral("QPTumblr"));
}

#endif

} // namespace
