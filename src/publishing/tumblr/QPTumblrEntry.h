#pragma once
// A Tumblr text post: title, HTML body, state, tags as typed and the custom address part; the
// post id comes back from the publish.

#include "publishing/QPPublishingService.h"

#include <QStringList>

class QPTumblrEntry : public QPPublishingEntry {
public:
    QString title;
    QString text;
    // "published", "draft", "queue" or "private".
    QString state;
    // Comma separated, as typed.
    QString tags;
    QString slug;
    QString postid;
};

// "published", "draft", "queue", "private".
QStringList tumblr_post_states();
