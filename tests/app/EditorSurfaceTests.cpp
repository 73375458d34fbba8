// What a user meets first in a document window, through the real windows and menus: Markdown
// coloured as soon as a file shows, the preview and its keys and controls, the scroll bar, two
// windows that keep to their own events, the link dialog and the Linux shortcuts.

#include "ChromeTestSupport.h"
#include "JourneySupport.h"

#include "app/chrome/bars/BottomBarController.h"
#include "app/chrome/preferences/PreferencesViewController.h"
#include "app/chrome/markdown/MarkdownControlButton.h"
#include "app/chrome/markdown/MarkdownControlsView.h"
#include "app/chrome/scroll/QuilloScrollView.h"
#include "app/chrome/scroll/ThinScroller.h"
#include "app/feedback/QuilloFeedbackController.h"
#include "app/windowing/DocumentViewController.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "export/MarkdownPreviewController.h"
#include "export/ExportSavePanel.h"
#include "export/QuilloMarkdownExportController.h"
#include "platform/NotificationCenter.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>

#include <cmath>
#include <QWindow>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

using journey::DialogAnswerer;
using journey::JourneyFixture;

// Reads the foreground colour that the layout manager holds as a temporary attribute at the given
// character. It gives an invalid QVariant while nothing has coloured that character, so callers
// can poll it with isValid() until highlighting has run.
QVariant drawnColourAt(TextView* view, qsizetype index)
{
    return view->layoutManager()->temporaryAttributesAtCharacterIndex(index).value(TextAttribute::ForegroundColor);
}

// The document's window controller must be a DocumentWindowController for this to reach the
// document's view controller.
DocumentViewController* documentView(QuilloDocument* document)
{
    return dynamic_cast<DocumentWindowController*>(document->windowController())->documentViewController();
}

// --- Highlighting on open ---------------------------------------------------------------------------

struct Highlight : JourneyFixture {};

// For each case, the theme is set before the file opens or the text is typed, so the colour
// expected at index 0 is the current theme's markup colour. Index 0 is the leading '#' of the
// heading, which is Markdown markup.
TEST_F(Highlight, MarkdownIsColouredAfterTheFirstLayoutWithoutAScroll)
{
    struct Case {
        const char* name;
        bool dark;
        QByteArray file; // empty: a new document, typed into
        QString typed;
    };
    // Two cases open a file, in light and dark themes; the third opens a new document and types
    // into it. This covers both the load path and the typing path.
    const Case cases[] = {
        {"a file, light theme", false, "# Heading\n\nSome *words* here.\n", {}},
        {"a file, dark theme", true, "# Heading\n\nSome *words* here.\n", {}},
        {"a new document's first lines", false, {}, QStringLiteral("# Heading\n")},
    };
    for (const Case& c : cases) {
        if (c.dark)
            QuilloThemeController::sharedThemeController().setupDarkTheme();
        else
            QuilloThemeController::sharedThemeController().setupLightTheme();
        // Read after the theme switch, so it is the colour of the theme this case runs in.
        const QColor markup = *QuilloThemeController::sharedThemeController().currentTheme()->themeMarkdownMarkupColor();
        QuilloDocument* document = nullptr;
        if (c.file.isEmpty()) {
            document = newDocument();
        } else {
            // The case name becomes the file name. For example, "a file, light theme" first
            // becomes "a-file,-light-theme" when spaces turn into hyphens, then
            // "a-file-light-theme.md" once the comma is removed and the suffix added.
            const QString name = QString::fromLatin1(c.name).replace(u' ', u'-').remove(u',') + QStringLiteral(".md");
            writeFile(name, c.file);
            document = open(name);
        }
        ASSERT_NE(document, nullptr) << c.name;
        TextView* editor = view(document);
        // The first drawing pass is over before anything is typed.
        QCoreApplication::processEvents();
        if (!c.typed.isEmpty())
            type(document, c.typed);
        // Highlighting may land a few event-loop turns after the first layout, so the test polls
        // instead of reading once.
        ASSERT_TRUE(testsupport::waitUntil([&] { return drawnColourAt(editor, 0).isValid(); }))
            << "the heading's markup is not coloured: " << c.name;
        EXPECT_EQ(drawnColourAt(editor, 0).value<QColor>(), markup) << c.name;
        // The view is still at its top, so the colouring came without any scroll that might have
        // forced a fresh layout.
        EXPECT_EQ(editor->verticalScrollBar()->value(), 0) << c.name;
        // Each case closes its document so the next case starts with a fresh window and theme.
        document->close();
    }
    // Later tests assume the light theme, whichever theme the last case left on.
    QuilloThemeController::sharedThemeController().setupLightTheme();
}

// --- The scroll bar -----------------------------------------------------------------------------------

struct ScrollBar : JourneyFixture {
    // Writes 600 paragraphs, each followed by a blank line, so the scroll range spans many pages.
    // It sizes the window to 740 by 600 and lets the layout settle before the scroller is
    // measured. It returns null if the file could not be opened; callers assert on that.
    QuilloDocument* openLongDocument()
    {
        QByteArray text;
        for (int i = 0; i < 600; ++i)
            text += "Paragraph " + QByteArray::number(i) + " of a long document, with a few words in it.\n\n";
        writeFile(QStringLiteral("long.md"), text);
        QuilloDocument* document = open(QStringLiteral("long.md"));
        if (document) {
            window(document)->resize(740, 600);
            QCoreApplication::processEvents();
        }
        return document;
    }
    static ThinScroller* scroller(QuilloDocument* document)
    {
        // qobject_cast yields null if the view's vertical bar is not a ThinScroller.
        return qobject_cast<ThinScroller*>(view(document)->verticalScrollBar());
    }
    // A point of the scroller in its window, for pointer events that find their widget as the
    // pointer's would (bars over the scroller take them first).
    static QPoint inWindow(QuilloDocument* document, QPointF point)
    {
        // The point is rounded to whole pixels and moved from the scroller's coordinates into the
        // window's.
        return scroller(document)->mapTo(window(document), point.toPoint());
    }
    // Pointer events through the window, as the pointer sends them: the widget under the pointer
    // takes the press (bars over the scroller would), and keeps the pointer while a button is down.
    static void press(QuilloDocument* document, Qt::MouseButton button, QPoint at)
    {
        // Sending through the QWindow rather than to the scroller lets Qt pick the widget under
        // the point, so a bar lying over the scroller would take the press instead.
        QTest::mousePress(window(document)->windowHandle(), button, Qt::NoModifier, at);
    }
    static void moveTo(QuilloDocument* document, QPoint at)
    {
        QTest::mouseMove(window(document)->windowHandle(), at);
    }
    static void release(QuilloDocument* document, Qt::MouseButton button, QPoint at)
    {
        QTest::mouseRelease(window(document)->windowHandle(), button, Qt::NoModifier, at);
        // Events are processed after the release so the value and the view have settled before the
        // test reads them.
        QCoreApplication::processEvents();
    }
};

// Each case starts from the top, presses with one button, moves if asked, and releases. It then
// checks the bar's value as a share of its maximum, or against one page step for a track click.
TEST_F(ScrollBar, KnobDragTrackClickAndMiddleClickMoveTheViewWhereTheyAreMeant)
{
    QuilloDocument* document = openLongDocument();
    ASSERT_NE(document, nullptr);
    ThinScroller* bar = scroller(document);
    // With at least ten pages of range, the knob is small and the 0.02 tolerance on the share is
    // meaningful.
    ASSERT_GT(bar->maximum(), 10 * bar->pageStep());
    // The track stays put across cases; the knob is measured again in each case because it moves
    // with the value.
    const QRectF track = bar->trackRect();

    struct Case {
        const char* name;
        Qt::MouseButton button;
        double pressAt;   // along the track, 0 its top, 1 its bottom; negative: on the knob
        double moveTo;    // where the pointer is let go, along the track (negative: where pressed)
        double expected;  // the value afterwards, as a share of the range (negative: one page down)
    };
    const Case cases[] = {
        {"dragging the knob half way down", Qt::LeftButton, -1, 0.5, 0.5},
        {"dragging the knob to the bottom", Qt::LeftButton, -1, 1.2, 1.0},
        {"a click in the track below the knob pages", Qt::LeftButton, 0.9, -1, -1},
        {"a middle click jumps there", Qt::MiddleButton, 0.75, -1, 0.75},
    };
    for (const Case& c : cases) {
        // Each case starts from the top, so a track click below the knob pages exactly once from
        // 0.
        bar->setValue(0);
        QCoreApplication::processEvents();
        const QRectF knob = bar->knobRect();
        // Travel is how far the knob's top can move, which is the track's height less the knob's.
        const double travel = track.height() - knob.height();
        // A negative pressAt grabs the knob at its centre; otherwise the press lands at that share
        // of the track's height, on the track's vertical centre line.
        const QPointF at = c.pressAt < 0 ? knob.center()
                                         : QPointF(track.center().x(), track.y() + c.pressAt * track.height());
        press(document, c.button, inWindow(document, at));
        // With no move, the pointer is released where it was pressed.
        QPoint end = inWindow(document, at);
        if (c.moveTo >= 0) {
            // The target puts the knob's centre at moveTo of the travel. For 0.5, the knob's top
            // ends halfway through its travel, so the value should be near half the maximum. For
            // 1.2, the pointer overshoots the track, the knob stops at the bottom, and the value
            // clamps to the maximum, hence an expected 1.0.
            end = inWindow(document, QPointF(at.x(), track.y() + knob.height() / 2 + c.moveTo * travel));
            moveTo(document, end);
        }
        release(document, c.button, end);
        // The view follows the knob: the share of the document above the view is the share of the
        // knob's travel above the knob (layout may refine the document's height meanwhile).
        if (c.expected < 0)
            EXPECT_EQ(bar->value(), bar->pageStep()) << c.name;
        else
            EXPECT_NEAR(double(bar->value()) / bar->maximum(), c.expected, 0.02) << c.name;
        EXPECT_EQ(view(document)->verticalScrollBar()->value(), bar->value()) << c.name;
    }
}

TEST_F(ScrollBar, ShowsWhileScrollingAndOnHoverAndReachesTheEndAboveTheBar)
{
    QuilloDocument* document = openLongDocument();
    ASSERT_NE(document, nullptr);
    ThinScroller* bar = scroller(document);
    // The bottom bar's widget is needed below to check that the knob at the end stays above it.
    QWidget* bottomBar = controller(document)->bottomBarController()->view();

    // Typing hides the controls and the scroller with them; typed lines that move the view keep
    // it hidden.
    view(document)->setSelectedRange(platform::Range(0, 0));
    type(document, QStringLiteral("Typed "));
    // Right after typing, the scroller is fully transparent.
    EXPECT_EQ(bar->drawnAlpha(), 0.0);

    struct Case {
        const char* name;
        std::function<void()> scroll;
    };
    // Each case scrolls by keys: Ctrl+End, then Ctrl+Home, then Page Down, so every case moves the
    // view from where the previous one left it.
    const Case cases[] = {
        {"the keyboard to the end", [&] { key(document, Qt::Key_End, Qt::ControlModifier); }},
        {"the keyboard to the start", [&] { key(document, Qt::Key_Home, Qt::ControlModifier); }},
        {"a page down", [&] { key(document, Qt::Key_PageDown); }},
    };
    for (const Case& c : cases) {
        // A typed character at the start of each case hides the scroller again, so each case
        // begins hidden.
        type(document, QStringLiteral("x"));
        ASSERT_EQ(bar->drawnAlpha(), 0.0) << c.name;
        c.scroll();
        // Scrolling by keys alone reveals it at full alpha at once.
        EXPECT_EQ(bar->drawnAlpha(), 1.0) << c.name;
        // It fades again once the scrolling is over.
        EXPECT_TRUE(testsupport::waitUntil([&] { return bar->drawnAlpha() == 0.0; },
                                           ThinScroller::revealMilliseconds + 2000))
            << c.name;
    }

    // At the end of the document the knob sits at the end of its track, in sight above the bar.
    key(document, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(bar->value(), bar->maximum());
    // The knob's rectangle in window coordinates, built from its mapped top-left corner and its
    // unchanged size.
    const QRect knob = QRect(inWindow(document, bar->knobRect().topLeft()), bar->knobRect().size().toSize());
    const QRect bottom(bottomBar->mapTo(window(document), QPoint(0, 0)), bottomBar->size());
    // The knob's bottom edge must not pass the top of the bottom bar, so the end of the track is
    // in sight.
    EXPECT_LE(knob.bottom(), bottom.top());
    // childAt returns the topmost widget at the knob's centre; getting the scroller back means no
    // other widget covers the knob there.
    EXPECT_EQ(window(document)->childAt(knob.center()), bar);

    // The pointer over it shows it, and keeps it shown.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The enter event goes straight to the scroller, standing for the pointer coming over it.
    QApplication::sendEvent(bar, &enter);
    EXPECT_EQ(bar->drawnAlpha(), 1.0);
    // The wait is longer than the reveal time, after which a scroll-triggered reveal would have
    // started to fade; hover must keep it at full alpha.
    QTest::qWait(ThinScroller::revealMilliseconds + 500);
    EXPECT_EQ(bar->drawnAlpha(), 1.0);
}

// --- The preview ----------------------------------------------------------------------------------------

struct Preview : JourneyFixture {
    // Writes a heading and 200 wrapping paragraphs, enough text for the preview page to scroll. It
    // returns null if the file could not be opened.
    QuilloDocument* openDocument()
    {
        QByteArray text = "# A long document\n\n";
        for (int i = 0; i < 200; ++i)
            text += "Paragraph " + QByteArray::number(i) + " with *some* words in it, long enough to wrap.\n\n";
        writeFile(QStringLiteral("preview.md"), text);
        return open(QStringLiteral("preview.md"));
    }
    static bool inPreview(QuilloDocument* document) { return documentView(document)->isInPreview(); }
    // Goes through the View menu, as a user would. It returns false if the menu item cannot be
    // chosen, or if the preview has not shown within 20 seconds.
    static bool showPreview(QuilloDocument* document)
    {
        if (!choose(document, {QStringLiteral("View"), QStringLiteral("Preview")}))
            return false;
        return testsupport::waitUntil([&] { return inPreview(document); }, 20000);
    }
    // The widget's rectangle in the window's coordinates, so widgets with different parents can be
    // compared.
    static QRect inWindow(QuilloDocument* document, const QWidget* widget)
    {
        return QRect(widget->mapTo(window(document), QPoint(0, 0)), widget->size());
    }
};

// Each case shows the preview anew, then sends Esc to a different widget. The preview must close
// and the editor must get the keyboard back.
TEST_F(Preview, EscDismissesItWhereverTheKeyboardFocusIs)
{
    QuilloDocument* document = openDocument();
    ASSERT_NE(document, nullptr);
    struct Case {
        const char* name;
        std::function<QWidget*()> focus; // where the key goes
    };
    const Case cases[] = {
        {"the key lands in the web engine's own widget, where the page takes it",
         [&] {
             // The web engine gives the view a focus proxy once its page widget exists. The case
             // waits up to 10 seconds for it and falls back to the view itself if none appears.
             QWebEngineView* page = documentView(document)->previewController()->webView();
             testsupport::waitUntil([&] { return page->focusProxy() != nullptr; }, 10000);
             return page->focusProxy() ? page->focusProxy() : static_cast<QWidget*>(page);
         }},
        {"the page has the focus, as the preview gives it",
         [&] { return QApplication::focusWidget(); }},
        {"the focus left the page for the window",
         [&] {
             // Clearing the focus and aiming the key at the window stands for the focus having
             // left the page.
             if (QWidget* focused = QApplication::focusWidget())
                 focused->clearFocus();
             return static_cast<QWidget*>(window(document));
         }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(showPreview(document)) << c.name;
        QWebEngineView* page = documentView(document)->previewController()->webView();
        ASSERT_NE(page, nullptr) << c.name;
        // The preview is taken as ready for keys only once some widget holds the focus.
        ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() != nullptr; })) << c.name;
        QWidget* target = c.focus();
        ASSERT_NE(target, nullptr) << c.name;
        // keyClick delivers straight to the target widget, so each case tests that one widget's
        // handling of Esc.
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !inPreview(document); })) << c.name;
        // The editor has the keyboard again.
        EXPECT_TRUE(testsupport::waitUntil([&] { return view(document)->hasFocus(); })) << c.name;
    }
}

TEST_F(Preview, EscInTheEditorLeavesFullScreenAndOtherwiseDoesNothing)
{
    QuilloDocument* document = openDocument();
    ASSERT_NE(document, nullptr);
    // Outside the preview and out of full screen, Esc must change nothing. The first 18 characters
    // are still the heading line, 17 characters and its newline, so Esc typed no text.
    key(document, Qt::Key_Escape);
    EXPECT_FALSE(window(document)->isInFullScreen());
    EXPECT_EQ(text(document).left(18), QStringLiteral("# A long document\n"));
    // Full screen is entered directly through the controller, not through a key, so only Esc's way
    // out is tested here.
    controller(document)->makeFullScreenWindow();
    ASSERT_TRUE(window(document)->isInFullScreen());
    key(document, Qt::Key_Escape);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !window(document)->isInFullScreen(); }));
}

// At three window sizes, the editor's text column must not lie under the counters or the Markdown
// controls. Once the preview shows, the page must not lie under them either, and must take more
// than half the window's height.
TEST_F(Preview, TheBarsButtonsAndLabelNeverLieOverTheTextOrThePage)
{
    QuilloDocument* document = openDocument();
    ASSERT_NE(document, nullptr);
    BottomBarController* bar = controller(document)->bottomBarController();
    const QSize sizes[] = {{740, 600}, {520, 420}, {1200, 900}};
    for (const QSize& size : sizes) {
        window(document)->resize(size);
        // Events are processed so the resize has laid out the bars before they are measured.
        QCoreApplication::processEvents();
        const QRect label = inWindow(document, bar->countersLabel());
        // In the editor: the text column ends above the counters.
        const QRect column = inWindow(document, view(document)->viewport());
        EXPECT_FALSE(column.intersects(label)) << size.width() << "x" << size.height();
        EXPECT_FALSE(column.intersects(inWindow(document, bar->markdownControlsView())))
            << size.width() << "x" << size.height();

        ASSERT_TRUE(showPreview(document));
        QWebEngineView* page = documentView(document)->previewController()->webView();
        // The Markdown controls are only measured once they have become visible in the preview.
        ASSERT_TRUE(testsupport::waitUntil([&] { return bar->markdownControlsView()->isVisible(); }));
        const QRect pageRect = inWindow(document, page);
        const QRect controls = inWindow(document, bar->markdownControlsView());
        EXPECT_FALSE(pageRect.intersects(controls)) << size.width() << "x" << size.height();
        EXPECT_FALSE(pageRect.intersects(inWindow(document, bar->countersLabel())))
            << size.width() << "x" << size.height();
        EXPECT_GT(pageRect.height(), size.height() / 2) << size.width() << "x" << size.height();
        // Ctrl+R leaves the preview, so the next size starts in the editor again.
        key(document, Qt::Key_R, Qt::ControlModifier);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !inPreview(document); }));
    }
}

// WCAG's contrast ratio of two colours.
TEST_F(Preview, AnIdleWindowStartsTheWebEngineAheadOfTheFirstPreviewOnlyForTextItCanShow)
{
    // Counts every web view in the window, the preview's included; warm-up pages have no view, so
    // they do not add to this count.
    auto webViews = [](QuilloDocument* document) { return window(document)->findChildren<QWebEngineView*>().size(); };
    // Warm-up pages are found by the object name MarkdownPreviewController gives them.
    auto warmUpPages = [](QuilloDocument* document) {
        return window(document)->findChildren<QWebEnginePage*>(QLatin1String(MarkdownPreviewController::warmUpPageName)).size();
    };
    // The wait times below are multiples of the idle time after which a window counts as at rest.
    const int idle = DocumentViewController::previewWarmUpIdleTime;
    writeFile(QStringLiteral("letter.rtf"), "{\\rtf1\\ansi Dear friend,\\par Bye}");
    QuilloDocument* rich = open(QStringLiteral("letter.rtf"));
    QuilloDocument* empty = newDocument();
    ASSERT_NE(rich, nullptr);
    ASSERT_NE(empty, nullptr);
    // Confirms the file really opened as rich text, since the first check depends on it.
    ASSERT_EQ(rich->documentFormat(), DocumentFormatRichText);
    // Rich text and an empty text cannot be previewed: their windows stay without the engine.
    EXPECT_FALSE(testsupport::waitUntil([&] { return warmUpPages(rich) + warmUpPages(empty) > 0; }, 3 * idle));

    // Once there is text and the window rests, a passing page starts the engine, then goes. It has
    // no view: no web view enters the window before the preview does.
    type(empty, QStringLiteral("# Now"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return warmUpPages(empty) > 0; }, 10 * idle));
    // While the engine warms up, no web view has been added to the window.
    EXPECT_EQ(webViews(empty), 0);
    // The warm-up page is removed within 30 seconds, once the engine has started.
    EXPECT_TRUE(testsupport::waitUntil([&] { return warmUpPages(empty) == 0; }, 30000));
    EXPECT_EQ(warmUpPages(rich), 0);
    EXPECT_EQ(webViews(rich) + webViews(empty), 0);

    // An opened Markdown file warms up the same way, once no sheet is up over its window (the
    // engine's start would hold the sheet), and its preview then shows as always.
    QuilloDocument* document = openDocument();
    ASSERT_NE(document, nullptr);
    // A window-modal dialog parented to the document window stands for a sheet.
    auto* sheet = new QDialog(window(document));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    // Within two idle times with the sheet up, no warm-up page may appear.
    EXPECT_FALSE(testsupport::waitUntil([&] { return warmUpPages(document) > 0; }, 2 * idle));
    // Deleting the dialog closes it, after which the window can come to rest.
    delete sheet;
    EXPECT_TRUE(testsupport::waitUntil([&] { return warmUpPages(document) > 0; }, 10 * idle));
    EXPECT_TRUE(testsupport::waitUntil([&] { return warmUpPages(document) == 0; }, 30000));
    EXPECT_EQ(webViews(document), 0);
    ASSERT_TRUE(showPreview(document));
    // Showing the preview adds exactly one web view to the window.
    EXPECT_EQ(webViews(document), 1);
    EXPECT_TRUE(testsupport::waitUntil([&] { return documentView(document)->previewController()->previewLoaded(); }, 20000));
}

// The engine's start takes the main thread for a moment, so it waits for a window at rest: keys
// anywhere in the window, the find field's too, put it off.
TEST_F(Preview, KeysAnywhereInTheWindowPutTheEnginesStartOff)
{
    auto warmUpPages = [](QuilloDocument* document) {
        return window(document)->findChildren<QWebEnginePage*>(QLatin1String(MarkdownPreviewController::warmUpPageName)).size();
    };
    const int idle = DocumentViewController::previewWarmUpIdleTime;
    QuilloDocument* document = openDocument();
    ASSERT_NE(document, nullptr);
    // Ctrl+F opens the find field and gives it the keyboard, which the next line checks.
    key(document, Qt::Key_F, Qt::ControlModifier);
    QWidget* field = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit*>(field));
    // A key into the find field every third of the wait, through the window system, for three
    // waits: the engine never starts meanwhile.
    QElapsedTimer typing;
    typing.start();
    int pages = 0;
    while (typing.elapsed() < 3 * idle) {
        // The key goes to the QWindow, so Qt delivers it to the focused find field the way a real
        // key press would be.
        QTest::keyClick(window(document)->windowHandle(), Qt::Key_X);
        // A predicate that is never true turns waitUntil into a wait of a third of the idle time
        // that keeps processing events.
        testsupport::waitUntil([] { return false; }, idle / 3);
        // Any warm-up page seen on any pass adds to the count, so a single early start would fail
        // the check.
        pages += warmUpPages(document);
    }
    EXPECT_EQ(pages, 0);
    // The keys did reach the find field, so the window was not at rest.
    EXPECT_FALSE(static_cast<QLineEdit*>(field)->text().isEmpty());
    // At rest it starts.
    EXPECT_TRUE(testsupport::waitUntil([&] { return warmUpPages(document) > 0; }, 10 * idle));
}

// Each sRGB channel is linearised; values up to 0.03928 are divided by 12.92, and larger ones are
// raised to 2.4. The channels are weighted into a relative luminance, and the ratio is (lighter +
// 0.05) / (darker + 0.05). The result does not depend on argument order and runs from 1 for equal
// colours to 21 for black on white: (1 + 0.05) / (0 + 0.05) = 21.
double contrast(QColor a, QColor b)
{
    auto luminance = [](QColor c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(Preview, TheButtonsTitlesAreReadableInBothThemesPressedOrNot)
{
    QuilloDocument* document = openDocument();
    ASSERT_NE(document, nullptr);
    // The HTML copy button is the one Markdown control checked here.
    MarkdownControlButton* button = controller(document)->bottomBarController()->markdownControlsView()->htmlCopyButton();
    for (const bool dark : {false, true}) {
        if (dark)
            QuilloThemeController::sharedThemeController().setupDarkTheme();
        else
            QuilloThemeController::sharedThemeController().setupLightTheme();
        // The controller is asked to take the new theme so the button repaints in it before it is
        // grabbed.
        controller(document)->updateTheme();
        // Full alpha makes the grabbed image show the button's colours unfaded.
        button->setAlphaValue(1);
        for (const bool pressed : {false, true}) {
            // setDown switches the button to its pressed look without a click.
            button->setDown(pressed);
            const QImage image = button->grab().toImage();
            // The fill is the colour at the button's middle left; the title is the pixel farthest
            // from it.
            const QColor fill = image.pixelColor(3, image.height() / 2);
            // The search starts at the fill's own colour, so a button with no title would stay at
            // a ratio of 1 and fail.
            QColor title = fill;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (contrast(image.pixelColor(x, y), fill) > contrast(title, fill))
                        title = image.pixelColor(x, y);
            // 4.5 to 1 is WCAG's minimum contrast for normal text.
            EXPECT_GE(contrast(title, fill), 4.5) << (dark ? "dark" : "light") << (pressed ? ", pressed" : "");
        }
        // The button is left unpressed before the theme changes or the test ends.
        button->setDown(false);
    }
    // Later tests assume the light theme.
    QuilloThemeController::sharedThemeController().setupLightTheme();
}

// --- Two windows ------------------------------------------------------------------------------------

struct TwoWindows : Preview {
    // Both documents' controllers get an alert presenter that records the informative text under
    // its own document instead of showing an alert. This lets a test tell which window an alert
    // went to.
    void SetUp() override
    {
        Preview::SetUp();
        writeFile(QStringLiteral("one.md"), "# One\n\nThe first document.\n");
        writeFile(QStringLiteral("two.md"), "# Two\n\nThe second document.\n");
        one = open(QStringLiteral("one.md"));
        two = open(QStringLiteral("two.md"));
        // An ASSERT in SetUp ends the test before its body runs if either file failed to open.
        ASSERT_TRUE(one && two);
        for (QuilloDocument* document : {one, two})
            controller(document)->setAlertPresenter(
                [this, document](const QString&, const QString& informative) { alerts[document] << informative; });
    }
    void TearDown() override
    {
        // The save panel's chooser is reset so later tests see the save panel as usual.
        ExportSavePanel::setChooserForTesting({});
        Preview::TearDown();
    }
    QuilloDocument* one = nullptr;
    QuilloDocument* two = nullptr;
    QMap<QuilloDocument*, QStringList> alerts;
};

// Each case exports HTML from the first window with the save panel answered by the case's path. A
// failing write must alert only the first window, and a finished one must add one goal event and
// no alert.
TEST_F(TwoWindows, AnExportEndsInTheWindowItWasStartedFrom)
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    defaults.setFeedbackPromptMode(3); // never asks, so no prompt interrupts the count
    struct Case {
        const char* name;
        QString path;           // where the save panel saves
        qint64 goalEvents;      // counted toward the rating prompt
        int alertsInOne;
    };
    // A path inside a folder that does not exist makes the write fail.
    const Case cases[] = {
        {"a failed export: one alert, in its window", QStringLiteral("/nonexistent-folder/out.html"), 0, 1},
        {"a finished export: one goal event", path(QStringLiteral("out.html")), 1, 0},
    };
    for (const Case& c : cases) {
        alerts.clear();
        // The goal count starts at 0 in each case, so the final check counts only this export.
        defaults.setFeedbackNumberOfGoalEvents(0);
        // The chooser captures the case by reference, which stays valid while this iteration runs.
        ExportSavePanel::setChooserForTesting([&c](ExportSavePanel&) { return std::optional<QString>(c.path); });
        ASSERT_TRUE(choose(one, {QStringLiteral("File"), QStringLiteral("Export"), QStringLiteral("HTML")})) << c.name;
        // The wait ends at whichever outcome comes first: an alert in the first window or a
        // counted goal event.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return !alerts[one].isEmpty() || defaults.feedbackNumberOfGoalEvents() > 0;
        }, 20000)) << c.name;
        QTest::qWait(200); // anything else the notice might still set off
        EXPECT_EQ(alerts[one].size(), c.alertsInOne) << c.name;
        // No alert may reach the second window, whatever the outcome.
        EXPECT_TRUE(alerts[two].isEmpty()) << c.name;
        EXPECT_EQ(defaults.feedbackNumberOfGoalEvents(), c.goalEvents) << c.name;
    }
    // The prompt mode and goal count go back to 0 for later tests.
    defaults.setFeedbackPromptMode(0);
    defaults.setFeedbackNumberOfGoalEvents(0);
}

// With both windows in preview, one app-wide action must take both windows out of it.
TEST_F(TwoWindows, WhatDismissesEveryPreviewDismissesBoth)
{
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"the counters toggle", [&] { delegate().toggleTextCounters(nullptr); }},
        {"the preferences window", [&] { delegate().presentPreferences(); }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(showPreview(one)) << c.name;
        ASSERT_TRUE(showPreview(two)) << c.name;
        c.act();
        EXPECT_TRUE(testsupport::waitUntil([&] { return !inPreview(one) && !inPreview(two); }))
            << c.name << ": one " << inPreview(one) << ", two " << inPreview(two);
        // If the preferences window came to the front, it is closed so the next case starts with
        // only the two document windows.
        if (QWidget* preferences = QApplication::activeWindow(); preferences && preferences != window(one)
                                                                  && preferences != window(two))
            preferences->close();
    }
}

// The second preview is asked for while the first is still presenting, before it has fully shown.
TEST_F(TwoWindows, APreviewStartsInOneWindowWhileTheOtherFadesIn)
{
    activate(one);
    documentView(one)->presentMarkdownPreview();
    // isPresentingPreview is already true on return, while inPreview becomes true only once the
    // preview has shown; the last check waits for that in both windows.
    ASSERT_TRUE(documentView(one)->isPresentingPreview());
    documentView(two)->presentMarkdownPreview();
    EXPECT_TRUE(documentView(two)->isPresentingPreview());
    EXPECT_TRUE(testsupport::waitUntil([&] { return inPreview(one) && inPreview(two); }));
}

// --- Linux conventions ----------------------------------------------------------------------------

struct Conventions : JourneyFixture {};

// Each chord must both enter full screen and leave it again.
TEST_F(Conventions, FullScreenTakesF11AndTheOriginalChord)
{
    writeFile(QStringLiteral("a.md"), "Text\n");
    QuilloDocument* document = open(QStringLiteral("a.md"));
    ASSERT_NE(document, nullptr);
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"F11", Qt::Key_F11, Qt::NoModifier},
        {"Ctrl+Meta+F", Qt::Key_F, Qt::ControlModifier | Qt::MetaModifier},
    };
    // The menu shows the Linux key.
    EXPECT_EQ(menuItem(document, {QStringLiteral("View"), QStringLiteral("Enter Full Screen")})->shortcut(),
              QKeySequence(Qt::Key_F11));
    for (const Case& c : cases) {
        key(document, c.key, c.modifiers);
        EXPECT_TRUE(testsupport::waitUntil([&] { return window(document)->isInFullScreen(); })) << c.name << " in";
        key(document, c.key, c.modifiers);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !window(document)->isInFullScreen(); })) << c.name << " out";
    }
}

// A new window opens one step, 21 right and 23 down, from the front window. If that step would
// take it past the screen's visible frame, it goes one step from the top left instead.
TEST_F(Conventions, ANewWindowStepsAwayFromTheFrontWindowInsteadOfCoveringIt)
{
    writeFile(QStringLiteral("a.md"), "Text\n");
    QuilloDocument* first = open(QStringLiteral("a.md"));
    ASSERT_NE(first, nullptr);
    const QRectF visible = window(first)->screenVisibleFrame();
    const QSizeF size = window(first)->frame().size();
    struct Case {
        const char* name;
        QPointF front;     // where the front window lies
        QPointF expected;  // where the new window opens
    };
    // The first case puts the front window at the top left plus (10, 12), so the new one is
    // expected at (31, 35). The second puts it 10 pixels short of the bottom right, where a step
    // would leave the screen, so the new one starts at the top left plus (21, 23).
    const Case cases[] = {
        {"down and right of it", visible.topLeft() + QPointF(10, 12), visible.topLeft() + QPointF(31, 35)},
        {"from the top left again where a step would leave the screen",
         QPointF(visible.right() - size.width() - 10, visible.bottom() - size.height() - 10),
         visible.topLeft() + QPointF(21, 23)},
    };
    for (const Case& c : cases) {
        // The front window keeps its size and only moves between cases.
        window(first)->setFrame(QRectF(c.front, size));
        activate(first);
        ASSERT_TRUE(choose(first, {QStringLiteral("File"), QStringLiteral("New")})) << c.name;
        // The new document is taken from the front of the controller's list; the next check makes
        // sure it is not the first document.
        QuilloDocument* made = TextDocumentController::sharedDocumentController().documents().front();
        ASSERT_NE(made, first) << c.name;
        EXPECT_EQ(window(made)->frame().topLeft(), c.expected) << c.name;
        // The whole new frame lies within the visible part of the screen.
        EXPECT_TRUE(visible.contains(window(made)->frame())) << c.name;
        // Closing the new document leaves only the first one for the next case.
        made->close();
    }
}

TEST_F(Conventions, PreferencesOpenInTheMiddleOfTheScreenThenWhereTheUserLeftThem)
{
    writeFile(QStringLiteral("a.md"), "Text\n");
    QuilloDocument* document = open(QStringLiteral("a.md"));
    ASSERT_NE(document, nullptr);
    activate(document);
    ASSERT_TRUE(choose(document, {QStringLiteral("Edit"), QStringLiteral("Preferences\u2026")}));
    PreferencesViewController* preferences = delegate().preferencesViewController();
    ASSERT_NE(preferences, nullptr);
    QWidget* shown = preferences->window();
    ASSERT_TRUE(shown->isVisible());
    const QRect available = window(document)->screen()->availableGeometry();
    // One pixel is allowed off centre, since an odd difference in size cannot be halved exactly.
    const QPoint offCentre = shown->geometry().center() - available.center();
    EXPECT_LE(offCentre.manhattanLength(), 1) << offCentre.x() << ", " << offCentre.y();

    // Moved and closed, it comes back where the user put it.
    const QPoint moved = available.topLeft() + QPoint(40, 30);
    // The window is moved and closed through the widget, as a user would, before it is chosen
    // again from the menu.
    shown->move(moved);
    shown->close();
    activate(document);
    ASSERT_TRUE(choose(document, {QStringLiteral("Edit"), QStringLiteral("Preferences\u2026")}));
    EXPECT_TRUE(shown->isVisible());
    // On reopening, the window keeps the position it was closed at, not the centre.
    EXPECT_EQ(shown->pos(), moved);
    shown->close();
}

TEST_F(Conventions, TheFocusMenuSaysWhatEachItemDoes)
{
    writeFile(QStringLiteral("a.md"), "One line\nAnother line\n");
    QuilloDocument* document = open(QStringLiteral("a.md"));
    ASSERT_NE(document, nullptr);
    // Reads the Focus submenu's titles afresh each time, passed through journey::plainTitle.
    auto titles = [&] {
        QStringList list;
        for (QAction* item : menuItem(document, {QStringLiteral("View"), QStringLiteral("Focus")})->menu()->actions())
            list << journey::plainTitle(item->text());
        return list;
    };
    struct Case {
        const char* chosen; // null: nothing chosen yet
        QStringList titles;
    };
    // At most one item reads Disable, the one for the mode now on. Turning it off again returns
    // all three to Enable.
    const Case cases[] = {
        {nullptr, {"Enable Line Focus", "Enable Three-Line Focus", "Enable Paragraph Focus"}},
        {"Enable Three-Line Focus", {"Enable Line Focus", "Disable Three-Line Focus", "Enable Paragraph Focus"}},
        {"Disable Three-Line Focus", {"Enable Line Focus", "Enable Three-Line Focus", "Enable Paragraph Focus"}},
        {"Enable Paragraph Focus", {"Enable Line Focus", "Enable Three-Line Focus", "Disable Paragraph Focus"}},
        {"Disable Paragraph Focus", {"Enable Line Focus", "Enable Three-Line Focus", "Enable Paragraph Focus"}},
    };
    for (const Case& c : cases) {
        if (c.chosen) {
            ASSERT_TRUE(choose(document, {QStringLiteral("View"), QStringLiteral("Focus"), QLatin1String(c.chosen)}))
                << c.chosen;
        }
        EXPECT_EQ(titles(), c.titles) << (c.chosen ? c.chosen : "at first");
    }
}

TEST_F(Conventions, TheMenuBarTakesTheTheme)
{
    writeFile(QStringLiteral("a.md"), "Text\n");
    QuilloDocument* document = open(QStringLiteral("a.md"));
    ASSERT_NE(document, nullptr);
    for (const bool dark : {true, false}) {
        // The theme is switched through the View menu so the menu bar gets the change as a user
        // would cause it.
        ASSERT_TRUE(choose(document, {QStringLiteral("View"), dark ? QStringLiteral("Use Dark Theme")
                                                                   : QStringLiteral("Use Light Theme")}));
        QMenuBar* bar = window(document)->menuBar();
        const QImage image = bar->grab().toImage();
        // The bar's background, right of its titles; and a title's darkest or lightest pixel.
        const QColor background = image.pixelColor(image.width() - 3, image.height() / 2);
        const QColor page = *QuilloThemeController::sharedThemeController().currentTheme()->themeContentBackgroundColor();
        // The bar's background must be within 16 steps of lightness of the theme's content
        // background.
        EXPECT_LT(std::abs(background.lightness() - page.lightness()), 16) << (dark ? "dark" : "light");
        if (dark) {
            // In the dark theme, the bar must also be dark on its own terms.
            EXPECT_LT(background.lightness(), 80);
        }
        QMenu* menu = menuItem(document, {QStringLiteral("File")})->menu();
        // The menus' window colour must equal the page colour exactly.
        EXPECT_EQ(menu->palette().color(QPalette::Window), page) << (dark ? "dark" : "light");
    }
}

// --- The link dialog --------------------------------------------------------------------------------

TEST_F(Conventions, TheInsertLinkCommandOfRichTextOpensTheLinkDialog)
{
    writeFile(QStringLiteral("letter.rtf"), "{\\rtf1\\ansi Visit Quillo today.}");
    QuilloDocument* document = open(QStringLiteral("letter.rtf"));
    ASSERT_NE(document, nullptr);
    // The word is found in the loaded text so the selection does not depend on how the file's
    // markup was read.
    const qsizetype start = text(document).indexOf(QStringLiteral("Quillo"));
    ASSERT_GE(start, 0);
    // Selects the six characters of the word.
    view(document)->setSelectedRange(platform::Range(start, 6));
    struct Seen {
        QString address;
        QString text;
    } seen;
    // The answerer handles each dialog in queued order; unexpected counts any dialog it had no
    // answer for.
    DialogAnswerer answers;
    answers.then([&](QWidget* dialog) {
        auto fields = dialog->findChildren<QLineEdit*>();
        // The fields are taken in the order findChildren returns them: the address first, then the
        // text.
        ASSERT_EQ(fields.size(), 2);
        seen = {fields[0]->text(), fields[1]->text()};
        // The address is typed without a scheme; the stored link is expected to carry https.
        fields[0]->setText(QStringLiteral("quillo.org"));
        // Return in the address field accepts the dialog.
        QTest::keyClick(fields[0], Qt::Key_Return);
    });
    key(document, Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered(); }));
    // The selection had no link yet, so the address starts empty; the text field is filled with
    // the selected word.
    EXPECT_EQ(seen.address, QString());
    EXPECT_EQ(seen.text, QStringLiteral("Quillo"));
    EXPECT_EQ(document->textStorage()->attributeAtIndex(TextAttribute::Link, start).toUrl(),
              QUrl(QStringLiteral("https://quillo.org")));
    EXPECT_EQ(answers.unexpected, 0);

    // Chosen again with the caret in the link, it offers to remove it.
    view(document)->setSelectedRange(platform::Range(start + 2, 0));
    // This time the dialog is answered by clicking its Remove Link button.
    answers.thenClickText(QStringLiteral("Remove Link"));
    key(document, Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered(); }));
    // The link attribute is gone from the word's first character.
    EXPECT_FALSE(document->textStorage()->attributeAtIndex(TextAttribute::Link, start).isValid());
}

} // namespace
