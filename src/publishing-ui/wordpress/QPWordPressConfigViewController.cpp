/*
 * Adapts the generic blog-choice account view to a MetaWeblog account used for WordPress and adds
 * an Open button beside the blog menu. The Description table supplies the blog list, the
 * selection, the refresh step and the sign-in error test. The button reads the account's selected
 * blog at click time.
 */
#include "publishing-ui/wordpress/QPWordPressConfigViewController.h"

#include "publishing/metaweblog/QPMetaWeblog.h"

#include "app/shell/WebPageOpener.h"
#include "platform/Localization.h"

#include <QComboBox>
#include <QPushButton>

namespace {

// Blogs are labelled from their URL through displayNameForBlogURL, and
// refreshUserBlogsWithCompletionBlock is the refresh step.
const QPWordPressConfigViewController::Description wordpressChoice{
    &QPMetaWeblog::blogs,
    &QPMetaWeblog::selectedBlog,
    &QPMetaWeblog::setSelectedBlog,
    [](const QPMetaWeblogBlog& blog) { return QPWordPressConfigViewController::displayNameForBlogURL(blog.url()); },
    [](QPMetaWeblog& account) { return account.username(); },
    &QPMetaWeblog::refreshUserBlogsWithCompletionBlock,
    &QPWordPressConfigViewController::isWordPressAuthenticationError,
    "Updating WordPress info…",
    "Blog",
};

} // namespace

QPWordPressConfigViewController::QPWordPressConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                                 QWidget* parent)
    : QPServiceBlogChoiceConfigViewController(service, wordpressChoice, parent), m_openBlogButton(new QPushButton(this))
{
    // The button is placed from the menu's geometry, so the base constructor must already have
    // laid the menu out. It sits 8 pixels right of the menu, is 72 wide, and shares the menu's top
    // and height.
    const QRect popUp = blogsPopUpButton()->geometry();
    m_openBlogButton->setGeometry(popUp.right() + 8, popUp.y(), 72, popUp.height());
    connect(m_openBlogButton, &QPushButton::clicked, this, [this] { openSelectedBlog(); });
    m_openBlogButton->setText(platform::localized("Open"));
}

QString QPWordPressConfigViewController::displayNameForBlogURL(const QUrl& url)
{
    QString path = url.path();
    if (path == QLatin1String("/"))
        path.clear();
    return QPMetaWeblog::displayHost(url) + path;
}

bool QPWordPressConfigViewController::isWordPressAuthenticationError(const platform::Error& error)
{
    // Only code -1002 in the MetaWeblog error domain matches. The setup view clears the password
    // on the same pair.
    return error.domain == QPMetaWeblog::ErrorDomain && error.code == -1002;
}

void QPWordPressConfigViewController::openSelectedBlog()
{
    // Nothing opens when there is no account, no selected blog, or a blog with an empty URL.
    const QPMetaWeblog* wordpress = account();
    const auto blog = wordpress ? wordpress->selectedBlog() : nullptr;
    if (blog && !blog->url().isEmpty())
        WebPageOpener::shared().openURL(blog->url());
}
