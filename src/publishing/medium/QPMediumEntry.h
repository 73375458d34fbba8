#pragma once
// A Medium post: title, HTML content and its format, tags and publish status; the post's id,
// author and address come back from a successful publish.

#include "publishing/QPPublishingService.h"

#include <QStringList>

#include <optional>

class QPMediumEntry : public QPPublishingEntry {
public:
    QString postid;
    QString authorId;
    QString title;
    QString content;
    QString contentFormat;
    std::optional<QStringList> tags;
    // The post's address.
    QString url;
    // Not sent with the post.
    QString canonicalURL;
    // "public", "draft" or "unlisted".
    QString publishStatus;
    // Not sent with the post.
    QString licence;
};

// "public", "draft", "unlisted".
QStringList medium_publish_statuses();
