#pragma once
// Prints a Markdown document: the page is rendered with the preview theme, laid out in an
// off-screen web view as wide as the document window, and printed with one-inch margins after
// the print panel. A print cancelled in the panel still ends as finished; one that fails after
// the panel was confirmed ends as failed. Printing to a PDF file writes a vector PDF as the PDF
// export does.

#include "export/QuilloExport.h"
#include "export/QuilloRenderer.h"

#include <QPointer>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

#include <functional>
#include <memory>

#include "export/ExportWebPage.h"

class ExportPageLoad;
class QPrinter;


class QuilloPrintExport : public QuilloExport {
    Q_OBJECT
public:
    // Shows the print panel for the printer; true when the user chose to print.
    using PrintPanel = std::function<bool(QPrinter& printer, QWidget* window)>;

    explicit QuilloPrintExport(QObject* parent = nullptr);
    ~QuilloPrintExport() override;

    std::shared_ptr<QuilloRenderer> setupRenderer();
    void exportDocument() override;
    void prepareForRendering();
    void renderContent();
    void printView();
    void printToFile();
    bool shouldPresentSecurityRestrictionsWindow() const;


    QString renderedContent() const;
    QWebEngineView* webView() const { return m_webView; }

    // Replaces the print panel (tests); an empty panel restores the real one.
    static void setPrintPanelForTesting(PrintPanel panel);

private:
    void webViewDidFinishLoad();
    static bool runPrintPanel(QPrinter& printer, QWidget* window);

    ExportPageLoad* m_load;
    bool m_printing = false;
    QPointer<QWebEngineView> m_webView;
    std::unique_ptr<QPrinter> m_printer;
};
