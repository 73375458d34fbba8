// The font commands of the Font menu as the font manager hands them to the focused editor view:
// Bold and Italic toggle on a rich-text selection, Bigger steps to the next size preset, and a
// font chosen in the font dialog gives its style and size; each is one undo step.

#include "InputTestSupport.h"

#include "editor/fonts/FontManager.h"
#include "editor/input/RTFTextInputProcessor.h"
#include "platform/MenuItem.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QUndoStack>

#include <functional>

using inputtest::EditorHarness;
using platform::Range;

namespace {

struct FontCommandCase {
    const char* name;
    std::function<void(FontManager&)> command;
    int times;
    std::function<bool(const QFont&)> expected;
};

void PrintTo(const FontCommandCase& c, std::ostream* out) { *out << c.name; }

class FontCommands : public ::testing::TestWithParam<FontCommandCase> {};

void trait(FontManager& manager, quint32 tag)
{
    QObject item;
    platform::setTag(&item, tag);
    manager.addFontTrait(&item);
}

TEST_P(FontCommands, ReachTheRichTextSelection)
{
    const FontCommandCase& c = GetParam();
    EditorHarness editor;
    editor.install<RTFTextInputProcessor>();
    editor.view.setDocumentFormat(1);
    editor.load(QStringLiteral("one «word» two"));
    editor.view.show();
    QApplication::setActiveWindow(&editor.view);
    editor.view.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &editor.view);
    FontManager& manager = FontManager::sharedFontManager();
    const QVariant around = editor.storage.attributesAtIndex(0).value(TextAttribute::Font);
    for (int i = 0; i < c.times; ++i)
        c.command(manager);
    const QFont after = TextAttributeValues::font(editor.storage.attributesAtIndex(4), editor.view.font());
    EXPECT_TRUE(c.expected(after)) << c.name << ": " << after.toString().toStdString();
    // The words around keep their font.
    EXPECT_EQ(editor.storage.attributesAtIndex(0).value(TextAttribute::Font), around) << c.name;
    EXPECT_EQ(editor.view.undoStack()->count(), c.times) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FontCommands,
    ::testing::Values(
        FontCommandCase{"bold", [](FontManager& m) { trait(m, FontBoldTrait); }, 1,
                        [](const QFont& f) { return f.bold() && !f.italic(); }},
        FontCommandCase{"bold twice is plain", [](FontManager& m) { trait(m, FontBoldTrait); }, 2,
                        [](const QFont& f) { return !f.bold(); }},
        FontCommandCase{"italic", [](FontManager& m) { trait(m, FontItalicTrait); }, 1,
                        [](const QFont& f) { return f.italic() && !f.bold(); }},
        FontCommandCase{"italic twice is upright", [](FontManager& m) { trait(m, FontItalicTrait); }, 2,
                        [](const QFont& f) { return !f.italic(); }},
        FontCommandCase{"bigger goes to the large preset", [](FontManager& m) {
                            QObject item;
                            platform::setTag(&item, qint64(FontAction::SizeUp));
                            m.modifyFont(&item);
                        }, 1,
                        [](const QFont& f) {
                            return std::round(f.pointSizeF()) == std::round(FontManager::sharedFontManager().largeFontSize());
                        }},
        // Rich text keeps the editor's family and its three sizes: the dialog's style and size carry.
        FontCommandCase{"a font from the dialog", [](FontManager& m) {
                            m.changeFontFromPanel(QFont(QStringLiteral("DejaVu Sans"), 22, QFont::Bold));
                        }, 1,
                        [](const QFont& f) {
                            return f.bold() && f.family() == FontManager::sharedFontManager().currentFont().family()
                                   && std::round(f.pointSizeF())
                                          == std::round(FontManager::sharedFontManager().largeFontSize());
                        }}));

} // namespace
