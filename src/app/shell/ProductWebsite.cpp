#include "app/shell/ProductWebsite.h"

#include "platform/UserDefaults.h"

namespace ProductWebsite {
namespace {

const QString kBuiltInAddress = QStringLiteral("https://quillo.org");

QUrl storedAddress(const QString& key)
{
    const QUrl url(platform::UserDefaults::standard().string(key).trimmed());
    const QString scheme = url.scheme().toLower();
    // Only web addresses: a stored value must not make the browser open a local file or a program.
    if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty())
        return url;
    return {};
}

} // namespace

QUrl homePage()
{
    const QUrl stored = storedAddress(AddressKey);
    return stored.isValid() ? stored : QUrl(kBuiltInAddress);
}

QUrl pageWithPath(const QString& pathAndQuery)
{
    QString base = homePage().toString(QUrl::StripTrailingSlash);
    return QUrl(base + pathAndQuery);
}

QUrl ratingPage()
{
    const QUrl stored = storedAddress(RatingPageAddressKey);
    return stored.isValid() ? stored : homePage();
}

} // namespace ProductWebsite
