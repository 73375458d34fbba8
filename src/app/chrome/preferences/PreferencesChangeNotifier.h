#pragma once
// Turns the preferences window's changes into what the open documents follow: the
// application-wide notices (no object) for font, text width, counters and hyphenation, and for a
// theme change the stored choice, the shared theme and a call to update every window. The
// application delegate answers the preferences window this way.

#include "app/chrome/preferences/PreferencesViewControllerDelegate.h"

#include <functional>

class PreferencesChangeNotifier : public PreferencesViewControllerDelegate {
public:
    // updateWindows runs after a theme switch, to make every document window take the new theme.
    explicit PreferencesChangeNotifier(std::function<void()> updateWindows = {});

    bool implements(Operation) const override { return true; }
    void preferencesDidChangeFont(const QString& fontName, const QVariantList& oldSizes) override;
    void preferencesDidChangeTextWidth() override;
    void preferencesDidChangeTheme() override;

private:
    std::function<void()> m_updateWindows;
};
