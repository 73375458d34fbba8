/*
 * Builds a blog from the API's domain and name, and names the two fields its archive keeps.
 */
#include "publishing/tumblr/QPTumblrBlog.h"

QPTumblrBlog::QPTumblrBlog(const QString& domain, const QString& name) : m_name(name)
{
    QString address = domain;
    if (!address.startsWith(QLatin1String("http://")) && !address.startsWith(QLatin1String("https://")))
        address.prepend(QLatin1String("http://"));
    m_url = QUrl(address);
}

std::span<const QPArchiveCoding::Field<QPTumblrBlog>> QPTumblrBlog::archiveFields()
{
    static const QPArchiveCoding::Field<QPTumblrBlog> fields[] = {
        {"name", &QPTumblrBlog::m_name},
        {"url", &QPTumblrBlog::m_url},
    };
    return fields;
}
