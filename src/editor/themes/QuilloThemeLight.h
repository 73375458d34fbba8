#pragma once
// The light look: dark grey text on an off-white page.

#include "editor/themes/QuilloThemeBase.h"

class QuilloThemeLight final : public QuilloThemeBase {
public:
    QuilloThemeLight();

    QString name() const override;

    QuilloShadowRef themeCellInnerShadow() const override;
    QuilloShadowRef themeCellDropShadow() const override;
    QuilloShadowRef themeTextShadow() const override;
    QuilloShadowRef themeTextHighlightShadow() const override;

    QuilloGradientRef themeContentFadeGradient() const override;
    QuilloGradientRef themeCellNormalGradient() const override;
    QuilloGradientRef themeCellPressedGradient() const override;

    QuilloColorRef themeContentBackgroundColor() const override;
    QuilloColorRef themeCellStrokeColor() const override;
    QuilloColorRef themeTextColor() const override;
    QuilloColorRef themeTextHighlightTextColor() const override;
    QuilloColorRef themeTextHighlightBackgroundColor() const override;
    QuilloColorRef themeTextSelectionColor() const override;
    QuilloColorRef themeTextSelectionDisabledColor() const override;
    QuilloColorRef themePopoverBorderColor() const override;
    QuilloColorRef themePopoverBackgroundColor() const override;
    QuilloColorRef themeCursorColor() const override;
    QuilloColorRef themeTextLinkColor() const override;
    QuilloColorRef themeSpellingUnderlineColor() const override;
    QuilloColorRef themeFindMatchColor() const override;
    QuilloColorRef themeCountersTextColor() const override;

    double alphaForControlState(qint64 state) const override;

    QuilloColorRef themeMarkdownPreviewButtonColor() const override;
    QuilloColorRef themeMarkdownPreviewButtonHighlightedColor() const override;
    QuilloColorRef themeMarkdownPreviewButtonTextColor() const override;
    QuilloColorRef themeMarkdownMarkupColor() const override;
};
