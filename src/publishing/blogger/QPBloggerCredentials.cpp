/*
 * Declares which credential members the keychain archive stores, and under which keys, and decides
 * when the held access token has run out.
 */
#include "publishing/blogger/QPBloggerCredentials.h"

std::span<const QPArchiveCoding::Field<QPBloggerCredentials>> QPBloggerCredentials::archiveFields()
{
    static const QPArchiveCoding::Field<QPBloggerCredentials> fields[] = {
        {"userid", &QPBloggerCredentials::userid},
        {"displayName", &QPBloggerCredentials::displayName},
        {"accessToken", &QPBloggerCredentials::accessToken},
        {"refreshToken", &QPBloggerCredentials::refreshToken},
        {"expirationDate", &QPBloggerCredentials::expirationDate},
    };
    return fields;
}

bool QPBloggerCredentials::isExpired() const
{
    // The comparison is strict and in UTC: a token that expires at 12:00:00 still counts as valid
    // at exactly 12:00:00.
    return expirationDate.isValid() && expirationDate < QDateTime::currentDateTimeUtc();
}
