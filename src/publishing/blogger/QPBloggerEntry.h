#pragma once
// A Blogger post: title, HTML body and labels; the post's address comes back from the publish.

#include "publishing/QPPublishingService.h"

#include <QStringList>

#include <optional>

class QPBloggerEntry : public QPPublishingEntry {
public:
    QString title;
    QString text;
    std::optional<QStringList> labels;
    QUrl url;
};

// Nothing for an empty string; else the parts between commas, as typed (blanks and empty parts kept).
std::optional<QStringList> blogger_labels_from_string(const QString& string);
