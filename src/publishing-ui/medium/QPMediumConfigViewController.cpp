#include "publishing-ui/medium/QPMediumConfigViewController.h"

#include "publishing/medium/QPMedium.h"

#include "platform/Localization.h"

QPMediumConfigViewController::QPMediumConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                           QWidget* parent)
    : QPAccountLinkConfigViewController(service, parent)
{
}

QPMedium* QPMediumConfigViewController::medium() const
{
    return dynamic_cast<QPMedium*>(service().get());
}

QString QPMediumConfigViewController::signedInName() const
{
    const QPMedium* account = medium();
    return account ? account->fullName() : QString();
}

std::optional<QPAccountLinkConfigViewController::Link> QPMediumConfigViewController::accountLink() const
{
    const QPMedium* account = medium();
    // Without a profile address there is nothing to link to; the line stays empty.
    if (!account || account->userURL().isEmpty())
        return std::nullopt;
    return Link{platform::localized("Your profile is at "), account->userURL(), account->userURL()};
}

void QPMediumConfigViewController::signOutService()
{
    if (QPMedium* account = medium())
        account->signOut();
}
