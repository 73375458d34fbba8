// The window's chrome as a writer meets it: menu titles, the open panel's file types, the find
// bar in either theme and at any window width.

#include "JourneySupport.h"

#include "app/chrome/find/FindBar.h"
#include "app/chrome/bars/BottomBarController.h"
#include "app/windowing/DocumentViewController.h"
#include "export/MarkdownPreviewController.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QToolButton>

using namespace journey;

namespace {

class ChromeJourney : public JourneyFixture {};

} // namespace

TEST_F(ChromeJourney, TheEditMenuOpensThePublishingAccountsAsPublishing)
{
    QuilloDocument* document = newDocument();
    ASSERT_TRUE(document);
    QAction* item = menuItem(document, {QStringLiteral("Edit"), QStringLiteral("Publishing…")});
    ASSERT_TRUE(item) << "no Edit ▸ Publishing… item";
    EXPECT_TRUE(item->isEnabled());
}

TEST_F(ChromeJourney, TheOpenPanelOffersExactlyTheFilesQuilloOpens)
{
    QuilloDocument* document = newDocument();
    ASSERT_TRUE(document);
    DialogAnswerer answers;
    QStringList filters;
    answers.then([&filters](QWidget* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            filters = files->nameFilters();
            files->reject();
        }
    });
    ASSERT_TRUE(choose(document, {QStringLiteral("File"), QStringLiteral("Open…")}));
    ASSERT_TRUE(answers.allAnswered());
    ASSERT_FALSE(filters.isEmpty());
    // "Documents (*.md *.mmd …)": the patterns between the parentheses.
    const QString documents = filters.first();
    const qsizetype open = documents.indexOf(QLatin1Char('('));
    const QStringList patterns = documents.mid(open + 1, documents.lastIndexOf(QLatin1Char(')')) - open - 1)
                                     .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Every kind the editor opens is listed, Fountain and .mmd files included ...
    for (const char* extension : {"md", "mmd", "mkdn", "mdown", "markd", "markdn", "markdown", "fountain", "txt", "text",
                                  "rtf", "doc", "docx"})
        EXPECT_TRUE(patterns.contains(QStringLiteral("*.%1").arg(QLatin1String(extension))))
            << extension << " missing from " << documents.toStdString();
    // ... and nothing the editor would then refuse to open.
    for (const char* extension : {"xml", "mkd"})
        EXPECT_FALSE(patterns.contains(QStringLiteral("*.%1").arg(QLatin1String(extension))))
            << extension << " offered in " << documents.toStdString();
}

namespace {

struct FindBarJourney : ChromeJourney {
    QuilloDocument* document = nullptr;
    FindBar* bar = nullptr;
    void openAndFind()
    {
        writeFile(QStringLiteral("f.md"), "# Title\n\nSome text about quotes and a quote.\n");
        document = open(QStringLiteral("f.md"));
        ASSERT_NE(document, nullptr);
        bar = controller(document)->findBar();
        ASSERT_NE(bar, nullptr);
        key(document, Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(bar->isVisible());
        QTest::keyClicks(bar->findField(), QStringLiteral("quote"));
        QCoreApplication::processEvents();
    }
    void resizeWindow(int width, int height)
    {
        window(document)->resize(width, height);
        QCoreApplication::processEvents();
    }
    // The bar's controls, each where the writer sees it, in the window's coordinates.
    QList<QWidget*> controls() const
    {
        QList<QWidget*> list;
        for (QWidget* w : bar->findChildren<QWidget*>())
            if (w->isVisibleTo(bar) && w->parentWidget() == bar && w != bar->replaceField()->parentWidget())
                list << w;
        return list;
    }
};

} // namespace

TEST_F(FindBarJourney, InANarrowWindowEverySwitchKeepsItsWholeTitleAndTheTextStaysBelowTheBar)
{
    openAndFind();
    for (const int width : {900, 560, 350}) {
        SCOPED_TRACE(width);
        resizeWindow(width, 450);
        ASSERT_EQ(bar->width(), window(document)->centralWidget() ? window(document)->centralWidget()->width() : bar->width());
        for (QWidget* control : controls()) {
            const QRect place = control->geometry();
            // Nothing cut: each control is as wide as its title asks and lies inside the bar ...
            EXPECT_GE(place.width(), control->minimumSizeHint().width()) << control->metaObject()->className();
            if (auto* box = qobject_cast<QCheckBox*>(control)) {
                EXPECT_GE(place.width(), box->sizeHint().width()) << box->text().toStdString();
            }
            EXPECT_TRUE(bar->rect().contains(place)) << control->metaObject()->className();
            // ... and no two overlap.
            for (QWidget* other : controls())
                if (other != control) {
                    EXPECT_FALSE(place.intersects(other->geometry()))
                        << control->metaObject()->className() << " over " << other->metaObject()->className();
                }
        }
        // The status keeps its count whole.
        EXPECT_GE(bar->statusLabel()->width(), bar->statusLabel()->sizeHint().width());
        // The text starts below the bar, however tall the bar has grown.
        const QWidget* editor = controller(document)->documentViewController()->quilloScrollView();
        EXPECT_GE(editor->geometry().top(), bar->geometry().bottom() + 1);
    }
}

TEST_F(FindBarJourney, ThePreviousAndNextArrowsStandOutInTheDarkTheme)
{
    openAndFind();
    ASSERT_TRUE(choose(document, {QStringLiteral("View"), QStringLiteral("Use Dark Theme")}));
    ASSERT_FALSE(QuilloUserDefaults::standardUserDefaults().useDefaultTheme());
    for (QToolButton* arrow : bar->findChildren<QToolButton*>()) {
        if (arrow->arrowType() == Qt::NoArrow)
            continue;
        const QImage image = arrow->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The button's own colour is the one beside the arrow, on its row; the arrow is the
        // pixel in the middle third that differs most from it.
        const int w = image.width();
        const int h = image.height();
        const QColor button = image.pixelColor(w / 4, h / 2);
        int contrast = 0;
        for (int y = h / 3; y < h * 2 / 3; ++y)
            for (int x = w / 3; x < w * 2 / 3; ++x)
                contrast = std::max(contrast, std::abs(qGray(image.pixel(x, y)) - qGray(button.rgb())));
        EXPECT_GE(contrast, 60) << "the arrow hardly shows on its button: " << contrast;
    }
}

TEST_F(ChromeJourney, ThePreviewFollowsTheWindowToANewSizeAndKeepsClearOfTheBottomBar)
{
    QByteArray text;
    for (int i = 0; i < 80; ++i)
        text += "A paragraph of words to fill the preview page, number " + QByteArray::number(i) + ".\n\n";
    writeFile(QStringLiteral("long.md"), text);
    QuilloDocument* document = open(QStringLiteral("long.md"));
    ASSERT_TRUE(document);
    DocumentWindow* w = window(document);
    DocumentViewController* documentView = controller(document)->documentViewController();
    w->resize(900, 700);
    QCoreApplication::processEvents();
    for (const int height : {480, 820}) {
        SCOPED_TRACE(height);
        ASSERT_TRUE(choose(document, {QStringLiteral("View"), QStringLiteral("Preview")}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return documentView->isInPreview(); }, 20000));
        w->resize(900, height);
        QCoreApplication::processEvents();
        QWidget* page = documentView->previewController()->webView();
        ASSERT_TRUE(page);
        const int pageBottom = page->mapTo(w, QPoint(0, page->height())).y();
        const QWidget* bar = controller(document)->bottomBarController()->view();
        EXPECT_LE(pageBottom, bar->mapTo(w, QPoint(0, 0)).y()) << "the page runs under the bottom bar";
        // Back in the editor at this size: the page ended where the text column ends.
        key(document, Qt::Key_Escape);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !documentView->isInPreview(); }, 20000));
        QCoreApplication::processEvents();
        TextView* editor = view(document);
        const int columnBottom = editor->mapTo(w, QPoint(0, int(editor->clipView().frame().bottom()))).y();
        EXPECT_NEAR(pageBottom, columnBottom, 1);
    }
}

TEST_F(ChromeJourney, TheCountersShowWholeInTheNarrowestWindow)
{
    writeFile(QStringLiteral("c.md"), "Some text about quotes and a quote, and a few more words.\n");
    QuilloDocument* document = open(QStringLiteral("c.md"));
    ASSERT_TRUE(document);
    QLabel* label = controller(document)->bottomBarController()->countersLabel();
    const auto fits = [label] {
        return QFontMetricsF(label->font()).horizontalAdvance(label->text()) <= label->contentsRect().width();
    };
    const double normalSize = label->font().pointSizeF();
    // The longest kind of text the label shows: a selection's counts.
    view(document)->setSelectedRange(platform::Range(0, 30));
    QCoreApplication::processEvents();
    ASSERT_TRUE(label->text().contains(QStringLiteral("selected"))) << label->text().toStdString();
    for (const int width : {900, 350}) {
        SCOPED_TRACE(width);
        window(document)->resize(width, 500);
        QCoreApplication::processEvents();
        EXPECT_TRUE(fits()) << label->text().toStdString() << " in " << label->width() << " points";
        if (width >= 900) {
            EXPECT_EQ(label->font().pointSizeF(), normalSize) << "a wide window keeps the label's size";
        }
    }
    // Back to the whole document's shorter counts, and to a wide window: the usual size again.
    view(document)->setSelectedRange(platform::Range(0, 0));
    window(document)->resize(900, 500);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fits());
    EXPECT_EQ(label->font().pointSizeF(), normalSize);
}
