#pragma once
// Where the publishing services find their servers and the application's own keys: each value
// is a setting of the user defaults with the service's real value as its factory value, so that
// tests and private installations can point a service elsewhere. Host settings may carry a port
// ("127.0.0.1:8443"). Tokens and passwords are never settings: they live in the keychain.

#include <QString>

class QPServiceSettings {
public:
    // The settings keys.
    static inline const QString BloggerAPIHostKey = QStringLiteral("QuilloPublishingBloggerAPIHost");
    static inline const QString BloggerAccountsHostKey = QStringLiteral("QuilloPublishingBloggerAccountsHost");
    static inline const QString BloggerWebHostKey = QStringLiteral("QuilloPublishingBloggerWebHost");
    static inline const QString BloggerClientIDKey = QStringLiteral("QuilloPublishingBloggerClientID");
    static inline const QString BloggerClientSecretKey = QStringLiteral("QuilloPublishingBloggerClientSecret");
    static inline const QString BloggerTokenRequestTimeoutKey = QStringLiteral("QuilloPublishingBloggerTokenRequestTimeout");
    static inline const QString EvernoteHostKey = QStringLiteral("QuilloPublishingEvernoteHost");
    static inline const QString EvernoteConsumerKeyKey = QStringLiteral("QuilloPublishingEvernoteConsumerKey");
    static inline const QString EvernoteConsumerSecretKey = QStringLiteral("QuilloPublishingEvernoteConsumerSecret");
    static inline const QString MediumWebHostKey = QStringLiteral("QuilloPublishingMediumWebHost");
    static inline const QString MediumAPIHostKey = QStringLiteral("QuilloPublishingMediumAPIHost");
    static inline const QString ScriptogramHostKey = QStringLiteral("QuilloPublishingScriptogramHost");
    static inline const QString ScriptogramAppKeyKey = QStringLiteral("QuilloPublishingScriptogramAppKey");
    static inline const QString TumblrAPIHostKey = QStringLiteral("QuilloPublishingTumblrAPIHost");
    static inline const QString TumblrSignInHostKey = QStringLiteral("QuilloPublishingTumblrSignInHost");
    static inline const QString TumblrSiteHostKey = QStringLiteral("QuilloPublishingTumblrSiteHost");
    static inline const QString TumblrConsumerKeyKey = QStringLiteral("QuilloPublishingTumblrConsumerKey");
    static inline const QString TumblrConsumerSecretKey = QStringLiteral("QuilloPublishingTumblrConsumerSecret");
    static inline const QString WordPressHostedDomainKey = QStringLiteral("QuilloPublishingWordPressHostedDomain");

    // Blogger: the API host, the accounts server of the sign-in, the blog web site, and the
    // application's OAuth 2.0 client id and secret. The seconds a token request may wait in
    // silence are a setting too (BloggerTokenRequestTimeoutKey, factory value 60).
    static QString bloggerAPIHost();
    static QString bloggerAccountsHost();
    static QString bloggerWebHost();
    static QString bloggerClientID();
    static QString bloggerClientSecret();

    // Evernote: the OAuth and API host, and the application's OAuth 1.0 consumer key and secret.
    static QString evernoteHost();
    static QString evernoteConsumerKey();
    static QString evernoteConsumerSecret();

    // Medium: the web host answers the sign-in, the API host the posts and image uploads.
    static QString mediumWebHost();
    static QString mediumAPIHost();

    // Scriptogram: one host for the API, the blog addresses and the keychain; the application key.
    static QString scriptogramHost();
    static QString scriptogramAppKey();

    // Tumblr: the API host, the sign-in host, the site host of the web addresses, and the
    // application's OAuth 1.0 consumer key and secret.
    static QString tumblrAPIHost();
    static QString tumblrSignInHost();
    static QString tumblrSiteHost();
    static QString tumblrConsumerKey();
    static QString tumblrConsumerSecret();

    // The domain of the hosted WordPress service (its sites have no custom fields).
    static QString wordPressHostedDomain();

    // The stored value of the key, or its factory value when none is stored.
    static QString value(const QString& key);
    static QString factoryValue(const QString& key);
};
