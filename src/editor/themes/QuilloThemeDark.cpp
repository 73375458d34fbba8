/*
 * Builds the dark theme by handing the shared base one palette, and the base turns each field into
 * the theme's answers and caches them. Its image names take the "Alt" suffix. Unlike the light
 * palette, it gives its own highlighted-text and selection colours.
 */
#include "editor/themes/QuilloThemeDark.h"

#include "editor/themes/ThemeColors.h"

using themecolors::rgb255;
using themecolors::white;

// Grey levels are fractions of white, so white(0.1) is a tenth white and white(1, 0.1) is full
// white at a tenth opacity. The pressed alpha of 0.4 sits below the light theme's 0.5.
QuilloThemeDark::QuilloThemeDark()
    : QuilloThemeBase(Palette{
          .name = QStringLiteral("dark"),
          .imageNameSuffix = QStringLiteral("Alt"),
          .cellDropShadow = QuilloShadow{white(1, 0.1), QSizeF(0, -1), 0},
          .cellGradientStart = white(0.25),
          .cellGradientEnd = white(0.4),
          .contentBackground = white(0.1),
          .cellStroke = white(0),
          .text = rgb255(190, 190, 190),
          .textHighlightText = white(0),
          .textHighlightBackground = rgb255(188, 153, 11),
          .textSelection = rgb255(86, 86, 86),
          .textSelectionDisabled = white(1, 0.1),
          .popoverBorder = white(0.31),
          .popoverBackground = white(0.22, 0.9),
          .textLink = rgb255(48, 139, 216),
          .spellingUnderline = rgb255(240, 98, 88),
          .findMatch = rgb255(122, 100, 28),
          .countersText = white(0.22),
          .pressedControlAlpha = 0.4,
          .markdownPreviewButton = white(0.32),
          .markdownPreviewButtonHighlighted = white(0.18),
          // Light titles on the dark grey buttons, readable pressed or not.
          .markdownPreviewButtonText = white(0.95),
          // Dark grey: one third white.
          .markdownMarkup = white(1.0 / 3.0),
      })
{
}
