/*
 * Names the three fields the keychain archive keeps, each under its member's name, and gives a log
 * line that never shows the token.
 */
#include "publishing/tumblr/QPTumblrCredentials.h"

std::span<const QPArchiveCoding::Field<QPTumblrCredentials>> QPTumblrCredentials::archiveFields()
{
    static const QPArchiveCoding::Field<QPTumblrCredentials> fields[] = {
        {"authenticationToken", &QPTumblrCredentials::authenticationToken},
        {"tokenSecret", &QPTumblrCredentials::tokenSecret},
        {"username", &QPTumblrCredentials::username},
    };
    return fields;
}

QString QPTumblrCredentials::description() const
{
    // A null token shows "(none)"; any other token, even an empty one, shows "<redacted>".
    return QStringLiteral("QPTumblrCredentials\n\tusername: %1\n\ttoken: %2")
        .arg(username, authenticationToken.isNull() ? QStringLiteral("(none)") : QStringLiteral("<redacted>"));
}
