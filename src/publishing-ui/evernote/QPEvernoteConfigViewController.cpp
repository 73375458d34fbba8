#include "publishing-ui/evernote/QPEvernoteConfigViewController.h"

#include "publishing/evernote/QPEvernote.h"

#include "platform/Localization.h"

QPEvernoteConfigViewController::QPEvernoteConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                               QWidget* parent)
    : QPBlogChoiceConfigViewController(service, parent)
{
    updateBlogsNames();
    updateSelectedBlogDisplayName();
}

QPEvernote* QPEvernoteConfigViewController::evernote() const
{
    return dynamic_cast<QPEvernote*>(service().get());
}

bool QPEvernoteConfigViewController::isEvernoteAuthenticationError(const platform::Error& error)
{
    return error.domain == QPEvernote::ErrorDomain && error.code == -1003;
}

QStringList QPEvernoteConfigViewController::serviceBlogsDisplayNames() const
{
    QStringList names;
    if (const QPEvernote* account = evernote()) {
        for (const auto& notebook : account->notebooks())
            names.append(notebook->name);
    }
    return names;
}

QString QPEvernoteConfigViewController::serviceSelectedBlogDisplayName() const
{
    const QPEvernote* account = evernote();
    const auto notebook = account ? account->selectedNotebook() : nullptr;
    return notebook ? notebook->name : QString();
}

void QPEvernoteConfigViewController::selectServiceBlogWithDisplayName(const QString& displayName)
{
    QPEvernote* account = evernote();
    if (!account)
        return;
    std::shared_ptr<QPEvernoteNotebook> chosen;
    for (const auto& notebook : account->notebooks()) {
        if (notebook->name == displayName) {
            chosen = notebook;
            break;
        }
    }
    account->setSelectedNotebook(chosen);
}

QString QPEvernoteConfigViewController::signedInName() const
{
    const QPEvernote* account = evernote();
    return account ? account->userID() : QString();
}

QString QPEvernoteConfigViewController::noBlogsPlaceholder() const
{
    return platform::localized("No notebooks available");
}

QString QPEvernoteConfigViewController::refreshActivityText() const
{
    return platform::localized("Updating Evernote info…");
}

void QPEvernoteConfigViewController::refreshService(std::function<void(bool, const platform::Error&)> completion)
{
    if (QPEvernote* account = evernote())
        account->retrieveUserNotebooksWithCompletionBlock(std::move(completion));
}

bool QPEvernoteConfigViewController::isAuthenticationError(const platform::Error& error) const
{
    return isEvernoteAuthenticationError(error);
}

void QPEvernoteConfigViewController::signOutService()
{
    if (QPEvernote* account = evernote())
        account->signOut();
}
