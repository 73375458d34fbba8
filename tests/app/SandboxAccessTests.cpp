// Granted files and folders: the bookmark store's persistence and enclosure test, the grouping of
// unreachable resources, and the access window's grants and answers.

#include "app/sandbox/SecurityResourceTree.h"
#include "app/sandbox/SecurityRestrictionTableCellView.h"
#include "app/sandbox/SecurityRestrictionsWindow.h"
#include "app/sandbox/SecurityRestrictionsWindowController.h"
#include "app/sandbox/SecurityScopedBookmarksController.h"
#include "app/shell/WebPageOpener.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Fixture for the grant tests: each test gets its own temporary settings folder and folder of
// files. Member order matters, because each member below is built from the one above it.
class SandboxTest : public ::testing::Test {
protected:
    QTemporaryDir settingsDir;
    QTemporaryDir files;
    // The settings file lives in settingsDir, which must already exist when this is built, so
    // settingsDir has to stay declared above it; store takes *raw, so raw must come before store
    // as well.
    std::unique_ptr<platform::UserDefaults> raw = std::make_unique<platform::UserDefaults>(settingsDir.path() + "/s.conf");
    // The callable given to the store takes a QString and does nothing here.
    std::unique_ptr<QuilloUserDefaults> store = std::make_unique<QuilloUserDefaults>(*raw, [](const QString&) {});

    QString path(const QString& relative) const { return files.path() + "/" + relative; }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(path(relative)); }
    // Creates any parent folders first, then writes a single byte so the path exists on disk as a
    // file. A failed ASSERT here ends only this helper, not the calling test.
    void makeFile(const QString& relative)
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // The next launch: the settings read afresh from disk.
    std::unique_ptr<SecurityScopedBookmarksController> relaunch()
    {
        // The old store is built on *raw, so it is dropped before raw is replaced. The new raw
        // then reads the same s.conf from disk, which is how a saved grant is seen by the next
        // launch.
        store.reset();
        raw = std::make_unique<platform::UserDefaults>(settingsDir.path() + "/s.conf");
        store = std::make_unique<QuilloUserDefaults>(*raw, [](const QString&) {});
        return std::make_unique<SecurityScopedBookmarksController>(*store);
    }
};

} // namespace

// Repeated grants of the same item, including a folder given with and without a trailing slash,
// all report success but are stored once. Of four successful adds, only docs and one.css stay, so
// the count is 2. After a relaunch they come back in the order they were added.
TEST_F(SandboxTest, GrantsPersistAcrossLaunchesWithoutDuplicates)
{
    makeFile("docs/a.png");
    makeFile("one.css");
    {
        SecurityScopedBookmarksController bookmarks(*store);
        EXPECT_TRUE(bookmarks.addAppScopedBookmarkForURL(url("docs")));
        EXPECT_TRUE(bookmarks.addAppScopedBookmarkForURL(url("one.css")));
        EXPECT_TRUE(bookmarks.addAppScopedBookmarkForURL(url("one.css")));
        EXPECT_TRUE(bookmarks.addAppScopedBookmarkForURL(url("docs/")));
        EXPECT_EQ(bookmarks.bookmarksDataArray().size(), 2);
        // Nothing at the path, or not a file URL: no bookmark can be made.
        EXPECT_FALSE(bookmarks.addAppScopedBookmarkForURL(url("missing.png")));
        EXPECT_FALSE(bookmarks.addAppScopedBookmarkForURL(QUrl("https://example.invalid/a.png")));
        EXPECT_EQ(bookmarks.bookmarksDataArray().size(), 2);
    }
    auto next = relaunch();
    EXPECT_EQ(next->appScopedBookmarksURLs(), (QList<QUrl>{url("docs"), url("one.css")}));
    EXPECT_TRUE(next->isURLAccessibleViaSecurityScopedBookmarks(url("docs/a.png")));

    // Removing a grant that is already gone still reports success, as the second call expects.
    EXPECT_TRUE(next->removeAppScopedBookmarkForURL(url("docs")));
    EXPECT_TRUE(next->removeAppScopedBookmarkForURL(url("docs")));
    auto third = relaunch();
    EXPECT_EQ(third->appScopedBookmarksURLs(), QList<QUrl>{url("one.css")});
}

// A folder grant covers a path only when that folder is a whole leading component of the path,
// with ".." resolved first. A file grant covers only that exact file, and the target must exist on
// disk.
TEST_F(SandboxTest, AccessFollowsWholePathComponents)
{
    makeFile("x/a/f.png");
    makeFile("x/ab/f.png");
    makeFile("x/b/g.png");
    makeFile("x/single.md");
    makeFile("x/other.md");
    SecurityScopedBookmarksController bookmarks(*store);
    ASSERT_TRUE(bookmarks.addAppScopedBookmarkForURL(url("x/a")));
    ASSERT_TRUE(bookmarks.addAppScopedBookmarkForURL(url("x/single.md")));

    // For example, x/a/../a/f.png resolves back into x/a and is covered, while x/a/../b/g.png
    // resolves to x/b and is not.
    const std::pair<QUrl, bool> cases[] = {
        {url("x/a/f.png"), true},
        {url("x/a"), true},
        {url("x/a/"), true},
        {url("x/a/../a/f.png"), true},
        {url("x/ab/f.png"), false},      // shares a prefix, not a component
        {url("x/a/../b/g.png"), false},  // leaves the granted folder
        {url("x/single.md"), true},
        {url("x/other.md"), false},      // a granted file covers only itself
        {url("x/a/missing.png"), false}, // nothing on disk
        {QUrl("https://example.invalid/x/a/f.png"), false},
        {QUrl(), false},
    };
    for (const auto& [target, expected] : cases)
        EXPECT_EQ(bookmarks.isURLAccessibleViaSecurityScopedBookmarks(target), expected) << target.toString().toStdString();
}

// A grant whose item was deleted, or whose folder was replaced by a file of the same name, stays
// in the stored data after a relaunch. It is left out of the listed URLs and is only removed when
// access starts.
TEST_F(SandboxTest, StaleBookmarksAreDroppedWhenAccessStarts)
{
    makeFile("keep.png");
    makeFile("gone.png");
    makeFile("folder/x.png");
    {
        SecurityScopedBookmarksController bookmarks(*store);
        ASSERT_TRUE(bookmarks.addAppScopedBookmarkForURL(url("gone.png")));
        ASSERT_TRUE(bookmarks.addAppScopedBookmarkForURL(url("keep.png")));
        ASSERT_TRUE(bookmarks.addAppScopedBookmarkForURL(url("folder")));
    }
    ASSERT_TRUE(QFile::remove(path("gone.png")));
    // A folder replaced by a file of the same name is another item: stale too.
    ASSERT_TRUE(QDir(path("folder")).removeRecursively());
    makeFile("folder");

    auto next = relaunch();
    // All three entries are still stored at this point, even though only keep.png is listed.
    EXPECT_EQ(next->bookmarksDataArray().size(), 3);
    EXPECT_EQ(next->appScopedBookmarksURLs(), QList<QUrl>{url("keep.png")});
    // Starting access drops the two stale entries, so the count goes from 3 to 1. The next
    // relaunch reads 1, which shows the removal was written back to the settings.
    next->startAccessForAppScopedBookmarks();
    EXPECT_EQ(next->bookmarksDataArray().size(), 1);
    EXPECT_TRUE(next->isAccessingURL(url("keep.png")));
    // Stopping access ends it for every kept grant, so keep.png is no longer being accessed.
    next->stopAccessForAppScopedBookmarks();
    EXPECT_FALSE(next->isAccessingURL(url("keep.png")));
    EXPECT_EQ(relaunch()->bookmarksDataArray().size(), 1);
}

// Bookmark data made relative to a base resolves only against that same base. Read without a base,
// or when the bytes are not bookmark data, the result is an invalid URL.
TEST_F(SandboxTest, BookmarksRelativeToABaseResolveAgainstIt)
{
    makeFile("base/sub/img.png");
    const QByteArray data = SecurityScopedBookmarksController::createBookmarkDataForURL(url("base/sub/img.png"), url("base"));
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(SecurityScopedBookmarksController::URLForBookmarkData(data, url("base")), url("base/sub/img.png"));
    EXPECT_FALSE(SecurityScopedBookmarksController::URLForBookmarkData(data).isValid());
    EXPECT_FALSE(SecurityScopedBookmarksController::URLForBookmarkData("not a bookmark").isValid());
}

// Files that share a folder become one group row, and the folder comparison ignores case, so
// /p/IMG/c.png joins /p/img. The children keep their input order. A lone file in its folder, like
// /q/style.css, stays a plain row.
TEST(SecurityResourceTree, GroupsFilesOfOneFolderOneLevelDeep)
{
    const auto file = [](const QString& p) { return QUrl::fromLocalFile(p); };
    const QList<SecurityResourceNode> tree = buildSecurityResourceTree(
        {file("/p/img/a.png"), file("/q/style.css"), file("/p/img/b.png"), file("/p/IMG/c.png")});
    ASSERT_EQ(tree.size(), 2);
    EXPECT_EQ(tree[0].path, "/q/style.css");
    EXPECT_FALSE(tree[0].isGroup());
    EXPECT_EQ(tree[1].path, "/p/img");
    ASSERT_EQ(tree[1].children.size(), 3);
    EXPECT_EQ(tree[1].children[0].path, "/p/img/a.png");
    EXPECT_EQ(tree[1].children[1].path, "/p/img/b.png");
    EXPECT_EQ(tree[1].children[2].path, "/p/IMG/c.png");

    // A file beside a folder row stays a row of its own: one level deep.
    const QList<SecurityResourceNode> nested =
        buildSecurityResourceTree({file("/p/img/a.png"), file("/p/img/b.png"), file("/p/site.css")});
    ASSERT_EQ(nested.size(), 2);
    EXPECT_EQ(nested[0].path, "/p/img");
    EXPECT_EQ(nested[1].path, "/p/site.css");
}

namespace {

// The bookmarks are built from the fixture's store and the controller from the bookmarks, so their
// declaration order is needed. answers collects every value passed to the completion handler.
class AccessWindowTest : public SandboxTest {
protected:
    SecurityScopedBookmarksController bookmarks{*store};
    SecurityRestrictionsWindowController controller{bookmarks};
    QList<bool> answers;

    void present(const QList<QUrl>& urls)
    {
        controller.setUrls(urls);
        controller.presentWithCompletionHandler([this](bool answer) { answers << answer; });
        ASSERT_TRUE(controller.window()->isVisible());
    }
    SecurityRestrictionTableCellView* cell(const QString& p)
    {
        for (SecurityRestrictionTableCellView* c : controller.cellViews())
            if (c->path() == p)
                return c;
        return nullptr;
    }
    // A row counts as resolved when its Resolve button is hidden and its resolved image is shown.
    // Both are judged relative to the cell itself.
    bool resolved(const QString& p)
    {
        SecurityRestrictionTableCellView* c = cell(p);
        return c && !c->resolveButton()->isVisibleTo(c) && c->resolvedImage()->isVisibleTo(c);
    }
};

} // namespace

TEST_F(AccessWindowTest, GrantingAFolderResolvesEveryRowBelowIt)
{
    for (const char* f : {"img/a.png", "img/b.png", "img/c.png", "css/site.css"})
        makeFile(f);
    present({url("img/a.png"), url("img/b.png"), url("img/c.png"), url("css/site.css")});
    // The count is five: the img group row, its three files, and css/site.css. That last one is
    // alone in its folder, so it gets no group row.
    ASSERT_EQ(controller.cellViews().size(), 5);
    EXPECT_FALSE(resolved(path("img")));
    EXPECT_EQ(cell(path("img/a.png"))->resolveButton()->text(), "Resolve");
    EXPECT_EQ(cell(path("img/a.png"))->toolTip(), path("img/a.png"));

    QList<std::pair<QUrl, bool>> panelRequests;
    // Stands in for the chooser. It records where the chooser starts and whether it picks folders,
    // then returns img as if the user had picked it.
    controller.setOpenPanel([&](const QUrl& start, bool folders) {
        panelRequests.append({start, folders});
        return QList<QUrl>{url("img")};
    });
    cell(path("img"))->resolveButton()->click();
    ASSERT_EQ(panelRequests.size(), 1);
    // Resolving a group row opens the chooser at that folder, in folder mode.
    EXPECT_EQ(panelRequests[0].first, url("img"));
    EXPECT_TRUE(panelRequests[0].second);
    // The rows are reloaded later on the main queue.
    ASSERT_TRUE(testsupport::waitUntil([&] { return resolved(path("img/a.png")); }));
    for (const char* f : {"img", "img/a.png", "img/b.png", "img/c.png"})
        EXPECT_TRUE(resolved(path(f))) << f;
    EXPECT_FALSE(resolved(path("css/site.css")));

    // Cancelling the chooser changes nothing.
    controller.setOpenPanel([](const QUrl&, bool) { return QList<QUrl>{}; });
    cell(path("css/site.css"))->resolveButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(resolved(path("css/site.css")));
    EXPECT_EQ(bookmarks.bookmarksDataArray().size(), 1);
    // Resolving rows never answers the window. Only leaving it does.
    EXPECT_TRUE(answers.isEmpty());
}

// Escape, the close button and Ignore answer false, while Continue and Return answer true. Each
// answers once, and the window hides.
TEST_F(AccessWindowTest, EachWayOutAnswersExactlyOnce)
{
    makeFile("a.png");
    struct Case {
        const char* name;
        std::function<void(SecurityRestrictionsWindowController&)> leave;
        bool expected;
    };
    const Case cases[] = {
        {"escape",
         [](SecurityRestrictionsWindowController& c) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             // Escape is sent to the outline's viewport, not to the window, so this case checks
             // that it still leads out of the window from the list.
             QApplication::sendEvent(c.outlineView()->viewport(), &key);
         },
         false},
        {"close button", [](SecurityRestrictionsWindowController& c) { c.window()->close(); }, false},
        {"ignore", [](SecurityRestrictionsWindowController& c) { c.ignoreButton()->click(); }, false},
        {"continue", [](SecurityRestrictionsWindowController& c) { c.continueButton()->click(); }, true},
        {"return",
         [](SecurityRestrictionsWindowController& c) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(c.window(), &key);
         },
         true},
    };
    for (const Case& c : cases) {
        answers.clear();
        present({url("a.png")});
        c.leave(controller);
        QCoreApplication::processEvents();
        EXPECT_FALSE(controller.window()->isVisible()) << c.name;
        EXPECT_EQ(answers, QList<bool>{c.expected}) << c.name;
        // Closing the window once more after it was answered must not call the handler again, so
        // the size stays 1.
        controller.window()->close();
        EXPECT_EQ(answers.size(), 1) << c.name;
    }
}

TEST_F(AccessWindowTest, HelpAndTextSpeakOfTheFilesPermissions)
{
    QList<QUrl> opened;
    WebPageOpener::shared().setHandler([&](const QUrl& u) {
        opened << u;
        return true;
    });
    present({});
    controller.helpButton()->click();
    // The handler captures the local list by reference, so it is cleared before that list goes
    // away and before later tests open pages.
    WebPageOpener::shared().setHandler({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path(), "/filepermissions/");
    EXPECT_TRUE(answers.isEmpty());
    // Linux has no sandbox: the window is about permissions, and names no other system.
    const QString text = controller.descriptionTextField()->text();
    EXPECT_TRUE(text.contains("<b>Quillo cannot read the following files because of their permissions.</b> Give your user"));
    EXPECT_FALSE(text.contains("OS X") || text.contains("sandbox") || text.contains("security restrictions"));
}
