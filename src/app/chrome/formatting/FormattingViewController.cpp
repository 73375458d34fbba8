/*
 * Owns a small panel of formatting controls (size presets, bold/italic/underline, alignment, list
 * and highlight buttons) that is shown in a popover near the text selection. A click on a control
 * becomes a call on the delegate. The other way, attributesDidChange stores the selection's
 * attributes, and updateAttributes sets each control's selection and enabled state from them while
 * the panel is visible. Presentation starts from the mouse location: it gathers the selection's
 * geometry in window coordinates, asks PopoverPlacement for a spot the popover controller accepts,
 * and presents there in global coordinates before refreshing the controls.
 */
#include "app/chrome/formatting/FormattingViewController.h"

#include "app/chrome/formatting/FormattingViewControllerDelegate.h"
#include "app/chrome/formatting/PopoverPlacement.h"
#include "app/controls/PopoverButton.h"
#include "app/controls/QuilloSegmentedControl.h"
#include "app/popover/QMPopoverController.h"
#include "editor/fonts/FontManager.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextView.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>

#include <cmath>

namespace {

// The panel's controls, in its own coordinates (y downward).
constexpr QRect fontSizeFrame(8, 8, 100, 30);
// The controls sit in two rows, 30 points high. The segmented controls are 100 wide and the two
// buttons 48 each, so both rows end at x 212.
constexpr QRect fontStyleFrame(112, 8, 100, 30);
constexpr QRect alignmentFrame(8, 42, 100, 30);
constexpr QRect listButtonFrame(112, 42, 48, 30);
constexpr QRect highlightButtonFrame(164, 42, 48, 30);

// A theme without this image gives a null QImage, which the callers treat as no picture.
QImage imageOf(const QuilloImageRef& image) { return image ? *image : QImage(); }

void setButtonImage(PopoverButton* button, const QImage& image)
{
    if (image.isNull()) {
        button->setIcon(QIcon());
        return;
    }
    // The icon size is in points: a 48×48-pixel image at ratio 2 gives 24×24. A ratio of 0 or less
    // counts as 1.
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize(QSize(int(std::lround(image.width() / ratio)), int(std::lround(image.height() / ratio))));
}

} // namespace

std::unique_ptr<FormattingViewController> FormattingViewController::formattingViewController()
{
    return std::make_unique<FormattingViewController>();
}

FormattingViewController::FormattingViewController(QObject* parent) : QObject(parent)
{
    // The panel has no parent here; the destructor settles who deletes it.
    m_view = new QWidget;
    m_fontSize = new QuilloSegmentedControl(m_view);
    m_fontStyle = new QuilloSegmentedControl(m_view);
    // The style segments use SelectAny; styleForSelection reads the clicked segment's own state.
    m_fontStyle->setTrackingMode(QuilloSegmentedControl::TrackingMode::SelectAny);
    m_alignment = new QuilloSegmentedControl(m_view);
    m_listButton = new PopoverButton(m_view);
    m_highlightButton = new PopoverButton(m_view);
    connect(m_fontSize, &QuilloSegmentedControl::segmentClicked, this, [this] { sizeForSelection(); });
    // styleForSelection receives the clicked segment, while the size and alignment handlers read
    // the selected segment instead.
    connect(m_fontStyle, &QuilloSegmentedControl::segmentClicked, this, &FormattingViewController::styleForSelection);
    connect(m_alignment, &QuilloSegmentedControl::segmentClicked, this, [this] { alignmentForSelection(); });
    connect(m_listButton, &QAbstractButton::clicked, this, &FormattingViewController::listAtSelection);
    connect(m_highlightButton, &QAbstractButton::clicked, this, &FormattingViewController::highlightSelection);
    // updateResources runs inside awakeFromNib before the popover controller is made, so at that
    // point only the controls get the theme.
    awakeFromNib();
}

FormattingViewController::~FormattingViewController()
{
    // The popover hands the panel back when its window goes; then the panel is ours to delete.
    delete m_popoverController;
    m_popoverController = nullptr;
    // A panel that still has a parent is left to that parent.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

void FormattingViewController::awakeFromNib()
{
    m_isVisible = false;
    updateResources();
    m_popoverController = new QMPopoverController(m_view, this);
    m_view->resize(panelSize);
    m_fontSize->setGeometry(fontSizeFrame);
    m_fontStyle->setGeometry(fontStyleFrame);
    m_alignment->setGeometry(alignmentFrame);
    m_listButton->setGeometry(listButtonFrame);
    m_highlightButton->setGeometry(highlightButtonFrame);
    m_textAttributes = TextAttributes();
}

TextView* FormattingViewController::textView() const { return static_cast<TextView*>(m_textView.data()); }

void FormattingViewController::setTextView(TextView* view) { m_textView = view; }

QPointF FormattingViewController::mouseLocation() const
{
    // When a mouse-location function is set, it replaces the cursor position; QCursor::pos is in
    // global coordinates.
    return m_mouseLocation ? m_mouseLocation() : QPointF(QCursor::pos());
}

void FormattingViewController::updateResources()
{
    const std::shared_ptr<QuilloTheme> theme = QuilloThemeController::sharedThemeController().currentTheme();
    if (theme) {
        using namespace QuilloSegmentedControlKey;
        // All three segmented controls share the six end and middle pieces; each segment's own
        // picture is then set by index.
        const QVariantMap pieces{
            {LeftNormal, imageOf(theme->themeSegmentedControlLeftNormalImage())},
            {LeftHighlighted, imageOf(theme->themeSegmentedControlLeftHighlightedImage())},
            {MiddleNormal, imageOf(theme->themeSegmentedControlMiddleNormalImage())},
            {MiddleHighlighted, imageOf(theme->themeSegmentedControlMiddleHighlightedImage())},
            {RightNormal, imageOf(theme->themeSegmentedControlRightNormalImage())},
            {RightHighlighted, imageOf(theme->themeSegmentedControlRightHighlightedImage())},
        };
        for (QuilloSegmentedControl* control : {m_fontSize, m_fontStyle, m_alignment})
            control->updateResourcesWithDictionary(pieces);
        m_fontSize->setImage(imageOf(theme->themeFontSizeSmallImage()), 0);
        m_fontSize->setImage(imageOf(theme->themeFontSizeMediumImage()), 1);
        m_fontSize->setImage(imageOf(theme->themeFontSizeLargeImage()), 2);
        m_fontStyle->setImage(imageOf(theme->themeFontStyleBoldImage()), 0);
        m_fontStyle->setImage(imageOf(theme->themeFontStyleItalicImage()), 1);
        m_fontStyle->setImage(imageOf(theme->themeFontStyleUnderlineImage()), 2);
        m_alignment->setImage(imageOf(theme->themeTextAligmentLeftImage()), 0);
        m_alignment->setImage(imageOf(theme->themeTextAligmentCenterImage()), 1);
        m_alignment->setImage(imageOf(theme->themeTextAligmentRightImage()), 2);
        setButtonImage(m_listButton, imageOf(theme->themeListButtonImage()));
        setButtonImage(m_highlightButton, imageOf(theme->themeHighlightButtonImage()));
    }
    if (m_popoverController)
        m_popoverController->updateResources();
}

// --- Control actions ---------------------------------------------------------------------------------

void FormattingViewController::sizeForSelection()
{
    FontManager& fonts = FontManager::sharedFontManager();
    // Segment 1, no selection (-1), or any other index falls back to the medium size.
    double size = fonts.mediumFontSize();
    switch (m_fontSize->selectedSegment()) {
    case 0:
        size = fonts.smallFontSize();
        break;
    case 2:
        size = fonts.largeFontSize();
        break;
    default:
        break;
    }
    if (m_delegate)
        m_delegate->applySizeToSelection(size);
}

void FormattingViewController::styleForSelection(int segment)
{
    if (!m_delegate)
        return;
    // The clicked segment's new state picks between the setting mask and the clearing mask: a
    // click that leaves Bold unselected sends FontUnboldTrait.
    const bool selected = m_fontStyle->isSelectedForSegment(segment);
    switch (segment) {
    case 0:
        m_delegate->applyFontTraitMaskToSelection(selected ? FontBoldTrait : FontUnboldTrait);
        break;
    case 1:
        m_delegate->applyFontTraitMaskToSelection(selected ? FontItalicTrait : FontUnitalicTrait);
        break;
    case 2:
        m_delegate->applyUnderlineToSelection(selected);
        break;
    default:
        break;
    }
}

void FormattingViewController::alignmentForSelection()
{
    // Alignment always keeps a selection: a click that cleared it selects left.
    if (m_alignment->selectedSegment() == -1)
        m_alignment->setSelected(true, 0);
    // The segments run left, centre, right, while the delegate's values put right at 1 and centre
    // at 2. Example: segment 1 sends 2.
    static constexpr quint64 alignments[] = {0 /* left */, 2 /* centre */, 1 /* right */};
    const int segment = m_alignment->selectedSegment();
    if (m_delegate)
        m_delegate->applyAlignmentToSelection(alignments[std::clamp(segment, 0, 2)]);
}

void FormattingViewController::listAtSelection()
{
    if (m_delegate)
        m_delegate->insertListAtSelection();
}

void FormattingViewController::highlightSelection()
{
    if (m_delegate)
        m_delegate->highlightSelection();
}

// --- Attributes ------------------------------------------------------------------------------------------

void FormattingViewController::attributesDidChange(const TextAttributes& attributes)
{
    // The attributes are stored even while the panel is hidden, so updateAttributes can use them
    // once the popover appears.
    m_textAttributes = attributes;
    if (m_view && m_view->isVisible())
        updateAttributes();
}

void FormattingViewController::updateAttributes()
{
    if (!m_view || !m_view->isVisible())
        return;
    FontManager& fonts = FontManager::sharedFontManager();
    const bool hasFont = TextAttributeValues::hasFont(m_textAttributes);
    const QFont font = TextAttributeValues::font(m_textAttributes);

    // Font size: each preset's segment is selected when the font is at that preset.
    const float size = hasFont ? std::round(float(font.pointSizeF())) : -1.0f;
    const float presets[] = {std::round(float(fonts.smallFontSize())), std::round(float(fonts.mediumFontSize())),
                             std::round(float(fonts.largeFontSize()))};
    for (int segment = 0; segment < 3; ++segment)
        m_fontSize->setSelected(size == presets[segment], segment);

    // Bold and italic are offered when the family has them.
    const quint32 familyTraits = hasFont ? FontManager::traitsOfFontFamily(font.family()) : 0;
    m_fontStyle->setEnabled(FontManager::traitMaskHasBold(familyTraits), 0);
    m_fontStyle->setEnabled(FontManager::traitMaskHasItalic(familyTraits), 1);
    const quint32 traits = hasFont ? FontManager::traitsOfFont(font) : 0;
    m_fontStyle->setSelected((traits & FontBoldTrait) != 0, 0);
    m_fontStyle->setSelected((traits & FontItalicTrait) != 0, 1);
    const QVariant underline = m_textAttributes.value(TextAttribute::UnderlineStyle);
    // Only underline style 1 selects the underline segment; other styles leave it unselected.
    m_fontStyle->setSelected(underline.isValid() && underline.toInt() == 1, 2);

    // Without a paragraph style, or with any alignment other than centre or right, left is
    // selected.
    if (TextAttributeValues::hasParagraphStyle(m_textAttributes)) {
        switch (TextAttributeValues::paragraphStyle(m_textAttributes).alignment) {
        case TextAlignment::Center:
            m_alignment->setSelected(true, 1);
            break;
        case TextAlignment::Right:
            m_alignment->setSelected(true, 2);
            break;
        default:
            m_alignment->setSelected(true, 0);
            break;
        }
    } else {
        m_alignment->setSelected(true, 0);
    }
    // The delegate decides which groups are usable; without a delegate, alignment, lists and
    // highlight are all disabled.
    const bool alignment = m_delegate && m_delegate->shouldAllowAlignmentForFormattingViewController(this);
    for (int segment = 0; segment < 3; ++segment)
        m_alignment->setEnabled(alignment, segment);
    m_listButton->setEnabled(m_delegate && m_delegate->shouldAllowListsForFormattingViewController(this));
    m_highlightButton->setEnabled(m_delegate && m_delegate->shouldAllowHighlightForFormattingViewController(this));
}

// --- Presentation ------------------------------------------------------------------------------------------

bool FormattingViewController::isFormattingViewVisible() const
{
    return m_popoverController && m_popoverController->isPopoverVisible();
}

void FormattingViewController::presentFormattingView()
{
    updateResources();
    // redisplay is false here, so nothing happens when the popover is already visible.
    presentFormattingViewAtPoint(mouseLocation(), false);
}

void FormattingViewController::presentFormattingViewAtPoint(QPointF mouse, bool redisplay)
{
    _presentPopoverWithMouseLocation(mouse, redisplay);
}

void FormattingViewController::dismissFormattingView(bool animated)
{
    // m_isVisible is cleared even when no popover was showing.
    m_isVisible = false;
    _dismissPopover(animated);
}

void FormattingViewController::redisplay(bool force)
{
    // A visible popover is moved to the new mouse location. Otherwise, or when forced, it is
    // dismissed and presented afresh.
    if (!force && isFormattingViewVisible()) {
        presentFormattingViewAtPoint(mouseLocation(), true);
        return;
    }
    _dismissPopover(false);
    presentFormattingView();
}

bool FormattingViewController::_shouldPresentPopover() const { return !isFormattingViewVisible(); }

bool FormattingViewController::_dismissPopover(bool animated)
{
    if (!isFormattingViewVisible())
        return false;
    m_popoverController->dismissPopover(animated);
    return true;
}

QPointF FormattingViewController::toGlobal(QPointF windowPoint) const
{
    TextView* view = textView();
    QWidget* window = view ? view->window() : nullptr;
    return window ? window->mapToGlobal(windowPoint) : windowPoint;
}

PopoverLocation FormattingViewController::_popoverLocationForRect(QRectF rect, QPointF mouse, QPointF first,
                                                                  QPointF last)
{
    TextView* view = textView();
    const auto canPresent = [this](const PopoverLocation& location) {
        // Locations are in window coordinates, while the controller checks in global ones.
        return m_popoverController->canPresentPopoverAtPoint(toGlobal(location.point()), location.position());
    };
    const auto onSelection = [view](const PopoverLocation& location) {
        return view && view->visibleSelectionContainsPoint(location.point());
    };
    return PopoverPlacement::popoverLocation(rect, mouse, first, last, canPresent, onSelection);
}

void FormattingViewController::_presentPopoverWithMouseLocation(QPointF mouse, bool redisplay)
{
    // Without redisplay, a popover that is already visible stays where it is.
    if (!redisplay && !_shouldPresentPopover())
        return;
    TextView* view = textView();
    // The selection is scrolled into view first, so its rectangle and end points are measured
    // where they show.
    if (view && !view->isSelectionVisible())
        view->scrollRangeToVisible(view->selectedRange());
    m_isVisible = true;
    QRectF rect;
    QPointF first;
    QPointF last;
    // Without a view, the rectangle and points stay empty and the mouse stays in global
    // coordinates.
    QPointF windowMouse = mouse;
    if (view) {
        rect = view->selectionRect();
        first = view->locationOfFirstCharacterOfSelection();
        last = view->locationOfLastCharacterOfSelection();
        if (QWidget* window = view->window())
            windowMouse = window->mapFromGlobal(mouse);
    }
    const PopoverLocation location = _popoverLocationForRect(rect, windowMouse, first, last);
    _presentPopoverAtPoint(location.point(), location.position(), redisplay);
}

void FormattingViewController::_presentPopoverAtPoint(QPointF point, qint32 position, bool redisplay)
{
    if (!redisplay && !_shouldPresentPopover())
        return;
    TextView* view = textView();
    // The popover is placed in global coordinates and tied to the text view's window.
    m_popoverController->presentPopoverAtPoint(toGlobal(point), view ? view->window() : nullptr, position);
    // The controls are refreshed after presenting, because updateAttributes does nothing while the
    // panel is hidden.
    updateAttributes();
}
