#include "editor/themes/QuilloThemeDark.h"

#include "editor/themes/ThemeColors.h"

using themecolors::rgb255;
using themecolors::white;

QuilloThemeDark::QuilloThemeDark()
    : QuilloThemeBase(QStringLiteral("Alt"))
{
}

QString QuilloThemeDark::name() const
{
    return QStringLiteral("dark");
}

QuilloShadowRef QuilloThemeDark::themeCellInnerShadow() const
{
    return cachedProperty<QuilloShadow>(QStringLiteral("ThemeCellInnerShadow"), [] {
        return QuilloShadow{white(0, 0.1), QSizeF(0, -1), 1};
    });
}

QuilloShadowRef QuilloThemeDark::themeCellDropShadow() const
{
    return cachedProperty<QuilloShadow>(QStringLiteral("ThemeCellDropShadow"), [] {
        return QuilloShadow{white(1, 0.1), QSizeF(0, -1), 0};
    });
}

QuilloShadowRef QuilloThemeDark::themeTextShadow() const
{
    return nullptr;
}

QuilloShadowRef QuilloThemeDark::themeTextHighlightShadow() const
{
    return nullptr;
}

QuilloGradientRef QuilloThemeDark::themeContentFadeGradient() const
{
    return cachedProperty<QuilloGradient>(QStringLiteral("ThemeContentFadeGradient"), [this] {
        const QColor background = *themeContentBackgroundColor();
        QColor faded = background;
        faded.setAlphaF(0.001f);
        return QuilloGradient{background, faded};
    });
}

QuilloGradientRef QuilloThemeDark::themeCellNormalGradient() const
{
    return cachedProperty<QuilloGradient>(QStringLiteral("ThemeCellNormalGradient"), [] {
        return QuilloGradient{white(0.25), white(0.4)};
    });
}

QuilloGradientRef QuilloThemeDark::themeCellPressedGradient() const
{
    return cachedProperty<QuilloGradient>(QStringLiteral("ThemeCellPressedGradient"), [] {
        return QuilloGradient{white(0.4), white(0.25)};
    });
}

QuilloColorRef QuilloThemeDark::themeContentBackgroundColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeContentBackgroundColor"), [] { return white(0.1); });
}

QuilloColorRef QuilloThemeDark::themeCellStrokeColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeCellStrokeColor"), [] { return white(0); });
}

QuilloColorRef QuilloThemeDark::themeTextColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeTextColor"), [] { return rgb255(190, 190, 190); });
}

QuilloColorRef QuilloThemeDark::themeTextHighlightTextColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeTextHighlightTextColor"), [] { return white(0); });
}

QuilloColorRef QuilloThemeDark::themeTextHighlightBackgroundColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeTextHighlightBackgroundColor"),
                                  [] { return rgb255(188, 153, 11); });
}

QuilloColorRef QuilloThemeDark::themeTextSelectionColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeTextSelectionColor"), [] { return rgb255(86, 86, 86); });
}

QuilloColorRef QuilloThemeDark::themeTextSelectionDisabledColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeTextSelectionDisabledColor"), [] { return white(1, 0.1); });
}

QuilloColorRef QuilloThemeDark::themePopoverBorderColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemePopoverBorderColor"), [] { return white(0.31); });
}

QuilloColorRef QuilloThemeDark::themePopoverBackgroundColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemePopoverBackgroundColor"), [] { return white(0.22, 0.9); });
}

QuilloColorRef QuilloThemeDark::themeCursorColor() const
{
    return themeTextColor();
}

QuilloColorRef QuilloThemeDark::themeTextLinkColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeTextLinkColor"), [] { return rgb255(48, 139, 216); });
}

QuilloColorRef QuilloThemeDark::themeSpellingUnderlineColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeSpellingUnderlineColor"), [] { return rgb255(240, 98, 88); });
}

QuilloColorRef QuilloThemeDark::themeFindMatchColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeFindMatchColor"), [] { return rgb255(122, 100, 28); });
}

QuilloColorRef QuilloThemeDark::themeCountersTextColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeCountersTextColor"), [] { return white(0.22); });
}

double QuilloThemeDark::alphaForControlState(qint64 state) const
{
    switch (state) {
    case 2:
        return 0.1;
    case 3:
        return 0.4;
    default:
        return 1.0;
    }
}

QuilloColorRef QuilloThemeDark::themeMarkdownPreviewButtonColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeMarkdownPreviewButtonColor"), [] { return white(0.32); });
}

QuilloColorRef QuilloThemeDark::themeMarkdownPreviewButtonHighlightedColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeMarkdownPreviewButtonHighlightedColor"),
                                  [] { return white(0.18); });
}

// Light titles on the dark grey buttons, readable pressed or not.
QuilloColorRef QuilloThemeDark::themeMarkdownPreviewButtonTextColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeMarkdownPreviewButtonTextColor"), [] { return white(0.95); });
}

// Dark grey: one third white.
QuilloColorRef QuilloThemeDark::themeMarkdownMarkupColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeMarkdownMarkupColor"), [] { return white(1.0 / 3.0); });
}
