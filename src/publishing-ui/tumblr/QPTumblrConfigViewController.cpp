#include "publishing-ui/tumblr/QPTumblrConfigViewController.h"

#include "publishing/tumblr/QPTumblr.h"

#include "platform/Localization.h"

QPTumblrConfigViewController::QPTumblrConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                           QWidget* parent)
    : QPBlogChoiceConfigViewController(service, parent)
{
    updateBlogsNames();
    updateSelectedBlogDisplayName();
}

QPTumblr* QPTumblrConfigViewController::tumblr() const
{
    return dynamic_cast<QPTumblr*>(service().get());
}

bool QPTumblrConfigViewController::isTumblrAuthenticationError(const platform::Error& error)
{
    return error.domain == QPTumblr::ErrorDomain && error.code == -1001;
}

QStringList QPTumblrConfigViewController::serviceBlogsDisplayNames() const
{
    QStringList names;
    if (const QPTumblr* account = tumblr()) {
        for (const auto& blog : account->blogs())
            names.append(blog->domain());
    }
    return names;
}

QString QPTumblrConfigViewController::serviceSelectedBlogDisplayName() const
{
    const QPTumblr* account = tumblr();
    const auto blog = account ? account->selectedBlog() : nullptr;
    return blog ? blog->domain() : QString();
}

void QPTumblrConfigViewController::selectServiceBlogWithDisplayName(const QString& displayName)
{
    QPTumblr* account = tumblr();
    if (!account)
        return;
    std::shared_ptr<QPTumblrBlog> chosen;
    for (const auto& blog : account->blogs()) {
        if (blog->url().host() == displayName) {
            chosen = blog;
            break;
        }
    }
    account->setSelectedBlog(chosen);
}

QString QPTumblrConfigViewController::signedInName() const
{
    const QPTumblr* account = tumblr();
    return account ? account->username() : QString();
}

QString QPTumblrConfigViewController::popUpCaption() const
{
    return platform::localized("Blog");
}

QString QPTumblrConfigViewController::refreshActivityText() const
{
    return platform::localized("Updating Tumblr info…");
}

void QPTumblrConfigViewController::refreshService(std::function<void(bool, const platform::Error&)> completion)
{
    if (QPTumblr* account = tumblr())
        account->retrieveUserInfoWithCompletionBlock(std::move(completion));
}

bool QPTumblrConfigViewController::isAuthenticationError(const platform::Error& error) const
{
    return isTumblrAuthenticationError(error);
}

void QPTumblrConfigViewController::signOutService()
{
    if (QPTumblr* account = tumblr())
        account->signOut();
}
