/*
 * Builds the Blogger account view on the shared blog-choice base, configured through a Description
 * of member pointers and lambdas. It adds a placeholder, made of a note and a button that opens
 * the Blogger site, which takes the place of the blog pop-up while the account has no blogs.
 * blogsDidChange switches between the placeholder and the pop-up. The constructor calls it once
 * itself, because the base read the blog list before the placeholder existed.
 */
#include "publishing-ui/blogger/QPBloggerConfigViewController.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/blogger/QPBlogger.h"

#include "app/shell/WebPageOpener.h"
#include "platform/Localization.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

const QPBloggerConfigViewController::Description bloggerChoice{
    &QPBlogger::blogs,
    &QPBlogger::selectedBlog,
    &QPBlogger::setSelectedBlog,
    [](const QPBloggerBlog& blog) { return blog.url.host(); },
    [](QPBlogger& account) { return account.displayName(); },
    &QPBlogger::retrieveUserBlogsWithCompletionBlock,
    &QPBloggerConfigViewController::isBloggerAuthenticationError,
    "Updating Blogger info…",
    "Blog",
};

} // namespace

QPBloggerConfigViewController::QPBloggerConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                             QWidget* parent)
    : QPServiceBlogChoiceConfigViewController(service, bloggerChoice, parent),
      m_emptyBlogsPlaceholderView(new QWidget(this)), m_emptyBlogsLabel(new QLabel(m_emptyBlogsPlaceholderView)),
      m_createBlogButton(new QPushButton(m_emptyBlogsPlaceholderView))
{
    // The placeholder starts at the pop-up's x and the label's y, so it covers that row. Its 50
    // pixels hold the 20-pixel note and the button at y 22, which is 26 high and ends at 48.
    const QRect popUp = blogsPopUpButton()->geometry();
    m_emptyBlogsPlaceholderView->setGeometry(popUp.x(), blogsPopUpLabel()->y(), 360, 50);
    m_emptyBlogsLabel->setGeometry(0, 0, 360, 20);
    m_emptyBlogsLabel->setText(platform::localized("You have no blog on Blogger yet."));
    m_createBlogButton->setGeometry(0, 22, 140, 26);
    m_createBlogButton->setText(platform::localized("Create a Blog"));
    connect(m_createBlogButton, &QPushButton::clicked, this, [this] { openBloggerWebsite(); });
    // The list was read before the placeholder existed.
    blogsDidChange();
}

bool QPBloggerConfigViewController::isBloggerAuthenticationError(const platform::Error& error)
{
    // Only this code in QPBlogger's own error domain counts; the same code from another domain
    // does not.
    return error.domain == QPBlogger::ErrorDomain && error.code == -1001;
}

void QPBloggerConfigViewController::blogsDidChange()
{
    const QPBlogger* blogger = account();
    // A missing account counts as having no blogs.
    const bool empty = !blogger || blogger->blogs().isEmpty();
    // Without a blog the placeholder stands where the pop-up would.
    m_emptyBlogsPlaceholderView->setVisible(empty);
    blogsPopUpLabel()->setVisible(!empty);
    blogsPopUpButton()->setVisible(!empty);
}

void QPBloggerConfigViewController::openBloggerWebsite()
{
    WebPageOpener::shared().openURL(QUrl(QStringLiteral("http://%1/").arg(QPServiceSettings::bloggerWebHost())));
}
