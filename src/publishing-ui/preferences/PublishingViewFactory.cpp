#include "publishing-ui/preferences/PublishingViewFactory.h"

#include "publishing-ui/common/QPServiceKind.h"
#include "publishing-ui/medium/QPMediumConfigViewController.h"
#include "publishing-ui/medium/QPMediumSetupViewController.h"
#include "publishing-ui/preferences/QuilloPublishingConfigViewController.h"
#include "publishing-ui/preferences/QuilloPublishingPreferencesWindowController.h"
#include "publishing-ui/scriptogram/QPScriptogramConfigViewController.h"
#include "publishing-ui/scriptogram/QPScriptogramSetupViewController.h"

#include <functional>

namespace PublishingViewFactory {

QuilloPublishingConfigViewController* configViewControllerForService(const std::shared_ptr<QPPublishingService>& service)
{
    using Maker = std::function<QuilloPublishingConfigViewController*(const std::shared_ptr<QPPublishingService>&)>;
    static const std::pair<const char*, Maker> kinds[] = {
        {"QPTumblr", nullptr}, {"QPMetaWeblog", nullptr}, {"QPBlogger", nullptr},
        {"QPScriptogram", [](const auto& account) { return new QPScriptogramConfigViewController(account); }},
        {"QPEvernote", nullptr},
        {"QPMedium", [](const auto& account) { return new QPMediumConfigViewController(account); }},
    };
    if (!service)
        return nullptr;
    for (const auto& [kind, make] : kinds) {
        if (QPServiceKind::isKindOf(*service, QString::fromLatin1(kind)))
            return make ? make(service) : nullptr;
    }
    return nullptr;
}

QWidget* setupViewControllerForIdentifier(const QString& identifier)
{
    using Maker = std::function<QWidget*()>;
    static const std::pair<const char*, Maker> kinds[] = {
        {"blogger", nullptr}, {"tumblr", nullptr},   {"wordpress", nullptr},
        {"scriptogram", [] { return new QPScriptogramSetupViewController(); }}, {"evernote", nullptr}, {"medium", [] { return new QPMediumSetupViewController(); }},
    };
    for (const auto& [kind, make] : kinds) {
        if (identifier == QuilloPublishingPreferencesWindowController::serviceIdentifier(QString::fromLatin1(kind)))
            return make ? make() : nullptr;
    }
    return nullptr;
}

} // namespace PublishingViewFactory
