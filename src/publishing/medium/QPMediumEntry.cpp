/*
 * Returns the three publish statuses a post may carry, in this order.
 */
#include "publishing/medium/QPMediumEntry.h"

QStringList medium_publish_statuses()
{
    return {QStringLiteral("public"), QStringLiteral("draft"), QStringLiteral("unlisted")};
}
