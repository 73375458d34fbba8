#pragma once
// The application's answer to the preview and page exports about local files: grants come from
// the bookmark store, and refused files are offered in the access window.

#include "export/ExportResourceAccess.h"

class ApplicationResourceAccess : public ExportResourceAccess {
public:
    bool isURLAccessibleViaSecurityScopedBookmarks(const QUrl& url) const override;
    void presentAccessWindow(QWidget* parent, const QList<QUrl>& urls, std::function<void(bool)> handler) override;
};
