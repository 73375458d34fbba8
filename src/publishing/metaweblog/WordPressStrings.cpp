/*
 * Builds the values a WordPress post carries from typed option text: the fixed list of statuses,
 * tag lists from comma_separated_items, and custom fields parsed from those same pieces.
 */
#include "publishing/metaweblog/WordPressStrings.h"

#include "publishing/QPPublishingKit.h"

QStringList wordpress_post_statuses()
{
    return {QStringLiteral("publish"), QStringLiteral("draft"), QStringLiteral("pending"), QStringLiteral("private")};
}

std::optional<QStringList> wordpress_tags_from_string(const QString& string)
{
    return comma_separated_items(string);
}

std::optional<QList<QVariantMap>> wordpress_custom_fields_from_string(const QString& string)
{
    const auto pieces = wordpress_tags_from_string(string);
    if (!pieces)
        return std::nullopt;
    QList<QVariantMap> fields;
    for (const QString& piece : *pieces) {
        // Splitting on every "=" means "a=b=c" gives three parts and is dropped, as is a bare "a",
        // while "a=" keeps an empty value.
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() != 2)
            continue;
        const QString name = parts.at(0).trimmed();
        if (name.isEmpty())
            continue;
        fields.append(QVariantMap{{QStringLiteral("key"), name}, {QStringLiteral("value"), parts.at(1).trimmed()}});
    }
    // When every piece is dropped the result is an empty list, not nullopt.
    return fields;
}
