/*
 * Supplies the three export theme variants with their bundle files and head handling; the base
 * theme asks a variant for its template, overrides, colours and printing URLs and for its head
 * tags and page body while building a page. The preview and file variants take their colours
 * stylesheet from the current editor theme's name, read afresh at each call, while the print
 * variant supplies no colours or overrides. Only the preview variant changes the body, making
 * pictures load as they come near the view and grouping the blocks of long pages.
 */
#include "export/QuilloExportThemeVariants.h"

#include "editor/additions/QMStringAdditions.h"
#include "editor/themes/QuilloThemeController.h"
#include "export/PreviewBlockGroups.h"

QUrl currentThemeColorsURL()
{
    const QString name = QuilloThemeController::sharedThemeController().currentThemeName();
    // With no current theme name the URL is empty, which the themes read as using no colours
    // stylesheet.
    if (name.isEmpty())
        return {};
    return QuilloExportTheme::resourceURL(QStringLiteral("colors-%1").arg(name), QStringLiteral("css"));
}

// Preview

void QuilloPreviewExportTheme::replaceHTMLHeadInTemplate(QString& htmlTemplate, const QString& content,
                                                        const QString&) const
{
    // Only the first placeholder is filled, matched with exact case; a template without it is left
    // as it is, and the title is ignored, so the preview page gets no title line.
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

namespace {

// Pictures of the preview load as they come near the view. The preview shows once its page has
// loaded, and a page has loaded only when every picture it loads has arrived or failed: a
// document full of remote badges otherwise stays blank for as long as the slowest server takes.
QString withPicturesLoadedNearTheView(const QString& body)
{
    static const QLatin1String tag("<img");
    static const QLatin1String lazy(" loading=\"lazy\"");
    QString page;
    qsizetype from = 0;
    for (qsizetype at = body.indexOf(tag, 0, Qt::CaseInsensitive); at >= 0;
         at = body.indexOf(tag, at + tag.size(), Qt::CaseInsensitive)) {
        // The character after the tag name decides: a space, '/' or '>' marks an img tag, so names
        // such as <image are passed over, and a tag that ends the body stops the scan.
        const qsizetype after = at + tag.size();
        if (after >= body.size())
            break;
        const QChar next = body.at(after);
        if (!next.isSpace() && next != u'/' && next != u'>')
            continue;
        if (page.isEmpty())
            page.reserve(body.size() + 1024);
        // Copies the body up to just after the tag name and inserts the attribute there, e.g. <IMG
        // src=a> becomes <IMG loading="lazy" src=a>.
        page += QStringView(body).mid(from, after - from);
        page += lazy;
        from = after;
    }
    // Any insertion leaves from past zero, so zero means no picture tag was found and the body is
    // returned without a copy.
    if (from == 0)
        return body;
    page += QStringView(body).mid(from);
    return page;
}

} // namespace

QString QuilloPreviewExportTheme::pageBody(const QString& body, const QString& html) const
{
    const QString page = withPicturesLoadedNearTheView(body);
    // Length is judged on the engine's whole output, not on the body; e.g. 600,000 UTF-16 units
    // are at least 524,288 and get grouped, while 500,000 keep the plain body.
    return isLongPage(html.size()) ? previewblocks::groupTopLevelBlocks(page) : page;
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
    // File and print pages share the export template; the print variant adds no overrides or
    // colours, keeping the base's empty URLs.
    return resourceURL(QStringLiteral("template-export"), QStringLiteral("html"));
}

QUrl QuilloPrintExportTheme::themeCSSPrintingURL() const
{
    return resourceURL(QStringLiteral("printing"), QStringLiteral("css"));
}
