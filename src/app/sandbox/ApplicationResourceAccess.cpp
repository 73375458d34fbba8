#include "app/sandbox/ApplicationResourceAccess.h"

#include "app/sandbox/SecurityRestrictionsWindowController.h"
#include "app/sandbox/SecurityScopedBookmarksController.h"

bool ApplicationResourceAccess::isURLAccessibleViaSecurityScopedBookmarks(const QUrl& url) const
{
    return SecurityScopedBookmarksController::sharedController().isURLAccessibleViaSecurityScopedBookmarks(url);
}

void ApplicationResourceAccess::presentAccessWindow(QWidget*, const QList<QUrl>& urls, std::function<void(bool)> handler)
{
    // The window controller lives until its handler has run once.
    SecurityRestrictionsWindowController* controller =
        SecurityRestrictionsWindowController::securityRestrictionsWindowController().release();
    controller->setUrls(urls);
    controller->presentWithCompletionHandler([controller, handler = std::move(handler)](bool continueLoading) {
        controller->deleteLater();
        if (handler)
            handler(continueLoading);
    });
}
