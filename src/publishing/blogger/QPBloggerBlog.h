#pragma once
// One blog that a Blogger user may post to: id, name and address. Archived under "QPBloggerBlog".

#include "publishing/QPArchiveCoding.h"

#include <QString>
#include <QUrl>

#include <memory>

class QPBloggerBlog : public QPArchiveCoding::ArchivedRecord<QPBloggerBlog> {
public:
    static inline const QString ClassName = QStringLiteral("QPBloggerBlog");

    QString blogid;
    QString name;
    QUrl url;

    // What the archive holds, by key.
    static std::span<const QPArchiveCoding::Field<QPBloggerBlog>> archiveFields();
};
