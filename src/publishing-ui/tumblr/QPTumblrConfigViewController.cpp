/*
 * Adapts the generic blog-choice account view to a Tumblr account. The Description table tells the
 * base how to list the account's blogs, read and set the chosen one, label it, refresh it, and
 * tell a failed sign-in from other errors.
 */
#include "publishing-ui/tumblr/QPTumblrConfigViewController.h"

#include "publishing/tumblr/QPTumblr.h"

namespace {

// Blogs are labelled in the menu by their domain, and retrieveUserInfoWithCompletionBlock is the
// refresh step.
const QPTumblrConfigViewController::Description tumblrChoice{
    &QPTumblr::blogs,
    &QPTumblr::selectedBlog,
    &QPTumblr::setSelectedBlog,
    [](const QPTumblrBlog& blog) { return blog.domain(); },
    [](QPTumblr& account) { return account.username(); },
    &QPTumblr::retrieveUserInfoWithCompletionBlock,
    &QPTumblrConfigViewController::isTumblrAuthenticationError,
    "Updating Tumblr info…",
    "Blog",
};

} // namespace

QPTumblrConfigViewController::QPTumblrConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                           QWidget* parent)
    : QPServiceBlogChoiceConfigViewController(service, tumblrChoice, parent)
{
}

bool QPTumblrConfigViewController::isTumblrAuthenticationError(const platform::Error& error)
{
    // Only code -1001 in QPTumblr's error domain matches, the same pair the setup view answers by
    // emptying the password field. Any other domain or code returns false.
    return error.domain == QPTumblr::ErrorDomain && error.code == -1001;
}
