#pragma once
// What a document asks of the controller of its window. The document window controller
// implements it; until it does, documents run without windows (headless use and tests
// install small controllers of their own). Every operation but the text view is optional.

#include "platform/Error.h"

#include <QUrl>

class QWidget;
class TextView;

class DocumentWindowControlling {
public:
    virtual ~DocumentWindowControlling() = default;

    // The window that sheets hang off, and the editor view (its document view controller's).
    virtual QWidget* window() const { return nullptr; }
    virtual TextView* textView() const = 0;
    // Whether the document view controller shows the Markdown preview in place of the editor.
    virtual bool isInPreview() const { return false; }

    // Installs the input processor of the document's new format.
    virtual void didChangeDocumentFormat() {}
    virtual void makeFullScreenWindow() {}
    virtual void makeFramedWindow() {}
    // The window's own full-screen state, whether it is on the active desktop, and whether a
    // sheet (a dialog bound to it) is attached.
    virtual bool isWindowInFullScreen() const { return false; }
    virtual bool isWindowOnActiveSpace() const { return true; }
    virtual bool hasAttachedSheet() const { return false; }
    virtual bool restoreFullScreenAfterVersionBrowser() const { return false; }
    virtual void setRestoreFullScreenAfterVersionBrowser(bool restore) {}
    virtual void toggleWindowMode() {}
    // After a revert, with its result.
    virtual void setRevertedDocumentContent(bool success) {}
    // The saves the writer asked for in the window that are under way: each from the key or menu
    // item through its questions, its save panel and its writing, until it is done.
    virtual int savesUnderWay() const { return 0; }
    // The document's file changed on disk while it has edits, went away, or is back in step
    // (the document's outsideChange() says which); and an autosave that failed.
    virtual void documentOutsideChangeDidChange() {}
    virtual void documentAutosaveDidFail(const platform::Error& error) {}
    virtual void printMarkdownPreview() {}
    virtual void synchronizeWindowTitleWithDocumentName() {}
    virtual void showWindow() {}
    // Shows the window without taking the keyboard from the window the writer is typing in, nor
    // its place in front.
    virtual void showWindowBeside() { showWindow(); }
    virtual void closeWindow() {}
    virtual void makeKeyAndOrderFront() {}
    virtual void setWindowAlpha(double alpha) {}
    // The action of the folder menu's items.
    virtual void newDocumentForPath(const QUrl& url) {}
};
