#pragma once
// The one holder of the application's current theme. Views ask it for currentTheme() when they
// draw or restyle; it announces nothing, so whoever switches the theme tells the views.
//
// The current theme may be read from any thread (the preview renderer asks for its name on
// its own queue): a read takes a shared reference under a lock, so it sees the old theme or the
// new one whole, and that theme lives on while the reader holds it.

#include "editor/themes/QuilloTheme.h"

#include <QMutex>
#include <QString>

#include <memory>

class QuilloThemeController {
public:
    // The application's controller, created on the first call and kept.
    static QuilloThemeController& sharedThemeController();

    // A controller of its own, with no theme yet; the application uses the shared one.
    QuilloThemeController() = default;
    QuilloThemeController(const QuilloThemeController&) = delete;
    QuilloThemeController& operator=(const QuilloThemeController&) = delete;

    // Make a new light or dark theme, with an empty cache, the current one.
    void setupLightTheme();
    void setupDarkTheme();

    // Null until a theme has been set up.
    std::shared_ptr<QuilloTheme> currentTheme() const;
    void setCurrentTheme(std::shared_ptr<QuilloTheme> theme);

    // The current theme's name, or the empty string when there is none.
    QString currentThemeName() const;

private:
    mutable QMutex m_mutex;
    std::shared_ptr<QuilloTheme> m_currentTheme;
};
