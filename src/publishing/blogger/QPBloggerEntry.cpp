/*
 * Turns a comma-separated label field into the list sent as the post's labels.
 */
#include "publishing/blogger/QPBloggerEntry.h"

std::optional<QStringList> blogger_labels_from_string(const QString& string)
{
    if (string.isEmpty())
        return std::nullopt;
    return string.split(QLatin1Char(','));
}
