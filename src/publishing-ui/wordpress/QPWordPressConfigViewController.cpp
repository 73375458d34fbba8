#include "publishing-ui/wordpress/QPWordPressConfigViewController.h"

#include "publishing/metaweblog/QPMetaWeblog.h"

#include "app/shell/WebPageOpener.h"
#include "platform/Localization.h"

#include <QComboBox>
#include <QPushButton>

QPWordPressConfigViewController::QPWordPressConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                                 QWidget* parent)
    : QPBlogChoiceConfigViewController(service, parent), m_openBlogButton(new QPushButton(this))
{
    const QRect popUp = blogsPopUpButton()->geometry();
    m_openBlogButton->setGeometry(popUp.right() + 8, popUp.y(), 72, popUp.height());
    connect(m_openBlogButton, &QPushButton::clicked, this, [this] { openSelectedBlog(); });
    m_openBlogButton->setText(platform::localized("Open"));
    updateBlogsNames();
    updateSelectedBlogDisplayName();
}

QPMetaWeblog* QPWordPressConfigViewController::wordpress() const
{
    return dynamic_cast<QPMetaWeblog*>(service().get());
}

QString QPWordPressConfigViewController::displayNameForBlogURL(const QUrl& url)
{
    QString path = url.path();
    if (path == QLatin1String("/"))
        path.clear();
    return url.host() + path;
}

bool QPWordPressConfigViewController::isWordPressAuthenticationError(const platform::Error& error)
{
    return error.domain == QPMetaWeblog::ErrorDomain && error.code == -1002;
}

QStringList QPWordPressConfigViewController::serviceBlogsDisplayNames() const
{
    QStringList names;
    if (const QPMetaWeblog* account = wordpress()) {
        for (const auto& blog : account->blogs())
            names.append(displayNameForBlogURL(blog->url()));
    }
    return names;
}

QString QPWordPressConfigViewController::serviceSelectedBlogDisplayName() const
{
    const QPMetaWeblog* account = wordpress();
    const auto blog = account ? account->selectedBlog() : nullptr;
    return blog ? displayNameForBlogURL(blog->url()) : QString();
}

void QPWordPressConfigViewController::selectServiceBlogWithDisplayName(const QString& displayName)
{
    QPMetaWeblog* account = wordpress();
    if (!account)
        return;
    std::shared_ptr<QPMetaWeblogBlog> chosen;
    for (const auto& blog : account->blogs()) {
        if (displayNameForBlogURL(blog->url()) == displayName) {
            chosen = blog;
            break;
        }
    }
    account->setSelectedBlog(chosen);
}

QString QPWordPressConfigViewController::signedInName() const
{
    const QPMetaWeblog* account = wordpress();
    return account ? account->username() : QString();
}

QString QPWordPressConfigViewController::popUpCaption() const
{
    return platform::localized("Blog");
}

QString QPWordPressConfigViewController::refreshActivityText() const
{
    return platform::localized("Updating WordPress info…");
}

void QPWordPressConfigViewController::refreshService(std::function<void(bool, const platform::Error&)> completion)
{
    if (QPMetaWeblog* account = wordpress())
        account->refreshUserBlogsWithCompletionBlock(std::move(completion));
}

bool QPWordPressConfigViewController::isAuthenticationError(const platform::Error& error) const
{
    return isWordPressAuthenticationError(error);
}

void QPWordPressConfigViewController::signOutService()
{
    if (QPMetaWeblog* account = wordpress())
        account->signOut();
}

void QPWordPressConfigViewController::openSelectedBlog()
{
    const QPMetaWeblog* account = wordpress();
    const auto blog = account ? account->selectedBlog() : nullptr;
    if (blog && !blog->url().isEmpty())
        WebPageOpener::shared().openURL(blog->url());
}
