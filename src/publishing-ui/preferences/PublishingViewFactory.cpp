/*
 * Maps publishing accounts and add-flow identifiers to the views that edit or set them up. Both
 * lookups scan a fixed table of kind names and makers in order and build the first match with new,
 * which hands ownership to the caller. When nothing matches, both return null.
 */
#include "publishing-ui/preferences/PublishingViewFactory.h"

#include "publishing-ui/blogger/QPBloggerConfigViewController.h"
#include "publishing-ui/blogger/QPBloggerSetupViewController.h"
#include "publishing-ui/common/QPServiceKind.h"
#include "publishing-ui/evernote/QPEvernoteConfigViewController.h"
#include "publishing-ui/evernote/QPEvernoteSetupViewController.h"
#include "publishing-ui/medium/QPMediumConfigViewController.h"
#include "publishing-ui/medium/QPMediumSetupViewController.h"
#include "publishing-ui/preferences/QuilloPublishingConfigViewController.h"
#include "publishing-ui/scriptogram/QPScriptogramConfigViewController.h"
#include "publishing-ui/scriptogram/QPScriptogramSetupViewController.h"
#include "publishing-ui/tumblr/QPTumblrConfigViewController.h"
#include "publishing-ui/tumblr/QPTumblrSetupViewController.h"
#include "publishing-ui/wordpress/QPWordPressConfigViewController.h"
#include "publishing-ui/wordpress/QPWordPressSetupViewController.h"

#include "platform/Bundle.h"

#include <functional>

namespace PublishingViewFactory {

QuilloPublishingConfigViewController* configViewControllerForService(const std::shared_ptr<QPPublishingService>& service)
{
    using Maker = std::function<QuilloPublishingConfigViewController*(const std::shared_ptr<QPPublishingService>&)>;
    // Tested in this order: an account of a subclass takes the first class it belongs to.
    static const std::pair<const char*, Maker> kinds[] = {
        {"QPTumblr", [](const auto& account) { return new QPTumblrConfigViewController(account); }},
        {"QPMetaWeblog", [](const auto& account) { return new QPWordPressConfigViewController(account); }},
        {"QPBlogger", [](const auto& account) { return new QPBloggerConfigViewController(account); }},
        {"QPScriptogram", [](const auto& account) { return new QPScriptogramConfigViewController(account); }},
        {"QPEvernote", [](const auto& account) { return new QPEvernoteConfigViewController(account); }},
        {"QPMedium", [](const auto& account) { return new QPMediumConfigViewController(account); }},
    };
    // The null check comes before the scan because isKindOf is given a dereferenced account.
    if (!service)
        return nullptr;
    for (const auto& [kind, make] : kinds) {
        if (QPServiceKind::isKindOf(*service, QString::fromLatin1(kind)))
            return make(service);
    }
    // Reached for an account of a kind outside the table.
    return nullptr;
}

QString serviceIdentifier(const QString& kind)
{
    // For example, a bundle identifier of com.example.app and the kind "medium" give
    // com.example.app.publishing.medium.
    return platform::Bundle::bundleIdentifier() + QStringLiteral(".publishing.") + kind;
}

QWidget* setupViewControllerForIdentifier(const QString& identifier)
{
    using Maker = std::function<QWidget*()>;
    // The keys are the lower-case kind names that serviceIdentifier expands, and each view is
    // built with its default arguments, so no account is passed in.
    static const std::pair<const char*, Maker> kinds[] = {
        {"blogger", [] { return new QPBloggerSetupViewController(); }},
        {"tumblr", [] { return new QPTumblrSetupViewController(); }},
        {"wordpress", [] { return new QPWordPressSetupViewController(); }},
        {"scriptogram", [] { return new QPScriptogramSetupViewController(); }},
        {"evernote", [] { return new QPEvernoteSetupViewController(); }},
        {"medium", [] { return new QPMediumSetupViewController(); }},
    };
    for (const auto& [kind, make] : kinds) {
        // Each entry is expanded with serviceIdentifier and compared whole, so a bare kind such as
        // "medium" matches nothing.
        if (identifier == serviceIdentifier(QString::fromLatin1(kind)))
            return make();
    }
    return nullptr;
}

} // namespace PublishingViewFactory
