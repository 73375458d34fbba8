#include "editor/themes/QuilloThemeLight.h"

#include "editor/themes/ThemeColors.h"

using themecolors::rgb255;
using themecolors::white;

QuilloThemeLight::QuilloThemeLight()
    : QuilloThemeBase(QString())
{
}

QString QuilloThemeLight::name() const
{
    return QStringLiteral("light");
}

QuilloShadowRef QuilloThemeLight::themeCellInnerShadow() const
{
    return cachedProperty<QuilloShadow>(QStringLiteral("ThemeCellInnerShadow"), [] {
        return QuilloShadow{white(0, 0.1), QSizeF(0, -1), 1};
    });
}

QuilloShadowRef QuilloThemeLight::themeCellDropShadow() const
{
    return cachedProperty<QuilloShadow>(QStringLiteral("ThemeCellDropShadow"), [] {
        return QuilloShadow{white(1, 0.75), QSizeF(0, -1), 0};
    });
}

QuilloShadowRef QuilloThemeLight::themeTextShadow() const
{
    return nullptr;
}

QuilloShadowRef QuilloThemeLight::themeTextHighlightShadow() const
{
    return themeTextShadow();
}

QuilloGradientRef QuilloThemeLight::themeContentFadeGradient() const
{
    return cachedProperty<QuilloGradient>(QStringLiteral("ThemeContentFadeGradient"), [this] {
        const QColor background = *themeContentBackgroundColor();
        QColor faded = background;
        faded.setAlphaF(0.001f);
        return QuilloGradient{background, faded};
    });
}

QuilloGradientRef QuilloThemeLight::themeCellNormalGradient() const
{
    return cachedProperty<QuilloGradient>(QStringLiteral("ThemeCellNormalGradient"), [] {
        return QuilloGradient{white(0.95), white(1)};
    });
}

QuilloGradientRef QuilloThemeLight::themeCellPressedGradient() const
{
    return cachedProperty<QuilloGradient>(QStringLiteral("ThemeCellPressedGradient"), [] {
        return QuilloGradient{white(1), white(0.95)};
    });
}

QuilloColorRef QuilloThemeLight::themeContentBackgroundColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeContentBackgroundColor"), [] { return white(0.95); });
}

QuilloColorRef QuilloThemeLight::themeCellStrokeColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeCellStrokeColor"), [] { return white(0.75); });
}

QuilloColorRef QuilloThemeLight::themeTextColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeTextColor"), [] { return rgb255(60, 60, 60); });
}

QuilloColorRef QuilloThemeLight::themeTextHighlightTextColor() const
{
    return themeTextColor();
}

QuilloColorRef QuilloThemeLight::themeTextHighlightBackgroundColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeTextHighlightBackgroundColor"),
                                  [] { return rgb255(255, 210, 80); });
}

// The light theme leaves selection colours to the text view's own.
QuilloColorRef QuilloThemeLight::themeTextSelectionColor() const
{
    return nullptr;
}

QuilloColorRef QuilloThemeLight::themeTextSelectionDisabledColor() const
{
    return nullptr;
}

QuilloColorRef QuilloThemeLight::themePopoverBorderColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemePopoverBorderColor"), [] { return white(0.7); });
}

QuilloColorRef QuilloThemeLight::themePopoverBackgroundColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemePopoverBackgroundColor"), [] { return white(0.98, 0.9); });
}

QuilloColorRef QuilloThemeLight::themeCursorColor() const
{
    return themeTextColor();
}

QuilloColorRef QuilloThemeLight::themeTextLinkColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeTextLinkColor"), [] { return rgb255(48, 139, 216); });
}

QuilloColorRef QuilloThemeLight::themeSpellingUnderlineColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeSpellingUnderlineColor"), [] { return rgb255(214, 55, 48); });
}

QuilloColorRef QuilloThemeLight::themeFindMatchColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeFindMatchColor"), [] { return rgb255(255, 221, 102); });
}

QuilloColorRef QuilloThemeLight::themeCountersTextColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeCountersTextColor"), [] { return white(0.78); });
}

double QuilloThemeLight::alphaForControlState(qint64 state) const
{
    switch (state) {
    case 2:
        return 0.1;
    case 3:
        return 0.5;
    default:
        return 1.0;
    }
}

QuilloColorRef QuilloThemeLight::themeMarkdownPreviewButtonColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeMarkdownPreviewButtonColor"), [] { return white(0.78); });
}

// The preview's buttons must be readable: dark titles on the light grey buttons, and a pressed
// button only a little darker, so its title stays readable too.
QuilloColorRef QuilloThemeLight::themeMarkdownPreviewButtonHighlightedColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeMarkdownPreviewButtonHighlightedColor"),
                                  [] { return white(0.62); });
}

QuilloColorRef QuilloThemeLight::themeMarkdownPreviewButtonTextColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeMarkdownPreviewButtonTextColor"), [] { return white(0.1); });
}

// Light grey: two thirds white.
QuilloColorRef QuilloThemeLight::themeMarkdownMarkupColor() const
{
    return cachedProperty<QColor>(QStringLiteral("ThemeMarkdownMarkupColor"), [] { return white(2.0 / 3.0); });
}
