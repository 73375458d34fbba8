// The font manager: size steps between presets, snapping, zoom and its menu, family traits and
// conversions between fonts.

#include "editor/fonts/FontManager.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "platform/MenuItem.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QTemporaryDir>

namespace {

// Each test gets its own temporary directory, settings file, defaults store and font manager.
// Members are built in declaration order, so the directory exists before raw takes its path, and
// raw exists before store and manager wrap it.
class FontManagerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::UserDefaults raw{dir.path() + "/s.conf"};
    QuilloUserDefaults store{raw, [](const QString&) {}};
    FontManager manager{store};

    QFont font(double size, const QString& family = QStringLiteral("Courier Prime"))
    {
        QFont f(family);
        f.setPointSizeF(size);
        return f;
    }
    // Runs one size command the way the menu does, on a focused view holding one font.
    double step(FontAction action, double size) { return convertWith(action, font(size)).pointSizeF(); }
    QFont convertWith(FontAction action, const QFont& f);
};

// A focused view that applies the command to its one font, as a text view does to each run.
class OneFontView : public QWidget, public FontCommandResponder {
public:
    QFont runFont;
    // Replaces its one font with what convertFont returns, so after a command runFont holds the
    // converted font.
    void changeFont(FontManager& manager) override { runFont = manager.convertFont(runFont); }
};

QFont FontManagerTest::convertWith(FontAction action, const QFont& f)
{
    OneFontView view;
    view.runFont = f;
    view.setFocusPolicy(Qt::StrongFocus);
    view.show();
    QApplication::setActiveWindow(&view);
    view.setFocus();
    QAction sender;
    // The FontAction goes in as the action's integer tag, which modifyFont reads to choose the
    // step.
    platform::setTag(&sender, qint64(action));
    manager.modifyFont(&sender);
    return view.runFont;
}

} // namespace

TEST_F(FontManagerTest, SizeStepsWalkThePresets)
{
    // The presets are 12, 14 and 18. With 0 as the third argument the line height multiple reads
    // 1.4; the next test passes 1.45 and reads it back.
    manager.changeCurrentFont("Courier Prime", {12, 14, 18}, 0);
    EXPECT_EQ(manager.lineHeightMultiple(), 1.4);
    struct Case {
        FontAction action;
        double from, to;
    } cases[] = {
        {FontAction::SizeUp, 14, 18},   {FontAction::SizeUp, 18, 18},   {FontAction::SizeUp, 10, 14},
        {FontAction::SizeDown, 14, 12}, {FontAction::SizeDown, 12, 12}, {FontAction::SizeDown, 30, 14},
    };
    // Sizes that are not presets move as if first snapped to the nearest preset: 10 snaps to 12
    // and goes up to 14, and 30 snaps to 18 and goes down to 14. At the ends, 18 up and 12 down
    // stay where they are.
    for (const Case& c : cases)
        EXPECT_EQ(step(c.action, c.from), c.to) << int(c.action) << " from " << c.from;

    // A new font size of 24 takes the place of the next preset, so up from 14 gives 24 rather than
    // 18.
    manager.setNewFontSize(24);
    EXPECT_EQ(step(FontAction::SizeUp, 14), 24);
    manager.setNewFontSize(0);
}

TEST_F(FontManagerTest, FontSizeSnapsToAPreset)
{
    manager.changeCurrentFont("Courier Prime", {13, 15, 20}, 1.45);
    EXPECT_EQ(manager.lineHeightMultiple(), 1.45);
    // The nearest preset wins: 13.4 gives 13; 16 is 1 from 15 and 4 from 20, so it gives 15; 25
    // lies above the top and gives 20.
    EXPECT_EQ(manager.fontSizeForFont(font(13.4)), 13);
    EXPECT_EQ(manager.fontSizeForFont(font(16)), 15);
    EXPECT_EQ(manager.fontSizeForFont(font(25)), 20);
    EXPECT_EQ(manager.currentFont().pointSizeF(), 15);
}

TEST_F(FontManagerTest, ZoomFactorPersistsAndPostsOnce)
{
    int posts = 0;
    // The observer captures the local count by reference, so it is removed before the test
    // returns.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        QuilloFontScaleFactorDidChangeNotification, nullptr, [&posts](const platform::Notification&) { ++posts; });
    QAction item;
    // A tag of 150 means 150 percent: the factor becomes 1.5 and is stored in the settings file as
    // a float.
    platform::setTag(&item, 150);
    manager.changeFontScaleFactor(&item);
    EXPECT_EQ(manager.scaleFactor(), 1.5);
    EXPECT_FLOAT_EQ(raw.object("QuilloFontScaleFactor").toFloat(), 1.5f);
    EXPECT_EQ(posts, 1);
    manager.changeFontScaleFactor(&item);
    EXPECT_EQ(posts, 1);
    platform::NotificationCenter::defaultCenter().removeObserver(token);

    const QFont f = font(10);
    // Scaling multiplies the point size, so 10 pt at 1.5 gives 15 pt. At 1.0 the font comes back
    // unchanged.
    EXPECT_EQ(manager.scaledFontForFont(f).pointSizeF(), 15);
    manager.setScaleFactor(1.0);
    EXPECT_EQ(manager.scaledFontForFont(f), f);
}

TEST_F(FontManagerTest, ZoomMenuListsPresetsAndTheCurrentFactor)
{
    // A factor whose hundredfold falls just short of a whole number still shows that number.
    const struct {
        double factor;
        const char* title;
    } cases[] = {{1.25, "125%"}, {0.9, "90%"}, {1.1, "110%"}, {0.29, "29%"}};
    for (const auto& c : cases) {
        manager.setScaleFactor(c.factor);
        QAction owner;
        platform::setActionName(&owner, "changeFontScaleFactor:");
        platform::setTag(&owner, 0);
        // Validating the owner action with tag 0 gives it a submenu; each entry is then validated
        // so it can report whether it is checked.
        manager.validateMenuItem(&owner);
        ASSERT_NE(owner.menu(), nullptr);
        QStringList titles;
        QStringList checked;
        for (QAction* a : owner.menu()->actions()) {
            titles << a->text();
            manager.validateMenuItem(a);
            if (a->isChecked())
                checked << a->text();
        }
        // The three preset percentages come first and the current factor's percentage is appended
        // even when it is no preset. Only that entry ends up checked.
        EXPECT_EQ(titles, (QStringList{"100%", "150%", "200%", QString::fromLatin1(c.title)}));
        EXPECT_EQ(checked, QStringList{QString::fromLatin1(c.title)});
        delete owner.menu();
    }
    manager.setScaleFactor(1.0);
}

TEST_F(FontManagerTest, FamilyTraitsAndConversions)
{
    // Noto Serif ships regular, bold, italic and bold italic faces.
    const quint32 noto = FontManager::traitsOfFontFamily("Noto Serif");
    // Noto Serif's mask has bold and italic faces, and an unknown family gives 0. Passing the font
    // trait flags themselves reports neither bold nor italic.
    EXPECT_TRUE(FontManager::traitMaskHasBold(noto));
    EXPECT_TRUE(FontManager::traitMaskHasItalic(noto));
    EXPECT_EQ(FontManager::traitsOfFontFamily("No Such Family"), 0u);
    EXPECT_FALSE(FontManager::traitMaskHasBold(FontBoldTrait));
    EXPECT_FALSE(FontManager::traitMaskHasItalic(FontItalicTrait | FontBoldTrait));

    manager.changeCurrentFont("Courier Prime", {13, 15, 20}, 0);
    QFont bold = font(16);
    bold.setBold(true);
    const QFont target = font(15, QStringLiteral("Lato"));
    // With false the size comes from the target: Lato, bold kept, 15 pt instead of 16. With true,
    // below, the source's 20 pt and its italic are kept.
    const QFont converted = manager.convertFontToFontPreserveStyles(bold, target, false);
    EXPECT_EQ(converted.family(), "Lato");
    EXPECT_TRUE(converted.bold());
    EXPECT_EQ(converted.pointSizeF(), 15);

    QFont italic = font(20);
    italic.setItalic(true);
    const QFont kept = manager.convertFontToFontPreserveStyles(italic, target, true);
    EXPECT_EQ(kept.family(), "Lato");
    EXPECT_TRUE(kept.italic());
    EXPECT_EQ(kept.pointSizeF(), 20);

    // Runs keep their relative size when the editor font changes presets.
    manager.changeCurrentFont("Noto Serif", {14, 16, 22}, 0);
    const QVariantList oldPresets{13.0f, 15.0f, 20.0f};
    // Sizes map by position from the old presets 13, 15, 20 to the new 14, 16, 22. So 13 becomes
    // 14 and 20 becomes 22, while 17, nearest the old middle 15, becomes the new middle 16.
    EXPECT_EQ(manager.convertFontToFontWithBaseSizes(font(13), target, oldPresets).pointSizeF(), 14);
    EXPECT_EQ(manager.convertFontToFontWithBaseSizes(font(20), target, oldPresets).pointSizeF(), 22);
    EXPECT_EQ(manager.convertFontToFontWithBaseSizes(font(17), target, oldPresets).pointSizeF(), 16);
}

TEST_F(FontManagerTest, TakingATraitAwayLeavesTheOthers)
{
    QFont boldItalic = font(16);
    boldItalic.setBold(true);
    boldItalic.setItalic(true);
    const struct {
        quint32 taken;
        bool bold;
        bool italic;
    } cases[] = {
        {FontBoldTrait, false, true},
        {FontItalicTrait, true, false},
        {FontBoldTrait | FontItalicTrait, false, false},
        {0, true, true},
    };
    for (const auto& c : cases) {
        // Only the traits in the mask are removed, and a mask of 0 removes none. Family and size
        // stay as they were.
        const QFont result = FontManager::convertFontToNotHaveTrait(boldItalic, c.taken);
        EXPECT_EQ(result.bold(), c.bold) << c.taken;
        EXPECT_EQ(result.italic(), c.italic) << c.taken;
        EXPECT_EQ(result.family(), boldItalic.family()) << c.taken;
        EXPECT_EQ(result.pointSizeF(), 16) << c.taken;
    }
}

TEST_F(FontManagerTest, AvailabilityAcceptsAPrefix)
{
    EXPECT_TRUE(FontManager::isFontAvailableWithFontName("Courier Prime"));
    // A name matches when it begins an installed family's name, so "Courier Pr" counts; the empty
    // name gives false.
    EXPECT_TRUE(FontManager::isFontAvailableWithFontName("Courier Pr"));
    EXPECT_FALSE(FontManager::isFontAvailableWithFontName("No Such Font"));
    EXPECT_FALSE(FontManager::isFontAvailableWithFontName(""));
}
