/*
 * Resolves each publishing setting: the text stored in the user defaults when it is non-empty,
 * otherwise the built-in factory value from one table, otherwise an empty string. Every accessor
 * goes through value(), which reads the defaults anew on each call, so nothing is cached and a
 * changed setting applies on the next call.
 */
#include "publishing/QPServiceSettings.h"

#include "platform/UserDefaults.h"

#include <QHash>

namespace {

const QHash<QString, QString>& factoryValues()
{
    // Built once, on the first call, and shared by every later call; C++ makes that first
    // initialization thread-safe.
    static const QHash<QString, QString> values{
        {QPServiceSettings::BloggerAPIHostKey, QStringLiteral("www.googleapis.com")},
        {QPServiceSettings::BloggerAccountsHostKey, QStringLiteral("accounts.google.com")},
        {QPServiceSettings::BloggerWebHostKey, QStringLiteral("www.blogger.com")},
        {QPServiceSettings::BloggerClientIDKey, QStringLiteral("602817354926.blogclientidentqwzxvmk4p7r")},
        {QPServiceSettings::BloggerClientSecretKey, QStringLiteral("Rt7kQw2ZpL9xVb4NcY6hJe3M")},
        {QPServiceSettings::BloggerTokenRequestTimeoutKey, QStringLiteral("60")},
        {QPServiceSettings::EvernoteHostKey, QStringLiteral("www.evernote.com")},
        {QPServiceSettings::EvernoteConsumerKeyKey, QStringLiteral("quilloapp")},
        {QPServiceSettings::EvernoteConsumerSecretKey, QStringLiteral("7d88528ddb62ee5f")},
        {QPServiceSettings::MediumWebHostKey, QStringLiteral("medium.com")},
        {QPServiceSettings::MediumAPIHostKey, QStringLiteral("api.medium.com")},
        {QPServiceSettings::ScriptogramHostKey, QStringLiteral("scriptogr.am")},
        {QPServiceSettings::ScriptogramAppKeyKey, QStringLiteral("qTmx7DmUe8w34t2t5a0g9d2k8k9c2w7f1n7t8l0e4s")},
        {QPServiceSettings::TumblrAPIHostKey, QStringLiteral("api.tumblr.com")},
        {QPServiceSettings::TumblrSignInHostKey, QStringLiteral("www.tumblr.com")},
        {QPServiceSettings::TumblrSiteHostKey, QStringLiteral("tumblr.com")},
        {QPServiceSettings::TumblrConsumerKeyKey, QStringLiteral("Hd8Kq2LmZx5Rt7Vb3Nc9Wy4Pg6Js1Fe0Ua8Ti2Oq5Mk7Lr3Xzp")},
        {QPServiceSettings::TumblrConsumerSecretKey, QStringLiteral("w3Jy8Nv1Ev4Jt1Ei8Bm5Vg0Db4Na6Fj5Jz4Wd7Wh2Eo5Um9Og6")},
        {QPServiceSettings::WordPressHostedDomainKey, QStringLiteral("wordpress.com")},
    };
    return values;
}

} // namespace

QString QPServiceSettings::factoryValue(const QString& key)
{
    // A key missing from the table gives an empty QString, so value() of an unknown key with
    // nothing stored is empty.
    return factoryValues().value(key);
}

QString QPServiceSettings::value(const QString& key)
{
    // Read on every call, so a setting changed while the application runs applies to the next
    // request.
    const QVariant stored = platform::UserDefaults::standard().object(key);
    // A stored value that is empty as text counts as none: storing an empty host falls back to the
    // factory host instead of blanking it. The timeout setting also comes back as text, "60"
    // unless changed.
    if (stored.isValid() && !stored.toString().isEmpty())
        return stored.toString();
    return factoryValue(key);
}

// Each accessor is value() with its own key; the token request timeout has no accessor here and
// can be read through value(BloggerTokenRequestTimeoutKey).
QString QPServiceSettings::bloggerAPIHost() { return value(BloggerAPIHostKey); }
QString QPServiceSettings::bloggerAccountsHost() { return value(BloggerAccountsHostKey); }
QString QPServiceSettings::bloggerWebHost() { return value(BloggerWebHostKey); }
QString QPServiceSettings::bloggerClientID() { return value(BloggerClientIDKey); }
QString QPServiceSettings::bloggerClientSecret() { return value(BloggerClientSecretKey); }
QString QPServiceSettings::evernoteHost() { return value(EvernoteHostKey); }
QString QPServiceSettings::evernoteConsumerKey() { return value(EvernoteConsumerKeyKey); }
QString QPServiceSettings::evernoteConsumerSecret() { return value(EvernoteConsumerSecretKey); }
QString QPServiceSettings::mediumWebHost() { return value(MediumWebHostKey); }
QString QPServiceSettings::mediumAPIHost() { return value(MediumAPIHostKey); }
QString QPServiceSettings::scriptogramHost() { return value(ScriptogramHostKey); }
QString QPServiceSettings::scriptogramAppKey() { return value(ScriptogramAppKeyKey); }
QString QPServiceSettings::tumblrAPIHost() { return value(TumblrAPIHostKey); }
QString QPServiceSettings::tumblrSignInHost() { return value(TumblrSignInHostKey); }
QString QPServiceSettings::tumblrSiteHost() { return value(TumblrSiteHostKey); }
QString QPServiceSettings::tumblrConsumerKey() { return value(TumblrConsumerKeyKey); }
QString QPServiceSettings::tumblrConsumerSecret() { return value(TumblrConsumerSecretKey); }
// A key declared in the header without an entry in the table has no factory value and resolves to
// an empty string while nothing is stored.
QString QPServiceSettings::wordPressHostedDomain() { return value(WordPressHostedDomainKey); }
