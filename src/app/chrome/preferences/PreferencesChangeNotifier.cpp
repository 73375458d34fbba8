/*
 * Forwards preference changes. Font and text-width changes go out as application-wide notices
 * through the default notification center. A theme change flips the stored theme flag, sets up the
 * matching theme on the shared controller, then runs the window-update callback.
 */
#include "app/chrome/preferences/PreferencesChangeNotifier.h"

#include "app/chrome/common/WindowNotices.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/themes/QuilloThemeController.h"
#include "platform/NotificationCenter.h"

PreferencesChangeNotifier::PreferencesChangeNotifier(std::function<void()> updateWindows)
    : m_updateWindows(std::move(updateWindows))
{
}

void PreferencesChangeNotifier::preferencesDidChangeFont(const QString& fontName, const QVariantList& oldSizes)
{
    platform::NotificationCenter::defaultCenter().post(
        WindowNotice::ChangeDocumentFont, nullptr,
        {{WindowNotice::FontNameKey, fontName}, {WindowNotice::OldFontSizesKey, oldSizes}});
}

void PreferencesChangeNotifier::preferencesDidChangeTextWidth()
{
    platform::NotificationCenter::defaultCenter().post(WindowNotice::ChangeDocumentTextWidth);
}

void PreferencesChangeNotifier::preferencesDidChangeTheme()
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    // The flag is flipped rather than set, so each call toggles: a stored light choice becomes
    // dark and the dark theme is set up.
    const bool wasLight = defaults.useDefaultTheme();
    defaults.setUseDefaultTheme(!wasLight);
    if (wasLight)
        QuilloThemeController::sharedThemeController().setupDarkTheme();
    else
        QuilloThemeController::sharedThemeController().setupLightTheme();
    // An empty callback is skipped, leaving windows to pick up the theme some other way.
    if (m_updateWindows)
        m_updateWindows();
}
