// The live preview in a real web view: notices, the page it loads, scrolling, links, dismissal
// and access to local files that could not be read.

#include "ExportTestSupport.h"

#include "export/ExportResourceAccess.h"
#include "export/MarkdownPreviewController.h"
#include "editor/themes/QuilloThemeController.h"
#include "peers/RawPeer.h"
#include "platform/Bundle.h"
#include "support/ChildTest.h"
#include "support/WebPageSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QScopeGuard>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cmath>
#include <csignal>

namespace {

QVariant evaluate(QWebEngineView* view, const QString& script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    testsupport::waitUntil([&] { return done; }, 10000);
    return result;
}

// The words shown in place of the page, when they show.
QString notDrawnMessage(MarkdownPreviewController& controller)
{
    auto* label = controller.view()->findChild<QLabel*>(QStringLiteral("PreviewNotDrawn"));
    return label && label->isVisible() ? label->text() : QString();
}

const QStringList previewNotices = {PreviewNotification::WillStartLoading, PreviewNotification::DidStopLoading,
                                    PreviewNotification::DidAppear};

struct ShownPreview {
    exporttest::DocumentWindow document;
    std::unique_ptr<MarkdownPreviewController> controller = MarkdownPreviewController::markdownPreviewController();
    QList<QUrl> opened;

    explicit ShownPreview(bool saved = true) : document(saved)
    {
        auto* layout = new QVBoxLayout(document.window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller->view());
        controller->setURLOpener([this](const QUrl& url) { opened << url; });
        document.window->show();
    }
};

// Two hundred paragraphs, several screens of page, presented as if the editor's 4000 points of
// text were scrolled to `offset`.
void presentLongText(ShownPreview& preview, double offset)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Paragraph %1 with some words to fill the page.\n\n").arg(i);
    preview.controller->setContentHeight(4000);
    preview.controller->setContentOffset(offset);
    preview.controller->presentWithMarkdown(text, QRect(0, 0, 700, 500));
}

} // namespace

TEST(Preview, PostsItsNoticesWithTheWindowAndLoadsTheThemedPage)
{
    ShownPreview preview;
    exporttest::NotificationRecorder recorder(previewNotices);
    preview.controller->setContentWidth(480);
    preview.controller->presentWithMarkdown(QStringLiteral("# Preview Title\n\nSome *emphasis* here.\n"),
                                            QRect(0, 0, 700, 500));
    ASSERT_EQ(recorder.count(PreviewNotification::WillStartLoading), 1) << "posted at once";
    EXPECT_EQ(recorder.first(PreviewNotification::WillStartLoading)->object, static_cast<const QWidget*>(preview.document.window.get()));
    ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidStopLoading));
    EXPECT_EQ(recorder.first(PreviewNotification::DidStopLoading)->object, static_cast<const QWidget*>(preview.document.window.get()));
    EXPECT_TRUE(preview.controller->previewLoaded());

    QWebEngineView* view = preview.controller->webView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(evaluate(view, QStringLiteral("document.querySelector('#wrapper h1').textContent")).toString(),
              QStringLiteral("Preview Title"));
    EXPECT_EQ(evaluate(view, QStringLiteral("getComputedStyle(document.getElementById('content')).maxWidth")).toString(),
              QStringLiteral("480px"));
    EXPECT_TRUE(preview.controller->processedContent().contains(QStringLiteral("<em>emphasis</em>")));

    // The page shows, and fades in, as soon as its text is read: the end of its load and the end
    // of the fade-in come in either order. Both are waited for, and what was posted until both
    // came is judged, whatever comes after.
    ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidAppear));
    QStringList names;
    for (const auto& posted : recorder.posted()) {
        names << posted.name;
        if (names.contains(PreviewNotification::DidStopLoading) && names.contains(PreviewNotification::DidAppear))
            break;
    }
    EXPECT_EQ(names.first(), PreviewNotification::WillStartLoading);
    EXPECT_EQ(names.count(PreviewNotification::WillStartLoading), 1);
    EXPECT_EQ(names.count(PreviewNotification::DidStopLoading), 1) << "one page loaded";
    EXPECT_EQ(names.count(PreviewNotification::DidAppear), 1);
    EXPECT_EQ(recorder.first(PreviewNotification::DidAppear)->object, static_cast<const QWidget*>(preview.document.window.get()));
}

TEST(Preview, ThePagesScrollerTakesTheThemesColours)
{
    // The page scrolls in its own scroller, which the engine draws light or dark by the page's
    // colour scheme: a light bar down a dark page would be the one bright thing on the screen.
    const auto lightAgain = qScopeGuard([] { QuilloThemeController::sharedThemeController().setupLightTheme(); });
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark)
            QuilloThemeController::sharedThemeController().setupDarkTheme();
        else
            QuilloThemeController::sharedThemeController().setupLightTheme();
        ShownPreview preview;
        exporttest::NotificationRecorder recorder(previewNotices);
        presentLongText(preview, 0);
        ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidStopLoading));
        QWebEngineView* view = preview.controller->webView();
        EXPECT_EQ(evaluate(view, QStringLiteral("getComputedStyle(document.getElementById('wrapper')).colorScheme")).toString(),
                  dark ? QStringLiteral("dark") : QStringLiteral("light"));
    }
}

TEST(Preview, ScrollsTheWrapperToWhereTheEditorWas)
{
    ShownPreview preview;
    exporttest::NotificationRecorder recorder(previewNotices);
    presentLongText(preview, 2000);
    ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidStopLoading));
    QWebEngineView* view = preview.controller->webView();
    const double height = evaluate(view, QStringLiteral("document.getElementById('wrapper').scrollHeight")).toDouble();
    ASSERT_GT(height, 1000);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return evaluate(view, QStringLiteral("document.getElementById('wrapper').scrollTop")).toDouble() > 0;
    }));
    const double top = evaluate(view, QStringLiteral("document.getElementById('wrapper').scrollTop")).toDouble();
    EXPECT_NEAR(top, height / 2, 2.0);
}

TEST(Preview, ThePageShowsOnlyOnceScrolledToTheEditorsPlace)
{
    ShownPreview preview;
    exporttest::NotificationRecorder recorder(previewNotices);
    presentLongText(preview, 3000);
    ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidAppear));
    QWebEngineView* view = preview.controller->webView();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return evaluate(view, QStringLiteral("getComputedStyle(document.body).opacity")).toString() == QStringLiteral("1");
    }));
    EXPECT_GT(evaluate(view, QStringLiteral("document.getElementById('wrapper').scrollTop")).toDouble(), 0);

    // The same page as loaded, before the preview has scrolled it, draws nothing: its top
    // never shows on the way to the editor's place.
    QWebEngineView bare;
    bare.resize(700, 500);
    bare.show();
    bool loaded = false;
    QObject::connect(bare.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    bare.page()->setHtml(preview.controller->processedContent());
    ASSERT_TRUE(testsupport::waitUntil([&] { return loaded; }, 20000));
    EXPECT_EQ(evaluate(&bare, QStringLiteral("getComputedStyle(document.body).opacity")).toString(), QStringLiteral("0"));
    EXPECT_EQ(evaluate(&bare, QStringLiteral("document.getElementById('wrapper').scrollTop")).toDouble(), 0);
}

// The text shows once the page is read: a picture from a server that does not answer keeps the
// page loading (the bar's spinner turns), not blank.
TEST(Preview, ThePageShowsBeforeItsPicturesHaveCome)
{
    ShownPreview preview;
    auto server = std::make_unique<peers::RawPeer>();
    server->setHandler([](const peers::RecordedRequest&, int) { return peers::Reply().stall(); });
    exporttest::NotificationRecorder recorder(previewNotices);
    preview.controller->presentWithMarkdown(
        QStringLiteral("![slow](%1)\n\n[A link](https://example.org/away)\n\nThe words come first.\n")
            .arg(server->url(QStringLiteral("/slow.png")).toString()),
        QRect(0, 0, 700, 500));
    ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidAppear, 1, 20000));
    ASSERT_TRUE(server->waitForRequests(1));
    EXPECT_EQ(recorder.count(PreviewNotification::DidStopLoading), 0) << "the picture is still on its way";
    EXPECT_TRUE(preview.controller->isLoading());
    QWebEngineView* view = preview.controller->webView();
    EXPECT_TRUE(evaluate(view, QStringLiteral("document.body.classList.contains('quillo-shown')")).toBool());
    EXPECT_EQ(evaluate(view, QStringLiteral("document.querySelector('#wrapper p:last-child').textContent")).toString(),
              QStringLiteral("The words come first."));

    // A click on a link meanwhile leaves it loading, as it was.
    ASSERT_TRUE(websupport::clickElement(view, QStringLiteral("a")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !preview.opened.isEmpty(); }));
    testsupport::waitUntil([] { return false; }, 1000);
    EXPECT_TRUE(preview.controller->isLoading());
    EXPECT_EQ(recorder.count(PreviewNotification::DidStopLoading), 0);
    EXPECT_EQ(notDrawnMessage(*preview.controller), QString());

    // The server goes away: the load ends, and the page stays shown.
    server.reset();
    ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidStopLoading, 1, 20000));
    testsupport::waitUntil([] { return false; }, 500);
    EXPECT_EQ(recorder.count(PreviewNotification::DidStopLoading), 1);
    EXPECT_FALSE(preview.controller->isLoading());
    EXPECT_EQ(notDrawnMessage(*preview.controller), QString());
    EXPECT_EQ(recorder.count(PreviewNotification::DidAppear), 1);
    EXPECT_TRUE(evaluate(view, QStringLiteral("document.body.classList.contains('quillo-shown')")).toBool());
}

TEST(Preview, ClickedLinksToOtherPlacesLeaveThePreviewAndInPageLinksStay)
{
    ShownPreview preview;
    exporttest::NotificationRecorder recorder(previewNotices);
    preview.controller->presentWithMarkdown(
        QStringLiteral("[outside](https://example.org/away) and [inside](#top)\n"), QRect(0, 0, 700, 500));
    ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidStopLoading));

    evaluate(preview.controller->webView(), QStringLiteral("document.querySelectorAll('a')[1].click()"));
    testsupport::waitUntil([] { return false; }, 500);
    EXPECT_TRUE(preview.opened.isEmpty()) << "an in-page link stays in the preview";

    // A script's click on it is no click of the user's: nothing leaves.
    evaluate(preview.controller->webView(), QStringLiteral("document.querySelector('a').click()"));
    testsupport::waitUntil([] { return false; }, 500);
    EXPECT_TRUE(preview.opened.isEmpty()) << "a script opens nothing";

    // The user's click on a link to another site opens it outside, once; the page stays as it
    // is: the navigation it refused is no load of its own, failed or not.
    const QUrl away(QStringLiteral("https://example.org/away"));
    ASSERT_TRUE(websupport::clickElement(preview.controller->webView(), QStringLiteral("a")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !preview.opened.isEmpty(); }));
    testsupport::waitUntil([] { return false; }, 2000);
    EXPECT_EQ(preview.opened, QList<QUrl>{away});
    EXPECT_EQ(notDrawnMessage(*preview.controller), QString()) << "the page is not replaced by words";
    EXPECT_TRUE(preview.controller->webView()->isVisible());
    EXPECT_EQ(recorder.count(PreviewNotification::DidStopLoading), 1);
    EXPECT_FALSE(preview.controller->isLoading());
    EXPECT_EQ(evaluate(preview.controller->webView(), QStringLiteral("document.querySelectorAll('a').length")).toInt(), 2);
}

// A document may ask for a refresh to another page or to itself, at once or later: the preview
// never follows it, and the page stays as it was drawn.
TEST(Preview, ARefreshTheDocumentAsksForLeavesThePageAsItIs)
{
    for (const char* refresh : {"0; url=https://example.org/elsewhere", "1"}) {
        SCOPED_TRACE(refresh);
        ShownPreview preview;
        exporttest::NotificationRecorder recorder(previewNotices);
        preview.controller->presentWithMarkdown(
            QStringLiteral("# Refreshed\n\n<meta http-equiv=\"refresh\" content=\"%1\">\n\nWords.\n").arg(QLatin1String(refresh)),
            QRect(0, 0, 700, 500));
        ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidAppear));
        ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidStopLoading));
        testsupport::waitUntil([] { return false; }, 2500);
        EXPECT_EQ(notDrawnMessage(*preview.controller), QString());
        EXPECT_EQ(recorder.count(PreviewNotification::DidStopLoading), 1);
        EXPECT_FALSE(preview.controller->isLoading());
        EXPECT_TRUE(preview.opened.isEmpty()) << "a refresh is no click of the user's";
        EXPECT_EQ(evaluate(preview.controller->webView(), QStringLiteral("document.querySelector('h1').textContent")).toString(),
                  QStringLiteral("Refreshed"));
    }
}

// The keys a reader moves through a page with move the preview's page as soon as it shows,
// without a click in it first.
TEST(Preview, TheKeysOfAReaderMoveThePageFromTheStart)
{
    ShownPreview preview;
    exporttest::NotificationRecorder recorder(previewNotices);
    QApplication::setActiveWindow(preview.document.window.get());
    presentLongText(preview, 0);
    ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidAppear));
    QWebEngineView* view = preview.controller->webView();
    const auto top = [&] { return evaluate(view, QStringLiteral("document.getElementById('wrapper').scrollTop")).toDouble(); };
    const double bottom = evaluate(view, QStringLiteral("(function (w) { return w.scrollHeight - w.clientHeight; })"
                                                        "(document.getElementById('wrapper'))")).toDouble();
    ASSERT_GT(bottom, 2000);
    ASSERT_EQ(top(), 0);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && (focus == view || view->isAncestorOf(focus))) << "the page has the keys";

    enum Moves { Down, Up, ToBottom, ToTop };
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Moves moves;
    } steps[] = {
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier, Down},
        {"Space", Qt::Key_Space, Qt::NoModifier, Down},
        {"Down arrow", Qt::Key_Down, Qt::NoModifier, Down},
        {"Up arrow", Qt::Key_Up, Qt::NoModifier, Up},
        {"Page Up", Qt::Key_PageUp, Qt::NoModifier, Up},
        {"End", Qt::Key_End, Qt::NoModifier, ToBottom},
        {"Home", Qt::Key_Home, Qt::NoModifier, ToTop},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, ToBottom},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, ToTop},
    };
    for (const Step& step : steps) {
        const double before = top();
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        const bool moved = testsupport::waitUntil([&] {
            const double now = top();
            switch (step.moves) {
            case Down: return now > before;
            case Up: return now < before;
            case ToBottom: return std::abs(now - bottom) < 2;
            case ToTop: return now == 0;
            }
            return false;
        }, 5000);
        EXPECT_TRUE(moved) << step.name << ": from " << before << " to " << top();
    }
}

TEST(Preview, ContextMenuNeverOffersReload)
{
    ShownPreview preview;
    exporttest::NotificationRecorder recorder(previewNotices);
    preview.controller->presentWithMarkdown(QStringLiteral("Text\n"), QRect(0, 0, 700, 500));
    ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidStopLoading));
    QWebEnginePage* page = preview.controller->webView()->page();
    const QList<QAction*> defaults = {page->action(QWebEnginePage::Back), page->action(QWebEnginePage::Reload),
                                      page->action(QWebEnginePage::Copy)};
    const QList<QAction*> offered = preview.controller->contextMenuActions(defaults);
    EXPECT_EQ(offered, (QList<QAction*>{defaults[0], defaults[2]}));
}

TEST(Preview, DismissWhileRenderingLoadsNothingLater)
{
    ShownPreview preview;
    exporttest::NotificationRecorder recorder(previewNotices);
    preview.controller->presentWithMarkdown(QStringLiteral("Text\n"), QRect(0, 0, 700, 500));
    preview.controller->dismissPreview();
    testsupport::waitUntil([] { return false; }, 1500);
    EXPECT_EQ(recorder.count(PreviewNotification::WillStartLoading), 1);
    EXPECT_EQ(recorder.count(PreviewNotification::DidStopLoading), 0) << "no load was running";
    EXPECT_FALSE(preview.controller->previewLoaded());
    EXPECT_TRUE(preview.controller->processedContent().isEmpty());
}

TEST(Preview, FailedRenderDismissesThePreview)
{
    ShownPreview preview;
    exporttest::NotificationRecorder recorder(previewNotices);
    // Without its template the theme cannot build a page.
    QTemporaryDir empty;
    const QString saved = platform::Bundle::main().resourcePath();
    platform::Bundle::main().setResourcePath(empty.path());
    preview.controller->presentWithMarkdown(QStringLiteral("Text\n"), QRect(0, 0, 700, 500));
    testsupport::waitUntil([] { return false; }, 800);
    platform::Bundle::main().setResourcePath(saved);
    EXPECT_FALSE(preview.controller->previewLoaded());
    EXPECT_EQ(recorder.count(PreviewNotification::DidStopLoading), 0);
}

namespace {

// Stands in for the application's grants and access window: one file counts as unreadable.
class RecordingAccess : public ExportResourceAccess {
public:
    QString unreadable;
    bool answer = true;
    QList<QList<QUrl>> asked;
    bool canReadFile(const QString& path) const override { return path != unreadable; }
    void presentAccessWindow(QWidget*, const QList<QUrl>& urls, std::function<void(bool)> handler) override
    {
        asked << urls;
        handler(answer);
    }
};

} // namespace

TEST(Preview, RefusedPictureIsOfferedOnceAfterTheFadeInAndContinuingReloads)
{
    for (bool answer : {true, false}) {
        ShownPreview preview;
        ASSERT_TRUE(exporttest::writePicture(preview.document.path(QStringLiteral("picture.png"))));
        auto access = std::make_shared<RecordingAccess>();
        access->unreadable = preview.document.path(QStringLiteral("picture.png"));
        access->answer = answer;
        ExportResourceAccess::setShared(access);
        exporttest::NotificationRecorder recorder(previewNotices);
        preview.controller->presentWithMarkdown(QStringLiteral("![a picture](picture.png)\n"), QRect(0, 0, 700, 500));
        // Asked once the page has both appeared and loaded, which come in either order.
        ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidAppear));
        ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidStopLoading));
        ASSERT_EQ(access->asked.size(), 1);
        EXPECT_EQ(access->asked[0], QList<QUrl>{QUrl::fromLocalFile(access->unreadable)});
        if (answer) {
            ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidStopLoading, 2));
            ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidAppear, 2));
        } else {
            testsupport::waitUntil([] { return false; }, 600);
            EXPECT_EQ(recorder.count(PreviewNotification::DidStopLoading), 1);
        }
        EXPECT_EQ(access->asked.size(), 1) << "asked once per showing";
        ExportResourceAccess::setShared(nullptr);
    }
}

TEST(Preview, UnsavedDocumentLoadsWithoutBaseAndCollectsNothing)
{
    ShownPreview preview(false);
    auto access = std::make_shared<RecordingAccess>();
    ExportResourceAccess::setShared(access);
    exporttest::NotificationRecorder recorder(previewNotices);
    preview.controller->presentWithMarkdown(QStringLiteral("![missing](picture.png)\n"), QRect(0, 0, 700, 500));
    ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidAppear));
    EXPECT_TRUE(access->asked.isEmpty());
    ExportResourceAccess::setShared(nullptr);
}

namespace {

// A Markdown section with every kind of block whose margins meet its neighbours'.
QString section(int number)
{
    const QString n = QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
    return QStringLiteral("## Section %1\n\nThe opening paragraph of section %1 runs long enough to wrap over two lines "
                          "of the preview's text column, and a little further.\n\n"
                          "- a first item of section %1\n\n    with a second paragraph\n\n- a second item\n\n"
                          "> a quote in section %1\n>\n> on two paragraphs\n\n"
                          "    code of section %1\n    and a second line\n\n"
                          "| name | value |\n|------|-------|\n| %1 | x |\n\n---\n\n"
                          "The closing paragraph of section %1.\n\n")
        .arg(n);
}

// The top-level blocks of the section headed "Section <number>" and the heading after it: their
// tag, their top relative to the heading, and their height. Brings the section into view.
QVariantList sectionGeometry(QWebEngineView* view, int number)
{
    const QString title = QStringLiteral("Section %1").arg(number, 4, 10, QLatin1Char('0'));
    return evaluate(view, QStringLiteral(
        "(function () {"
        "  var blocks = Array.from(document.querySelectorAll('#content > .quillo-blocks > *, #content > :not(.quillo-blocks)'));"
        "  var start = blocks.findIndex(function (b) { return b.tagName === 'H2' && b.textContent === '%1'; });"
        "  if (start < 0) return [];"
        "  blocks[start].scrollIntoView();"
        "  var top = blocks[start].getBoundingClientRect().top, out = [];"
        "  for (var i = start; i < blocks.length; ++i) {"
        "    var r = blocks[i].getBoundingClientRect();"
        "    out.push(blocks[i].tagName + ' ' + (r.top - top).toFixed(2) + ' ' + r.height.toFixed(2));"
        "    if (i > start && blocks[i].tagName === 'H2') break;"
        "  }"
        "  return out;"
        "})()").arg(title)).toList();
}

} // namespace

TEST(Preview, ALongDocumentOpensAtTheEditorsPlaceLooksTheSameAndScrollsToItsEnd)
{
    const int sections = 1200;
    QString text;
    for (int i = 0; i < sections; ++i)
        text += section(i);
    text += QStringLiteral("The very last paragraph.\n");

    // How a few sections look on a short page, laid out whole.
    QVariantList shortLook;
    {
        ShownPreview preview;
        exporttest::NotificationRecorder recorder(previewNotices);
        preview.controller->presentWithMarkdown(section(0) + section(1) + section(2), QRect(0, 0, 700, 500));
        ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidAppear));
        EXPECT_EQ(evaluate(preview.controller->webView(), QStringLiteral("document.querySelectorAll('.quillo-blocks').length")).toInt(), 0);
        shortLook = sectionGeometry(preview.controller->webView(), 1);
        ASSERT_GE(shortLook.size(), 8) << QVariant(shortLook).toStringList().join(QStringLiteral(", ")).toStdString();
    }

    ShownPreview preview;
    exporttest::NotificationRecorder recorder(previewNotices);
    preview.controller->setContentHeight(10000);
    preview.controller->setContentOffset(5000);
    preview.controller->presentWithMarkdown(text, QRect(0, 0, 700, 500));
    ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidAppear, 1, 60000));
    QWebEngineView* view = preview.controller->webView();
    ASSERT_GT(evaluate(view, QStringLiteral("document.querySelectorAll('.quillo-blocks').length")).toInt(), 50)
        << "a long page lays its blocks out in groups";

    // The page stands half way down, where the editor stood, within a few sections.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return evaluate(view, QStringLiteral("document.getElementById('wrapper').scrollTop")).toDouble() > 0;
    }, 20000));
    const QString shown = evaluate(view, QStringLiteral(
        "(function () { var w = document.getElementById('wrapper').getBoundingClientRect();"
        "  var e = document.elementFromPoint(w.left + w.width / 2, w.top + 200);"
        "  var m = e && e.closest('.quillo-blocks').textContent.match(/section (\\d{4})/);"
        "  return m ? m[1] : ''; })()")).toString();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_NEAR(shown.toInt(), sections / 2, sections / 50);

    // A section far from the start is laid out exactly as on the short page.
    const QVariantList longLook = sectionGeometry(view, 901);
    EXPECT_EQ(QVariant(longLook).toStringList().join(QStringLiteral(", ")).toStdString(),
              QVariant(shortLook).toStringList().join(QStringLiteral(", ")).toStdString());

    // The end of the page: its last block comes into view.
    evaluate(view, QStringLiteral("var w = document.getElementById('wrapper'); w.scrollTop = w.scrollHeight; 0"));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return evaluate(view, QStringLiteral(
            "(function () { var w = document.getElementById('wrapper'), last = document.querySelector('#content').lastElementChild;"
            "  while (last.lastElementChild && last.classList.contains('quillo-blocks')) last = last.lastElementChild;"
            "  var r = last.getBoundingClientRect();"
            "  return last.textContent === 'The very last paragraph.' && r.height > 0 && r.bottom <= w.getBoundingClientRect().bottom; })()"))
            .toBool();
    }, 20000));
}

TEST(Preview, ARenderPreparedDuringTheFadeIsTheOnePresentedOnlyForTheSameText)
{
    struct Case {
        const char* name;
        QString prepared;
        QString presented;
        bool waitForRender;  // the prepared render has finished before the present
    };
    const QString first = QStringLiteral("# Prepared\n");
    const QString second = QStringLiteral("# Changed meanwhile\n");
    const Case cases[] = {
        {"same text, render still running", first, first, false},
        {"same text, render done", first, first, true},
        {"another text", first, second, true},
    };
    for (const Case& c : cases) {
        ShownPreview preview;
        exporttest::NotificationRecorder recorder(previewNotices);
        preview.controller->prepareMarkdown(c.prepared);
        if (c.waitForRender)
            testsupport::waitUntil([] { return false; }, 300);
        EXPECT_EQ(recorder.count(PreviewNotification::WillStartLoading), 0) << c.name << ": nothing shows before the present";
        preview.controller->presentWithMarkdown(c.presented, QRect(0, 0, 700, 500));
        ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidStopLoading)) << c.name;
        const QString heading = c.presented.mid(2).trimmed();
        EXPECT_EQ(evaluate(preview.controller->webView(), QStringLiteral("document.querySelector('h1').textContent")).toString(),
                  heading)
            << c.name;
        EXPECT_TRUE(preview.controller->processedContent().contains(heading)) << c.name;
        ASSERT_TRUE(recorder.waitFor(PreviewNotification::DidAppear)) << c.name;
        EXPECT_EQ(recorder.count(PreviewNotification::DidStopLoading), 1) << c.name << ": one page loaded";
    }
}

namespace {

QString shownTitle(MarkdownPreviewController& controller)
{
    return websupport::evaluate(controller.page(), QStringLiteral("(() => { const h = document.querySelector('#wrapper h1');"
                                                                  " return h ? h.textContent : ''; })()"))
        .toString();
}

// A preview presenting the text, its notices recorded from the start.
// The words shown in place of a page that is not drawn; empty while none are shown.
struct RecordedPreview : ShownPreview {
    exporttest::NotificationRecorder recorder{previewNotices};
    explicit RecordedPreview(const QString& text)
    {
        controller->presentWithMarkdown(text, QRect(0, 0, 700, 500));
    }
};

} // namespace

// A preview whose renderer ended, by a crash or by a logout's SIGTERM to the whole process group
// (which ends the engine's helper processes while the application still asks about unsaved
// documents): the page loads again with a new renderer; when none can start, the preview stays
// empty and stops loading, and it can be dismissed and shown again. The test runs in a child
// process, which has no engine helpers left once they ended.
TEST(Preview, APageWhoseRendererEndedLoadsAgainOrStaysEmpty)
{
    if (testsupport::childTestRole().isEmpty()) {
        testsupport::runTestInChild(QStringLiteral("preview"), QProcessEnvironment::systemEnvironment(),
                                    QCoreApplication::applicationFilePath(), {}, 180000);
        return;
    }
    const QString text = QStringLiteral("# Preview Title\n\nWords.\n");
    {
        SCOPED_TRACE("the renderer ends while the page is shown");
        RecordedPreview preview(text);
        ASSERT_TRUE(preview.recorder.waitFor(PreviewNotification::DidStopLoading));
        ExportWebPage* page = preview.controller->page();
        const qint64 renderer = page->renderProcessPid();
        ASSERT_GT(renderer, 0);
        ::kill(pid_t(renderer), SIGKILL);
        ASSERT_TRUE(testsupport::waitUntil([&] { return preview.recorder.count(PreviewNotification::DidStopLoading) == 2; }, 30000))
            << "the page never loaded again";
        EXPECT_GT(page->renderProcessPid(), 0);
        EXPECT_NE(page->renderProcessPid(), renderer);
        EXPECT_EQ(shownTitle(*preview.controller), QStringLiteral("Preview Title"));
        // Again: each page a renderer laid out may be replaced once.
        ::kill(pid_t(page->renderProcessPid()), SIGKILL);
        ASSERT_TRUE(testsupport::waitUntil([&] { return preview.recorder.count(PreviewNotification::DidStopLoading) == 3; }, 30000));
        EXPECT_EQ(shownTitle(*preview.controller), QStringLiteral("Preview Title"));
    }
    {
        SCOPED_TRACE("the engine's helpers end while the page is shown");
        RecordedPreview preview(text);
        ASSERT_TRUE(preview.recorder.waitFor(PreviewNotification::DidStopLoading));
        ExportWebPage* page = preview.controller->page();
        int loads = 0;
        int ended = 0;
        QObject::connect(page, &QWebEnginePage::loadStarted, [&] { ++loads; });
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, [&] { ++ended; });
        ASSERT_TRUE(websupport::endEngineHelperProcesses());
        ASSERT_TRUE(testsupport::waitUntil([&] { return ended > 0; }, 10000));
        testsupport::waitUntil([] { return false; }, 3000);
        EXPECT_LE(loads, 1) << "one new load at most";
        EXPECT_EQ(page->renderProcessPid(), 0);
        EXPECT_FALSE(preview.controller->isLoading());
        EXPECT_TRUE(testsupport::waitUntil([&] { return notDrawnMessage(*preview.controller).contains(QStringLiteral("could not be drawn")); }, 10000))
            << "the empty page says why in words";
        preview.controller->dismissPreview();
    }
    {
        SCOPED_TRACE("a preview shown after they ended");
        RecordedPreview preview(text);
        // Its load ends, as a failed one, and the page stays empty.
        ASSERT_TRUE(preview.recorder.waitFor(PreviewNotification::DidStopLoading));
        EXPECT_FALSE(preview.controller->isLoading());
        EXPECT_EQ(preview.controller->page()->renderProcessPid(), 0);
        EXPECT_EQ(preview.recorder.count(PreviewNotification::WillStartLoading), 1);
        EXPECT_TRUE(notDrawnMessage(*preview.controller).contains(QStringLiteral("could not be drawn")));
        preview.controller->dismissPreview();
        EXPECT_FALSE(preview.controller->isLoading());
    }
}

// Text the web engine cannot lay out in reasonable time (one paragraph of millions of characters)
// is not handed to it: the preview says so at once and the editor stays usable.
TEST(Preview, TextTooLongToLayOutIsNamedInsteadOfRendered)
{
    const QString sentence = QStringLiteral("Words of one endless paragraph. ");
    QString paragraph;
    while (paragraph.size() <= MarkdownPreviewController::longestPreviewParagraph)
        paragraph += sentence;
    QString manyParagraphs;
    while (manyParagraphs.size() <= 2 * MarkdownPreviewController::longestPreviewParagraph)
        manyParagraphs += sentence.repeated(100) + QStringLiteral("\n \t\n");
    struct Case {
        const char* name;
        QString text;
        bool tooLong;
    } cases[] = {
        {"one paragraph over the limit", paragraph, true},
        {"the same on lines of its own", QString(paragraph).replace(QStringLiteral(". "), QStringLiteral(".\n")), true},
        {"the same on lines ended by CR", QString(paragraph).replace(QStringLiteral(". "), QStringLiteral(".\r")), true},
        {"the same on lines ended by CR LF", QString(paragraph).replace(QStringLiteral(". "), QStringLiteral(".\r\n")), true},
        {"split by blank lines", manyParagraphs, false},
        {"split by blank lines ended by CR LF", QString(manyParagraphs).replace(QStringLiteral("\n"), QStringLiteral("\r\n")), false},
        {"a short document", QStringLiteral("# Title\n\nWords.\n"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownPreviewController::isTooLongToPreview(c.text), c.tooLong) << c.name;

    RecordedPreview preview(paragraph);
    EXPECT_EQ(preview.recorder.count(PreviewNotification::DidStopLoading), 1) << "the bar stops waiting";
    EXPECT_TRUE(notDrawnMessage(*preview.controller).contains(QStringLiteral("too long to preview")));
    EXPECT_FALSE(preview.controller->isLoading());
    EXPECT_TRUE(preview.controller->processedContent().isEmpty()) << "nothing was rendered";
}
