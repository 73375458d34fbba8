#include "publishing-ui/scriptogram/QPScriptogramConfigViewController.h"

#include "publishing/scriptogram/QPScriptogram.h"

#include "platform/Localization.h"

QPScriptogramConfigViewController::QPScriptogramConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                                     QWidget* parent)
    : QPAccountLinkConfigViewController(service, parent)
{
}

QPScriptogram* QPScriptogramConfigViewController::scriptogram() const
{
    return dynamic_cast<QPScriptogram*>(service().get());
}

QString QPScriptogramConfigViewController::signedInName() const
{
    const QPScriptogram* account = scriptogram();
    return account ? account->fullName() : QString();
}

std::optional<QPAccountLinkConfigViewController::Link> QPScriptogramConfigViewController::accountLink() const
{
    const QPScriptogram* account = scriptogram();
    if (!account)
        return std::nullopt;
    return Link{platform::localized("Your blog is "), account->domain(), account->blogURL().toString()};
}

void QPScriptogramConfigViewController::signOutService()
{
    if (QPScriptogram* account = scriptogram())
        account->signOut();
}
