#pragma once
// The text helpers of the WordPress post options: the post statuses, and tags, categories and
// custom fields typed as comma-separated text.

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// "publish", "draft", "pending", "private".
QStringList wordpress_post_statuses();
// Nothing for an empty string; else the pieces between commas, trimmed, without empty ones.
std::optional<QStringList> wordpress_tags_from_string(const QString& string);
// Nothing for an empty string; else each "name=value" piece as {"key": name, "value": value},
// both trimmed; pieces without exactly one "=", or with an empty name, are dropped.
std::optional<QList<QVariantMap>> wordpress_custom_fields_from_string(const QString& string);
