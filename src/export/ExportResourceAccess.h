#pragma once
// How the preview and the page exports learn which local resources (pictures beside the
// document) the user has not granted, and ask the user for access to them. The application
// installs its bookmark store and access window here at start-up; until it does, nothing is
// covered by a grant and no window is shown (the page goes on without the refused files).

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

class ExportResourceAccess {
public:
    virtual ~ExportResourceAccess() = default;

    // Whether a stored grant covers the URL.
    virtual bool isURLAccessibleViaSecurityScopedBookmarks(const QUrl& url) const;
    // Whether this process can read the file: a file it cannot read fails to load in a page.
    virtual bool canReadFile(const QString& path) const;
    // Lists the refused resources and asks the user; the handler runs once, true when the user
    // chose to continue (after granting), false to go on without them.
    virtual void presentAccessWindow(QWidget* parent, const QList<QUrl>& urls, std::function<void(bool)> handler);

    // A local resource that a page could not load and that no grant covers: worth asking for.
    bool isRefusedLocalResource(const QUrl& url) const;

    static std::shared_ptr<ExportResourceAccess> shared();
    // Installs the application's access (a null pointer restores the default).
    static void setShared(std::shared_ptr<ExportResourceAccess> access);
};
