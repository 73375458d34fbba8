// Export themes: templates and stylesheets of the bundle, placeholders, head tags and titles.

#include "ExportTestSupport.h"

#include "editor/settings/QuilloUserDefaults.h"
#include "editor/themes/QuilloThemeController.h"
#include "export/QuilloExportThemeVariants.h"
#include "platform/Bundle.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QTemporaryDir>

namespace {

// Shaped like the engine's output: a head holding two meta tags and a body holding one paragraph,
// so tests can see which parts land in [HEAD_TAGS] and [CONTENT].
const QString engineDocument = QStringLiteral(
    "<!DOCTYPE html>\n<html>\n<head>\n\t<meta charset=\"utf-8\"/>\n\t<meta name=\"author\" content=\"Me\"/>\n</head>\n"
    "<body>\n\n<p>Body text</p>\n\n</body>\n</html>");

// A theme whose template and stylesheets are files of the test.
template <class Base>
class FileTheme : public Base {
public:
    // Each theme has its own temporary folder for its files, removed together with the theme.
    QTemporaryDir dir;
    QString templateText;
    QString overridesText;
    // The template file is written anew on every request, so a change to templateText takes effect
    // on the next page.
    QUrl themeTemplateURL() const override { return write("template.html", templateText); }
    // A null string gives no overrides file; an empty but non-null string still writes one.
    QUrl themeCSSOverridesURL() const override { return overridesText.isNull() ? QUrl() : write("overrides.css", overridesText); }
    QUrl themeCSSColorsURL() const override { return {}; }

private:
    QUrl write(const char* name, const QString& text) const
    {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.toUtf8());
        return QUrl::fromLocalFile(file.fileName());
    }
};

// Runs from the first "<style" up to, but not including, the first "</style>"; empty if either is
// missing or the closing tag comes first.
QString styleBlock(const QString& page)
{
    const qsizetype from = page.indexOf(QStringLiteral("<style"));
    const qsizetype to = page.indexOf(QStringLiteral("</style>"));
    return from >= 0 && to > from ? page.mid(from, to - from) : QString();
}

} // namespace

TEST(ExportTheme, PreviewPageHasEveryPlaceholderFilled)
{
    QuilloThemeController::sharedThemeController().setupDarkTheme();
    QuilloPreviewExportTheme theme;
    QFont font(QStringLiteral("Test Serif"));
    // 18 points appears as "112.5%": 18 / 16 = 1.125, with 16 points giving 100, as a later test
    // shows.
    font.setPointSizeF(18);
    theme.setExportAttributes({{ExportAttribute::FontFamily, font},
                               {ExportAttribute::ContentWidth, 640.4},
                               {ExportAttribute::TopMargin, 0.0},
                               {ExportAttribute::BottomMargin, 0.0},
                               {ExportAttribute::LeftMargin, 12.0},
                               {ExportAttribute::RightMargin, 0.0}});
    const std::optional<QString> page = theme.stringByAddingThemeToString(engineDocument);
    ASSERT_TRUE(page);
    for (const char* placeholder : {"[HEAD_TAGS]", "[CONTENT]", "[QUILLO_CSS]", "[FONT_FAMILY]", "[FONT_SIZE]",
                                    "[CONTENT_WIDTH]", "[TOP_MARGIN]", "[LEFT_MARGIN]", "[RIGHT_MARGIN]", "[BOTTOM_MARGIN]"})
        EXPECT_FALSE(page->contains(QString::fromLatin1(placeholder), Qt::CaseInsensitive)) << placeholder;
    EXPECT_TRUE(page->contains(QStringLiteral("<meta name=\"author\" content=\"Me\"/>")));
    EXPECT_TRUE(page->contains(QStringLiteral("<p>Body text</p>")));
    EXPECT_FALSE(page->contains(QStringLiteral("<title>"))) << "the preview uses no title";
    const QString css = styleBlock(*page);
    EXPECT_TRUE(css.contains(QStringLiteral("\"Test Serif\"")));
    EXPECT_TRUE(css.contains(QStringLiteral("112.5%")));
    EXPECT_TRUE(css.contains(QStringLiteral("max-width: 640px")));
    EXPECT_TRUE(css.contains(QStringLiteral("padding: 0px 0px 0px 12px")));
    EXPECT_TRUE(css.contains(QStringLiteral("@media print {"))) << "printing styles only for print media";
    EXPECT_TRUE(css.contains(QStringLiteral("#1a1a1a"))) << "the dark theme's colours";
    QuilloThemeController::sharedThemeController().setupLightTheme();
    // Rendered again with the same theme object after switching to the light theme, so the colours
    // are read at render time rather than when the theme is built.
    const QString light = styleBlock(*theme.stringByAddingThemeToString(engineDocument));
    EXPECT_TRUE(light.contains(QStringLiteral("#f2f2f2"))) << "colours are chosen anew for every page";
}

TEST(ExportTheme, PreviewPicturesLoadAsTheyComeNearTheView)
{
    // The preview shows once its page has loaded; pictures far from the view must not hold that
    // up. Only picture tags change: text that merely mentions one stays as it was.
    QuilloPreviewExportTheme theme;
    // The cases cover an upper-case tag with a newline before its attribute and a bare <img/>,
    // escaped text and look-alike tags that must not change, and a tag cut off at the end of the
    // body.
    struct Case {
        const char* body;
        const char* expected;
    } cases[] = {
        {"<p><img src=\"a.png\" alt=\"a\" /></p>", "<p><img loading=\"lazy\" src=\"a.png\" alt=\"a\" /></p>"},
        {"<IMG\nsrc=b.png><img/>", "<IMG loading=\"lazy\"\nsrc=b.png><img loading=\"lazy\"/>"},
        {"<p>&lt;img src=x&gt; <imgx> <image></p>", "<p>&lt;img src=x&gt; <imgx> <image></p>"},
        {"<p>ends in <img", "<p>ends in <img"},
    };
    for (const Case& c : cases) {
        const QString html = QStringLiteral("<html><head></head><body>\n%1\n</body></html>").arg(QString::fromUtf8(c.body));
        const std::optional<QString> page = theme.stringByAddingThemeToString(html);
        ASSERT_TRUE(page) << c.body;
        EXPECT_TRUE(page->contains(QString::fromUtf8(c.expected))) << c.body << "\n" << qPrintable(*page);
    }
}

TEST(ExportTheme, DefaultsComeFromTheEditorFontSettingsAndFiftyPixelSideMargins)
{
    // The editor's text width supplies the default content width, 500px here.
    QuilloUserDefaults::standardUserDefaults().setCurrentTextWidth(500);
    FileTheme<QuilloExportTheme> theme;
    theme.templateText = QStringLiteral("[QUILLO_CSS]");
    // Placeholders in the stylesheet are matched regardless of case ([font_size], [Left_Margin]),
    // unlike those of the template.
    theme.overridesText = QStringLiteral("size:[font_size];w:[CONTENT_WIDTH];m:[TOP_MARGIN] [RIGHT_MARGIN] [BOTTOM_MARGIN] [Left_Margin];");
    const QString css = *theme.stringByAddingThemeToString(QString());
    // Default margins: 0 at the top and bottom and 50px on each side.
    EXPECT_TRUE(css.contains(QStringLiteral("w:500px;m:0px 50px 0px 50px;"))) << qPrintable(css);

    QFont sixteen(QStringLiteral("Any"));
    sixteen.setPointSizeF(16);
    theme.setExportAttributes({{ExportAttribute::FontFamily, sixteen}});
    // A 16-point font gives 100.0, the number alone; any "%" comes from the stylesheet text around
    // it.
    EXPECT_TRUE(theme.stringByAddingThemeToString(QString())->contains(QStringLiteral("size:100.0;")));
}

TEST(ExportTheme, TemplatePlaceholdersAreCaseSensitiveAndReplacedOnce)
{
    FileTheme<QuilloPreviewExportTheme> theme;
    // Lower-case [content] stays as written, and only the first [CONTENT] is replaced.
    theme.templateText = QStringLiteral("<head>[HEAD_TAGS]</head>[content]|[CONTENT]|[CONTENT]");
    const QString page = *theme.stringByAddingThemeToString(engineDocument);
    // The head's inner text is used as it is, starting with its newline and tab.
    EXPECT_TRUE(page.startsWith(QStringLiteral("<head>\n\t<meta charset")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("[content]|<p>Body text</p>|[CONTENT]"))) << qPrintable(page);
}

TEST(ExportTheme, TemplateWithoutHeadOrContentPlaceholdersGetsNeither)
{
    FileTheme<QuilloFileExportTheme> theme;
    theme.setExportTitle(QStringLiteral("Essay"));
    theme.templateText = QStringLiteral("<html><body>fixed</body></html>");
    // The output is the template exactly: with no [HEAD_TAGS] there is nowhere for the title to
    // go.
    EXPECT_EQ(*theme.stringByAddingThemeToString(engineDocument), QStringLiteral("<html><body>fixed</body></html>"));
}

TEST(ExportTheme, FileAndPrintThemesPutTheTitleBeforeTheHeadUnlessItHasOne)
{
    // The cases: an engine head gets the title before its tags; a head with its own title keeps it
    // and gets no other; with no head or an empty head only the title is left. Each expected head
    // drops the final newline of the document's head.
    struct Case {
        QString document;
        QString head;
    } cases[] = {
        {engineDocument,
         QStringLiteral("  <title>Essay &amp; Notes</title>\n\n\t<meta charset=\"utf-8\"/>\n\t<meta name=\"author\" content=\"Me\"/>")},
        {QStringLiteral("<head>\n<title>Own</title>\n</head><body>x</body>"), QStringLiteral("\n<title>Own</title>")},
        {QStringLiteral("<p>no head at all</p>"), QStringLiteral("  <title>Essay &amp; Notes</title>\n")},
        {QStringLiteral("<head>\n</head><body>x</body>"), QStringLiteral("  <title>Essay &amp; Notes</title>\n")},
    };
    for (const Case& c : cases) {
        FileTheme<QuilloFileExportTheme> file;
        FileTheme<QuilloPrintExportTheme> print;
        // Both themes are reached through the common base so that the same title is set the same
        // way on each.
        for (QuilloExportTheme* theme : {static_cast<QuilloExportTheme*>(&file), static_cast<QuilloExportTheme*>(&print)}) {
            theme->setExportTitle(QStringLiteral("Essay & Notes"));
        }
        file.templateText = print.templateText = QStringLiteral("<head>[HEAD_TAGS]</head>");
        EXPECT_EQ(*file.stringByAddingThemeToString(c.document), QStringLiteral("<head>%1</head>").arg(c.head)) << qPrintable(c.document);
        EXPECT_EQ(*print.stringByAddingThemeToString(c.document), QStringLiteral("<head>%1</head>").arg(c.head));
    }
    FileTheme<QuilloPreviewExportTheme> preview;
    preview.templateText = QStringLiteral("<head>[HEAD_TAGS]</head>");
    // The preview adds no title, so with no head in the document [HEAD_TAGS] becomes nothing.
    EXPECT_EQ(*preview.stringByAddingThemeToString(QStringLiteral("<p>no head</p>")), QStringLiteral("<head></head>"));
}

TEST(ExportTheme, PrintThemeHasNoColoursAndPrintsItsStylesForEveryMedium)
{
    QuilloPrintExportTheme theme;
    EXPECT_TRUE(theme.isPrintTheme());
    EXPECT_TRUE(theme.themeCSSColorsURL().isEmpty());
    EXPECT_TRUE(theme.themeCSSOverridesURL().isEmpty());
    const QString css = theme.themeCSS();
    // Without an @media print wrapper, these styles apply on every medium, not only when printing.
    EXPECT_FALSE(css.contains(QStringLiteral("@media print")));
    EXPECT_TRUE(css.contains(QStringLiteral("#wrapper { position: static")));
    EXPECT_FALSE(css.contains(QStringLiteral("#2a6db0"))) << "no theme colours";
}

TEST(ExportTheme, TextThatMentionsPlaceholdersIsNeverTakenForOne)
{
    FileTheme<QuilloFileExportTheme> theme;
    // A title and body that mention placeholders show that text inserted into the template is not
    // searched again.
    theme.setExportTitle(QStringLiteral("About [CONTENT]"));
    theme.templateText = QStringLiteral("<head>[HEAD_TAGS]</head><body>[CONTENT]</body>[QUILLO_CSS]");
    const QString page = *theme.stringByAddingThemeToString(
        QStringLiteral("<body>\nWrite [QUILLO_CSS] and [HEAD_TAGS] in a template.\n</body>"));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>About [CONTENT]</title>")));
    // The body's leading and trailing newlines are dropped, and the stylesheet that follows begins
    // with two spaces.
    EXPECT_TRUE(page.contains(QStringLiteral("<body>Write [QUILLO_CSS] and [HEAD_TAGS] in a template.</body>  <style")))
        << qPrintable(page);
}

TEST(ExportTheme, MissingTemplateGivesNothingAndMissingStylesheetsAComment)
{
    QTemporaryDir empty;
    const QString saved = platform::Bundle::main().resourcePath();
    // Points the bundle at an empty folder so that neither the template nor the stylesheets can be
    // found.
    platform::Bundle::main().setResourcePath(empty.path());
    QuilloPreviewExportTheme theme;
    EXPECT_FALSE(theme.stringByAddingThemeToString(engineDocument).has_value());
    EXPECT_EQ(theme.themeCSS(), QStringLiteral("  <!-- No CSS was generated -->"));
    platform::Bundle::main().setResourcePath(saved);
    // The same theme object renders again after the resource path is restored, so resources are
    // looked up on each call.
    EXPECT_TRUE(theme.stringByAddingThemeToString(engineDocument).has_value());
}

TEST(ExportTheme, ReplaceAllOccurrencesIgnoresCaseAndCounts)
{
    QString text = QStringLiteral("[A] [a] x [A]");
    // Returns the number of replacements; the inserted text contains "[a]" but is not searched
    // again, so there are exactly three.
    EXPECT_EQ(QuilloExportTheme::replaceAllOccurrencesOf(QStringLiteral("[a]"), text, QStringLiteral("[a][a]")), 3);
    EXPECT_EQ(text, QStringLiteral("[a][a] [a][a] x [a][a]"));
}
