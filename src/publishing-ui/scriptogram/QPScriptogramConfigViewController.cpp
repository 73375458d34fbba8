/*
 * Gives the signed-in Scriptogram account's link line as "Your blog is " followed by the blog's
 * domain, linked to its blog URL. The base class draws it.
 */
#include "publishing-ui/scriptogram/QPScriptogramConfigViewController.h"

#include "platform/Localization.h"

QPScriptogramConfigViewController::QPScriptogramConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                                     QWidget* parent)
    : QPServiceAccountLinkConfigViewController(service, parent)
{
}

std::optional<QPAccountLinkConfigViewController::Link> QPScriptogramConfigViewController::accountLink() const
{
    const QPScriptogram* scriptogram = account();
    // With no account there is no link line.
    if (!scriptogram)
        return std::nullopt;
    return Link{platform::localized("Your blog is "), scriptogram->domain(), scriptogram->blogURL().toString()};
}
