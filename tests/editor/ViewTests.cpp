// The editor view on the offscreen platform: forwarding to the input processor, the plain
// editor without one, keys, undo steps, selection expansion, typewriter mode, line endings.

#include "editor/layout/QuilloTypesetter.h"
#include "editor/text/TextChangeMap.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/PasteboardTypes.h"
#include "editor/view/TextView.h"
#include "platform/MenuItem.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QUndoStack>

#include <cmath>

#include <malloc.h>

using platform::Range;
using Op = TextInputProcessor::Operation;

namespace {

void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &event);
}

void type(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        press(widget, c.unicode() >= u'a' && c.unicode() <= u'z' ? Qt::Key_A + (c.unicode() - u'a') : Qt::Key_Space,
              Qt::NoModifier, QString(c));
}

// Records what the view sends; answers as told.
class RecordingProcessor : public TextInputProcessor {
public:
    QStringList calls;
    bool answer = false;
    RecordingProcessor()
    {
        setImplemented({Op::HandleDeleteBackwards, Op::HandleDidDeleteBackwards, Op::HandleInsertNewline,
                        Op::HandleOutdentSelection, Op::HandleIndentSelection, Op::HandleInsertTab,
                        Op::HandleDidChangeText, Op::HandleDidChangeSelectionRange, Op::HandleInsertText,
                        Op::HandleDidReadSelectionFromPasteboard, Op::HandleReadSelectionFromPasteboard});
    }
    bool handleDeleteBackwards() override { calls << "deleteBackwards"; return answer; }
    void handleDidDeleteBackwards() override { calls << "didDeleteBackwards"; }
    bool handleInsertNewline() override { calls << "newline"; return answer; }
    bool handleOutdentSelection() override { calls << "outdent"; return true; }
    bool handleIndentSelection() override { calls << "indent"; return true; }
    bool handleInsertTab() override { calls << "tab"; return answer; }
    void handleDidChangeText() override { calls << "didChangeText"; }
    void handleDidChangeSelectionRange(Range) override { calls << "selection"; }
    bool handleInsertText(const QString& text) override { calls << "insert:" + text; return false; }
    bool handleReadSelectionFromPasteboard(const QMimeData*, const QString& type) override
    {
        calls << "read:" + type;
        return false;
    }
    void handleDidReadSelectionFromPasteboard() override { calls << "didRead"; }
};

struct ViewFixture : ::testing::Test {
    TextStorage storage;
    TextView view;
    void SetUp() override
    {
        view.resize(600, 400);
        view.setTextStorage(&storage);
        view.show();
        view.setFocus();
    }
    void load(const QString& text)
    {
        storage.setText(AttributedString(text));
        view.setTextStorage(&storage);
    }
    RecordingProcessor* install()
    {
        auto processor = std::make_unique<RecordingProcessor>();
        RecordingProcessor* raw = processor.get();
        view.setInputProcessor(std::move(processor));
        return raw;
    }
};

} // namespace

TEST_F(ViewFixture, WithoutAProcessorTheViewIsAPlainEditor)
{
    type(&view, QStringLiteral("hello world"));
    EXPECT_EQ(storage.string(), QStringLiteral("hello world"));
    press(&view, Qt::Key_Return);
    press(&view, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    press(&view, Qt::Key_Backspace);
    press(&view, Qt::Key_Backspace);
    EXPECT_EQ(storage.string(), QStringLiteral("hello world"));
    view.setSelectedRange(Range(5, 0));
    press(&view, Qt::Key_Delete);
    EXPECT_EQ(storage.string(), QStringLiteral("helloworld"));
    // Commands without a standard behaviour do nothing.
    view.insertBulletedList();
    view.increaseQuoteLevel();
    view.moveSelectionUp();
    EXPECT_EQ(storage.string(), QStringLiteral("helloworld"));
    EXPECT_EQ(view.selectedRange(), Range(5, 0));
}

TEST_F(ViewFixture, EveryBackspaceIsFollowedByTheDidDeleteNotice)
{
    load(QStringLiteral("abc"));
    RecordingProcessor* processor = install();
    view.setSelectedRange(Range(3, 0));
    press(&view, Qt::Key_Backspace);           // not handled: the view deletes
    EXPECT_EQ(storage.string(), QStringLiteral("ab"));
    processor->answer = true;
    press(&view, Qt::Key_Backspace);           // handled: the view does nothing itself
    EXPECT_EQ(storage.string(), QStringLiteral("ab"));
    view.setSelectedRange(Range(0, 0));
    processor->answer = false;
    press(&view, Qt::Key_Backspace);           // nothing to delete at the start
    EXPECT_EQ(processor->calls.count(QStringLiteral("deleteBackwards")), 3);
    EXPECT_EQ(processor->calls.count(QStringLiteral("didDeleteBackwards")), 3);
    for (qsizetype i = 0; i < processor->calls.size(); ++i) {
        if (processor->calls.at(i) == QLatin1String("deleteBackwards")) {
            const qsizetype next = processor->calls.indexOf(QStringLiteral("didDeleteBackwards"), i);
            const qsizetype nextDelete = processor->calls.indexOf(QStringLiteral("deleteBackwards"), i + 1);
            EXPECT_TRUE(next > i && (nextDelete < 0 || next < nextDelete));
        }
    }
}

TEST_F(ViewFixture, ANoToNewlineGetsTheStandardNewline)
{
    load(QStringLiteral("ab"));
    RecordingProcessor* processor = install();
    view.setSelectedRange(Range(1, 0));
    press(&view, Qt::Key_Return);
    EXPECT_EQ(storage.string(), QStringLiteral("a\nb"));
    EXPECT_EQ(view.selectedRange(), Range(2, 0));
    EXPECT_TRUE(processor->calls.contains(QStringLiteral("newline")));
    EXPECT_TRUE(processor->calls.contains(QStringLiteral("didChangeText")));
    processor->answer = true;
    press(&view, Qt::Key_Return);
    EXPECT_EQ(storage.string(), QStringLiteral("a\nb"));
}

TEST_F(ViewFixture, ShiftOptionTabOutdentsAndInsertsNoTab)
{
    load(QStringLiteral("\tline"));
    RecordingProcessor* processor = install();
    view.setSelectedRange(Range(3, 0));
    press(&view, Qt::Key_Backtab, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(processor->calls.count(QStringLiteral("outdent")), 1);
    EXPECT_FALSE(processor->calls.contains(QStringLiteral("tab")));
    EXPECT_EQ(storage.string(), QStringLiteral("\tline"));
    // Command-Option-9 indents after the key's own handling.
    press(&view, Qt::Key_9, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(processor->calls.count(QStringLiteral("indent")), 1);
}

TEST_F(ViewFixture, PasteIsOfferedToTheProcessorAndAlwaysNoticed)
{
    RecordingProcessor* processor = install();
    auto* data = new QMimeData;
    data->setText(QStringLiteral("pasted"));
    QApplication::clipboard()->setMimeData(data);
    view.paste();
    EXPECT_EQ(storage.string(), QStringLiteral("pasted"));
    EXPECT_TRUE(processor->calls.contains(QStringLiteral("read:") + PasteboardTypeString));
    EXPECT_TRUE(processor->calls.contains(QStringLiteral("didRead")));

    // Copy writes RTF and plain text of the selection.
    view.setSelectedRange(Range(0, 3));
    view.copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->text(), QStringLiteral("pas"));
    EXPECT_TRUE(copied->data(PasteboardTypeRTF).startsWith("{\\rtf1"));
    EXPECT_TRUE(copied->data(PasteboardTypeRTF).contains(" pas}"));
}

TEST_F(ViewFixture, UndoTakesOneStepPerKeyEventWithTypingCoalesced)
{
    type(&view, QStringLiteral("one two"));
    press(&view, Qt::Key_Return);
    type(&view, QStringLiteral("three"));
    EXPECT_EQ(storage.string(), QStringLiteral("one two\nthree"));
    view.undo();
    EXPECT_EQ(storage.string(), QStringLiteral("one two\n"));
    view.undo();
    EXPECT_EQ(storage.string(), QStringLiteral("one two"));
    view.undo();
    EXPECT_EQ(storage.string(), QString());
    view.redo();
    view.redo();
    EXPECT_EQ(storage.string(), QStringLiteral("one two\n"));
    EXPECT_EQ(view.selectedRange(), Range(8, 0));
}

namespace {

// What the main thread's allocations hold now, in bytes: its arena and the blocks mapped apart.
size_t heldBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

// A long text replaced whole (another program's version taken in, a Replace All) is kept by the
// undo step once, however the text stood: not also as the whole string it last handed out (a
// title or a save asks for it). Undone and redone, the other side is kept once too.
TEST_F(ViewFixture, AWholeTextUndoStepHoldsTheTextItBringsBackOnce)
{
    const qsizetype length = 4 * 1024 * 1024;
    const double textBytes = double(length) * sizeof(QChar);
    const size_t before = heldBytes();
    {
        // Long lines: few paragraphs to lay out.
        const QString line = QString(QLatin1Char('w')).repeated(9999) + QLatin1Char('\n');
        load(line.repeated(length / line.size()));
    }
    const qsizetype longLength = storage.length();
    // Typed in the middle, so that the room for edits stands there, and the whole string asked for.
    view.setSelectedRange(Range(longLength / 2, 0));
    type(&view, QStringLiteral("x"));
    EXPECT_EQ(storage.string().size(), longLength + 1);
    view.replaceWholeText(AttributedString(QStringLiteral("Their text")), nullptr, std::nullopt, Range(0, 0));
    ASSERT_EQ(storage.string(), QStringLiteral("Their text"));
    EXPECT_LT(double(heldBytes() - before), 1.5 * textBytes) << "bytes held with the undo step";

    view.undo();
    ASSERT_EQ(storage.length(), longLength + 1);
    EXPECT_EQ(storage.string().at(longLength / 2), QLatin1Char('x'));
    view.redo();
    ASSERT_EQ(storage.string(), QStringLiteral("Their text"));
    EXPECT_LT(double(heldBytes() - before), 1.5 * textBytes) << "bytes held with the undo step, once redone";
    view.undo();
    EXPECT_EQ(storage.length(), longLength + 1);
}

// A whole text put in place of this one (another program's version taken in) keeps in its undo
// step the stretches in which the two differ, as the comparison offered with it has them: a line
// changed, or a word changed here and there all through, costs what changed, not another copy of
// the text. Where about everything differs, or where only the formatting of a rich text changed
// between those stretches, the old text is kept whole. Either way undo and redo give each text
// back exactly, attributes included.
TEST_F(ViewFixture, AWholeTextPutInPlaceKeepsWhatDiffersForItsUndo)
{
    QString ours;
    for (int i = 0; ours.size() < 4 * 1024 * 1024; ++i)
        ours += QStringLiteral("Line %1 of the manual, where %2 sentence stands\n").arg(i, 7).arg(i % 10 ? "every" : "addon");
    const double textBytes = double(ours.size()) * sizeof(QChar);
    const auto changed = [&](const std::function<void(QString&)>& change) {
        QString theirs = ours;
        change(theirs);
        return AttributedString(theirs);
    };
    const AttributedString underlined = [&] {
        AttributedString theirs(ours);
        theirs.addAttribute(TextAttribute::UnderlineStyle, 1, Range(ours.size() / 3, 5000));
        return theirs;
    }();
    const struct {
        const char* name;
        qint64 format;
        AttributedString theirs;
        bool keptWhole;
    } cases[] = {
        {"one line changed", 2, changed([](QString& text) { text.replace(text.size() / 2, 4, QStringLiteral("LINE")); }), false},
        {"a word changed here and there", 2,
         changed([](QString& text) { text.replace(QStringLiteral("addon"), QStringLiteral("ADDON")); }), false},
        {"everything differs", 2, changed([](QString& text) { text = QString(text.size(), QLatin1Char('x')); }), true},
        {"the formatting alone changed in rich text", 1, underlined, true},
    };
    const AttributedString original(ours);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.setDocumentFormat(c.format);
        load(ours);
        view.undoStack()->clear();
        storage.offerWholeTextChanges(std::make_shared<const TextChangeMap>(ours, c.theirs.string()));
        view.replaceWholeText(c.theirs, nullptr, std::nullopt, Range(0, 0));
        ASSERT_TRUE(storage.text() == c.theirs);
        for (int i = 0; i < 2; ++i) {
            view.undo();
            ASSERT_TRUE(storage.text() == original) << "undone " << i + 1;
            view.redo();
            ASSERT_TRUE(storage.text() == c.theirs) << "redone " << i + 1;
        }
        // What the step keeps goes with it.
        const size_t withStep = heldBytes();
        view.undoStack()->clear();
        const double kept = double(qint64(withStep) - qint64(heldBytes()));
        if (c.keptWhole)
            EXPECT_GT(kept, 0.75 * textBytes);
        else
            EXPECT_LT(kept, 0.1 * textBytes);
        RecordProperty(c.name, QByteArray::number(kept / textBytes, 'f', 3).constData());
    }
}

TEST_F(ViewFixture, ExpandingAndShrinkingTheSelection)
{
    load(QStringLiteral("First sentence here. Second one has words.\nNext paragraph."));
    view.setSelectedRange(Range(23, 0));  // inside "Second"
    view.increaseCustomSelect();
    EXPECT_EQ(view.selectedRange(), Range(21, 6));   // the word
    view.increaseCustomSelect();
    EXPECT_EQ(view.selectedRange(), Range(21, 22));  // its sentence (with the line break)
    view.increaseCustomSelect();
    EXPECT_EQ(view.selectedRange(), Range(0, 43));   // its paragraph
    view.increaseCustomSelect();
    EXPECT_EQ(view.selectedRange(), Range(0, storage.length()));
    EXPECT_EQ(view.selectionGranularity(), 4);
    view.decreaseCustomSelect();
    view.decreaseCustomSelect();
    view.decreaseCustomSelect();
    EXPECT_EQ(view.selectedRange(), Range(21, 6));
    EXPECT_EQ(view.selectionGranularity(), 2);
    view.decreaseCustomSelect();
    EXPECT_EQ(view.selectedRange(), Range(23, 0));
    EXPECT_EQ(view.selectionGranularity(), 0);

    // A key press in between drops the history: the shrink does nothing.
    view.increaseCustomSelect();
    view.increaseCustomSelect();
    press(&view, Qt::Key_Shift, Qt::ShiftModifier);
    const Range before = view.selectedRange();
    view.decreaseCustomSelect();
    EXPECT_EQ(view.selectedRange(), before);
    EXPECT_FALSE(view.canUndo());
}

namespace {
class FixedLineTypesetter : public QuilloTypesetter {
public:
    LineMetrics calculateLineFragment(const TypesetterFonts&, const AttributedString&, Range) const override
    {
        LineMetrics metrics;
        metrics.height = 20;
        metrics.baselineOffset = 15;
        return metrics;
    }
};
} // namespace

TEST_F(ViewFixture, TypewriterModeCentresTheCurrentLine)
{
    load(QStringLiteral("one line"));
    view.layoutManager()->setTypesetter(std::make_unique<FixedLineTypesetter>());
    view.resize(600, 601);
    ASSERT_EQ(view.viewport()->height(), 601);
    EXPECT_FALSE(view.isInTypewriterMode());
    view.toggleTypewriterMode();
    EXPECT_TRUE(QuilloUserDefaults::standardUserDefaults().typewriterMode());
    EXPECT_EQ(view.textContainerInset().height(), 290);
    EXPECT_EQ(view.textContainerInset().width(), 50);
    view.resize(600, 401);  // a resize recomputes the inset
    EXPECT_EQ(view.textContainerInset().height(), 190);
    view.toggleTypewriterMode();
    EXPECT_EQ(view.textContainerInset().height(), 0);
    EXPECT_FALSE(QuilloUserDefaults::standardUserDefaults().typewriterMode());
}

TEST_F(ViewFixture, TypingKeepsWindowsLineEndingsByteForByte)
{
    const QByteArray file = "alpha\r\nbeta\r\ngamma\r\n";
    load(QString::fromUtf8(file));
    view.setSelectedRange(Range(9, 0));  // inside "beta"
    type(&view, QStringLiteral("xy"));
    press(&view, Qt::Key_Backspace);
    EXPECT_EQ(storage.string().toUtf8(), QByteArray("alpha\r\nbexta\r\ngamma\r\n"));
    // Backspace after a "\r\n" takes both characters of it.
    view.setSelectedRange(Range(7, 0));
    press(&view, Qt::Key_Backspace);
    EXPECT_EQ(storage.string().toUtf8(), QByteArray("alphabexta\r\ngamma\r\n"));
}

TEST_F(ViewFixture, SettingsSwitchesAreStoredAndMenusFollowTheFormat)
{
    view.setContinuousSpellCheckingEnabled(true);
    EXPECT_TRUE(QuilloUserDefaults::standardUserDefaults().continuousSpellChecking());
    view.setContinuousSpellCheckingEnabled(false);
    EXPECT_FALSE(QuilloUserDefaults::standardUserDefaults().continuousSpellChecking());
    TextView later;
    view.setSmartInsertDeleteEnabled(false);
    TextView another;
    EXPECT_FALSE(another.smartInsertDeleteEnabled());
    view.setSmartInsertDeleteEnabled(true);

    QAction align(QStringLiteral("Align Left"));
    platform::setActionName(&align, QStringLiteral("alignLeft:"));
    QAction quote(QStringLiteral("Increase Quote Level"));
    platform::setActionName(&quote, QStringLiteral("increaseQuoteLevel:"));
    QAction typewriter(QStringLiteral("x"));
    platform::setActionName(&typewriter, QStringLiteral("toggleTypewriterMode:"));
    view.setDocumentFormat(2);
    EXPECT_FALSE(view.validateMenuItem(&align));
    EXPECT_TRUE(view.validateMenuItem(&quote));
    view.setDocumentFormat(1);
    EXPECT_TRUE(view.validateMenuItem(&align));
    EXPECT_FALSE(view.validateMenuItem(&quote));
    view.validateMenuItem(&typewriter);
    EXPECT_EQ(typewriter.text(), QStringLiteral("Enable Typewriter Mode"));

    QAction lineEndings(QStringLiteral("Windows Line Endings"));
    platform::setActionName(&lineEndings, QStringLiteral("convertLineEndings:"));
    load(QStringLiteral("a\r\nb"));
    view.setDocumentFormat(2);
    EXPECT_TRUE(view.validateMenuItem(&lineEndings));
    EXPECT_TRUE(lineEndings.isChecked());
}

namespace {

double relativeLuminance(const QColor& color)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double x = relativeLuminance(a);
    const double y = relativeLuminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

// The light theme selects with the desktop's highlight, which desktops make for white text; the
// editor keeps its text and link colours in a selection, and they must stay readable on it.
TEST_F(ViewFixture, SelectedTextAndLinksStayReadableOnTheDesktopsHighlight)
{
    QuilloThemeController& themes = QuilloThemeController::sharedThemeController();
    const QPalette original = view.palette();
    struct Case {
        const char* name;
        QColor highlight;
    };
    const Case cases[] = {
        {"the usual strong blue", QColor(48, 140, 198)},
        {"a dark navy", QColor(0, 0, 128)},
        {"a bright red", QColor(255, 0, 0)},
        {"grey", QColor(128, 128, 128)},
    };
    themes.setupLightTheme();
    const std::shared_ptr<QuilloTheme> light = themes.currentTheme();
    for (const Case& c : cases) {
        QPalette palette = original;
        palette.setColor(QPalette::Highlight, c.highlight);
        view.setPalette(palette);
        view.updateResourcesAndApplyChanges(false);
        const QColor selection = view.selectedTextBackgroundColor();
        EXPECT_GE(contrast(selection, *light->themeTextColor()), 4.5) << c.name;
        EXPECT_GE(contrast(selection, *light->themeTextLinkColor()), 2.0) << c.name;
        // It is still the desktop's colour, and it shows against the page.
        if (c.highlight.hslSaturation() > 0) {
            EXPECT_NEAR(selection.hslHue(), c.highlight.hslHue(), 2) << c.name;
        }
        EXPECT_NE(selection.rgb(), light->themeContentBackgroundColor()->rgb()) << c.name;
    }
    // The dark theme brings its own.
    themes.setupDarkTheme();
    view.updateResourcesAndApplyChanges(false);
    EXPECT_EQ(view.selectedTextBackgroundColor(), *themes.currentTheme()->themeTextSelectionColor());
    themes.setupLightTheme();
    view.setPalette(original);
}
