#include "publishing-ui/blogger/QPBloggerConfigViewController.h"

#include "publishing/QPServiceSettings.h"
#include "publishing/blogger/QPBlogger.h"

#include "app/shell/WebPageOpener.h"
#include "platform/Localization.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

QPBloggerConfigViewController::QPBloggerConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                             QWidget* parent)
    : QPBlogChoiceConfigViewController(service, parent), m_emptyBlogsPlaceholderView(new QWidget(this)),
      m_emptyBlogsLabel(new QLabel(m_emptyBlogsPlaceholderView)),
      m_createBlogButton(new QPushButton(m_emptyBlogsPlaceholderView))
{
    const QRect popUp = blogsPopUpButton()->geometry();
    m_emptyBlogsPlaceholderView->setGeometry(popUp.x(), blogsPopUpLabel()->y(), 360, 50);
    m_emptyBlogsLabel->setGeometry(0, 0, 360, 20);
    m_emptyBlogsLabel->setText(platform::localized("You have no blog on Blogger yet."));
    m_createBlogButton->setGeometry(0, 22, 140, 26);
    m_createBlogButton->setText(platform::localized("Create a Blog"));
    connect(m_createBlogButton, &QPushButton::clicked, this, [this] { openBloggerWebsite(); });
    updateBlogsNames();
    updateSelectedBlogDisplayName();
}

QPBlogger* QPBloggerConfigViewController::blogger() const
{
    return dynamic_cast<QPBlogger*>(service().get());
}

bool QPBloggerConfigViewController::isBloggerAuthenticationError(const platform::Error& error)
{
    return error.domain == QPBlogger::ErrorDomain && error.code == -1001;
}

QStringList QPBloggerConfigViewController::serviceBlogsDisplayNames() const
{
    QStringList names;
    if (const QPBlogger* account = blogger()) {
        for (const auto& blog : account->blogs())
            names.append(blog->url.host());
    }
    return names;
}

QString QPBloggerConfigViewController::serviceSelectedBlogDisplayName() const
{
    const QPBlogger* account = blogger();
    const auto blog = account ? account->selectedBlog() : nullptr;
    return blog ? blog->url.host() : QString();
}

void QPBloggerConfigViewController::selectServiceBlogWithDisplayName(const QString& displayName)
{
    QPBlogger* account = blogger();
    if (!account)
        return;
    std::shared_ptr<QPBloggerBlog> chosen;
    for (const auto& blog : account->blogs()) {
        if (blog->url.host() == displayName) {
            chosen = blog;
            break;
        }
    }
    account->setSelectedBlog(chosen);
}

QString QPBloggerConfigViewController::signedInName() const
{
    QPBlogger* account = blogger();
    return account ? account->displayName() : QString();
}

QString QPBloggerConfigViewController::popUpCaption() const
{
    return platform::localized("Blog");
}

QString QPBloggerConfigViewController::refreshActivityText() const
{
    return platform::localized("Updating Blogger info…");
}

void QPBloggerConfigViewController::refreshService(std::function<void(bool, const platform::Error&)> completion)
{
    if (QPBlogger* account = blogger())
        account->retrieveUserBlogsWithCompletionBlock(std::move(completion));
}

bool QPBloggerConfigViewController::isAuthenticationError(const platform::Error& error) const
{
    return isBloggerAuthenticationError(error);
}

void QPBloggerConfigViewController::signOutService()
{
    if (QPBlogger* account = blogger())
        account->signOut();
}

void QPBloggerConfigViewController::blogsDidChange()
{
    const QPBlogger* account = blogger();
    const bool empty = !account || account->blogs().isEmpty();
    // Without a blog the placeholder stands where the pop-up would.
    m_emptyBlogsPlaceholderView->setVisible(empty);
    blogsPopUpLabel()->setVisible(!empty);
    blogsPopUpButton()->setVisible(!empty);
}

void QPBloggerConfigViewController::openBloggerWebsite()
{
    WebPageOpener::shared().openURL(QUrl(QStringLiteral("http://%1/").arg(QPServiceSettings::bloggerWebHost())));
}
