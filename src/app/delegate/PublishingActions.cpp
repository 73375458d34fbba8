// The application delegate's share of publishing: the one accounts registry, and the publishing
// preferences window, which the publishing interface makes for it.

#include "app/delegate/QuilloApplicationDelegate.h"

#include "publishing/QuilloPublishingController.h"

#include <QWidget>

QuilloPublishingController& QuilloApplicationDelegate::publishingController()
{
    if (!m_publishingController)
        m_publishingController = std::make_unique<QuilloPublishingController>();
    return *m_publishingController;
}

void QuilloApplicationDelegate::setPublishingPreferencesFactory(PublishingPreferencesFactory factory)
{
    m_publishingPreferencesFactory = std::move(factory);
}

void QuilloApplicationDelegate::presentPublishingPreferences()
{
    if (!m_publishingPreferencesWindow && m_publishingPreferencesFactory) {
        // Closing the window releases it; the next request makes a new one.
        QWidget* window = m_publishingPreferencesFactory(publishingController());
        if (!window)
            return;
        window->setAttribute(Qt::WA_DeleteOnClose);
        m_publishingPreferencesWindow = window;
    }
    if (!m_publishingPreferencesWindow)
        return;
    m_publishingPreferencesWindow->show();
    m_publishingPreferencesWindow->raise();
    m_publishingPreferencesWindow->activateWindow();
}
