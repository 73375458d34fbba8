#include "export/QuilloExportThemeVariants.h"

#include "editor/additions/QMStringAdditions.h"
#include "editor/themes/QuilloThemeController.h"
#include "export/PreviewBlockGroups.h"

QUrl currentThemeColorsURL()
{
    const QString name = QuilloThemeController::sharedThemeController().currentThemeName();
    if (name.isEmpty())
        return {};
    return QuilloExportTheme::resourceURL(QStringLiteral("colors-%1").arg(name), QStringLiteral("css"));
}

// Preview

void QuilloPreviewExportTheme::replaceHTMLHeadInTemplate(QString& htmlTemplate, const QString& content,
                                                        const QString&) const
{
    const qsizetype at = htmlTemplate.indexOf(ExportTemplatePlaceholder::HeadTags);
    if (at < 0)
        return;
    QString head = QMStringAdditions::HTMLHead(content).value_or(QString());
    // Laying out every block of a long page takes seconds before the first screen shows.
    if (isLongPage(content.size()))
        if (std::optional<QString> css = getContentFromBundleFile(QStringLiteral("overrides-preview-long"), QStringLiteral("css")))
            head += QStringLiteral("\n<style type=\"text/css\">\n%1</style>\n").arg(*css);
    htmlTemplate.replace(at, ExportTemplatePlaceholder::HeadTags.length(), head);
}

QString QuilloPreviewExportTheme::pageBody(const QString& body, const QString& html) const
{
    return isLongPage(html.size()) ? previewblocks::groupTopLevelBlocks(body) : body;
}

QUrl QuilloPreviewExportTheme::themeTemplateURL() const
{
    return resourceURL(QStringLiteral("template-preview"), QStringLiteral("html"));
}

QUrl QuilloPreviewExportTheme::themeCSSOverridesURL() const
{
    return resourceURL(QStringLiteral("overrides-preview"), QStringLiteral("css"));
}

QUrl QuilloPreviewExportTheme::themeCSSColorsURL() const
{
    return currentThemeColorsURL();
}

QUrl QuilloPreviewExportTheme::themeCSSPrintingURL() const
{
    return resourceURL(QStringLiteral("printing"), QStringLiteral("css"));
}

// File

void QuilloFileExportTheme::replaceHTMLHeadInTemplate(QString& htmlTemplate, const QString& content,
                                                     const QString& title) const
{
    replaceHeadWithTitledHead(htmlTemplate, content, title);
}

QUrl QuilloFileExportTheme::themeTemplateURL() const
{
    return resourceURL(QStringLiteral("template-export"), QStringLiteral("html"));
}

QUrl QuilloFileExportTheme::themeCSSOverridesURL() const
{
    return resourceURL(QStringLiteral("overrides-export"), QStringLiteral("css"));
}

QUrl QuilloFileExportTheme::themeCSSColorsURL() const
{
    return currentThemeColorsURL();
}

QUrl QuilloFileExportTheme::themeCSSPrintingURL() const
{
    return resourceURL(QStringLiteral("printing"), QStringLiteral("css"));
}

// Print

void QuilloPrintExportTheme::replaceHTMLHeadInTemplate(QString& htmlTemplate, const QString& content,
                                                      const QString& title) const
{
    replaceHeadWithTitledHead(htmlTemplate, content, title);
}

QUrl QuilloPrintExportTheme::themeTemplateURL() const
{
    return resourceURL(QStringLiteral("template-export"), QStringLiteral("html"));
}

QUrl QuilloPrintExportTheme::themeCSSPrintingURL() const
{
    return resourceURL(QStringLiteral("printing"), QStringLiteral("css"));
}
