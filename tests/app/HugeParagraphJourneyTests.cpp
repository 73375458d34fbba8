// A document of one line tens of megabytes long, in the real window: it opens, goes to its end,
// takes a keystroke and is saved byte for byte, and the process stays within a bounded memory.

#include "JourneySupport.h"
#include "support/ProcessMemory.h"

#include "app/chrome/bars/BottomBarController.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "editor/text/AttributedStringAdditions.h"

#include <QLabel>
#include <QScrollBar>

using namespace journey;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

} // namespace

TEST_F(JourneyFixture, AOneLineDocumentOfTensOfMegabytesOpensScrollsTakesAKeyAndSaves)
{
    testsupport::resetPeakResident();
    // Words with Markdown markup and no line ending anywhere: one paragraph of 24 MB.
    const QByteArray words = "a line **without** end, `made` of [words](http://example.com) and *more* words ";
    QByteArray bytes;
    bytes.reserve(24 * 1024 * 1024 + words.size());
    while (bytes.size() < 24 * 1024 * 1024)
        bytes += words;
    writeFile(QStringLiteral("line.md"), bytes);

    QuilloDocument* document = open(QStringLiteral("line.md"));
    ASSERT_NE(document, nullptr);
    TextView* editor = view(document);
    editor->viewport()->grab();
    QuilloLayoutManager& layout = *editor->layoutManager();
    ASSERT_EQ(document->textStorage()->length(), bytes.size());
    // Shown in blocks around the view: the line is many blocks, a few of them laid out.
    EXPECT_GT(layout.paragraphCount(), 1000);
    EXPECT_LT(layout.heldCharacterCount(), 200 * 1024);

    // To the end of the text: the caret is there and in view, the view at the bottom.
    key(document, Qt::Key_End, Qt::ControlModifier);
    editor->viewport()->grab();
    EXPECT_EQ(editor->selectedRange(), platform::Range(bytes.size(), 0));
    EXPECT_TRUE(editor->isInsertionPointVisible());
    QScrollBar* bar = editor->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 100000);
    EXPECT_NEAR(bar->value(), bar->maximum(), 2 * editor->viewport()->height());

    // A keystroke there, then the whole text saved exactly.
    type(document, QStringLiteral("Z"));
    editor->viewport()->grab();
    EXPECT_EQ(editor->selectedRange(), platform::Range(bytes.size() + 1, 0));
    EXPECT_TRUE(editor->isInsertionPointVisible());
    ASSERT_TRUE(saveAndWait(document));
    EXPECT_FALSE(document->isDocumentEdited());
    const QByteArray saved = readFile(QStringLiteral("line.md"));
    EXPECT_EQ(saved.size(), bytes.size() + 1);
    EXPECT_TRUE(saved == bytes + "Z");

    // Everything selected, then a few characters less: the bar counts the selection's words as
    // a full count of it does.
    key(document, Qt::Key_A, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        key(document, Qt::Key_Left, Qt::ShiftModifier);
    const platform::Range selection = editor->selectedRange();
    EXPECT_EQ(selection, platform::Range(0, bytes.size() + 1 - 3));
    const QString counts = controller(document)->bottomBarController()->countersLabel()->text();
    const quint64 selectedWords = wordCountForRange(*document->textStorage(), selection);
    EXPECT_TRUE(counts.contains(QStringLiteral("%1 words selected").arg(selectedWords))) << counts.toStdString();

    // Back to the start and a page down: drawn from blocks laid out there, with few held.
    key(document, Qt::Key_Home, Qt::ControlModifier);
    key(document, Qt::Key_PageDown);
    editor->viewport()->grab();
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(layout.heldCharacterCount(), 200 * 1024);

    const qint64 peak = testsupport::processMemoryKB("VmHWM");
    std::printf("peak resident memory of the journey: %lld MB\n", (long long)(peak / 1024));
    if (peak > 0 && !kSanitized)
        EXPECT_LT(peak, 1024 * 1024) << "peak " << peak << " kB";
}
