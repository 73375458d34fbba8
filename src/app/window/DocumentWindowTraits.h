#pragma once
// The two interfaces between a document window's controller and its view controllers: the
// window, application, theme and format events fanned out to the top bar, the content view, the
// document view and the bottom bar, and the control state reported back by the document view.
//
// Every operation is optional. An adopter overrides the operations it handles and answers true
// from implements() for each of them; senders ask before every send.

#include <QRectF>
#include <QtGlobal>

#include <functional>
#include <initializer_list>

class DocumentWindowTraits {
public:
    // The operations in their declared order.
    enum class Operation {
        ApplicationDidBecomeActive,
        ApplicationDidBecomeInactive,
        WindowDidBecomeMain,
        WindowDidResignMain,
        WindowDidLoad,
        WindowDidGainFocus,
        WindowDidLoseFocus,
        WindowWillChangeMode,
        WindowDidChangeMode,
        WindowDidResizeToFrame,
        WindowWillClose,
        WindowDidEnterVersionBrowser,
        WindowDidExitVersionBrowser,
        DocumentDidChangeFormat,
        DidUpdateTheme,
    };

    virtual ~DocumentWindowTraits() = default;

    virtual bool implements(Operation operation) const { return false; }

    virtual void applicationDidBecomeActive() {}
    virtual void applicationDidBecomeInactive() {}
    virtual void windowDidBecomeMain() {}
    virtual void windowDidResignMain() {}
    virtual void windowDidLoad() {}
    virtual void windowDidGainFocus() {}
    virtual void windowDidLoseFocus() {}
    virtual void windowWillChangeMode() {}
    virtual void windowDidChangeMode() {}
    // After every resize: the window frame, the frame of the document view controller's view and
    // whether the window is in full screen.
    virtual void windowDidResizeToFrame(const QRectF& windowFrame, const QRectF& documentViewFrame, bool fullScreen) {}
    virtual void windowWillClose() {}
    virtual void windowDidEnterVersionBrowser() {}
    virtual void windowDidExitVersionBrowser() {}
    virtual void documentDidChangeFormat(qint64 format) {}
    virtual void didUpdateTheme() {}

    // Sends one operation, through send, to each adopter in the given order that implements it.
    // Null adopters are skipped.
    static void sendToAdopters(std::initializer_list<DocumentWindowTraits*> adopters, Operation operation,
                               const std::function<void(DocumentWindowTraits&)>& send);
};

// The state of a document window's controls, reported by the document view controller.
class ControlStateTraits {
public:
    enum ControlState : qint64 {
        ControlStateInitial = 0,
        ControlStatePointerActive = 1,
        ControlStateTyping = 2,
        ControlStateWindowInactive = 3,
    };
    // What caused a state change. Receivers take the state whatever the event.
    enum ControlEvent : qint64 {
        ControlEventKeyPress = 1,
        ControlEventPointerMoved = 3,
        ControlEventLostFocus = 6,
    };

    virtual ~ControlStateTraits() = default;

    virtual bool implementsSetControlsToState() const { return false; }
    virtual void setControlsToState(qint64 state, qint64 event) {}
};
