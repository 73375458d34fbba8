#pragma once
// The account view of a Tumblr account: the user name, the blog to post to (shown by its domain)
// and sign-out.

#include "publishing-ui/common/QPServiceBlogChoiceConfigViewController.h"

#include "publishing/tumblr/QPTumblr.h"

class QPTumblrConfigViewController : public QPServiceBlogChoiceConfigViewController<QPTumblr, QPTumblrBlog> {
    Q_OBJECT
public:
    explicit QPTumblrConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                          QWidget* parent = nullptr);

    static bool isTumblrAuthenticationError(const platform::Error& error);
};
