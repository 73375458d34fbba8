#pragma once
// The three export themes: the preview theme (live preview, PDF export, print), the file theme
// (HTML files with the theme switched on) and the print theme (rich-text exports).

#include "export/QuilloExportTheme.h"

// Screen page with the editor's colours; head tags from the document, no title.
class QuilloPreviewExportTheme : public QuilloExportTheme {
public:
    void replaceHTMLHeadInTemplate(QString& htmlTemplate, const QString& content, const QString& title) const override;
    QUrl themeTemplateURL() const override;
    QUrl themeCSSOverridesURL() const override;
    QUrl themeCSSColorsURL() const override;
    QUrl themeCSSPrintingURL() const override;
};

// Stand-alone page for an HTML file, with the document's title.
class QuilloFileExportTheme : public QuilloExportTheme {
public:
    void replaceHTMLHeadInTemplate(QString& htmlTemplate, const QString& content, const QString& title) const override;
    QUrl themeTemplateURL() const override;
    QUrl themeCSSOverridesURL() const override;
    QUrl themeCSSColorsURL() const override;
    QUrl themeCSSPrintingURL() const override;
};

// Plain printed look for rich text: no colours, printing styles for every medium.
class QuilloPrintExportTheme : public QuilloExportTheme {
public:
    void replaceHTMLHeadInTemplate(QString& htmlTemplate, const QString& content, const QString& title) const override;
    QUrl themeTemplateURL() const override;
    QUrl themeCSSPrintingURL() const override;
    bool isPrintTheme() const override { return true; }
};

// The stylesheet of the current editor theme ("colors-light" or "colors-dark").
QUrl currentThemeColorsURL();
