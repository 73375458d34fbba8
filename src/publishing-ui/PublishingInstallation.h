#pragma once
// Puts publishing into the application: the delegate's publishing preferences window and the
// document windows' publish command, which opens the publish sheet over the document (or the
// preferences, while no account exists at all). The program calls it once at start-up; the
// application module cannot reach this one by itself, which sits above it.

class QuilloApplicationDelegate;
class DocumentWindowController;
class QuilloPublishActionWindowController;

namespace PublishingInstallation {

void install(QuilloApplicationDelegate& delegate);

// The publish sheet for a document window, set up with the delegate's registry, the window's
// title, the document's text and a proxy of the document, and begun as a sheet on the window.
QuilloPublishActionWindowController* presentPublishActionView(DocumentWindowController& window,
                                                              QuilloApplicationDelegate& delegate);

} // namespace PublishingInstallation
