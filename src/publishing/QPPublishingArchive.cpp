/*
 * Lists the six account kinds with their decoders, registers every class the accounts archive may
 * hold, and encodes or decodes the accounts as a keyed archive whose root is a list.
 * serviceClasses() is the one table that both serviceClassNames() and decodeService() read, so a
 * kind added there is named and decoded together. allowedClassNames() registers on its first call;
 * encodeServices() calls it before archiving, and decodeServices() passes it as the set of classes
 * the unarchiver may accept.
 */
#include "publishing/QPPublishingArchive.h"

#include "publishing/blogger/QPBlogger.h"
#include "publishing/evernote/QPEvernote.h"
#include "publishing/medium/QPMedium.h"
#include "publishing/metaweblog/QPMetaWeblog.h"
#include "publishing/scriptogram/QPScriptogram.h"
#include "publishing/tumblr/QPTumblr.h"

#include <span>

namespace {

// Turns each service's static decodeWithCoder into a plain function pointer for the table.
template <class Service>
std::shared_ptr<QPPublishingService> decodeAs(const platform::ArchivedObject& archived)
{
    return Service::decodeWithCoder(archived);
}

// One row of the table: the archived class name and the decoder for it.
struct ServiceClass {
    QString name;
    std::shared_ptr<QPPublishingService> (*decode)(const platform::ArchivedObject&);
};

// Every kind of account the archive holds, by its class name.
std::span<const ServiceClass> serviceClasses()
{
    // Built once, on the first call; the order here is the order of serviceClassNames().
    static const ServiceClass classes[] = {
        {QPBlogger::ClassName, &decodeAs<QPBlogger>},
        {QPEvernote::ClassName, &decodeAs<QPEvernote>},
        {QPMetaWeblog::ClassName, &decodeAs<QPMetaWeblog>},
        {QPMedium::ClassName, &decodeAs<QPMedium>},
        {QPScriptogram::ClassName, &decodeAs<QPScriptogram>},
        {QPTumblr::ClassName, &decodeAs<QPTumblr>},
    };
    // The span points into the static array, so it stays valid after the return.
    return classes;
}

} // namespace

namespace QPPublishingArchive {

const QStringList& serviceClassNames()
{
    // Built once from the table, so these names are exactly the ones decodeService() recognises.
    static const QStringList names = [] {
        QStringList list;
        for (const ServiceClass& serviceClass : serviceClasses())
            list.append(serviceClass.name);
        return list;
    }();
    return names;
}

const QStringList& nestedClassNames()
{
    // These classes are not in the decoder table, so decodeService() returns null for them.
    static const QStringList names{QStringLiteral("QPBloggerBlog"), QStringLiteral("QPMetaWeblogBlog"),
                                   QStringLiteral("QPTumblrBlog"), QStringLiteral("QPEvernoteNotebook")};
    return names;
}

const QSet<QString>& allowedClassNames()
{
    // Registration runs inside the static initializer, so it happens once however often this is
    // called; names already registered are left as they are.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        auto& registry = platform::ArchiveClassRegistry::shared();
        for (const QString& name : serviceClassNames()) {
            // Service classes are registered with "QPPublishingService" as their parent, nested
            // classes with none.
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
    // Called only for its side effect, so that the classes are registered before anything is
    // archived.
    allowedClassNames();
    QVariantList root;
    for (const auto& service : services) {
        // Null entries are skipped, so the archive may hold fewer elements than the list given.
        if (service)
            root.append(QVariant::fromValue(service->encodeWithCoder()));
    }
    return platform::KeyedArchiver::archivedDataWithRootObject(root);
}

std::optional<QList<std::shared_ptr<QPPublishingService>>> decodeServices(const QByteArray& data)
{
    platform::Error error;
    const auto root = platform::KeyedUnarchiver::unarchivedRootObject(data, allowedClassNames(), &error);
    // An unreadable archive and a root of another type both give nullopt; the unarchiver's error
    // is logged only when no root came back.
    if (!root || root->metaType().id() != QMetaType::QVariantList) {
        qWarning("The stored publishing accounts cannot be read: %s",
                 qPrintable(root ? QStringLiteral("the archive holds no list") : error.localizedDescription()));
        return std::nullopt;
    }
    QList<std::shared_ptr<QPPublishingService>> services;
    for (const QVariant& element : root->toList()) {
        std::shared_ptr<QPPublishingService> service;
        // An element that is not an archived object, or whose decoder gives null, leaves service
        // null and is dropped with a warning while the rest still decode.
        if (element.metaType() == QMetaType::fromType<platform::ArchivedObject>())
            service = decodeService(element.value<platform::ArchivedObject>());
        if (service)
            services.append(service);
        else
            qWarning("A stored publishing account of an unknown kind was left out.");
    }
    // An empty list differs from nullopt: the archive was read but held no known accounts.
    return services;
}

std::shared_ptr<QPPublishingService> decodeService(const platform::ArchivedObject& archived)
{
    // Linear search over the table by exact, case-sensitive class name; nested and unknown names
    // fall through to null.
    for (const ServiceClass& serviceClass : serviceClasses()) {
        if (archived.className == serviceClass.name)
            return serviceClass.decode(archived);
    }
    return nullptr;
}

} // namespace QPPublishingArchive
