// The preferences window: theme, text width, fonts with the font panel, new-document format and
// the editing switches, each written through the settings store and told to the delegate, whose
// standard answer posts the application-wide notices.

#include "ChromeTestSupport.h"
#include "support/TestSupport.h"

#include "app/chrome/common/ImageButton.h"
#include "app/chrome/common/WindowNotices.h"
#include "app/chrome/preferences/PreferencesChangeNotifier.h"
#include "app/chrome/preferences/PreferencesViewController.h"
#include "app/chrome/preferences/PreferencesViewControllerDelegate.h"
#include "app/chrome/preferences/PreferencesWindow.h"
#include "app/chrome/preferences/QuilloPreferencesBackgroundView.h"
#include "app/controls/QuilloSegmentedControl.h"
#include "editor/fonts/FontManager.h"
#include "editor/settings/QuilloUserDefaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace chrometest;

namespace {

// Claims every operation and records each call as a string; the tests compare these strings in
// order.
class RecordingDelegate : public PreferencesViewControllerDelegate {
public:
    bool implements(Operation) const override { return true; }
    void preferencesDidChangeFont(const QString& name, const QVariantList& oldSizes) override
    {
        calls << QStringLiteral("font ") + name;
        // Keeps only the most recent call's old sizes.
        lastOldSizes = oldSizes;
    }
    void preferencesDidChangeTextWidth() override { calls << QStringLiteral("width"); }
    void preferencesDidChangeTheme() override { calls << QStringLiteral("theme"); }
    QStringList calls;
    QVariantList lastOldSizes;
};

void clickSegment(QuilloSegmentedControl* control, int segment)
{
    // Only a press is sent, at the centre of the segment's rectangle; the tests below rely on the
    // press alone to select a segment.
    const QPointF point = control->pieceRects()[segment].center();
    QMouseEvent press(QEvent::MouseButtonPress, point, control->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(control, &press);
}

// Chooses a menu entry as the user does.
void choose(QComboBox* menu, int index)
{
    // setCurrentIndex alone never emits activated, so the signal is emitted by hand to reach the
    // controller's user-choice handling.
    menu->setCurrentIndex(index);
    emit menu->activated(index);
}

QStringList installedBuiltInFonts()
{
    // Keeps the built-in order, dropping fonts that are not installed, so menu positions can be
    // compared by index.
    QStringList names;
    for (const QString& name : QuilloUserDefaults::defaultFontNames())
        if (FontManager::isFontAvailableWithFontName(name))
            names << name;
    return names;
}

// An installed family that is not one of the built-in fonts.
QString outsideFamily()
{
    const QStringList builtIn = QuilloUserDefaults::defaultFontNames();
    // Accepts only a public family that resolves to itself, so the panel's font and the stored
    // name agree; returns empty when there is none and the tests skip.
    for (const QString& family : QFontDatabase::families()) {
        if (!builtIn.contains(family) && FontManager::isFontAvailableWithFontName(family)
            && QFontInfo(QFont(family)).family() == family && !QFontDatabase::isPrivateFamily(family))
            return family;
    }
    return QString();
}

struct PreferencesFixture : ::testing::Test {
    // Every test starts from known stored values: the default theme, width 610, format 2, no
    // custom font, and the first built-in font at its default sizes.
    void SetUp() override
    {
        useLightTheme();
        QuilloUserDefaults& d = defaults();
        d.setUseDefaultTheme(true);
        d.setCurrentTextWidth(610);
        d.setDefaultDocumentFormat(2);
        d.setCustomFontDataWithFontName(QString(), {});
        const QString first = QuilloUserDefaults::defaultFontNames().first();
        d.setCurrentFontDataWithFontName(first, QuilloUserDefaults::defaultSizesForFontName(first).value());
        // A new controller per test, wired to the recording delegate unless a test swaps in the
        // standard one.
        controller = std::make_unique<PreferencesViewController>();
        controller->setDelegate(&delegate);
    }
    void TearDown() override
    {
        // The controller is destroyed before the defaults and theme are restored.
        controller.reset();
        defaults().setUseDefaultTheme(true);
        useLightTheme();
    }
    static QuilloUserDefaults& defaults() { return QuilloUserDefaults::standardUserDefaults(); }
    QComboBox* fonts() { return controller->fontPopupButton(); }
    QStringList fontTitles()
    {
        QStringList titles;
        for (int i = 0; i < fonts()->count(); ++i)
            titles << fonts()->itemText(i);
        return titles;
    }

    RecordingDelegate delegate;
    std::unique_ptr<PreferencesViewController> controller;
};

TEST_F(PreferencesFixture, ShowsTheStoredValuesAndEscapeCloses)
{
    controller->presentPreferences();
    PreferencesWindow* window = controller->window();
    ASSERT_TRUE(window->isVisible());
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Preferences"));
    QuilloSegmentedControl* widths = controller->textWidthSegmentedControl();
    EXPECT_EQ(widths->size(), QSize(240, 30));
    // The width control is centred, with the float result rounded to a whole pixel.
    EXPECT_EQ(widths->x(), int(std::round((window->width() - 240) * 0.5f)));
    // 610, the fixture's width, is the medium preset.
    EXPECT_EQ(widths->selectedSegment(), 1);
    EXPECT_EQ(widths->labelForSegment(2), QStringLiteral("Wide"));
    EXPECT_EQ(controller->lightThemeImageName(), QStringLiteral("PreferencesThemeMediumHighlighted"));
    EXPECT_EQ(controller->darkThemeImageName(), QStringLiteral("PreferencesThemeMediumAlt"));
    EXPECT_TRUE(controller->lightThemeButton()->isChecked());
    EXPECT_FALSE(controller->darkThemeButton()->isChecked());
    // Stored format 2 shows as the menu's first entry.
    EXPECT_EQ(controller->documentFormatPopupButton()->currentIndex(), 0);

    // What the window shows: the background picture and both theme pictures.
    const QImage shot = window->grab().toImage();
    // A pixel near the bottom-right corner must be light but not white, showing the background
    // picture is painted.
    const QColor corner = shot.pixelColor(shot.width() - 3, shot.height() - 3);
    EXPECT_GT(corner.lightness(), 200);
    EXPECT_LT(corner.lightness(), 250);
    const QRect light = controller->lightThemeButton()->geometry();
    EXPECT_NE(shot.pixelColor(light.center()), corner);
    EXPECT_FALSE(controller->darkThemeButton()->image().isNull());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape hides the window rather than leaving it open.
    QApplication::sendEvent(window, &escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(PreferencesFixture, ThemeButtonsTellTheDelegateOnlyOfAChange)
{
    controller->presentPreferences();
    // Clicking the theme already in use reports nothing.
    controller->lightThemeButton()->click();
    EXPECT_TRUE(delegate.calls.isEmpty());
    EXPECT_TRUE(controller->lightThemeButton()->isChecked());
    controller->darkThemeButton()->click();
    // Switching themes reports once and moves the highlight onto the dark picture.
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("theme")});
    EXPECT_EQ(controller->darkThemeImageName(), QStringLiteral("PreferencesThemeMediumHighlightedAlt"));
    EXPECT_EQ(controller->lightThemeImageName(), QStringLiteral("PreferencesThemeMedium"));
    // The window itself stores nothing: that is the delegate's part.
    EXPECT_TRUE(defaults().useDefaultTheme());
}

TEST_F(PreferencesFixture, TheStandardDelegateSwitchesTheThemeAndUpdatesTheWindows)
{
    int updates = 0;
    // The callback counts how often the open windows are asked to update.
    PreferencesChangeNotifier notifier([&] { ++updates; });
    controller->setDelegate(&notifier);
    controller->presentPreferences();
    controller->darkThemeButton()->click();
    EXPECT_FALSE(defaults().useDefaultTheme());
    EXPECT_EQ(theme()->name(), QStringLiteral("dark"));
    EXPECT_EQ(updates, 1);
    // The menu's toggle later: the open window follows.
    notifier.preferencesDidChangeTheme();
    controller->updateThemeState();
    EXPECT_EQ(theme()->name(), QStringLiteral("light"));
    EXPECT_TRUE(controller->lightThemeButton()->isChecked());
    EXPECT_EQ(controller->lightThemeImageName(), QStringLiteral("PreferencesThemeMediumHighlighted"));
}

TEST_F(PreferencesFixture, WidthPresetsAreStoredOnceAndPostedByTheStandardDelegate)
{
    PreferencesChangeNotifier notifier;
    controller->setDelegate(&notifier);
    NoticeRecorder notices({WindowNotice::ChangeDocumentTextWidth});
    controller->presentPreferences();
    // The wide preset stores 850 and switches the pictures to the wide set.
    clickSegment(controller->textWidthSegmentedControl(), 2);
    EXPECT_DOUBLE_EQ(defaults().currentTextWidth(), 850);
    EXPECT_EQ(controller->lightThemeImageName(), QStringLiteral("PreferencesThemeWideHighlighted"));
    EXPECT_EQ(notices.notices.size(), 1);
    // The notice is posted with no sending object, so it reaches every window.
    EXPECT_EQ(notices.notices.first().object, nullptr);
    // Clicking the selected preset again stores nothing and posts nothing.
    clickSegment(controller->textWidthSegmentedControl(), 2);
    EXPECT_EQ(notices.notices.size(), 1);
    clickSegment(controller->textWidthSegmentedControl(), 0);
    EXPECT_DOUBLE_EQ(defaults().currentTextWidth(), 425);
    // The dark picture lacks the highlight because the light theme is still active.
    EXPECT_EQ(controller->darkThemeImageName(), QStringLiteral("PreferencesThemeNarrowAlt"));
    EXPECT_EQ(notices.notices.size(), 2);
}

TEST_F(PreferencesFixture, AWidthOfNoPresetSelectsNothingAndShowsTheMediumPictures)
{
    // 500 matches no preset: no segment is selected and the medium pictures stay.
    defaults().setCurrentTextWidth(500);
    controller->presentPreferences();
    EXPECT_EQ(controller->textWidthSegmentedControl()->selectedSegment(), -1);
    EXPECT_EQ(controller->lightThemeImageName(), QStringLiteral("PreferencesThemeMediumHighlighted"));
}

TEST_F(PreferencesFixture, FontMenuListsInstalledBuiltInFontsThenTheCurrentOrCustomFontThenOther)
{
    const QStringList installed = installedBuiltInFonts();
    if (installed.isEmpty())
        GTEST_SKIP() << "no built-in font is installed";
    controller->presentPreferences();
    QStringList titles = fontTitles();
    // Two entries beyond the installed built-ins, the last being "Other…", tagged −1.
    ASSERT_EQ(titles.size(), installed.size() + 2);
    EXPECT_TRUE(titles.first().startsWith(installed.first()));
    EXPECT_TRUE(titles.first().endsWith(QStringLiteral("pt")));
    EXPECT_EQ(titles.last(), QStringLiteral("Other\u2026"));
    EXPECT_EQ(fonts()->itemData(fonts()->count() - 1, PreferencesViewController::TagRole).toInt(), -1);
    EXPECT_EQ(fonts()->currentIndex(), 0);  // the current font

    // A current font that is neither built in nor the custom font gets its own entry.
    const QString outside = outsideFamily();
    if (outside.isEmpty())
        GTEST_SKIP() << "no other font family is installed";
    // The title shows the second of the stored sizes, 12 here.
    defaults().setCurrentFontDataWithFontName(outside, {10, 12, 16});
    // setupFonts rebuilds the menu from the stored values, adding the outside font's entry just
    // before "Other…".
    controller->setupFonts();
    titles = fontTitles();
    ASSERT_EQ(titles.size(), installed.size() + 3);
    EXPECT_EQ(titles.at(installed.size() + 1), outside + QStringLiteral(" 12pt"));
    EXPECT_EQ(fonts()->currentIndex(), installed.size() + 1);
}

TEST_F(PreferencesFixture, ChoosingAFontStoresItAndTheStandardDelegatePostsTheOldSizes)
{
    const QStringList installed = installedBuiltInFonts();
    if (installed.size() < 2)
        GTEST_SKIP() << "fewer than two built-in fonts are installed";
    PreferencesChangeNotifier notifier;
    controller->setDelegate(&notifier);
    NoticeRecorder notices({WindowNotice::ChangeDocumentFont});
    const QVariantList before = defaults().currentFontSizes();
    controller->presentPreferences();
    // Index 1 is the second installed built-in font; the notice carries the sizes stored before
    // the change.
    choose(fonts(), 1);
    EXPECT_EQ(defaults().currentFontName(), installed.at(1));
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_EQ(notices.notices.first().userInfo.value(WindowNotice::FontNameKey).toString(), installed.at(1));
    EXPECT_EQ(notices.notices.first().userInfo.value(WindowNotice::OldFontSizesKey).toList(), before);
    EXPECT_EQ(FontManager::sharedFontManager().currentFontName(), installed.at(1));
}

TEST_F(PreferencesFixture, FontPanelSetsTheCustomFontAndClosingIt)
{
    const QString outside = outsideFamily();
    if (outside.isEmpty() || installedBuiltInFonts().isEmpty())
        GTEST_SKIP() << "fonts for the panel are not installed";
    controller->presentPreferences();
    // Choosing "Other…" opens the font panel instead of storing a font.
    choose(fonts(), fonts()->count() - 1);  // "Other…"
    QFontDialog* panel = controller->fontPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());

    QFont picked(outside);
    picked.setPointSizeF(15);
    // Picking 15 pt stores the family as the custom font with sizes 15 − 3, 15 and 15 + 3, and
    // makes it current.
    panel->setCurrentFont(picked);
    EXPECT_EQ(defaults().customFontName(), outside);
    EXPECT_EQ(defaults().customFontSizes(), (QVariantList{12, 15, 18}));
    EXPECT_EQ(defaults().currentFontName(), outside);
    const QStringList titles = fontTitles();
    EXPECT_EQ(titles.at(titles.size() - 2), outside + QStringLiteral(" 15pt"));
    EXPECT_EQ(fonts()->currentIndex(), titles.size() - 2);
    // The fixture's recording delegate was never replaced here, so it records the change.
    EXPECT_EQ(delegate.calls.last(), QStringLiteral("font ") + outside);

    // Closing the panel while "Other…" is selected selects the current font's entry.
    fonts()->setCurrentIndex(fonts()->count() - 1);
    // Closing the panel while "Other…" is selected moves the selection back to the current font's
    // entry.
    panel->close();
    EXPECT_EQ(fonts()->currentIndex(), fonts()->count() - 2);

    // Closing the preferences window while the panel is open closes the panel too.
    choose(fonts(), fonts()->count() - 1);
    ASSERT_TRUE(panel->isVisible());
    controller->window()->close();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(PreferencesFixture, NewDocumentFormatIsStoredAndTheMenuKeepsTwoItems)
{
    controller->presentPreferences();
    QComboBox* formats = controller->documentFormatPopupButton();
    ASSERT_EQ(formats->count(), 2);
    EXPECT_EQ(formats->itemText(0), QStringLiteral("Markdown (Plain Text)"));
    EXPECT_EQ(formats->itemText(1), QStringLiteral("Rich Text"));
    choose(formats, 1);
    EXPECT_EQ(defaults().defaultDocumentFormat(), 1);
    // Choosing the same format again keeps the stored value at 1.
    choose(formats, 1);
    EXPECT_EQ(defaults().defaultDocumentFormat(), 1);
    controller->setupDocumentFormat();
    // Rebuilding the menu twice must not add duplicate items and keeps the stored selection.
    controller->setupDocumentFormat();
    EXPECT_EQ(formats->count(), 2);
    EXPECT_EQ(formats->currentIndex(), 1);
    EXPECT_TRUE(delegate.calls.isEmpty());  // no notice for the format
}

} // namespace
