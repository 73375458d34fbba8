#include "editor/themes/QuilloThemeLight.h"

#include "editor/themes/ThemeColors.h"

using themecolors::rgb255;
using themecolors::white;

QuilloThemeLight::QuilloThemeLight()
    : QuilloThemeBase(Palette{
          .name = QStringLiteral("light"),
          .imageNameSuffix = QString(),
          .cellDropShadow = QuilloShadow{white(1, 0.75), QSizeF(0, -1), 0},
          .cellGradientStart = white(0.95),
          .cellGradientEnd = white(1),
          .contentBackground = white(0.95),
          .cellStroke = white(0.75),
          .text = rgb255(60, 60, 60),
          // Highlighted text keeps the text colour.
          .textHighlightText = std::nullopt,
          .textHighlightBackground = rgb255(255, 210, 80),
          // The light theme leaves selection colours to the text view's own.
          .textSelection = std::nullopt,
          .textSelectionDisabled = std::nullopt,
          .popoverBorder = white(0.7),
          .popoverBackground = white(0.98, 0.9),
          .textLink = rgb255(48, 139, 216),
          .spellingUnderline = rgb255(214, 55, 48),
          .findMatch = rgb255(255, 221, 102),
          .countersText = white(0.78),
          .pressedControlAlpha = 0.5,
          .markdownPreviewButton = white(0.78),
          // The preview's buttons must be readable: dark titles on the light grey buttons, and a
          // pressed button only a little darker, so its title stays readable too.
          .markdownPreviewButtonHighlighted = white(0.62),
          .markdownPreviewButtonText = white(0.1),
          // Light grey: two thirds white.
          .markdownMarkup = white(2.0 / 3.0),
      })
{
}
