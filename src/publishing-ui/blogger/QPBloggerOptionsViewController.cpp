/*
 * Blogger's post options are the shared title-and-list options with a "Labels" list.
 * entryWithContent builds a QPBloggerEntry whose labels come from the typed text through
 * blogger_labels_from_string.
 */
#include "publishing-ui/blogger/QPBloggerOptionsViewController.h"

#include "publishing/blogger/QPBloggerEntry.h"

QPBloggerOptionsViewController::QPBloggerOptionsViewController() : QPTitleAndListOptionsViewController("Labels")
{
}

QPBloggerOptionsViewController* QPBloggerOptionsViewController::bloggerOptionsViewController()
{
    return new QPBloggerOptionsViewController();
}

std::shared_ptr<QPPublishingEntry> QPBloggerOptionsViewController::entryWithContent(const QString& body)
{
    return entryWithList(body, &QPBloggerEntry::labels, &blogger_labels_from_string);
}
