#pragma once
// The stored form of the accounts: a keyed archive whose root is the array of accounts, each
// archived under its class name, with blogs and notebooks nested under their own class names.
// Only these classes may stand in it; they are registered with the archive class registry (the
// services as kinds of "QPPublishingService"), so that readers that know no service, like the
// settings store's migrations, can tell MetaWeblog accounts by class.

#include "publishing/QPPublishingService.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

namespace QPPublishingArchive {

// "QPBlogger", "QPEvernote", "QPMetaWeblog", "QPMedium", "QPScriptogram", "QPTumblr".
const QStringList& serviceClassNames();
// "QPBloggerBlog", "QPMetaWeblogBlog", "QPTumblrBlog", "QPEvernoteNotebook".
const QStringList& nestedClassNames();
// Every class that may stand in the accounts archive; registers them on first use.
const QSet<QString>& allowedClassNames();

QByteArray encodeServices(const QList<std::shared_ptr<QPPublishingService>>& services);
// The accounts in order. Data that is not an archive of a list gives nothing; an element of an
// unknown kind is left out (and logged), so that one bad account does not lose the others.
std::optional<QList<std::shared_ptr<QPPublishingService>>> decodeServices(const QByteArray& data);
// One account from its archived form; null for a class that is not a service.
std::shared_ptr<QPPublishingService> decodeService(const platform::ArchivedObject& archived);

} // namespace QPPublishingArchive
