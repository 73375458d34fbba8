// Quillo's entry point. Until the document window lands, the editor starts with a bare window
// that says so; the settings store, the editor font and the theme are set up as at a real start.

#include "editor/fonts/FontManager.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/themes/QuilloThemeController.h"
#include "platform/Bundle.h"
#include "platform/Localization.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(platform::Bundle::applicationName());
    QApplication::setApplicationVersion(platform::Bundle::shortVersionString());
    QApplication::setDesktopFileName(platform::Bundle::bundleIdentifier());

    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    FontManager& fonts = FontManager::sharedFontManager();
    if (defaults.useDefaultTheme())
        QuilloThemeController::sharedThemeController().setupLightTheme();
    else
        QuilloThemeController::sharedThemeController().setupDarkTheme();
    const auto theme = QuilloThemeController::sharedThemeController().currentTheme();

    QMainWindow window;
    window.setWindowTitle(platform::Bundle::applicationName());
    auto* label = new QLabel(platform::localized("Quillo starts, but its document window is not built yet."));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(fonts.currentFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, *theme->themeContentBackgroundColor());
    palette.setColor(QPalette::WindowText, *theme->themeTextColor());
    label->setAutoFillBackground(true);
    label->setPalette(palette);
    window.setCentralWidget(label);
    window.resize(int(defaults.currentTextWidth()) + 2 * int(QuilloUserDefaults::windowMinXMargin()),
                  int(QuilloUserDefaults::windowDefaultHeight()));
    window.show();
    return app.exec();
}
