#include "publishing-ui/sheet/QPPublishingOptionsFactory.h"

#include "publishing-ui/common/QPServiceKind.h"
#include "publishing-ui/scriptogram/QPScriptogramOptionsViewController.h"

#include <functional>

namespace QPPublishingOptionsFactory {

QPPublishingOptionsViewController* optionsViewControllerForService(const QPPublishingService& service)
{
    using Maker = std::function<QPPublishingOptionsViewController*()>;
    // In this order; a kind whose view is not part of this build yet gets none.
    static const std::pair<const char*, Maker> kinds[] = {
        {"QPMetaWeblog", nullptr},
        {"QPTumblr", nullptr},
        {"QPBlogger", nullptr},
        {"QPScriptogram", [] { return QPScriptogramOptionsViewController::scriptogramOptionsViewController(); }},
        {"QPEvernote", nullptr},
        {"QPMedium", nullptr},
    };
    for (const auto& [kind, make] : kinds) {
        if (QPServiceKind::isKindOf(service, QString::fromLatin1(kind)))
            return make ? make() : nullptr;
    }
    return nullptr;
}

} // namespace QPPublishingOptionsFactory
