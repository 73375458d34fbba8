/*
 * Builds a blog from one member struct of a blog-list reply and lists the archive key of each of
 * the blog's four fields.
 */
#include "publishing/metaweblog/QPMetaWeblogBlog.h"

namespace {

// Reply members may be text or numbers; absent and empty members stay absent.
QString memberText(const QVariantMap& members, const QString& key)
{
    const QVariant v = members.value(key);
    // Absent, null, struct and array members read as empty text, so they count as absent.
    if (!v.isValid() || v.metaType().id() == QMetaType::Nullptr || v.metaType().id() == QMetaType::QVariantMap
        || v.metaType().id() == QMetaType::QVariantList)
        return {};
    // Numbers turn into their text: an integer blogid 7 gives "7".
    return v.toString();
}

QUrl memberURL(const QVariantMap& members, const QString& key)
{
    const QString text = memberText(members, key);
    // Empty text gives an empty URL, so an absent address stays empty.
    return text.isEmpty() ? QUrl() : QUrl(text);
}

} // namespace

std::shared_ptr<QPMetaWeblogBlog> QPMetaWeblogBlog::blogWithReplyMembers(const QVariantMap& members)
{
    auto blog = std::make_shared<QPMetaWeblogBlog>();
    // Each member is read on its own; a missing one leaves only that field empty.
    blog->setBlogid(memberText(members, QStringLiteral("blogid")));
    blog->setName(memberText(members, QStringLiteral("blogName")));
    blog->setUrl(memberURL(members, QStringLiteral("url")));
    blog->setXmlrpc(memberURL(members, QStringLiteral("xmlrpc")));
    return blog;
}

std::span<const QPArchiveCoding::Field<QPMetaWeblogBlog>> QPMetaWeblogBlog::archiveFields()
{
    // The array is static so the returned span outlives the call; the reply's "blogName" is
    // archived as "name".
    static const QPArchiveCoding::Field<QPMetaWeblogBlog> fields[] = {
        {"blogid", &QPMetaWeblogBlog::m_blogid},
        {"name", &QPMetaWeblogBlog::m_name},
        {"url", &QPMetaWeblogBlog::m_url},
        {"xmlrpc", &QPMetaWeblogBlog::m_xmlrpc},
    };
    return fields;
}
