#pragma once
// One blog of a MetaWeblog account, as the blog-list reply names it: id, name, address and the
// blog's own XML-RPC endpoint. Archived under "QPMetaWeblogBlog".

#include "publishing/QPArchiveCoding.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QPMetaWeblogBlog : public QPArchiveCoding::ArchivedRecord<QPMetaWeblogBlog> {
public:
    static inline const QString ClassName = QStringLiteral("QPMetaWeblogBlog");

    QPMetaWeblogBlog() = default;
    // From one member struct of a "getUsersBlogs" reply ("blogid", "blogName", "url", "xmlrpc").
    static std::shared_ptr<QPMetaWeblogBlog> blogWithReplyMembers(const QVariantMap& members);

    QString blogid() const { return m_blogid; }
    void setBlogid(const QString& blogid) { m_blogid = blogid; }
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url) { m_url = url; }
    QUrl xmlrpc() const { return m_xmlrpc; }
    void setXmlrpc(const QUrl& xmlrpc) { m_xmlrpc = xmlrpc; }

private:
    friend class QPArchiveCoding::ArchivedRecord<QPMetaWeblogBlog>;
    // What the archive holds, by key.
    static std::span<const QPArchiveCoding::Field<QPMetaWeblogBlog>> archiveFields();

    QString m_blogid;
    QString m_name;
    QUrl m_url;
    QUrl m_xmlrpc;
};
