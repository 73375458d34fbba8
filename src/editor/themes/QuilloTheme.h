#pragma once
// The theme interface: every visual answer the editor and its window chrome ask for (colours,
// gradients, shadows, control opacities and images), given by the light and the dark theme.
//
// Values are shared and immutable: a theme builds each one once and hands out the same object
// on every call, so callers may compare by identity and keep a value after a theme switch.
// A null pointer is the theme's "none" (no selection colour, no text shadow, a missing image).

#include "editor/themes/QuilloGradient.h"
#include "editor/themes/QuilloShadow.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>

using QuilloColorRef = std::shared_ptr<const QColor>;
using QuilloGradientRef = std::shared_ptr<const QuilloGradient>;
using QuilloShadowRef = std::shared_ptr<const QuilloShadow>;
using QuilloImageRef = std::shared_ptr<const QImage>;

class QuilloTheme {
public:
    virtual ~QuilloTheme() = default;

    // "light" or "dark". Fixed for the theme's life, so it may be read from any thread.
    virtual QString name() const = 0;

    virtual QuilloShadowRef themeCellInnerShadow() const = 0;
    virtual QuilloShadowRef themeCellDropShadow() const = 0;
    virtual QuilloShadowRef themeTextShadow() const = 0;
    virtual QuilloShadowRef themeTextHighlightShadow() const = 0;

    virtual QuilloGradientRef themeContentFadeGradient() const = 0;
    virtual QuilloGradientRef themeCellNormalGradient() const = 0;
    virtual QuilloGradientRef themeCellPressedGradient() const = 0;

    virtual QuilloColorRef themeContentBackgroundColor() const = 0;
    virtual QuilloColorRef themeCellStrokeColor() const = 0;
    virtual QuilloColorRef themeTextColor() const = 0;
    virtual QuilloColorRef themeTextHighlightTextColor() const = 0;
    virtual QuilloColorRef themeTextHighlightBackgroundColor() const = 0;
    virtual QuilloColorRef themeTextSelectionColor() const = 0;
    virtual QuilloColorRef themeTextSelectionDisabledColor() const = 0;
    virtual QuilloColorRef themePopoverBorderColor() const = 0;
    virtual QuilloColorRef themePopoverBackgroundColor() const = 0;
    virtual QuilloColorRef themeCursorColor() const = 0;
    virtual QuilloColorRef themeTextLinkColor() const = 0;
    // The wavy line under misspelled words and the background of find matches.
    virtual QuilloColorRef themeSpellingUnderlineColor() const = 0;
    virtual QuilloColorRef themeFindMatchColor() const = 0;
    virtual QuilloColorRef themeCountersTextColor() const = 0;

    // The opacity of the window's controls in a control state (0 initial, 1 pointer active,
    // 2 typing, 3 window inactive).
    virtual double alphaForControlState(qint64 state) const = 0;

    virtual QuilloImageRef themeEnterFullScreenButtonImage() const = 0;
    virtual QuilloImageRef themeExitFullScreenButtonImage() const = 0;
    virtual QuilloImageRef themeScrollerKnobTopImage() const = 0;
    virtual QuilloImageRef themeScrollerKnobBottomImage() const = 0;
    virtual QuilloImageRef themeScrollerKnobFillImage() const = 0;
    virtual QuilloImageRef themeSegmentedControlLeftNormalImage() const = 0;
    virtual QuilloImageRef themeSegmentedControlLeftHighlightedImage() const = 0;
    virtual QuilloImageRef themeSegmentedControlMiddleNormalImage() const = 0;
    virtual QuilloImageRef themeSegmentedControlMiddleHighlightedImage() const = 0;
    virtual QuilloImageRef themeSegmentedControlRightNormalImage() const = 0;
    virtual QuilloImageRef themeSegmentedControlRightHighlightedImage() const = 0;
    virtual QuilloImageRef themeFontSizeSmallImage() const = 0;
    virtual QuilloImageRef themeFontSizeMediumImage() const = 0;
    virtual QuilloImageRef themeFontSizeLargeImage() const = 0;
    virtual QuilloImageRef themeFontStyleBoldImage() const = 0;
    virtual QuilloImageRef themeFontStyleItalicImage() const = 0;
    virtual QuilloImageRef themeFontStyleUnderlineImage() const = 0;
    virtual QuilloImageRef themeTextAligmentLeftImage() const = 0;
    virtual QuilloImageRef themeTextAligmentCenterImage() const = 0;
    virtual QuilloImageRef themeTextAligmentRightImage() const = 0;
    virtual QuilloImageRef themeListButtonImage() const = 0;
    virtual QuilloImageRef themeHighlightButtonImage() const = 0;
    virtual QuilloImageRef themePreferencesNarrow() const = 0;
    virtual QuilloImageRef themePreferencesNarrowHighlighted() const = 0;
    virtual QuilloImageRef themePreferencesMedium() const = 0;
    virtual QuilloImageRef themePreferencesMediumHighlighted() const = 0;
    virtual QuilloImageRef themePreferencesWide() const = 0;
    virtual QuilloImageRef themePreferencesWideHighlighted() const = 0;

    virtual QuilloColorRef themeMarkdownPreviewButtonColor() const = 0;
    virtual QuilloColorRef themeMarkdownPreviewButtonHighlightedColor() const = 0;
    virtual QuilloColorRef themeMarkdownPreviewButtonTextColor() const = 0;
    virtual QuilloColorRef themeMarkdownMarkupColor() const = 0;
};
