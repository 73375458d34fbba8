#include "editor/themes/QuilloThemeController.h"

#include "editor/themes/QuilloThemeDark.h"
#include "editor/themes/QuilloThemeLight.h"

QuilloThemeController& QuilloThemeController::sharedThemeController()
{
    // Function-local statics are created once, under the runtime's own lock.
    static QuilloThemeController controller;
    return controller;
}

void QuilloThemeController::setupLightTheme()
{
    setCurrentTheme(std::make_shared<QuilloThemeLight>());
}

void QuilloThemeController::setupDarkTheme()
{
    setCurrentTheme(std::make_shared<QuilloThemeDark>());
}

std::shared_ptr<QuilloTheme> QuilloThemeController::currentTheme() const
{
    QMutexLocker lock(&m_mutex);
    return m_currentTheme;
}

void QuilloThemeController::setCurrentTheme(std::shared_ptr<QuilloTheme> theme)
{
    std::shared_ptr<QuilloTheme> previous;
    {
        QMutexLocker lock(&m_mutex);
        previous = std::exchange(m_currentTheme, std::move(theme));
    }
    // The old theme, when this was its last holder, goes away here, outside the lock.
}

QString QuilloThemeController::currentThemeName() const
{
    const std::shared_ptr<QuilloTheme> theme = currentTheme();
    return theme ? theme->name() : QString();
}
