#pragma once
// A post for a MetaWeblog blog (HTML body, status, slug, categories, tags and custom fields; the
// post id once published), and the description of a file uploaded to the blog.

#include "publishing/QPPublishingService.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QPMetaWeblogEntry : public QPPublishingEntry {
public:
    QString title;
    // The post body as HTML.
    QString text;
    // "publish", "draft", "pending" or "private".
    QString status;
    QString slug;
    std::optional<QStringList> categories;
    std::optional<QStringList> tags;
    // Each with the string members "key" and "value".
    std::optional<QList<QVariantMap>> customFields;
    // Set by a successful publish.
    QString postid;
};

struct QPMetaWeblogFileEntry {
    QString resourceId;
    QString filename;
    // The address of the uploaded file on the site.
    QString url;
    QString mimeType;
};

Q_DECLARE_METATYPE(QPMetaWeblogFileEntry)
