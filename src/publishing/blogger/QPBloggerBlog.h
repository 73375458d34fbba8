#pragma once
// One blog that a Blogger user may post to: id, name and address. Archived under "QPBloggerBlog".

#include "platform/KeyedArchive.h"

#include <QString>
#include <QUrl>

#include <memory>

class QPBloggerBlog : public platform::ArchivableObject {
public:
    static inline const QString ClassName = QStringLiteral("QPBloggerBlog");

    QString blogid;
    QString name;
    QUrl url;

    platform::ArchivedObject encodeWithCoder() const override;
    static std::shared_ptr<QPBloggerBlog> decodeWithCoder(const platform::ArchivedObject& archived);
};
