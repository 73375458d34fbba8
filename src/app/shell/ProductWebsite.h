#pragma once
// The addresses of Quillo's web site and of the page where users rate the application. Both are
// settings, so a build or a user can point them elsewhere; the paths of the site's pages are fixed.

#include <QString>
#include <QUrl>

namespace ProductWebsite {

inline const QString AddressKey = QStringLiteral("QuilloProductWebsiteAddress");
inline const QString RatingPageAddressKey = QStringLiteral("QuilloRatingPageAddress");

// The site's home page: the stored address, else the built-in one.
QUrl homePage();
// A page of the site by its path ("/markdown?mac", "/filepermissions/"); the path may carry a query.
QUrl pageWithPath(const QString& pathAndQuery);
// Where users rate the application: the stored address, else the site's home page.
QUrl ratingPage();

} // namespace ProductWebsite
