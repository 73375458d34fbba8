#include "publishing/tumblr/QPTumblrBlog.h"

#include "publishing/QPArchiveCoding.h"

QPTumblrBlog::QPTumblrBlog(const QString& domain, const QString& name) : m_name(name)
{
    QString address = domain;
    if (!address.startsWith(QLatin1String("http://")) && !address.startsWith(QLatin1String("https://")))
        address.prepend(QLatin1String("http://"));
    m_url = QUrl(address);
}

platform::ArchivedObject QPTumblrBlog::encodeWithCoder() const
{
    platform::ArchivedObject archived{ClassName, {}};
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("name"), m_name);
    QPArchiveCoding::encodeURL(archived.values, QStringLiteral("url"), m_url);
    return archived;
}

std::shared_ptr<QPTumblrBlog> QPTumblrBlog::decodeWithCoder(const platform::ArchivedObject& archived)
{
    auto blog = std::make_shared<QPTumblrBlog>();
    blog->setName(QPArchiveCoding::decodeString(archived.values, QStringLiteral("name")));
    blog->setUrl(QPArchiveCoding::decodeURL(archived.values, QStringLiteral("url")));
    return blog;
}
