#include "publishing/metaweblog/QPMetaWeblogBlog.h"

#include "publishing/QPArchiveCoding.h"

namespace {

// Reply members may be text or numbers; absent and empty members stay absent.
QString memberText(const QVariantMap& members, const QString& key)
{
    const QVariant v = members.value(key);
    if (!v.isValid() || v.metaType().id() == QMetaType::Nullptr || v.metaType().id() == QMetaType::QVariantMap
        || v.metaType().id() == QMetaType::QVariantList)
        return {};
    return v.toString();
}

QUrl memberURL(const QVariantMap& members, const QString& key)
{
    const QString text = memberText(members, key);
    return text.isEmpty() ? QUrl() : QUrl(text);
}

} // namespace

std::shared_ptr<QPMetaWeblogBlog> QPMetaWeblogBlog::blogWithReplyMembers(const QVariantMap& members)
{
    auto blog = std::make_shared<QPMetaWeblogBlog>();
    blog->setBlogid(memberText(members, QStringLiteral("blogid")));
    blog->setName(memberText(members, QStringLiteral("blogName")));
    blog->setUrl(memberURL(members, QStringLiteral("url")));
    blog->setXmlrpc(memberURL(members, QStringLiteral("xmlrpc")));
    return blog;
}

platform::ArchivedObject QPMetaWeblogBlog::encodeWithCoder() const
{
    platform::ArchivedObject archived{ClassName, {}};
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("blogid"), m_blogid);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("name"), m_name);
    QPArchiveCoding::encodeURL(archived.values, QStringLiteral("url"), m_url);
    QPArchiveCoding::encodeURL(archived.values, QStringLiteral("xmlrpc"), m_xmlrpc);
    return archived;
}

std::shared_ptr<QPMetaWeblogBlog> QPMetaWeblogBlog::decodeWithCoder(const platform::ArchivedObject& archived)
{
    auto blog = std::make_shared<QPMetaWeblogBlog>();
    blog->setBlogid(QPArchiveCoding::decodeString(archived.values, QStringLiteral("blogid")));
    blog->setName(QPArchiveCoding::decodeString(archived.values, QStringLiteral("name")));
    blog->setUrl(QPArchiveCoding::decodeURL(archived.values, QStringLiteral("url")));
    blog->setXmlrpc(QPArchiveCoding::decodeURL(archived.values, QStringLiteral("xmlrpc")));
    return blog;
}
