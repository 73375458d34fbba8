#pragma once
// The formatting popover of rich-text documents: a small panel of controls (font size; bold,
// italic and underline; alignment; a list button and a highlight button) that floats beside the
// selection. It keeps the controls in step with the attributes at the selection, turns each
// control's action into a request to its delegate, and shows itself in a popover at the
// candidate point nearest the mouse that fits on the screen and lies on the visible selection.

#include "app/chrome/formatting/PopoverLocation.h"
#include "editor/text/TextAttributes.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class FormattingViewControllerDelegate;
class PopoverButton;
class QMPopoverController;
class QuilloSegmentedControl;
class TextView;

class FormattingViewController : public QObject {
    Q_OBJECT
public:
    static constexpr QSize panelSize{220, 80};

    // A new controller with its panel built.
    static std::unique_ptr<FormattingViewController> formattingViewController();

    explicit FormattingViewController(QObject* parent = nullptr);
    ~FormattingViewController() override;

    FormattingViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(FormattingViewControllerDelegate* delegate) { m_delegate = delegate; }
    TextView* textView() const;
    void setTextView(TextView* view);

    // The panel: lent to the popover's window while it shows.
    QWidget* view() const { return m_view; }
    QuilloSegmentedControl* fontSizeSegmentedControl() const { return m_fontSize; }
    QuilloSegmentedControl* fontStyleSegmentedControl() const { return m_fontStyle; }
    QuilloSegmentedControl* textAlignmentSegmentedControl() const { return m_alignment; }
    PopoverButton* listButton() const { return m_listButton; }
    PopoverButton* highlightButton() const { return m_highlightButton; }
    QMPopoverController* popoverController() const { return m_popoverController; }
    const TextAttributes& textAttributes() const { return m_textAttributes; }
    // Set when a presentation starts, cleared by dismissFormattingView().
    bool isVisible() const { return m_isVisible; }

    // Where the mouse is, in global coordinates (the pointer's position unless replaced).
    void setMouseLocationProvider(std::function<QPointF()> provider) { m_mouseLocation = std::move(provider); }
    QPointF mouseLocation() const;

    // Reads the segment pictures, button pictures and popover colours from the current theme.
    void updateResources();

    // Control actions.
    void sizeForSelection();
    void styleForSelection(int segment);
    void alignmentForSelection();
    void listAtSelection();
    void highlightSelection();

    // The attributes at the selection; the controls follow them while the panel shows.
    void attributesDidChange(const TextAttributes& attributes);
    void updateAttributes();

    bool isFormattingViewVisible() const;
    void presentFormattingView();
    // The mouse point is in global coordinates.
    void presentFormattingViewAtPoint(QPointF mouse, bool redisplay);
    void dismissFormattingView(bool animated);
    // Moves a shown popover to the mouse (not forced), or removes it and presents it afresh.
    void redisplay(bool force);

    // The placement for a selection rectangle, mouse, first and last character, all in the text
    // view's window coordinates.
    PopoverLocation _popoverLocationForRect(QRectF rect, QPointF mouse, QPointF firstCharacter,
                                            QPointF lastCharacter);

private:
    void awakeFromNib();
    void _presentPopoverWithMouseLocation(QPointF mouse, bool redisplay);
    void _presentPopoverAtPoint(QPointF point, qint32 position, bool redisplay);
    bool _shouldPresentPopover() const;
    bool _dismissPopover(bool animated);
    QPointF toGlobal(QPointF windowPoint) const;

    FormattingViewControllerDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_view;
    QuilloSegmentedControl* m_fontSize = nullptr;
    QuilloSegmentedControl* m_fontStyle = nullptr;
    QuilloSegmentedControl* m_alignment = nullptr;
    PopoverButton* m_listButton = nullptr;
    PopoverButton* m_highlightButton = nullptr;
    QPointer<QObject> m_textView;
    TextAttributes m_textAttributes;
    QMPopoverController* m_popoverController = nullptr;
    bool m_isVisible = false;
    std::function<QPointF()> m_mouseLocation;
};
