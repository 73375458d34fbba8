#pragma once
// What a document asks of the controller that made it: whether it may be replaced by the first
// file opened, its window, the application's window mode, and where its outside-editor replies
// go. Documents see only this, so the document controller can own documents without the two
// needing each other.

#include <memory>

class DocumentWindowControlling;
class QuilloDocument;
struct AppleEvent;

class DocumentHost {
public:
    virtual ~DocumentHost() = default;

    // Whether a document made now is the untouched untitled one a first opened file replaces.
    virtual bool isTransientDocument(const QuilloDocument* document) const = 0;
    // The window controller for a document; none where the host makes no windows.
    virtual std::unique_ptr<DocumentWindowControlling> windowControllerForDocument(QuilloDocument& document) const = 0;

    virtual bool isFullScreenModeActive() const = 0;
    virtual void documentDidEnterFullScreenMode() = 0;
    virtual void documentDidEnterFramedWindowMode() = 0;

    // Sends a reply or notice to the outside editor that opened a document.
    virtual void sendAppleEvent(const AppleEvent& event) = 0;
};
