#include "publishing/blogger/QPBloggerBlog.h"

#include "publishing/QPArchiveCoding.h"

platform::ArchivedObject QPBloggerBlog::encodeWithCoder() const
{
    platform::ArchivedObject archived{ClassName, {}};
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("blogid"), blogid);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("name"), name);
    QPArchiveCoding::encodeURL(archived.values, QStringLiteral("url"), url);
    return archived;
}

std::shared_ptr<QPBloggerBlog> QPBloggerBlog::decodeWithCoder(const platform::ArchivedObject& archived)
{
    auto blog = std::make_shared<QPBloggerBlog>();
    blog->blogid = QPArchiveCoding::decodeString(archived.values, QStringLiteral("blogid"));
    blog->name = QPArchiveCoding::decodeString(archived.values, QStringLiteral("name"));
    blog->url = QPArchiveCoding::decodeURL(archived.values, QStringLiteral("url"));
    return blog;
}
