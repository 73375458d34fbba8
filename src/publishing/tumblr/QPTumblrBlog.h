#pragma once
// One blog of a Tumblr account: its short name and address. Blogs have no equality of their own:
// two blog objects are the same blog only when they are the same object. Archived under
// "QPTumblrBlog".

#include "publishing/QPArchiveCoding.h"

#include <QString>
#include <QUrl>

#include <memory>

class QPTumblrBlog : public QPArchiveCoding::ArchivedRecord<QPTumblrBlog> {
public:
    static inline const QString ClassName = QStringLiteral("QPTumblrBlog");

    QPTumblrBlog() = default;
    // The address as the API gives it ("http://" is put in front when it has no web scheme).
    QPTumblrBlog(const QString& domain, const QString& name);

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url) { m_url = url; }
    // The host of the address.
    QString domain() const { return m_url.host(); }

private:
    friend class QPArchiveCoding::ArchivedRecord<QPTumblrBlog>;
    // What the archive holds, by key.
    static std::span<const QPArchiveCoding::Field<QPTumblrBlog>> archiveFields();

    QString m_name;
    QUrl m_url;
};
