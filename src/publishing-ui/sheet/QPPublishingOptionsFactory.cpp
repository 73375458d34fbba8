/*
 * Makes a new post-options view for an account by testing it against a fixed list of service class
 * names and calling the maker paired with the first name that matches.
 */
#include "publishing-ui/sheet/QPPublishingOptionsFactory.h"

#include "publishing-ui/common/QPServiceKind.h"
#include "publishing-ui/blogger/QPBloggerOptionsViewController.h"
#include "publishing-ui/evernote/QPEvernoteOptionsViewController.h"
#include "publishing-ui/medium/QPMediumOptionsViewController.h"
#include "publishing-ui/scriptogram/QPScriptogramOptionsViewController.h"
#include "publishing-ui/tumblr/QPTumblrOptionsViewController.h"
#include "publishing-ui/wordpress/QPWordPressOptionsViewController.h"

#include <functional>

namespace QPPublishingOptionsFactory {

QPPublishingOptionsViewController* optionsViewControllerForService(const QPPublishingService& service)
{
    using Maker = std::function<QPPublishingOptionsViewController*()>;
    // Tested in this order: an account of a subclass takes the first class it belongs to.
    static const std::pair<const char*, Maker> kinds[] = {
        {"QPMetaWeblog", [] { return QPWordPressOptionsViewController::wordPressOptionsViewController(); }},
        {"QPTumblr", [] { return QPTumblrOptionsViewController::tumblrOptionsViewController(); }},
        {"QPBlogger", [] { return QPBloggerOptionsViewController::bloggerOptionsViewController(); }},
        {"QPScriptogram", [] { return QPScriptogramOptionsViewController::scriptogramOptionsViewController(); }},
        {"QPEvernote", [] { return QPEvernoteOptionsViewController::evernoteOptionsViewController(); }},
        {"QPMedium", [] { return QPMediumOptionsViewController::mediumOptionsViewController(); }},
    };
    // The first matching kind wins, and each call builds a new view.
    for (const auto& [kind, make] : kinds) {
        if (QPServiceKind::isKindOf(service, QString::fromLatin1(kind)))
            return make();
    }
    // An account of none of the listed kinds gets null.
    return nullptr;
}

} // namespace QPPublishingOptionsFactory
