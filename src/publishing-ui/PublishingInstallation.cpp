/*
 * Wires publishing into the application at start-up. It registers a factory that builds the
 * publishing preferences window for the delegate's controller, and a publish handler for document
 * windows. The handler opens the preferences while the controller lists no services; an absent
 * list counts as empty. Otherwise it opens the publish sheet, which presentPublishActionView fills
 * from the window and its document before presenting it modally over that window.
 */
#include "publishing-ui/PublishingInstallation.h"

#include "publishing-ui/preferences/QuilloPublishingPreferencesWindowController.h"
#include "publishing-ui/sheet/QuilloDocumentProxy.h"
#include "publishing-ui/sheet/QuilloPublishActionWindowController.h"

#include "publishing/QuilloPublishingController.h"

#include "app/delegate/QuilloApplicationDelegate.h"
#include "app/document/QuilloDocument.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/DocumentWindowController.h"
#include "editor/text/TextStorage.h"

#include <QPointer>

namespace PublishingInstallation {

void install(QuilloApplicationDelegate& delegate)
{
    delegate.setPublishingPreferencesFactory([](QuilloPublishingController& registry) -> QWidget* {
        return new QuilloPublishingPreferencesWindowController(&registry);
    });
    // The handler may run after the delegate is destroyed. In that case the QPointer reads null
    // and the publish command does nothing.
    QPointer<QuilloApplicationDelegate> owner(&delegate);
    DocumentWindowController::setPublishHandler([owner](DocumentWindowController& window) {
        if (!owner)
            return;
        // With no account at all (usable or not) there is nothing to choose: set one up first.
        if (owner->publishingController().services().value_or(QuilloPublishingController::ServiceList()).isEmpty()) {
            owner->presentPublishingPreferences();
            return;
        }
        presentPublishActionView(window, *owner);
    });
}

QuilloPublishActionWindowController* presentPublishActionView(DocumentWindowController& window,
                                                              QuilloApplicationDelegate& delegate)
{
    auto* sheet = new QuilloPublishActionWindowController(window.documentWindow());
    sheet->setPublishingController(&delegate.publishingController());
    sheet->setDocumentTitle(window.documentTitle());
    QuilloDocument& document = window.quilloDocument();
    // A document without text storage is sent to the sheet as empty text.
    sheet->setDocumentText(document.textStorage() ? document.textStorage()->string() : QString());
    sheet->setQuilloDocumentProxy(QuilloDocumentProxy::proxyForDocument(&document));
    // windowDidLoad runs after the setters, so the sheet loads with its controller, title, text
    // and proxy already in place.
    sheet->windowDidLoad();
    window.presentModalWindowController(sheet);
    return sheet;
}

} // namespace PublishingInstallation
