#pragma once
// What the formatting popover asks of the document: apply a control's choice to the selection,
// and whether alignment, lists and highlight are offered. Every operation is required.

#include <QtGlobal>

class FormattingViewController;

class FormattingViewControllerDelegate {
public:
    virtual ~FormattingViewControllerDelegate() = default;

    virtual void applySizeToSelection(double pointSize) = 0;
    // Font trait masks: italic 1, bold 2, unbold 4, unitalic 0x1000000.
    virtual void applyFontTraitMaskToSelection(quint64 mask) = 0;
    virtual void applyUnderlineToSelection(bool underline) = 0;
    // Text alignments: left 0, right 1, centre 2.
    virtual void applyAlignmentToSelection(quint64 alignment) = 0;
    virtual void insertListAtSelection() = 0;
    virtual void highlightSelection() = 0;
    virtual bool shouldAllowAlignmentForFormattingViewController(FormattingViewController* controller) = 0;
    virtual bool shouldAllowListsForFormattingViewController(FormattingViewController* controller) = 0;
    virtual bool shouldAllowHighlightForFormattingViewController(FormattingViewController* controller) = 0;
};
