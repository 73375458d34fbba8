/*
 * Builds, once per process, the set of publishing-service class names and the wider set of classes
 * the archive may hold, and registers each service class with the shared archive class registry as
 * a kind of QPPublishingService. archiveClassNames and isMetaWeblogClass both go through
 * serviceClassNames first, so registration has happened before any set is used or any lookup runs.
 */
#include "editor/settings/PublishingServicesArchive.h"

#include "platform/KeyedArchive.h"

namespace PublishingServicesArchive {

const QSet<QString>& serviceClassNames()
{
    static const QSet<QString> names = [] {
        const QSet<QString> set{QStringLiteral("QPBlogger"), MetaWeblogClassName,          QStringLiteral("QPTumblr"),
                                QStringLiteral("QPMedium"),  QStringLiteral("QPScriptogram"), QStringLiteral("QPEvernote")};
        auto& registry = platform::ArchiveClassRegistry::shared();
        for (const QString& name : set) {
            // A name that is already registered keeps its existing entry, whatever parent it was
            // given.
            if (!registry.isRegistered(name))
                registry.registerClass(name, QStringLiteral("QPPublishingService"));
        }
        return set;
    }();
    return names;
}

const QSet<QString>& archiveClassNames()
{
    static const QSet<QString> names = serviceClassNames()
                                       + QSet<QString>{QStringLiteral("QPBloggerBlog"), QStringLiteral("QPMetaWeblogBlog"),
                                                       QStringLiteral("QPTumblrBlog"), QStringLiteral("QPEvernoteNotebook")};
    return names;
}

bool isMetaWeblogClass(const QString& className)
{
    serviceClassNames();
    return platform::ArchiveClassRegistry::shared().isKindOf(className, MetaWeblogClassName);
}

} // namespace PublishingServicesArchive
