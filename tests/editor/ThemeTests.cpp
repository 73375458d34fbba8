// The light and dark themes and the theme controller: values, identity of the cached values,
// control-state opacities, bundle images (present and missing) and reads from other threads.

#include "editor/themes/QuilloThemeController.h"
#include "editor/themes/QuilloThemeDark.h"
#include "editor/themes/QuilloThemeLight.h"
#include "platform/Bundle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

QColor grey(double level, double alpha = 1.0) { return QColor::fromRgbF(level, level, level, alpha); }
// rgb maps 0–255 components onto the 0–1 range QColor::fromRgbF takes, so rgb(255, 210, 80) gives
// red 1.0, green about 0.824 and blue about 0.314, always fully opaque.
QColor rgb(int r, int g, int b) { return QColor::fromRgbF(r / 255.0, g / 255.0, b / 255.0); }

// Colours are compared by their components, to the precision a colour keeps.
::testing::AssertionResult sameColour(const QColor& actual, const QColor& expected)
{
    // One step of an 8-bit component is 1/255, about 0.0039, nearly four times this tolerance, so
    // a colour that is off by a single byte in any channel still fails.
    const double tolerance = 1.0 / 1000;
    if (qAbs(actual.redF() - expected.redF()) < tolerance && qAbs(actual.greenF() - expected.greenF()) < tolerance
        && qAbs(actual.blueF() - expected.blueF()) < tolerance
        && qAbs(actual.alphaF() - expected.alphaF()) < tolerance)
        return ::testing::AssertionSuccess();
    // The failure prints both colours as #AARRGGBB, so a mismatch shows at a glance which channel,
    // alpha included, differs.
    return ::testing::AssertionFailure() << actual.name(QColor::HexArgb).toStdString() << " is not "
                                         << expected.name(QColor::HexArgb).toStdString();
}

using ColourOperation = QuilloColorRef (QuilloTheme::*)() const;
using ImageOperation = QuilloImageRef (QuilloTheme::*)() const;

// One row of the colour table: key is the string the theme caches the colour under, operation is a
// pointer to the const accessor declared on QuilloTheme, so one row serves both themes, and light
// and dark are the values each theme must hand out.
struct ColourCase {
    const char* key;
    ColourOperation operation;
    QColor light;
    QColor dark;
};

// Every colour a theme caches, under its cache key, with both themes' values.
const std::vector<ColourCase>& colourCases()
{
    // A function-local static, built on first call and shared by the value, identity and cache-key
    // tests; a colour left out of this table is checked by none of them.
    static const std::vector<ColourCase> cases = {
        {"ThemeContentBackgroundColor", &QuilloTheme::themeContentBackgroundColor, grey(0.95), grey(0.1)},
        {"ThemeCellStrokeColor", &QuilloTheme::themeCellStrokeColor, grey(0.75), grey(0)},
        {"ThemeTextColor", &QuilloTheme::themeTextColor, rgb(60, 60, 60), rgb(190, 190, 190)},
        {"ThemeTextHighlightBackgroundColor", &QuilloTheme::themeTextHighlightBackgroundColor, rgb(255, 210, 80),
         rgb(188, 153, 11)},
        {"ThemePopoverBorderColor", &QuilloTheme::themePopoverBorderColor, grey(0.7), grey(0.31)},
        {"ThemePopoverBackgroundColor", &QuilloTheme::themePopoverBackgroundColor, grey(0.98, 0.9), grey(0.22, 0.9)},
        {"ThemeTextLinkColor", &QuilloTheme::themeTextLinkColor, rgb(48, 139, 216), rgb(48, 139, 216)},
        {"ThemeCountersTextColor", &QuilloTheme::themeCountersTextColor, grey(0.78), grey(0.22)},
        {"ThemeMarkdownPreviewButtonColor", &QuilloTheme::themeMarkdownPreviewButtonColor, grey(0.78), grey(0.32)},
        {"ThemeMarkdownPreviewButtonHighlightedColor", &QuilloTheme::themeMarkdownPreviewButtonHighlightedColor,
         grey(0.62), grey(0.18)},
        {"ThemeMarkdownPreviewButtonTextColor", &QuilloTheme::themeMarkdownPreviewButtonTextColor, grey(0.1),
         grey(0.95)},
        {"ThemeMarkdownMarkupColor", &QuilloTheme::themeMarkdownMarkupColor, grey(2.0 / 3.0), grey(1.0 / 3.0)},
    };
    return cases;
}

// An image row names only the light theme's bundle image; the dark theme's counterpart is not
// named here and is checked only by being present, the same size and different.
struct ImageCase {
    const char* key;
    ImageOperation operation;
    const char* lightName;
};

const std::vector<ImageCase>& imageCases()
{
    // Keys and bundle names do not follow one pattern, for example ThemeListButton loads
    // ButtonImageLists, so each row states both; the missing-image test depends on that pairing
    // for ButtonImageLists.svg.
    static const std::vector<ImageCase> cases = {
        {"ThemeEnterFullScreenButtonImage", &QuilloTheme::themeEnterFullScreenButtonImage, "ButtonImageEnterFullScreen"},
        {"ThemeExitFullScreenButtonImage", &QuilloTheme::themeExitFullScreenButtonImage, "ButtonImageExitFullScreen"},
        {"ThemeScrollerKnobTop", &QuilloTheme::themeScrollerKnobTopImage, "ThinScrollerKnobTop"},
        {"ThemeScrollerKnobFill", &QuilloTheme::themeScrollerKnobFillImage, "ThinScrollerKnobFill"},
        {"ThemeScrollerKnobBottom", &QuilloTheme::themeScrollerKnobBottomImage, "ThinScrollerKnobBottom"},
        {"ThemeSegmentedControlLeftNormal", &QuilloTheme::themeSegmentedControlLeftNormalImage,
         "SegmentedControlLeftNormal"},
        {"ThemeSegmentedControlLeftHighlighted", &QuilloTheme::themeSegmentedControlLeftHighlightedImage,
         "SegmentedControlLeftHighlighted"},
        {"ThemeSegmentedControlMiddleNormal", &QuilloTheme::themeSegmentedControlMiddleNormalImage,
         "SegmentedControlMiddleNormal"},
        {"ThemeSegmentedControlMiddleHighlighted", &QuilloTheme::themeSegmentedControlMiddleHighlightedImage,
         "SegmentedControlMiddleHighlighted"},
        {"ThemeSegmentedControlRightNormal", &QuilloTheme::themeSegmentedControlRightNormalImage,
         "SegmentedControlRightNormal"},
        {"ThemeSegmentedControlRightHighlighted", &QuilloTheme::themeSegmentedControlRightHighlightedImage,
         "SegmentedControlRightHighlighted"},
        {"ThemeFontSizeSmall", &QuilloTheme::themeFontSizeSmallImage, "ButtonImageTextSmall"},
        {"ThemeFontSizeMedium", &QuilloTheme::themeFontSizeMediumImage, "ButtonImageTextMedium"},
        {"ThemeFontSizeLarge", &QuilloTheme::themeFontSizeLargeImage, "ButtonImageTextLarge"},
        {"ThemeFontStyleBold", &QuilloTheme::themeFontStyleBoldImage, "ButtonImageTextBold"},
        {"ThemeFontStyleItalic", &QuilloTheme::themeFontStyleItalicImage, "ButtonImageTextItalic"},
        {"ThemeFontStyleUnderline", &QuilloTheme::themeFontStyleUnderlineImage, "ButtonImageTextUnderline"},
        {"ThemeTextAlignmentLeft", &QuilloTheme::themeTextAligmentLeftImage, "ButtonImageAlignmentLeft"},
        {"ThemeTextAlignmentCenter", &QuilloTheme::themeTextAligmentCenterImage, "ButtonImageAlignmentCenter"},
        {"ThemeTextAlignmentRight", &QuilloTheme::themeTextAligmentRightImage, "ButtonImageAlignmentRight"},
        {"ThemeListButton", &QuilloTheme::themeListButtonImage, "ButtonImageLists"},
        {"ThemeHighlightButton", &QuilloTheme::themeHighlightButtonImage, "ButtonImageHighlight"},
        {"ThemePreferencesNarrow", &QuilloTheme::themePreferencesNarrow, "PreferencesThemeNarrow"},
        {"ThemePreferencesNarrowHighlighted", &QuilloTheme::themePreferencesNarrowHighlighted,
         "PreferencesThemeNarrowHighlighted"},
        {"ThemePreferencesMedium", &QuilloTheme::themePreferencesMedium, "PreferencesThemeMedium"},
        {"ThemePreferencesMediumHighlighted", &QuilloTheme::themePreferencesMediumHighlighted,
         "PreferencesThemeMediumHighlighted"},
        {"ThemePreferencesWide", &QuilloTheme::themePreferencesWide, "PreferencesThemeWide"},
        {"ThemePreferencesWideHighlighted", &QuilloTheme::themePreferencesWideHighlighted,
         "PreferencesThemeWideHighlighted"},
    };
    return cases;
}

// Points the bundle at another folder for one test and back afterwards.
class BundlePathOverride {
public:
    // The current path is saved before it is replaced, so the destructor can put it back even when
    // a failed ASSERT returns from the test body early.
    explicit BundlePathOverride(const QString& path)
        : m_previous(platform::Bundle::main().resourcePath())
    {
        platform::Bundle::main().setResourcePath(path);
    }
    // Restoring in the destructor keeps a changed resource path from leaking into tests that run
    // later in the same process.
    ~BundlePathOverride() { platform::Bundle::main().setResourcePath(m_previous); }

private:
    QString m_previous;
};

} // namespace

TEST(Themes, NamesAreLightAndDark)
{
    EXPECT_EQ(QuilloThemeLight().name(), QStringLiteral("light"));
    EXPECT_EQ(QuilloThemeDark().name(), QStringLiteral("dark"));
}

TEST(Themes, AlphaForControlState)
{
    struct Case {
        qint64 state;
        double light;
        double dark;
    };
    // States 0, 1 and 4 and the out-of-range -1 all expect full opacity in both themes; 2 expects
    // 0.1 in both; only state 3 tells the themes apart, 0.5 for light against 0.4 for dark.
    const Case cases[] = {{0, 1.0, 1.0}, {1, 1.0, 1.0}, {2, 0.1, 0.1}, {3, 0.5, 0.4}, {4, 1.0, 1.0}, {-1, 1.0, 1.0}};
    const QuilloThemeLight light;
    const QuilloThemeDark dark;
    for (const Case& c : cases) {
        // Streaming the state names the row that failed, since every row runs through the same two
        // lines.
        EXPECT_DOUBLE_EQ(light.alphaForControlState(c.state), c.light) << "state " << c.state;
        EXPECT_DOUBLE_EQ(dark.alphaForControlState(c.state), c.dark) << "state " << c.state;
    }
}

TEST(Themes, ColoursHaveTheirValues)
{
    const QuilloThemeLight light;
    const QuilloThemeDark dark;
    for (const ColourCase& c : colourCases()) {
        // SCOPED_TRACE attaches the cache key to every failure raised in this iteration, including
        // those inside sameColour.
        SCOPED_TRACE(c.key);
        // The ->* call goes through the pointer-to-member, so each theme runs its own
        // implementation of the accessor named in the row.
        const QuilloColorRef lightColour = (light.*c.operation)();
        const QuilloColorRef darkColour = (dark.*c.operation)();
        // ASSERT ends the test on a null colour before the dereferences below could crash it.
        ASSERT_TRUE(lightColour && darkColour);
        EXPECT_TRUE(sameColour(*lightColour, c.light));
        EXPECT_TRUE(sameColour(*darkColour, c.dark));
    }
}

TEST(Themes, ATheme_HandsOutTheSameObjectOnEveryCall)
{
    const QuilloThemeLight light;
    const QuilloThemeDark dark;
    // Both themes are walked through base pointers, so a single loop checks identity for each.
    for (const QuilloTheme* theme : {static_cast<const QuilloTheme*>(&light), static_cast<const QuilloTheme*>(&dark)}) {
        SCOPED_TRACE(theme->name().toStdString());
        for (const ColourCase& c : colourCases()) {
            // Holding the first result keeps that object alive, so an equal address on the second
            // call means the same cached object, not a new one placed in freed memory.
            const QuilloColorRef first = (theme->*c.operation)();
            EXPECT_EQ(first.get(), (theme->*c.operation)().get()) << c.key;
        }
        // Shadows, gradients and the cursor colour are outside the table and are checked for
        // identity one by one.
        EXPECT_EQ(theme->themeCellInnerShadow().get(), theme->themeCellInnerShadow().get());
        EXPECT_EQ(theme->themeCellDropShadow().get(), theme->themeCellDropShadow().get());
        EXPECT_EQ(theme->themeContentFadeGradient().get(), theme->themeContentFadeGradient().get());
        EXPECT_EQ(theme->themeCellNormalGradient().get(), theme->themeCellNormalGradient().get());
        EXPECT_EQ(theme->themeCellPressedGradient().get(), theme->themeCellPressedGradient().get());
        EXPECT_EQ(theme->themeCursorColor().get(), theme->themeCursorColor().get());
    }
    // Only the dark theme is checked here, because the light theme has no selection colour and two
    // null pointers would compare equal without proving anything.
    EXPECT_EQ(dark.themeTextSelectionColor().get(), dark.themeTextSelectionColor().get());
    EXPECT_EQ(dark.themeTextHighlightTextColor().get(), dark.themeTextHighlightTextColor().get());
}

// Each operation reads its own cache key: a value already cached there is what it hands out.
TEST(Themes, OperationsAnswerFromTheirCacheKeys)
{
    // Not const, because the test writes into each theme's cache through QuilloThemeBase.
    QuilloThemeLight light;
    QuilloThemeDark dark;
    for (QuilloThemeBase* theme : {static_cast<QuilloThemeBase*>(&light), static_cast<QuilloThemeBase*>(&dark)}) {
        for (const ColourCase& c : colourCases()) {
            // A fresh magenta object for each row: getting that exact pointer back proves the
            // accessor answered from the key rather than building its own value.
            const auto sentinel = std::make_shared<const QColor>(Qt::magenta);
            // The key must still be empty; rows that ran earlier filled only their own keys, so
            // this also fails if two rows share a key.
            EXPECT_FALSE(theme->hasPropertyForKey(QString::fromLatin1(c.key)));
            theme->setPropertyWithKey(QString::fromLatin1(c.key), sentinel);
            EXPECT_EQ((theme->*c.operation)().get(), sentinel.get()) << c.key;
        }
        // Shadows and gradients go into the same keyed store as colours, with their own types;
        // default-constructed objects are enough, because only identity is compared.
        const auto shadow = std::make_shared<const QuilloShadow>();
        theme->setPropertyWithKey(QStringLiteral("ThemeCellInnerShadow"), shadow);
        EXPECT_EQ(theme->themeCellInnerShadow().get(), shadow.get());
        const auto gradient = std::make_shared<const QuilloGradient>();
        theme->setPropertyWithKey(QStringLiteral("ThemeCellPressedGradient"), gradient);
        EXPECT_EQ(theme->themeCellPressedGradient().get(), gradient.get());
    }
    const auto selection = std::make_shared<const QColor>(Qt::cyan);
    dark.setPropertyWithKey(QStringLiteral("ThemeTextSelectionColor"), selection);
    EXPECT_EQ(dark.themeTextSelectionColor().get(), selection.get());
}

TEST(Themes, NoneWhereAThemeHasNoValue)
{
    const QuilloThemeLight light;
    const QuilloThemeDark dark;
    // The light theme has no selection colours and neither theme has text shadows, so these
    // accessors return null instead of a default.
    EXPECT_EQ(light.themeTextSelectionColor(), nullptr);
    EXPECT_EQ(light.themeTextSelectionDisabledColor(), nullptr);
    EXPECT_EQ(light.themeTextShadow(), nullptr);
    EXPECT_EQ(light.themeTextHighlightShadow(), nullptr);
    EXPECT_EQ(dark.themeTextShadow(), nullptr);
    EXPECT_EQ(dark.themeTextHighlightShadow(), nullptr);
    // ASSERT before each dereference, so a missing value fails the test instead of crashing it.
    ASSERT_NE(dark.themeTextSelectionColor(), nullptr);
    EXPECT_TRUE(sameColour(*dark.themeTextSelectionColor(), rgb(86, 86, 86)));
    ASSERT_NE(dark.themeTextSelectionDisabledColor(), nullptr);
    // White at 10% opacity for the disabled selection.
    EXPECT_TRUE(sameColour(*dark.themeTextSelectionDisabledColor(), grey(1, 0.1)));
}

TEST(Themes, CursorAndHighlightTextForwardToTheTextColour)
{
    const QuilloThemeLight light;
    // Pointer equality shows the light theme hands out its text colour object itself for
    // highlighted text and the cursor, not merely an equal copy.
    EXPECT_EQ(light.themeTextHighlightTextColor().get(), light.themeTextColor().get());
    EXPECT_EQ(light.themeCursorColor().get(), light.themeTextColor().get());

    const QuilloThemeDark dark;
    EXPECT_EQ(dark.themeCursorColor().get(), dark.themeTextColor().get());
    // The dark theme keeps forwarding for the cursor but uses its own black for text on a
    // highlight.
    EXPECT_NE(dark.themeTextHighlightTextColor().get(), dark.themeTextColor().get());
    EXPECT_TRUE(sameColour(*dark.themeTextHighlightTextColor(), QColor(Qt::black)));
}

TEST(Themes, ShadowsAndGradients)
{
    const QuilloThemeLight light;
    const QuilloThemeDark dark;
    // Both themes share one inner shadow: black at 10% opacity with offset (0, -1) and 1 as its
    // third field.
    const QuilloShadow inner{grey(0, 0.1), QSizeF(0, -1), 1};
    EXPECT_EQ(*light.themeCellInnerShadow(), inner);
    EXPECT_EQ(*dark.themeCellInnerShadow(), inner);
    // The drop shadows differ only in the opacity of their white: 75% for light, 10% for dark.
    EXPECT_EQ(*light.themeCellDropShadow(), (QuilloShadow{grey(1, 0.75), QSizeF(0, -1), 0}));
    EXPECT_EQ(*dark.themeCellDropShadow(), (QuilloShadow{grey(1, 0.1), QSizeF(0, -1), 0}));
    // The offset's height points up; drawn in Qt it moves the shadow down.
    EXPECT_EQ(light.themeCellDropShadow()->drawingOffset(), QPointF(0, 1));

    // The pressed gradient is the normal gradient reversed: light runs 0.95 to 1 and back, dark
    // runs 0.25 to 0.4 and back.
    EXPECT_TRUE(sameColour(light.themeCellNormalGradient()->startingColor, grey(0.95)));
    EXPECT_TRUE(sameColour(light.themeCellNormalGradient()->endingColor, grey(1)));
    EXPECT_TRUE(sameColour(light.themeCellPressedGradient()->startingColor, grey(1)));
    EXPECT_TRUE(sameColour(light.themeCellPressedGradient()->endingColor, grey(0.95)));
    EXPECT_TRUE(sameColour(dark.themeCellNormalGradient()->startingColor, grey(0.25)));
    EXPECT_TRUE(sameColour(dark.themeCellNormalGradient()->endingColor, grey(0.4)));
    EXPECT_TRUE(sameColour(dark.themeCellPressedGradient()->startingColor, grey(0.4)));
    EXPECT_TRUE(sameColour(dark.themeCellPressedGradient()->endingColor, grey(0.25)));

    // The fade runs from the page colour to the same colour all but transparent.
    for (const QuilloTheme* theme : {static_cast<const QuilloTheme*>(&light), static_cast<const QuilloTheme*>(&dark)}) {
        // The fade is compared with the theme's own background, so a change to either colour keeps
        // the two tied together.
        const QuilloGradientRef fade = theme->themeContentFadeGradient();
        const QColor background = *theme->themeContentBackgroundColor();
        EXPECT_TRUE(sameColour(fade->startingColor, background));
        QColor faded = background;
        // The expected end is the background at alpha 0.001; EXPECT_GT then rules out an end
        // colour that is fully transparent.
        faded.setAlphaF(0.001f);
        EXPECT_TRUE(sameColour(fade->endingColor, faded));
        EXPECT_GT(fade->endingColor.alphaF(), 0);
    }
}

TEST(Themes, EveryImageLoadsFromTheBundleOnceAndDiffersBetweenThemes)
{
    const QuilloThemeLight light;
    const QuilloThemeDark dark;
    for (const ImageCase& c : imageCases()) {
        SCOPED_TRACE(c.key);
        const QuilloImageRef lightImage = (light.*c.operation)();
        const QuilloImageRef darkImage = (dark.*c.operation)();
        // ASSERT stops this test before the dereferences below when either theme lacks the image.
        ASSERT_TRUE(lightImage && darkImage) << "missing " << c.lightName << " or its Alt image";
        EXPECT_FALSE(lightImage->isNull());
        // Same size but unequal images: the dark theme must load a different drawing of the same
        // shape, not reuse the light one.
        EXPECT_EQ(lightImage->deviceIndependentSize(), darkImage->deviceIndependentSize());
        EXPECT_NE(*lightImage, *darkImage) << "the dark image should be drawn for the dark theme";
        // A second call returning the same pointer, with the key present afterwards, shows the
        // image was loaded once and then served from the cache.
        EXPECT_EQ(lightImage.get(), (light.*c.operation)().get());
        EXPECT_TRUE(light.hasPropertyForKey(QString::fromLatin1(c.key)));
    }
    // The pieces of the scroller knob and the segmented control fit together.
    EXPECT_EQ(light.themeScrollerKnobTopImage()->deviceIndependentSize().width(),
              light.themeScrollerKnobFillImage()->deviceIndependentSize().width());
    // Pieces drawn side by side must share a height, and stacked knob pieces must share a width,
    // or the assembled control shows steps.
    EXPECT_EQ(light.themeSegmentedControlLeftNormalImage()->deviceIndependentSize().height(),
              light.themeSegmentedControlMiddleNormalImage()->deviceIndependentSize().height());
}

TEST(Themes, AMissingImageIsNoneAndIsLookedForAgain)
{
    // The empty temporary folder stands in for a bundle with no images and is deleted when the
    // test ends.
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    // The real images folder is read before the override, so the copy below still has a source
    // once the bundle points elsewhere.
    const QString realImages = platform::Bundle::main().resourcePath() + QStringLiteral("/images");
    // The theme is created outside the override scope, so a fresh cache is not what makes the
    // later lookup succeed.
    const QuilloThemeLight light;
    {
        BundlePathOverride bundle(resources.path());
        // A failed lookup returns null and caches nothing, so the key stays absent.
        EXPECT_EQ(light.themeListButtonImage(), nullptr);
        EXPECT_FALSE(light.hasPropertyForKey(QStringLiteral("ThemeListButton")));

        // Once the image turns up, the next call finds it.
        ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("images")));
        // The file is copied into place only after the failed lookup; the next call then finds it,
        // which is only possible because the failure was not remembered.
        ASSERT_TRUE(QFile::copy(realImages + QStringLiteral("/ButtonImageLists.svg"),
                                resources.path() + QStringLiteral("/images/ButtonImageLists.svg")));
        // The same theme object is asked again with nothing reset in between.
        const QuilloImageRef found = light.themeListButtonImage();
        ASSERT_NE(found, nullptr);
        EXPECT_FALSE(found->isNull());

        // A file that is not an image is no image either.
        QFile broken(resources.path() + QStringLiteral("/images/ButtonImageHighlight.svg"));
        // A file at the right path with unreadable contents must also give null rather than a
        // broken image.
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a drawing");
        broken.close();
        EXPECT_EQ(light.themeHighlightButtonImage(), nullptr);
    }
    // Once the override has left scope the bundle again points at its real resources.
    EXPECT_EQ(platform::Bundle::main().resourcePath() + QStringLiteral("/images"), realImages);
}

// A new controller starts with no theme and an empty name, so callers must set one up before
// reading colours.
TEST(ThemeController, HasNoThemeUntilOneIsSetUp)
{
    QuilloThemeController controller;
    EXPECT_EQ(controller.currentTheme(), nullptr);
    EXPECT_TRUE(controller.currentThemeName().isEmpty());
    controller.setupDarkTheme();
    ASSERT_NE(controller.currentTheme(), nullptr);
    EXPECT_EQ(controller.currentTheme()->name(), QStringLiteral("dark"));
    EXPECT_EQ(controller.currentThemeName(), QStringLiteral("dark"));
    // A second setup replaces the current theme instead of adding to it.
    controller.setupLightTheme();
    EXPECT_EQ(controller.currentThemeName(), QStringLiteral("light"));
}

TEST(ThemeController, SetUpMakesANewThemeWithAFreshCache)
{
    QuilloThemeController controller;
    controller.setupLightTheme();
    // Holding the first theme's shared pointer keeps it alive after the controller moves on to
    // other themes.
    const std::shared_ptr<QuilloTheme> first = controller.currentTheme();
    const QuilloColorRef firstText = first->themeTextColor();

    controller.setupDarkTheme();
    controller.setupLightTheme();
    const std::shared_ptr<QuilloTheme> second = controller.currentTheme();
    EXPECT_NE(first.get(), second.get());
    const QuilloColorRef secondText = second->themeTextColor();
    // Each set-up makes a new theme object with its own cache: the text colours are separate
    // objects with equal values.
    EXPECT_NE(firstText.get(), secondText.get());
    EXPECT_EQ(*firstText, *secondText);
    // A holder of the old theme keeps a working theme.
    EXPECT_EQ(first->themeTextColor().get(), firstText.get());
}

TEST(ThemeController, SharedControllerIsOneObject)
{
    // The shared controller is returned by reference, and two calls give the same address.
    QuilloThemeController& shared = QuilloThemeController::sharedThemeController();
    EXPECT_EQ(&shared, &QuilloThemeController::sharedThemeController());
    // The theme in use before the test is saved and put back, so tests after this one see the
    // shared controller unchanged; it may be null if nothing had set one up.
    const std::shared_ptr<QuilloTheme> before = shared.currentTheme();
    shared.setupDarkTheme();
    EXPECT_EQ(QuilloThemeController::sharedThemeController().currentThemeName(), QStringLiteral("dark"));
    shared.setCurrentTheme(before);
}

// The preview renderer reads the theme's name on its own thread while the user may switch themes.
TEST(ThemeController, ReadsFromOtherThreadsSeeAWholeTheme)
{
    QuilloThemeController controller;
    controller.setupLightTheme();
    // The stop flag and the counters are atomics, because four readers and this thread touch them
    // without a lock.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        // The lambda captures locals by reference; this is safe only because every reader is
        // joined before the test returns.
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Copying the shared pointer keeps this theme alive for the whole read, even if
                // the controller replaces it meanwhile.
                const std::shared_ptr<QuilloTheme> theme = controller.currentTheme();
                const QString name = theme->name();
                const QColor text = *theme->themeTextColor();
                // A torn or half-built theme would show up as an unknown name or an invalid text
                // colour.
                if ((name != QLatin1String("light") && name != QLatin1String("dark")) || !text.isValid())
                    bad.fetch_add(1);
                // Reading the name straight from the controller catches any moment when it holds
                // no theme during a switch.
                if (controller.currentThemeName().isEmpty())
                    bad.fetch_add(1);
                reads.fetch_add(1);
            }
        });
    }
    // At least 2000 alternating switches, odd i to light and even i to dark, and it keeps going
    // until the readers have made 1000 reads, so readers that start late still overlap the
    // switching.
    for (int i = 0; i < 2000 || reads.load() < 1000; ++i) {
        if (i % 2)
            controller.setupLightTheme();
        else
            controller.setupDarkTheme();
    }
    // Readers are stopped and joined before the counters are checked, so every read they made is
    // counted.
    stop.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
}
