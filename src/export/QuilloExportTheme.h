#pragma once
// Turns the engine's complete HTML document into a styled page: the document's head tags and
// body go into an HTML template of the bundle, and a stylesheet assembled from the bundle's CSS
// files, with the editor font, text width and page margins filled in, goes beside them.
// The variants (preview, file, print) differ in their template, stylesheets and head tags.
//
// A theme is used by one renderer: its attributes are set on the main thread before a render
// starts, and pages are built on the renderer's worker thread, reading files, settings, the
// current font and the current theme's name afresh for every page.

#include <QMutex>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// Keys of the export attributes: the stylesheet placeholders themselves.
namespace ExportAttribute {
inline const QString FontFamily = QStringLiteral("[FONT_FAMILY]");   // QFont: family and point size
inline const QString FontSize = QStringLiteral("[FONT_SIZE]");       // filled from the font above
inline const QString ContentWidth = QStringLiteral("[CONTENT_WIDTH]"); // double, pixels
inline const QString TopMargin = QStringLiteral("[TOP_MARGIN]");     // double, pixels
inline const QString BottomMargin = QStringLiteral("[BOTTOM_MARGIN]");
inline const QString LeftMargin = QStringLiteral("[LEFT_MARGIN]");
inline const QString RightMargin = QStringLiteral("[RIGHT_MARGIN]");
} // namespace ExportAttribute

// Placeholders of the HTML templates.
namespace ExportTemplatePlaceholder {
inline const QString HeadTags = QStringLiteral("[HEAD_TAGS]");
inline const QString Content = QStringLiteral("[CONTENT]");
inline const QString CSS = QStringLiteral("[QUILLO_CSS]");
} // namespace ExportTemplatePlaceholder

class QuilloExportTheme {
public:
    QuilloExportTheme() = default;
    QuilloExportTheme(const QuilloExportTheme&) = delete;
    QuilloExportTheme& operator=(const QuilloExportTheme&) = delete;
    virtual ~QuilloExportTheme() = default;

    // The themed page; nothing when the template cannot be read.
    std::optional<QString> stringByAddingThemeToString(const QString& html) const;
    // Fills the head-tags placeholder of the template from the document; the base does nothing.
    virtual void replaceHTMLHeadInTemplate(QString& htmlTemplate, const QString& content,
                                           const QString& title) const;
    // The style block for the template; always a string.
    QString themeCSS() const;
    // The body as the page holds it, given the engine's whole output; the base keeps it as is.
    virtual QString pageBody(const QString& body, const QString& html) const { return body; }

    // The UTF-8 text of a bundle resource of the export themes, or nothing.
    static std::optional<QString> getContentFromBundleFile(const QString& name, const QString& extension);
    // Replaces every occurrence of the placeholder, ignoring letter case; the number replaced.
    static qsizetype replaceAllOccurrencesOf(const QString& placeholder, QString& text, const QString& replacement);

    QVariantMap exportAttributes() const;
    void setExportAttributes(const QVariantMap& attributes);
    // The document title for the page's title element; a null string when none was given.
    QString exportTitle() const;
    void setExportTitle(const QString& title);

    // Locations of the bundle files; an empty URL when the variant uses none (or it is missing).
    virtual QUrl themeTemplateURL() const { return {}; }
    virtual QUrl themeCSSOverridesURL() const { return {}; }
    virtual QUrl themeCSSColorsURL() const { return {}; }
    virtual QUrl themeCSSPrintingURL() const { return {}; }
    // Whether the printing stylesheet applies to every medium rather than to print media only.
    virtual bool isPrintTheme() const { return false; }

    // The bundle folder that holds the templates and stylesheets.
    static QString resourceSubdirectory() { return QStringLiteral("export"); }
    static QUrl resourceURL(const QString& name, const QString& extension);

protected:
    // The head tags of the file and print themes: the document's own, preceded by a title line
    // unless the head already has a title; the title line alone when the document has no head.
    static void replaceHeadWithTitledHead(QString& htmlTemplate, const QString& content, const QString& title);

private:
    static std::optional<QString> readURL(const QUrl& url);

    mutable QMutex m_mutex;
    QVariantMap m_exportAttributes;
    QString m_exportTitle;
};
