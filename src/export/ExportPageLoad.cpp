/*
 * Drives an export page through its loads. Each load collects the local resources the page
 * refused. readyAfterLoad then either lets the export go on, or hands the list to the access
 * window and reloads the same HTML when the user allows.
 */
#include "export/ExportPageLoad.h"

#include "export/ExportResourceAccess.h"
#include "export/QuilloMarkdownExportData.h"

#include <utility>

void ExportPageLoad::load(ExportWebPage* page, const QString& html, QWidget* window, std::function<void()> didFinishLoad)
{
    m_page = page;
    m_html = html;
    m_window = window;
    m_refused.clear();
    m_collecting = true;
    page->setCollectsRefusedResources(true);
    connect(page, &ExportWebPage::pageLoadFinished, this, [didFinishLoad = std::move(didFinishLoad)] { didFinishLoad(); });
    reload();
}

void ExportPageLoad::reload()
{
    if (m_page)
        m_page->loadHTML(m_html, documentFolderURLOfWindow(m_window));
}

bool ExportPageLoad::readyAfterLoad(std::function<void()> declined)
{
    // Only loads before the window is shown collect; once the window has been shown, the reload is
    // taken as it comes, so the user is not asked twice.
    if (m_collecting)
        m_refused.append(m_page->takeRefusedResources());
    if (!shouldPresentSecurityRestrictionsWindow())
        return true;
    const QList<QUrl> urls = std::exchange(m_refused, {});
    m_collecting = false;
    m_page->setCollectsRefusedResources(false);
    QPointer<ExportPageLoad> self(this);
    ExportResourceAccess::shared()->presentAccessWindow(m_window, urls, [self, declined = std::move(declined)](bool allowed) {
        if (!self || !self->m_page)
            return;
        if (allowed)
            self->reload();
        else
            declined();
    });
    return false;
}
