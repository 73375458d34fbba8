#pragma once
// What the document's view controller asks of the window controller that owns it: to bring the
// window's controls into a state, to switch the window mode, and Escape.

#include <QtGlobal>

class DocumentViewControllerDelegate {
public:
    virtual ~DocumentViewControllerDelegate() = default;

    virtual void setControlsToState(qint64 state, qint64 event) = 0;
    virtual void toggleWindowMode() = 0;
    virtual void cancelOperation() = 0;
};
