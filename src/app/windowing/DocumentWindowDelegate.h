#pragma once
// What a document window asks of the controller that owns it: whether it may be dragged, what
// to do with a close request, and Escape. The window knows no more of its controller, so the
// controller can build the window without the two needing each other.

class DocumentWindowDelegate {
public:
    virtual ~DocumentWindowDelegate() = default;

    virtual bool allowsWindowToBeMoveable() const = 0;
    // The user asked to close the window; the controller decides whether the document goes.
    virtual void windowShouldCloseDocument() = 0;
    // Whether the controller is closing the window itself, so a close request is no question.
    virtual bool isClosingWindow() const = 0;
    virtual void cancelOperation() = 0;
};
