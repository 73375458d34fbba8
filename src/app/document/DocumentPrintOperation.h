#pragma once
// Printing a document's text: a copy of the text laid out at the printable width of the paper
// (the paper size less the margins of the print info) and drawn page by page onto a printer,
// breaking pages between lines. The print panel (paper size and orientation) is shown first
// unless the operation is told not to.

#include "app/document/QuilloDocument.h"
#include "editor/layout/QuilloLayoutManager.h"

#include <QPrinter>

class DocumentPrintOperation {
public:
    // Options of the print panel.
    enum PanelOption : int { ShowsPaperSize = 4, ShowsOrientation = 8 };

    DocumentPrintOperation(const AttributedString& text, const PrintInfo& info);
    ~DocumentPrintOperation();

    const PrintInfo& printInfo() const { return m_info; }
    const TextStorage& textStorage() const { return m_storage; }
    bool showsPrintPanel() const { return m_showsPrintPanel; }
    void setShowsPrintPanel(bool on) { m_showsPrintPanel = on; }
    bool showsProgressPanel() const { return m_showsProgressPanel; }
    void setShowsProgressPanel(bool on) { m_showsProgressPanel = on; }
    int printPanelOptions() const { return m_panelOptions; }
    void setPrintPanelOptions(int options) { m_panelOptions = options; }

    // The first character of each page, for the printable area of the print info.
    QList<qsizetype> pageStarts();
    int pageCount() { return int(pageStarts().size()); }
    // Asks with the print panel when it is to be shown (false when the user cancels), then
    // prints every page.
    bool runOperation(QPrinter& printer, QWidget* parent, platform::Error* error);

private:
    void layOut(double width);
    QList<double> pageTops(double pageHeight);

    PrintInfo m_info;
    TextStorage m_storage;
    QuilloLayoutManager m_layoutManager;
    bool m_showsPrintPanel = true;
    bool m_showsProgressPanel = true;
    int m_panelOptions = 0;
};
