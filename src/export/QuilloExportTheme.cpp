/*
 * Turns the engine's HTML into a whole page by pouring it into a theme's template file: the head,
 * the body and the theme's CSS take the places of their placeholders. The CSS is the bundled
 * master sheet followed by the theme's override, color and printing sheets, with export attributes
 * such as font, width and margins written into it. Attributes and title are read and set under a
 * mutex, so a render on a worker thread can use the theme while the main thread changes them.
 * Files are read only from local URLs.
 */
#include "export/QuilloExportTheme.h"

#include "editor/additions/QMStringAdditions.h"
#include "editor/fonts/FontManager.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "platform/Bundle.h"
#include "platform/Locked.h"

#include <QFile>
#include <QFont>
#include <QMutexLocker>

#include <algorithm>
#include <array>

using platform::lockedAssign;
using platform::lockedCopy;

namespace {

const QString titleLineFormat = QStringLiteral("  <title>%1</title>\n");

// The title goes into markup, so the characters that would end or start a tag are escaped.
QString escapedTitle(const QString& title)
{
    return title.toHtmlEscaped();
}

double numberAttribute(const QVariantMap& attributes, const QString& key, double fallback)
{
    const QVariant value = attributes.value(key);
    bool ok = false;
    const double number = value.toDouble(&ok);
    // A missing or non-numeric attribute gives the fallback: "wide" gives the fallback, "12" gives
    // 12.
    return value.isValid() && ok ? number : fallback;
}

QString pixels(double value)
{
    // Rounded to whole pixels: 49.6 gives "50px".
    return QString::asprintf("%.0fpx", value);
}

} // namespace

std::optional<QString> QuilloExportTheme::stringByAddingThemeToString(const QString& html) const
{
    std::optional<QString> read = readURL(themeTemplateURL());
    // Without a template there is no page: the render fails rather than giving bare HTML.
    if (!read)
        return std::nullopt;
    const QString htmlTemplate = *read;
    const QString body = pageBody(QMStringAdditions::HTMLBody(html), html);

    // Each placeholder is looked for in the template as read, so text poured into the page (a
    // title or a body that mentions a placeholder) is never taken for one.
    QString headTemplate = ExportTemplatePlaceholder::HeadTags;
    replaceHTMLHeadInTemplate(headTemplate, html, exportTitle());
    // The base replaceHTMLHeadInTemplate() changes nothing; the template's own head placeholder is
    // then left in the page untouched.
    const bool headFilled = headTemplate != ExportTemplatePlaceholder::HeadTags;

    struct Piece {
        qsizetype position;
        qsizetype length;
        QString replacement;
    };
    std::vector<Piece> pieces;
    // Only the first occurrence of a placeholder is filled, and one that overlaps a piece already
    // placed is skipped, so pieces never share template text.
    auto place = [&](const QString& placeholder, const QString& replacement) {
        const qsizetype at = htmlTemplate.indexOf(placeholder);
        if (at < 0)
            return;
        for (const Piece& p : pieces)
            if (at < p.position + p.length && p.position < at + placeholder.length())
                return;
        pieces.push_back({at, placeholder.length(), replacement});
    };
    if (headFilled)
        place(ExportTemplatePlaceholder::HeadTags, headTemplate);
    place(ExportTemplatePlaceholder::Content, body);
    // themeCSS() reads several files, so it is built only when the template asks for it.
    if (htmlTemplate.contains(ExportTemplatePlaceholder::CSS))
        place(ExportTemplatePlaceholder::CSS, themeCSS());
    // Pieces were found in placeholder order, not template order; the copy below walks the
    // template forward and needs them by position.
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.position < b.position; });

    QString page;
    page.reserve(htmlTemplate.size() + body.size() + 4096);
    qsizetype from = 0;
    // Copies the template text up to each piece, then its replacement, then resumes after the
    // placeholder.
    for (const Piece& p : pieces) {
        page += QStringView(htmlTemplate).mid(from, p.position - from);
        page += p.replacement;
        from = p.position + p.length;
    }
    page += QStringView(htmlTemplate).mid(from);
    return page;
}

void QuilloExportTheme::replaceHTMLHeadInTemplate(QString&, const QString&, const QString&) const {}

void QuilloExportTheme::replaceHeadWithTitledHead(QString& htmlTemplate, const QString& content, const QString& title)
{
    const qsizetype at = htmlTemplate.indexOf(ExportTemplatePlaceholder::HeadTags);
    if (at < 0)
        return;
    const QString titleLine = titleLineFormat.arg(escapedTitle(title));
    const std::optional<QString> documentHead = QMStringAdditions::HTMLHead(content);
    QString head;
    // No document head gives the title alone; a head without a title gets the title first; a head
    // with its own title is kept as it is.
    if (!documentHead || documentHead->isEmpty())
        head = titleLine;
    else if (!documentHead->contains(QStringLiteral("<title>")))
        head = titleLine + *documentHead;
    else
        head = *documentHead;
    htmlTemplate.replace(at, ExportTemplatePlaceholder::HeadTags.length(), head);
}

QString QuilloExportTheme::themeCSS() const
{
    QString css = getContentFromBundleFile(QStringLiteral("master"), QStringLiteral("css")).value_or(QString());
    if (std::optional<QString> overrides = readURL(themeCSSOverridesURL()))
        css += *overrides;
    if (std::optional<QString> colors = readURL(themeCSSColorsURL()))
        css += *colors;
    if (std::optional<QString> printing = readURL(themeCSSPrintingURL()))
        css += isPrintTheme() ? *printing : QStringLiteral("@media print {\n%1\n}").arg(*printing);
    // A page with no sheets gets a comment in place of an empty style element.
    if (css.isEmpty())
        return QStringLiteral("  <!-- No CSS was generated -->");

    const QVariantMap attributes = exportAttributes();
    const QVariant fontValue = attributes.value(ExportAttribute::FontFamily);
    const QFont font = fontValue.canConvert<QFont>() && fontValue.isValid() ? fontValue.value<QFont>()
                                                                             : FontManager::sharedFontManager().currentFont();
    // A font sized in pixels has no point size; 16 pixels give 12 points.
    double pointSize = font.pointSizeF();
    if (pointSize <= 0 && font.pixelSize() > 0)
        pointSize = font.pixelSize() * 0.75;  // a font sized in pixels: 96 pixels to 72 points
    const float width = float(numberAttribute(attributes, ExportAttribute::ContentWidth,
                                              QuilloUserDefaults::standardUserDefaults().currentTextWidth()));

    replaceAllOccurrencesOf(ExportAttribute::FontFamily, css, font.family());
    // The size as a percentage of 16 points: 12 points gives 12 × 0.0625 × 100 = "75.0".
    replaceAllOccurrencesOf(ExportAttribute::FontSize, css, QString::asprintf("%.1f", pointSize * 0.0625 * 100));
    replaceAllOccurrencesOf(ExportAttribute::ContentWidth, css, pixels(width));
    // Top and bottom margins default to 0 pixels, left and right to 50.
    replaceAllOccurrencesOf(ExportAttribute::TopMargin, css, pixels(numberAttribute(attributes, ExportAttribute::TopMargin, 0)));
    replaceAllOccurrencesOf(ExportAttribute::BottomMargin, css,
                            pixels(numberAttribute(attributes, ExportAttribute::BottomMargin, 0)));
    replaceAllOccurrencesOf(ExportAttribute::LeftMargin, css, pixels(numberAttribute(attributes, ExportAttribute::LeftMargin, 50)));
    replaceAllOccurrencesOf(ExportAttribute::RightMargin, css,
                            pixels(numberAttribute(attributes, ExportAttribute::RightMargin, 50)));
    return QStringLiteral("  <style type=\"text/css\">\n%1\n  </style>").arg(css);
}

std::optional<QString> QuilloExportTheme::getContentFromBundleFile(const QString& name, const QString& extension)
{
    return readURL(resourceURL(name, extension));
}

qsizetype QuilloExportTheme::replaceAllOccurrencesOf(const QString& placeholder, QString& text, const QString& replacement)
{
    // An empty placeholder would match at every index; it replaces nothing and counts 0.
    if (placeholder.isEmpty())
        return 0;
    qsizetype count = 0;
    qsizetype from = 0;
    while ((from = text.indexOf(placeholder, from, Qt::CaseInsensitive)) >= 0) {
        text.replace(from, placeholder.length(), replacement);
        // The search resumes past the inserted text, so a replacement that contains the
        // placeholder is not replaced again; matching ignores case.
        from += replacement.length();
        ++count;
    }
    return count;
}

// Copied under the mutex, since renders read the attributes from a worker thread.
QVariantMap QuilloExportTheme::exportAttributes() const { return lockedCopy(m_mutex, m_exportAttributes); }
void QuilloExportTheme::setExportAttributes(const QVariantMap& attributes)
{
    lockedAssign(m_mutex, m_exportAttributes, attributes);
}

QString QuilloExportTheme::exportTitle() const { return lockedCopy(m_mutex, m_exportTitle); }
void QuilloExportTheme::setExportTitle(const QString& title) { lockedAssign(m_mutex, m_exportTitle, title); }

QUrl QuilloExportTheme::resourceURL(const QString& name, const QString& extension)
{
    return platform::Bundle::main().urlForResource(name, extension, resourceSubdirectory());
}

std::optional<QString> QuilloExportTheme::readURL(const QUrl& url)
{
    // Remote, empty or unreadable URLs give nothing; the bytes are read as UTF-8.
    if (url.isEmpty() || !url.isLocalFile())
        return std::nullopt;
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}
