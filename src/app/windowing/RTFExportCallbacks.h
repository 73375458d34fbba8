#pragma once
// The window controller's side of a rich-text export: failures become the export alert. The
// exporter holds it while it works, so it outlives a window closed meanwhile.

#include "app/windowing/DocumentWindowController.h"
#include "export/RTFExporter.h"
#include "platform/Localization.h"

#include <QPointer>

class RTFExportCallbacksHolder : public RTFExportDelegate {
public:
    explicit RTFExportCallbacksHolder(DocumentWindowController* controller) : m_controller(controller) {}
    void RTFExporterFinishedExport(RTFExporter&) override {}
    void RTFExporterFailedExportWithError(RTFExporter&, const platform::Error&) override
    {
        if (m_controller)
            m_controller->runExportFailureAlert(platform::localized("An error occurred while exporting the document."));
    }

private:
    QPointer<DocumentWindowController> m_controller;
};
