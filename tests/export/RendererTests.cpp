// The engine renderers: option bits, formats, themes, delivery on the main thread, stopping.

#include "ExportTestSupport.h"

#include "export/QuilloEngineRenderer.h"
#include "export/QuilloExportThemeVariants.h"
#include "export/Utf8PieceDecoder.h"
#include "engine/markdown.hpp"
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QStringDecoder>
#include <QThread>
#include <QtGlobal>

#include <atomic>

namespace {

// Records what reaches the engine, then converts for real.
template <class Base>
class RecordingRenderer : public Base {
public:
    // Tests the engine-backed renderers through renderString, whose completion arrives later on
    // the main thread and is awaited with testsupport::waitUntil. RecordingRenderer overrides
    // convert to log each source, option mask and format sent to the engine and then forwards to
    // the real conversion, so tests can compare the mask with fixed values and the output with
    // markdown::convert_markdown_text called directly. Further tests cover export themes wrapping
    // the output, Utf8PieceDecoder matched against QStringDecoder, engine warnings reaching the
    // log, and stopping, replacing or dropping a renderer while a job is under way.
    struct Call {
        QByteArray source;
        quint64 options;
        int format;
    };
    // Returns a copy taken under the lock, so the caller never reads the vector while convert
    // appends to it.
    std::vector<Call> calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

protected:
    std::optional<QString> convert(const QByteArray& source, quint64 options, int format) const override
    {
        {
            QMutexLocker lock(&m_mutex);
            // The lock is released before the real conversion, so calls() is not held up for the
            // length of a conversion.
            m_calls.push_back({source, options, format});
        }
        return Base::convert(source, options, format);
    }

private:
    // convert is const, so the mutex and the log it guards are mutable.
    mutable QMutex m_mutex;
    mutable std::vector<Call> m_calls;
};

// Starts one render and waits for its completion; the result is nullopt when the render fails or
// the wait times out.
std::optional<QString> renderOnce(const std::shared_ptr<QuilloEngineRenderer>& renderer, const QString& text)
{
    bool done = false;
    std::optional<QString> result;
    renderer->renderString(text, [&](std::optional<RenderOutput> output) {
        result = renderedText(output);
        done = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
    return result;
}

} // namespace

TEST(Renderer, OptionBitsDependOnTableOfContentsAnywhereInTheText)
{
    struct Case {
        const char* source;
        quint64 bits;
    } cases[] = {
        {"# Title\n\n{{TOC}}\n\nText.\n", 0x20832},
        {"Inline `{{TOC}}` in code\n", 0x20832},
        {"# Title\n\nNo contents here.\n", 0x20872},
        {"{{toc}} is another text\n", 0x20872},
        {"", 0x20872},
    };
    for (const Case& c : cases) {
        // A fresh renderer for each case, so calls() holds that case's single render.
        auto renderer = std::make_shared<RecordingRenderer<QuilloHTMLRenderer>>();
        renderOnce(renderer, QString::fromUtf8(c.source));
        ASSERT_EQ(renderer->calls().size(), 1u) << c.source;
        EXPECT_EQ(renderer->calls()[0].options, c.bits) << c.source;
        EXPECT_EQ(renderer->calls()[0].format, 1);
        // The engine receives the text's UTF-8 bytes unchanged.
        EXPECT_EQ(renderer->calls()[0].source, QByteArray(c.source));
    }
}

TEST(Renderer, HeadingsGetIdsOnlyWhenTheTextAsksForContents)
{
    auto renderer = std::make_shared<QuilloHTMLRenderer>();
    // One renderer serves both renders; only the text decides whether headings get ids.
    const std::optional<QString> with = renderOnce(renderer, QStringLiteral("# Heading One\n\n{{TOC}}\n"));
    const std::optional<QString> without = renderOnce(renderer, QStringLiteral("# Heading One\n\nText.\n"));
    ASSERT_TRUE(with && without);
    EXPECT_TRUE(with->contains(QStringLiteral("<h1 id=\""))) << qPrintable(*with);
    EXPECT_TRUE(without->contains(QStringLiteral("<h1>Heading One</h1>"))) << qPrintable(*without);
}

TEST(Renderer, WithoutThemeDeliversTheEngineDocumentUnchangedOnTheMainThread)
{
    auto renderer = std::make_shared<QuilloHTMLRenderer>();
    std::atomic<bool> onMain = false;
    std::optional<QString> html;
    bool done = false;
    // The "Title: Café" metadata line must become the document's <title>.
    renderer->renderString(QStringLiteral("Title: Café\n\nSome *text* and “quotes”.\n"), [&](std::optional<RenderOutput> output) {
        onMain = platform::Dispatch::isMainThread();
        html = renderedText(output);
        done = true;
    });
    // Checked right after the call, before any event has run.
    EXPECT_FALSE(done) << "the completion runs later, not inside renderString";
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(html);
    // With no theme the engine's complete document is delivered, from doctype to </html>.
    EXPECT_TRUE(html->startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_TRUE(html->contains(QStringLiteral("<title>Café</title>")));
    EXPECT_TRUE(html->contains(QStringLiteral("<em>text</em>")));
    EXPECT_TRUE(html->contains(QStringLiteral("“quotes”")));
    EXPECT_TRUE(html->trimmed().endsWith(QStringLiteral("</html>")));
}

TEST(Renderer, EmptySourceDeliversWhatTheEngineGives)
{
    auto renderer = std::make_shared<QuilloHTMLRenderer>();
    const std::optional<QString> html = renderOnce(renderer, QString());
    ASSERT_TRUE(html.has_value());
    // Compared with the engine called directly with the mask for text without {{TOC}} and format
    // 1.
    EXPECT_EQ(*html, QString::fromStdString(markdown::convert_markdown_text("", 0x20872, 1)));
}

TEST(Renderer, BlankLinesRenderAsTheEngineGivesThemNotAsAFailure)
{
    auto renderer = std::make_shared<QuilloHTMLRenderer>();
    // Text made only of line breaks and spaces still yields a value.
    const std::optional<QString> html = renderOnce(renderer, QStringLiteral("\n\n   \n"));
    ASSERT_TRUE(html.has_value());
    EXPECT_EQ(*html, QString::fromStdString(markdown::convert_markdown_text("\n\n   \n", 0x20872, 1)));
}

// A text of several megabytes comes from the engine in pieces of about a megabyte; decoded as
// they come, they make the text the engine writes whole.
TEST(Renderer, ALongTextDecodedPieceByPieceIsTheWholeText)
{
    QString source;
    // 80000 paragraphs with characters of two, three and four UTF-8 bytes.
    for (int i = 0; i < 80000; ++i)
        source += QStringLiteral("Caf\u00e9 \u201cquoted\u201d %1 \U0001F600 *x*\n\n").arg(i);
    auto renderer = std::make_shared<QuilloHTMLRenderer>();
    const std::optional<QString> html = renderOnce(renderer, source);
    ASSERT_TRUE(html.has_value());
    const QByteArray utf8 = source.toUtf8();
    const std::string whole = markdown::convert_markdown_text(std::string_view(utf8.constData(), size_t(utf8.size())), 0x20872, 1);
    // 3 << 20 is 3145728 bytes, so the output spans several pieces.
    ASSERT_GT(whole.size(), std::size_t{3} << 20);
    // EXPECT_TRUE on == keeps a failure from printing both multi-megabyte strings.
    EXPECT_TRUE(*html == QString::fromStdString(whole));
}

// Pieces cut anywhere, inside characters of two, three and four bytes and inside bytes that are
// not UTF-8, decode to the text and the error the whole decoded at once gives.
TEST(Renderer, Utf8CutIntoPiecesDecodesAsTheWhole)
{
    const QByteArray texts[] = {
        QByteArray("a\xC3\xA9" "b\xE2\x80\x9C\xF0\x9F\x98\x80z"),
        QByteArray("x\x80\xC3\xE2\x80y\xC0\xAF\xF0\x9F\x98"),  // stray, cut short, overlong, ends unfinished
        QByteArray("\xE2\x80\x9C\xE2\x80\x9D"),
    };
    for (const QByteArray& text : texts) {
        // Decoding the whole array at once gives the reference text and whether the input was
        // valid UTF-8.
        QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString expected = whole.decode(text);
        const bool expectedUtf8 = !whole.hasError();
        // Every i <= j splits the text into three pieces, any of which may be empty; the first
        // text's 12 bytes give 13 × 14 / 2 = 91 splits.
        for (qsizetype i = 0; i <= text.size(); ++i)
            for (qsizetype j = i; j <= text.size(); ++j) {
                Utf8PieceDecoder decoder;
                decoder.add(QByteArrayView(text).first(i));
                decoder.add(QByteArrayView(text).sliced(i, j - i));
                decoder.add(QByteArrayView(text).sliced(j));
                QString decoded;
                // finish must report valid UTF-8 exactly when the whole-array decode had no error.
                EXPECT_EQ(decoder.finish(decoded), expectedUtf8) << text.toHex().constData() << " " << i << " " << j;
                EXPECT_EQ(decoded, expected) << text.toHex().constData() << " " << i << " " << j;
            }
    }
}

// The engine's problems reach the log; one that leaves the text incomplete fails the render.
TEST(Renderer, AFormatTheEngineCannotWriteFailsTheRenderAndIsLogged)
{
    // Static because qInstallMessageHandler takes a plain function pointer, so the handler lambda
    // cannot capture.
    static QMutex logMutex;
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // Only warnings in the quillo.export.engine category are kept.
        if (type == QtWarningMsg && QByteArray(context.category) == "quillo.export.engine") {
            QMutexLocker lock(&logMutex);
            logged << text;
        }
    });
    class UnknownFormatRenderer : public QuilloEngineRenderer {
    public:
        // A format number the engine does not know, so its output is incomplete.
        qint64 engineFormat() const override { return 99; }
    };
    const std::optional<QString> text = renderOnce(std::make_shared<UnknownFormatRenderer>(), QStringLiteral("Text\n"));
    // The previous handler is restored before any assertion can return early.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(text.has_value());
    QMutexLocker lock(&logMutex);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("unknown output format 99"))) << logged[0].toStdString();
}

TEST(Renderer, ThemeWrapsTheEngineDocument)
{
    auto renderer = std::make_shared<QuilloHTMLRenderer>();
    auto theme = std::make_shared<QuilloPreviewExportTheme>();
    renderer->setExportTheme(theme);
    const std::optional<QString> page = renderOnce(renderer, QStringLiteral("Hello *world*\n"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->contains(QStringLiteral("id=\"wrapper\"")));
    EXPECT_TRUE(page->contains(QStringLiteral("<p>Hello <em>world</em></p>")));
    EXPECT_TRUE(page->contains(QStringLiteral("<style type=\"text/css\">")));
    // The template's [CONTENT] placeholder must be replaced.
    EXPECT_FALSE(page->contains(QStringLiteral("[CONTENT]")));
    // The engine's own bare body opening must not appear, so the paragraph sits inside the theme's
    // markup.
    EXPECT_FALSE(page->contains(QStringLiteral("<body>\n\n<p>")));
}

TEST(Renderer, StopBeforeDeliveryCallsNothing)
{
    auto renderer = std::make_shared<QuilloHTMLRenderer>();
    int calls = 0;
    renderer->renderString(QStringLiteral("Text\n"), [&](std::optional<RenderOutput>) { ++calls; });
    // Stopped right after starting, while the job may still be running.
    renderer->stopRenderer();
    // Give the job ample time to finish and its delivery to run.
    testsupport::waitUntil([] { return false; }, 500);
    EXPECT_EQ(calls, 0);
    // Stopping also clears the stored completion.
    EXPECT_FALSE(renderer->completionBlock());
}

TEST(Renderer, TwoRendersBackToBackBothReachTheSecondCompletion)
{
    auto renderer = std::make_shared<QuilloHTMLRenderer>();
    int first = 0;
    QStringList second;
    renderer->renderString(QStringLiteral("one\n"), [&](std::optional<RenderOutput>) { ++first; });
    // The second call replaces the stored completion, so both results reach it and the first
    // completion never runs.
    renderer->renderString(QStringLiteral("two\n"), [&](std::optional<RenderOutput> output) {
        second << renderedText(output).value_or(QString());
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return second.size() == 2; }));
    EXPECT_EQ(first, 0);
    // Sorted so the checks do not depend on which render is delivered first.
    second.sort();
    EXPECT_TRUE(second[0].contains(QStringLiteral("<p>one</p>")));
    EXPECT_TRUE(second[1].contains(QStringLiteral("<p>two</p>")));
}

TEST(Renderer, RendererLetGoStillFinishesItsJob)
{
    bool done = false;
    {
        // The shared pointer goes out of scope before the job ends; the render must still deliver.
        auto renderer = std::make_shared<QuilloHTMLRenderer>();
        renderer->renderString(QStringLiteral("kept alive\n"), [&](std::optional<RenderOutput> output) {
            done = renderedText(output).has_value();
        });
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
}

TEST(Renderer, LaTeXRendererUsesFormatThreeWithTheSameBits)
{
    auto renderer = std::make_shared<RecordingRenderer<QuilloLaTeXRenderer>>();
    bool done = false;
    std::optional<QString> latex;
    renderer->renderString(QStringLiteral("# Title\n\n{{TOC}}\n"), [&](std::optional<RenderOutput> output) {
        latex = renderedText(output);
        done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    ASSERT_EQ(renderer->calls().size(), 1u);
    EXPECT_EQ(renderer->calls()[0].format, 3);
    // LaTeX gets the same mask as HTML for text containing {{TOC}}.
    EXPECT_EQ(renderer->calls()[0].options, QuilloEngineRenderer::optionsWithTableOfContents);
    // Until the engine writes LaTeX, a render of a non-empty text delivers nothing.
    EXPECT_EQ(latex.has_value(), exporttest::engineWritesLaTeX());
}

TEST(Renderer, ThemeWithoutTemplateMakesTheRenderFail)
{
    class MissingTemplateTheme : public QuilloPreviewExportTheme {
    public:
        // The template URL points to a file that does not exist.
        QUrl themeTemplateURL() const override { return QUrl::fromLocalFile(QStringLiteral("/nonexistent/template.html")); }
    };
    auto renderer = std::make_shared<QuilloHTMLRenderer>();
    renderer->setExportTheme(std::make_shared<MissingTemplateTheme>());
    bool done = false;
    // Starts holding a value, so the check below shows that nullopt was actually delivered.
    std::optional<RenderOutput> result = RenderOutput(QString());
    renderer->renderString(QStringLiteral("Text\n"), [&](std::optional<RenderOutput> output) {
        result = std::move(output);
        done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    EXPECT_FALSE(result.has_value());
}
