/*
 * Lists the three keys under which a blog is archived, and the member each key maps to, for the
 * shared record coder.
 */
#include "publishing/blogger/QPBloggerBlog.h"

std::span<const QPArchiveCoding::Field<QPBloggerBlog>> QPBloggerBlog::archiveFields()
{
    static const QPArchiveCoding::Field<QPBloggerBlog> fields[] = {
        {"blogid", &QPBloggerBlog::blogid},
        {"name", &QPBloggerBlog::name},
        {"url", &QPBloggerBlog::url},
    };
    return fields;
}
