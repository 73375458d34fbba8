#include "publishing/blogger/QPBloggerBlog.h"

#include "publishing/QPArchiveCoding.h"

namespace {

const QPArchiveCoding::Field<QPBloggerBlog> archiveFields[] = {
    {"blogid", &QPBloggerBlog::blogid},
    {"name", &QPBloggerBlog::name},
    {"url", &QPBloggerBlog::url},
};

} // namespace

platform::ArchivedObject QPBloggerBlog::encodeWithCoder() const
{
    return QPArchiveCoding::encodeRecord<QPBloggerBlog>(*this, archiveFields);
}

std::shared_ptr<QPBloggerBlog> QPBloggerBlog::decodeWithCoder(const platform::ArchivedObject& archived)
{
    return QPArchiveCoding::decodeRecord<QPBloggerBlog>(archived, archiveFields);
}
