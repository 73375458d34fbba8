#include "publishing/QPPublishingArchive.h"

#include "publishing/blogger/QPBlogger.h"
#include "publishing/evernote/QPEvernote.h"
#include "publishing/medium/QPMedium.h"
#include "publishing/metaweblog/QPMetaWeblog.h"
#include "publishing/scriptogram/QPScriptogram.h"
#include "publishing/tumblr/QPTumblr.h"


namespace QPPublishingArchive {

const QStringList& serviceClassNames()
{
    static const QStringList names{QStringLiteral("QPBlogger"), QStringLiteral("QPEvernote"),
                                   QStringLiteral("QPMetaWeblog"), QStringLiteral("QPMedium"),
                                   QStringLiteral("QPScriptogram"), QStringLiteral("QPTumblr")};
    return names;
}

const QStringList& nestedClassNames()
{
    static const QStringList names{QStringLiteral("QPBloggerBlog"), QStringLiteral("QPMetaWeblogBlog"),
                                   QStringLiteral("QPTumblrBlog"), QStringLiteral("QPEvernoteNotebook")};
    return names;
}

const QSet<QString>& allowedClassNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        auto& registry = platform::ArchiveClassRegistry::shared();
        for (const QString& name : serviceClassNames()) {
            if (!registry.isRegistered(name))
                registry.registerClass(name, QStringLiteral("QPPublishingService"));
            set.insert(name);
        }
        for (const QString& name : nestedClassNames()) {
            if (!registry.isRegistered(name))
                registry.registerClass(name);
            set.insert(name);
        }
        return set;
    }();
    return names;
}

QByteArray encodeServices(const QList<std::shared_ptr<QPPublishingService>>& services)
{
    allowedClassNames();
    QVariantList root;
    for (const auto& service : services) {
        if (service)
            root.append(QVariant::fromValue(service->encodeWithCoder()));
    }
    return platform::KeyedArchiver::archivedDataWithRootObject(root);
}

std::optional<QList<std::shared_ptr<QPPublishingService>>> decodeServices(const QByteArray& data)
{
    platform::Error error;
    const auto root = platform::KeyedUnarchiver::unarchivedRootObject(data, allowedClassNames(), &error);
    if (!root || root->metaType().id() != QMetaType::QVariantList) {
        qWarning("The stored publishing accounts cannot be read: %s",
                 qPrintable(root ? QStringLiteral("the archive holds no list") : error.localizedDescription()));
        return std::nullopt;
    }
    QList<std::shared_ptr<QPPublishingService>> services;
    for (const QVariant& element : root->toList()) {
        std::shared_ptr<QPPublishingService> service;
        if (element.metaType() == QMetaType::fromType<platform::ArchivedObject>())
            service = decodeService(element.value<platform::ArchivedObject>());
        if (service)
            services.append(service);
        else
            qWarning("A stored publishing account of an unknown kind was left out.");
    }
    return services;
}

std::shared_ptr<QPPublishingService> decodeService(const platform::ArchivedObject& archived)
{
    const QString& name = archived.className;
    if (name == QLatin1String("QPBlogger"))
        return QPBlogger::decodeWithCoder(archived);
    if (name == QLatin1String("QPEvernote"))
        return QPEvernote::decodeWithCoder(archived);
    if (name == QLatin1String("QPMetaWeblog"))
        return QPMetaWeblog::decodeWithCoder(archived);
    if (name == QLatin1String("QPMedium"))
        return QPMedium::decodeWithCoder(archived);
    if (name == QLatin1String("QPScriptogram"))
        return QPScriptogram::decodeWithCoder(archived);
    if (name == QLatin1String("QPTumblr"))
        return QPTumblr::decodeWithCoder(archived);
    return nullptr;
}

} // namespace QPPublishingArchive
