#pragma once
// The store of files and folders the user granted Quillo, kept in the settings so they stay
// granted across launches, and the test the preview, exports and uploads use to learn whether a
// local resource is covered by a grant.
//
// Linux has no sandbox bookmarks: a bookmark here records the item's absolute path and whether it
// is a folder. It resolves while an item of that kind is at that path, and is stale otherwise.
// Access to a resolved item means it is covered by a grant and readable by the running user.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QUrl>

class QuilloUserDefaults;

class SecurityScopedBookmarksController {
public:
    // The store over the application's settings; made on first request and kept for the run.
    static SecurityScopedBookmarksController& sharedController();

    // A store over the given settings, loading the bookmarks stored there.
    explicit SecurityScopedBookmarksController(QuilloUserDefaults& store);

    // Start or stop access for every stored bookmark. Starting drops bookmarks that no longer
    // resolve from the store.
    void startAccessForAppScopedBookmarks();
    void stopAccessForAppScopedBookmarks();

    // True when a bookmark for that path is stored already or could be made and stored; false
    // when none can be made (not a file URL, or nothing at that path). Access is not started.
    bool addAppScopedBookmarkForURL(const QUrl& url);
    // Removes the bookmark stored for that path, if any, and stops access to the URL. Always true.
    bool removeAppScopedBookmarkForURL(const QUrl& url);

    // The resolved URLs of the stored bookmarks, in stored order, without those that do not resolve.
    QList<QUrl> appScopedBookmarksURLs() const;
    // True when the URL names an existing, readable file or folder that a stored bookmark resolves
    // to or encloses. Bookmarks are resolved afresh on every call.
    bool isURLAccessibleViaSecurityScopedBookmarks(const QUrl& url) const;
    // The first stored bookmark that resolves to exactly the URL's path.
    QByteArray storedBookmarkDataForURL(const QUrl& url) const;

    void insertBookmarkData(const QByteArray& data);
    void removeBookmarkData(const QByteArray& data);

    // Bookmark data for an existing file or folder, relative to the base folder when one is given;
    // empty when none can be made.
    static QByteArray createBookmarkDataForURL(const QUrl& url, const QUrl& relativeToURL = {});
    // The bookmarked item's URL; empty when the data is not a bookmark or the bookmark is stale.
    static QUrl URLForBookmarkData(const QByteArray& data, const QUrl& relativeToURL = {});

    void startAccessForBookmark(const QByteArray& data, const QUrl& relativeToURL = {});
    void stopAccessForBookmark(const QByteArray& data, const QUrl& relativeToURL = {});
    void startAccessForBookmarks(const QList<QByteArray>& bookmarks, const QUrl& relativeToURL = {});
    void stopAccessForBookmarks(const QList<QByteArray>& bookmarks, const QUrl& relativeToURL = {});

    const QList<QByteArray>& bookmarksDataArray() const { return m_bookmarksDataArray; }
    // Whether access to the URL has been started and not stopped since.
    bool isAccessingURL(const QUrl& url) const;

private:
    void save();

    QuilloUserDefaults& m_store;
    QList<QByteArray> m_bookmarksDataArray;
    QSet<QString> m_accessedPaths;
};
