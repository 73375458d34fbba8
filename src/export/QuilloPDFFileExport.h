#pragma once
// Saves the Markdown document as a PDF file: the page is rendered with the preview theme, laid
// out in an off-screen web page, and printed to the chosen file once the page reports that it
// is complete (at most one second after it finished loading). The panel also asks for the
// paper size and orientation; margins are one inch.

#include "export/QuilloFileExport.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QTimer>

#include <optional>

#include "export/ExportWebPage.h"

class ExportPageLoad;

// What the PDF panel answered: the file, the paper and its orientation.
struct PDFInfo {
    QUrl url;
    QPageSize pageSize;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
};

class QuilloPDFFileExport : public QuilloFileExport {
    Q_OBJECT
public:
    explicit QuilloPDFFileExport(QObject* parent = nullptr);
    ~QuilloPDFFileExport() override;

    void exportDocument() override;
    std::shared_ptr<QuilloRenderer> setupRenderer() override;
    void exportUsingPDFPanel();
    void renderContentAndSaveToURL(const QUrl& url) override;
    QString fileExtension() const override { return QStringLiteral("pdf"); }
    void loadContentInWebView();
    // The page layout the PDF is written with: the panel's paper and orientation (or the
    // locale's usual paper), one-inch margins.
    QPageLayout pageLayout() const;
    bool shouldPresentSecurityRestrictionsWindow() const;
    void savePDF();

    // The paper of this locale: Letter where it is the custom, else A4.
    static QPageSize defaultPageSize();
    // How long a page that is not complete yet gets before it is printed anyway.
    static constexpr int readinessTimeout = 1000;

    const std::optional<PDFInfo>& pdfInfo() const { return m_pdfInfo; }
    QUrl pdfTargetURL() const { return m_pdfTargetURL; }
    QString renderedContent() const;
    ExportWebPage* renderingWebPage() const;

private:
    void webPageDidFinishLoad();
    QWidget* makePaperAccessoryView();

    std::optional<PDFInfo> m_pdfInfo;
    QUrl m_pdfTargetURL;
    ExportPageLoad* m_load;
    QTimer m_timeout;
    bool m_saved = false;
    QPageSize m_chosenPageSize;
    QPageLayout::Orientation m_chosenOrientation = QPageLayout::Portrait;
};
