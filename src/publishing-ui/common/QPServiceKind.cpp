/*
 * Answers questions about an account's kind by its class name, matched exactly or as a subclass
 * through the archive's class registry. The artwork lookup and the authentication test each walk a
 * fixed table of kinds in order and use the first row whose kind the account is.
 */
#include "publishing-ui/common/QPServiceKind.h"

#include "platform/Bundle.h"
#include "platform/KeyedArchive.h"

#include <QHash>

namespace QPServiceKind {

bool isKindOf(const QPPublishingService& service, const QString& className)
{
    const QString kind = service.className();
    return kind == className || platform::ArchiveClassRegistry::shared().isKindOf(kind, className);
}

QPixmap publishingImage(const QString& name)
{
    // Misses are cached too: a name with no loadable file stores a null pixmap, so the bundle is
    // searched only once per name.
    static QHash<QString, QPixmap> cache;
    if (const auto found = cache.constFind(name); found != cache.constEnd())
        return *found;
    QPixmap image;
    // The SVG is tried before the PNG; the first path that exists and loads wins, and if neither
    // does the pixmap stays null.
    for (const char* extension : {"svg", "png"}) {
        const QString path = platform::Bundle::main().pathForResource(name, QString::fromLatin1(extension),
                                                                       QStringLiteral("images/publishing"));
        if (!path.isEmpty() && image.load(path))
            break;
    }
    cache.insert(name, image);
    return image;
}

QPixmap imageForService(const QPPublishingService* service)
{
    if (!service)
        return {};
    // Order matters: the first kind the account is of decides its icon. A QPMetaWeblog account
    // gets the WordPress icon.
    static const std::pair<const char*, const char*> kinds[] = {
        {"QPBlogger", "QPBloggerIcon"},         {"QPEvernote", "QPEvernoteIcon"},
        {"QPTumblr", "QPTumblrIcon"},           {"QPMetaWeblog", "QPWordPressIcon"},
        {"QPScriptogram", "QPScriptogramIcon"}, {"QPMedium", "QPMediumIcon"},
    };
    for (const auto& [kind, image] : kinds) {
        if (isKindOf(*service, QString::fromLatin1(kind)))
            return publishingImage(QString::fromLatin1(image));
    }
    return {};
}

bool isAuthenticationError(const QPPublishingService* service, const platform::Error& error)
{
    // A null account or an invalid error is never taken as lost access.
    if (!service || !error.isValid())
        return false;
    static const struct {
        const char* kind;
        const char* domain;
        qint64 code;
    } rows[] = {
        {"QPBlogger", "QPBloggerErrorDomain", -1001},
        {"QPEvernote", "QPEvernoteErrorDomain", -1003},
        {"QPTumblr", "QPTumblrErrorDomain", -1001},
        {"QPMetaWeblog", "QPMetaWeblogErrorDomain", -1002},
    };
    // Only the first matching row is checked: an account of a listed kind whose error has another
    // domain or code gets false. A kind that matches no row always gets false.
    for (const auto& row : rows) {
        if (isKindOf(*service, QString::fromLatin1(row.kind)))
            return error.domain == QLatin1String(row.domain) && error.code == row.code;
    }
    return false;
}

} // namespace QPServiceKind
