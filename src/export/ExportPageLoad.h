#pragma once
// The page an export prints from, loaded with the document's folder as its base. The first load
// collects the resources the page refused; when there are any, the access window asks the user
// on the document window, and the page loads once more with the ones allowed, or goes on
// without them.

#include "export/ExportWebPage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class ExportPageLoad : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads the rendered HTML into the page (owned by the caller); didFinishLoad runs at the end
    // of each load of it.
    void load(ExportWebPage* page, const QString& html, QWidget* window, std::function<void()> didFinishLoad);
    // At the end of a load: true when the page is ready as it stands. False when the user is
    // asked about refused resources: allowed, the page loads again (and ends in didFinishLoad
    // once more); declined, `declined` runs.
    bool readyAfterLoad(std::function<void()> declined);
    // Loads the same HTML into the page again.
    void reload();

    ExportWebPage* page() const { return m_page; }
    QString html() const { return m_html; }
    bool shouldPresentSecurityRestrictionsWindow() const { return !m_refused.isEmpty(); }

private:
    QPointer<ExportWebPage> m_page;
    QString m_html;
    QPointer<QWidget> m_window;
    QList<QUrl> m_refused;
    bool m_collecting = false;
};
