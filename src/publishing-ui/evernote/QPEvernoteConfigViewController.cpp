/*
 * Sets up the Evernote account view by giving the generic blog-choice controller one description.
 * It says how to read an account's notebooks, its selected notebook and its user, and how to store
 * a pick. It also gives a notebook's shown name, how to fetch notebooks, which error means a
 * failed sign-in, and the texts for updating and for an empty list.
 */
#include "publishing-ui/evernote/QPEvernoteConfigViewController.h"

#include "publishing/evernote/QPEvernote.h"

namespace {

const QPEvernoteConfigViewController::Description evernoteChoice{
    &QPEvernote::notebooks,
    &QPEvernote::selectedNotebook,
    &QPEvernote::setSelectedNotebook,
    [](const QPEvernoteNotebook& notebook) { return notebook.name; },
    [](QPEvernote& account) { return account.userID(); },
    &QPEvernote::retrieveUserNotebooksWithCompletionBlock,
    &QPEvernoteConfigViewController::isEvernoteAuthenticationError,
    "Updating Evernote info…",
    nullptr,
    "No notebooks available",
};

} // namespace

QPEvernoteConfigViewController::QPEvernoteConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                               QWidget* parent)
    : QPServiceBlogChoiceConfigViewController(service, evernoteChoice, parent)
{
}

bool QPEvernoteConfigViewController::isEvernoteAuthenticationError(const platform::Error& error)
{
    return error.domain == QPEvernote::ErrorDomain && error.code == -1003;
}
