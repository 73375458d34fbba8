#pragma once
// The three export themes: the preview theme (live preview, PDF export, print), the file theme
// (HTML files with the theme switched on) and the print theme (rich-text exports).

#include "export/QuilloExportTheme.h"

// Screen page with the editor's colours; head tags from the document, no title.
class QuilloPreviewExportTheme : public QuilloExportTheme {
public:
    // Pages of at least this much HTML (UTF-16 units) are long: their blocks far off screen are
    // laid out only when they come near, with estimated sizes until then.
    static constexpr qsizetype longPageLength = 512 * 1024;
    static bool isLongPage(qsizetype htmlLength) { return htmlLength >= longPageLength; }

    void replaceHTMLHeadInTemplate(QString& htmlTemplate, const QString& content, const QString& title) const override;
    // A long page holds its top-level blocks in groups (see PreviewBlockGroups.h).
    QString pageBody(const QString& body, const QString& html) const override;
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
