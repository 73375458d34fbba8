/*
 * Keeps the granted items as CBOR bookmark blobs, mirrored into the settings, and writes the whole
 * list back through save after each insert or remove. Each blob holds a format marker, whether the
 * item is a folder, and either its absolute path or a path relative to a base folder.
 * URLForBookmarkData turns a blob back into a URL and returns empty for stale items. Started
 * access is a separate set of clean paths, so isAccessingURL reflects only start and stop calls,
 * while isURLAccessibleViaSecurityScopedBookmarks checks the file system and the stored list on
 * each call.
 */
#include "app/sandbox/SecurityScopedBookmarksController.h"

#include "editor/additions/QMURLAdditions.h"
#include "editor/settings/QuilloUserDefaults.h"

#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kPathKey = QStringLiteral("path");
const QString kRelativePathKey = QStringLiteral("relativePath");
const QString kIsDirectoryKey = QStringLiteral("isDirectory");
// Every blob carries this key with the value 1; data without it, or with any other value, never
// resolves.
const QString kFormatKey = QStringLiteral("QuilloBookmark");

// The clean absolute path of a file URL, or the empty string for any other URL.
QString localPath(const QUrl& url)
{
    // An empty result means no match to every caller here; cleanPath makes "/a/./b/" and "/a/b"
    // compare equal as "/a/b".
    if (!url.isValid() || !url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    return QDir::cleanPath(path);
}

} // namespace

SecurityScopedBookmarksController& SecurityScopedBookmarksController::sharedController()
{
    // A function-local static is made once even when first asked from several threads.
    static SecurityScopedBookmarksController controller(QuilloUserDefaults::standardUserDefaults());
    return controller;
}

SecurityScopedBookmarksController::SecurityScopedBookmarksController(QuilloUserDefaults& store) : m_store(store)
{
    // Stored entries that are not byte arrays are skipped, and the next save writes the list
    // without them.
    const QVariantList stored = m_store.appScopedBookmarks().toList();
    for (const QVariant& item : stored) {
        if (item.metaType().id() == QMetaType::QByteArray)
            m_bookmarksDataArray.append(item.toByteArray());
    }
}

void SecurityScopedBookmarksController::save()
{
    // The whole list replaces the stored value, so the settings always hold the current order and
    // contents.
    QVariantList list;
    for (const QByteArray& data : m_bookmarksDataArray)
        list.append(data);
    m_store.setAppScopedBookmarks(list);
}

void SecurityScopedBookmarksController::startAccessForAppScopedBookmarks()
{
    // A snapshot: starting may remove stale items from the array.
    startAccessForBookmarks(QList<QByteArray>(m_bookmarksDataArray));
}

void SecurityScopedBookmarksController::stopAccessForAppScopedBookmarks()
{
    stopAccessForBookmarks(QList<QByteArray>(m_bookmarksDataArray));
}

bool SecurityScopedBookmarksController::addAppScopedBookmarkForURL(const QUrl& url)
{
    // A path that already has a resolving bookmark gets no second one; a stale bookmark for the
    // same path does not match, so a fresh one is appended beside it.
    if (!storedBookmarkDataForURL(url).isEmpty())
        return true;
    const QByteArray data = createBookmarkDataForURL(url);
    if (data.isEmpty())
        return false;
    insertBookmarkData(data);
    return true;
}

bool SecurityScopedBookmarksController::removeAppScopedBookmarkForURL(const QUrl& url)
{
    const QByteArray data = storedBookmarkDataForURL(url);
    if (!data.isEmpty())
        removeBookmarkData(data);
    // Access is stopped even when no bookmark was stored for the path.
    m_accessedPaths.remove(localPath(url));
    return true;
}

QList<QUrl> SecurityScopedBookmarksController::appScopedBookmarksURLs() const
{
    QList<QUrl> urls;
    for (const QByteArray& data : m_bookmarksDataArray) {
        // Stale bookmarks are left out of the result but stay stored.
        const QUrl url = URLForBookmarkData(data);
        if (url.isValid())
            urls.append(url);
    }
    return urls;
}

bool SecurityScopedBookmarksController::isURLAccessibleViaSecurityScopedBookmarks(const QUrl& url) const
{
    const QString path = localPath(url);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // The target itself must exist and be readable, so a granted folder does not cover a file
    // missing from it.
    if (!info.exists() || !info.isReadable())
        return false;
    const QUrl target = QUrl::fromLocalFile(path);
    for (const QByteArray& data : m_bookmarksDataArray) {
        const QUrl granted = URLForBookmarkData(data);
        if (!granted.isValid())
            continue;
        // A grant covers its own path or anything enclosesURL places under it, such as a file
        // inside a granted folder.
        if (localPath(granted) == path || QMURLAdditions::enclosesURL(granted, target))
            return true;
    }
    return false;
}

QByteArray SecurityScopedBookmarksController::storedBookmarkDataForURL(const QUrl& url) const
{
    const QString path = localPath(url);
    if (path.isEmpty())
        return {};
    for (const QByteArray& data : m_bookmarksDataArray) {
        const QUrl resolved = URLForBookmarkData(data);
        // Blobs are compared by the path they resolve to, not by their bytes, and the first match
        // wins.
        if (resolved.isValid() && localPath(resolved) == path)
            return data;
    }
    return {};
}

void SecurityScopedBookmarksController::insertBookmarkData(const QByteArray& data)
{
    // No duplicate check here; addAppScopedBookmarkForURL is the path that keeps one bookmark per
    // item.
    m_bookmarksDataArray.append(data);
    save();
}

void SecurityScopedBookmarksController::removeBookmarkData(const QByteArray& data)
{
    // removeOne drops only the first equal blob, and nothing is saved when none matched.
    if (m_bookmarksDataArray.removeOne(data))
        save();
}

QByteArray SecurityScopedBookmarksController::createBookmarkDataForURL(const QUrl& url, const QUrl& relativeToURL)
{
    const QString path = localPath(url);
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    QCborMap map;
    map.insert(kFormatKey, 1);
    map.insert(kIsDirectoryKey, info.isDir());
    // With a base of /home/u, the item /home/u/docs/a.md is stored as "docs/a.md" and has no path
    // key, so resolving it later needs the same base.
    if (relativeToURL.isEmpty()) {
        map.insert(kPathKey, path);
    } else {
        const QString base = localPath(relativeToURL);
        if (base.isEmpty())
            return {};
        // An item outside the base gets a path with "..", such as "../v/x" for /home/v/x.
        map.insert(kRelativePathKey, QDir(base).relativeFilePath(path));
    }
    return map.toCborValue().toCbor();
}

QUrl SecurityScopedBookmarksController::URLForBookmarkData(const QByteArray& data, const QUrl& relativeToURL)
{
    if (data.isEmpty())
        return {};
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(data, &error);
    if (error.error != QCborError::NoError || !value.isMap())
        return {};
    const QCborMap map = value.toMap();
    if (map.value(kFormatKey).toInteger() != 1)
        return {};
    QString path;
    // An absolute path wins; only a blob without one needs the base folder.
    if (map.contains(kPathKey)) {
        path = map.value(kPathKey).toString();
    } else {
        const QString base = localPath(relativeToURL);
        if (base.isEmpty())
            return {};
        path = QDir(base).filePath(map.value(kRelativePathKey).toString());
    }
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    path = QDir::cleanPath(path);
    const QFileInfo info(path);
    // Stale: nothing at the path any more, or something of another kind.
    if (!info.exists() || info.isDir() != map.value(kIsDirectoryKey).toBool())
        return {};
    return QUrl::fromLocalFile(path);
}

void SecurityScopedBookmarksController::startAccessForBookmark(const QByteArray& data, const QUrl& relativeToURL)
{
    const QUrl url = URLForBookmarkData(data, relativeToURL);
    // A bookmark that does not resolve is dropped from the store only when no base was given; with
    // a base it stays stored.
    if (url.isValid()) {
        m_accessedPaths.insert(localPath(url));
    } else if (relativeToURL.isEmpty()) {
        removeBookmarkData(data);
    }
}

void SecurityScopedBookmarksController::stopAccessForBookmark(const QByteArray& data, const QUrl& relativeToURL)
{
    // A bookmark that no longer resolves cannot name its path, so that path stays in the accessed
    // set.
    const QUrl url = URLForBookmarkData(data, relativeToURL);
    if (url.isValid())
        m_accessedPaths.remove(localPath(url));
}

void SecurityScopedBookmarksController::startAccessForBookmarks(const QList<QByteArray>& bookmarks,
                                                                const QUrl& relativeToURL)
{
    for (const QByteArray& data : bookmarks)
        startAccessForBookmark(data, relativeToURL);
}

void SecurityScopedBookmarksController::stopAccessForBookmarks(const QList<QByteArray>& bookmarks,
                                                               const QUrl& relativeToURL)
{
    for (const QByteArray& data : bookmarks)
        stopAccessForBookmark(data, relativeToURL);
}

bool SecurityScopedBookmarksController::isAccessingURL(const QUrl& url) const
{
    const QString path = localPath(url);
    // Paths are compared exactly, so access started on a folder does not report the files inside
    // it.
    return !path.isEmpty() && m_accessedPaths.contains(path);
}
