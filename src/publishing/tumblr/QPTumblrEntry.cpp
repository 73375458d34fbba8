#include "publishing/tumblr/QPTumblrEntry.h"

// The states a post's state field may hold, in fixed order.
QStringList tumblr_post_states()
{
    return {QStringLiteral("published"), QStringLiteral("draft"), QStringLiteral("queue"), QStringLiteral("private")};
}
