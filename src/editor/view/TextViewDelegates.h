#pragma once
// The two delegate interfaces of the editor view: the document side that shows the formatting
// popover and answers menu validation, and the focus-mode drawing side.

#include "platform/Range.h"

#include <QRectF>

class QAction;
class QKeyEvent;
class TextView;

// Every operation is optional; the view asks implements() before each use.
class TextViewFormattingDelegate {
public:
    enum class Operation : int {
        TextViewShouldToggleFormattingPopover,
        IsFormattingPopoverVisibleForTextView,
        TextViewDidToggleList,
        TextViewDidToggleHighlight,
        TextViewDidReceiveKeyDown,
        TextViewValidateMenuItem,
        TextViewWillChangeSelectionToRange,
        Count
    };
    virtual ~TextViewFormattingDelegate() = default;
    virtual bool implements(Operation operation) const { return false; }

    virtual bool textViewShouldToggleFormattingPopover(TextView* view) { return false; }
    virtual bool isFormattingPopoverVisibleForTextView(TextView* view) { return false; }
    virtual void textViewDidToggleList(TextView* view) {}
    virtual void textViewDidToggleHighlight(TextView* view) {}
    virtual void textViewDidReceiveKeyDown(TextView* view, QKeyEvent* event) {}
    virtual bool textViewValidateMenuItem(TextView* view, QAction* item, bool defaultValidation)
    {
        return defaultValidation;
    }
    virtual void textViewWillChangeSelectionToRange(TextView* view, platform::Range range) {}
};

class TextFocusDelegate {
public:
    virtual ~TextFocusDelegate() = default;
    // The focused block and the visible area, in window coordinates; two null rects when
    // focus mode ends.
    virtual void focusRect(const QRectF& focusRect, const QRectF& visibleRect) = 0;
};
