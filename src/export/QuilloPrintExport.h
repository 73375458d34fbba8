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
    bool shouldPresentSecurityRestrictionsWindow() const { return !m_securityRestrictedURLs.isEmpty(); }

    void notifyExportDidFinish();
    void notifyExportDidFailWithMessage(const std::optional<QString>& message, const std::optional<platform::Error>& error);

    QWidget* outputWindow() const { return m_outputWindow; }
    void setOutputWindow(QWidget* window) { m_outputWindow = window; }
    QString outputTitle() const { return m_outputTitle; }
    void setOutputTitle(const QString& title) { m_outputTitle = title; }
    QString outputContent() const { return m_outputContent; }
    void setOutputContent(const QString& content) { m_outputContent = content; }
    QString renderedContent() const { return m_renderedContent; }
    QWebEngineView* webView() const { return m_webView; }

    // Replaces the print panel (tests); an empty panel restores the real one.
    static void setPrintPanelForTesting(PrintPanel panel);

private:
    void webViewDidFinishLoad();
    void loadRenderedContent();
    static bool runPrintPanel(QPrinter& printer, QWidget* window);

    QPointer<QWidget> m_outputWindow;
    QString m_outputTitle;
    QString m_outputContent;
    std::shared_ptr<QuilloRenderer> m_renderer;
    QList<QUrl> m_securityRestrictedURLs;
    bool m_collecting = false;
    bool m_printing = false;
    QString m_renderedContent;
    QPointer<QWebEngineView> m_webView;
    QPointer<ExportWebPage> m_page;
    std::unique_ptr<QPrinter> m_printer;
};
