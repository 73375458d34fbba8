// The settings store: factory values, repairs on read, the document-format upgrade, the
// version migrations and the editor-font choices.

#include "editor/document/DocumentFormat.h"
#include "editor/fonts/FontManager.h"
#include "editor/settings/PublishingServicesArchive.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "platform/Bundle.h"
#include "platform/KeyedArchive.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <limits>

using namespace QuilloDefaultsKey;

namespace {

// Each test gets a fresh temporary directory, and the store file "s.conf" inside it starts absent.
// A migration log line is recorded into logLines, so tests can check which steps ran.
class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // dir is declared before raw, so it is constructed first and its path is valid here. Members
    // are destroyed in reverse order, so raw is released before the temporary directory is
    // removed.
    std::unique_ptr<platform::UserDefaults> raw = std::make_unique<platform::UserDefaults>(dir.path() + "/s.conf");
    QStringList logLines;

    std::unique_ptr<QuilloUserDefaults> makeStore()
    {
        // The log callback appends each line the store reports. Tests compare logLines against the
        // "Migration x applied" lines, and expect no lines on a fresh store.
        return std::make_unique<QuilloUserDefaults>(*raw, [this](const QString& l) { logLines << l; });
    }
    // Re-reads the file from disk, as the next launch would.
    void reopen() { raw = std::make_unique<platform::UserDefaults>(dir.path() + "/s.conf"); }
};

platform::ArchivedObject service(const QString& cls, const QString& name)
{
    return {cls, {{"name", name}}};
}

} // namespace

// Building a store on an empty file is expected to stamp RunningVersionNumber with the bundle's
// short version. It should do this without running any migration, so no log lines appear.
TEST_F(SettingsTest, EmptyStoreReadsFactoryValuesAndRecordsTheVersion)
{
    auto store = makeStore();
    EXPECT_EQ(store->defaultDocumentFormat(), 2);
    EXPECT_DOUBLE_EQ(store->currentTextWidth(), 610.0);
    EXPECT_TRUE(store->displayTextCounters());
    EXPECT_TRUE(store->useDefaultTheme());
    EXPECT_FALSE(store->smartPairs());
    EXPECT_TRUE(store->findOptionsIgnoresCase());
    EXPECT_TRUE(store->welcomeScreenShouldAppear());
    EXPECT_EQ(store->focusLevel(), 0u);
    EXPECT_EQ(store->documentsBrowserSortingType(), "QIDocumentSortByFilename");
    EXPECT_TRUE(logLines.isEmpty());
    EXPECT_EQ(raw->string(RunningVersionNumber), platform::Bundle::shortVersionString());
    // Factory values are never written to the store.
    EXPECT_FALSE(raw->contains(TextWidthCurrent));
    EXPECT_FALSE(raw->contains(DisplayTextCounters));
}

// The store is rebuilt over a freshly opened file, so the values can only come from disk. Each
// setter therefore has to have written through immediately, with no separate save call.
TEST_F(SettingsTest, WritesPersistAtOnce)
{
    auto store = makeStore();
    store->setCurrentTextWidth(850);
    store->setTypewriterMode(true);
    store->setFocusLevel(2);
    reopen();
    auto again = makeStore();
    EXPECT_DOUBLE_EQ(again->currentTextWidth(), 850.0);
    EXPECT_TRUE(again->typewriterMode());
    EXPECT_EQ(again->focusLevel(), 2u);
}

// Each case seeds a stored version, then builds a store, which runs every migration whose version
// compares above the stored string. The store then stamps the current version.
TEST_F(SettingsTest, MigrationsRunByPlainStringOrder)
{
    struct Case {
        const char* stored;
        QStringList lines;
    };
    const QStringList all{"Migration 1.3 applied", "Migration 1.4 applied", "Migration 2.0.1 applied",
                          "Migration 2.5 applied"};
    const Case cases[] = {
        {"1.2", all},
        {"2.0.1", {"Migration 2.5 applied"}},
        {"2.5", {}},
        // "10.0" sorts after "1.4" and before "2.0": 2.0, 2.0.1 and 2.5 run again.
        {"10.0", {"Migration 2.0.1 applied", "Migration 2.5 applied"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir d;
        platform::UserDefaults defaults(d.path() + "/s.conf");
        defaults.setObject(RunningVersionNumber, QString::fromLatin1(c.stored));
        // The welcome flag is seeded false so that step 2.0, which sets it back to true, can be
        // detected.
        defaults.setObject(WelcomeScreenShouldAppear, false);
        QStringList lines;
        QuilloUserDefaults store(defaults, [&lines](const QString& l) { lines << l; });
        EXPECT_EQ(lines, c.lines) << c.stored;
        // Step 2.0 (which logs nothing) shows itself by turning the welcome screen back on.
        const bool ran20 = QString::fromLatin1(c.stored) < QLatin1String("2.0");
        EXPECT_EQ(store.welcomeScreenShouldAppear(), ran20) << c.stored;
        EXPECT_EQ(defaults.string(RunningVersionNumber), platform::Bundle::shortVersionString());
    }
}

// Stored version "1.2" makes every step run. Each seeded value is one that some step rewrites or
// removes. Height 0.5 reads as 1.0, format 9 becomes 2, "md" becomes "txt", quote substitution
// becomes false, and FontSmoothing is deleted.
TEST_F(SettingsTest, MigrationStepsChangeWhatTheySay)
{
    raw->setObject(RunningVersionNumber, "1.2");
    raw->setObject(TextHeightPercent, 0.5f);
    raw->setObject(DefaultDocumentFormat, 9);
    raw->setObject(PreferredPlainTextFileExtension, "md");
    raw->setObject(AutomaticQuoteSubstitution, true);
    raw->setObject(FontSmoothing, true);
    auto store = makeStore();
    EXPECT_DOUBLE_EQ(store->textPercentageOfWindow(), 1.0);
    EXPECT_EQ(raw->integer(DefaultDocumentFormat), 2);
    EXPECT_EQ(raw->string(PreferredPlainTextFileExtension), "txt");
    EXPECT_FALSE(store->automaticQuoteSubstitution());
    EXPECT_FALSE(raw->contains(FontSmoothing));
}

// The old file-type key is translated into the numeric format and then removed. Its removal is
// what keeps the upgrade from running again. An RTF type gives format 1, and any other type (here
// HTML) gives 2.
TEST_F(SettingsTest, DeprecatedDocumentTypeIsUpgradedOnce)
{
    raw->setObject(DocumentDefaultFileType, kUTTypeRTF);
    auto store = makeStore();
    EXPECT_EQ(store->defaultDocumentFormat(), 1);
    EXPECT_FALSE(raw->contains(DocumentDefaultFileType));
    EXPECT_EQ(raw->integer(DefaultDocumentFormat), 1);

    QTemporaryDir d;
    platform::UserDefaults other(d.path() + "/s.conf");
    other.setObject(DocumentDefaultFileType, "public.html");
    QuilloUserDefaults second(other, [](const QString&) {});
    EXPECT_EQ(second.defaultDocumentFormat(), 2);
    EXPECT_FALSE(other.contains(DocumentDefaultFileType));
}

// The store is built before the bad values are written. So repairs happen on every read, not only
// at construction. Each read also writes the repaired value back into the file.
TEST_F(SettingsTest, OutOfRangeValuesAreRepairedOnRead)
{
    auto store = makeStore();
    raw->setObject(FocusModeAlphaValue, 1.5f);
    // 1.5 lies outside the accepted range, so the factory 0.7 is returned and stored in its place.
    EXPECT_FLOAT_EQ(float(store->focusModeAlphaValue()), 0.7f);
    EXPECT_FLOAT_EQ(raw->object(FocusModeAlphaValue).toFloat(), 0.7f);

    raw->setObject(TextHeightPercent, -0.2f);
    EXPECT_DOUBLE_EQ(store->textPercentageOfWindow(), 1.0);
    EXPECT_FLOAT_EQ(raw->object(TextHeightPercent).toFloat(), 1.0f);

    // Only formats 1 and 2 survive a read. 3 falls back to the factory 2.
    raw->setObject(DefaultDocumentFormat, 3);
    EXPECT_EQ(store->defaultDocumentFormat(), 2);
    EXPECT_EQ(raw->integer(DefaultDocumentFormat), 2);

    raw->setObject(DocumentsBrowserSortingType, "bogus");
    EXPECT_EQ(store->documentsBrowserSortingType(), "QIDocumentSortByFilename");
    EXPECT_EQ(raw->string(DocumentsBrowserSortingType), "QIDocumentSortByFilename");

    // A date that cannot be parsed is removed rather than replaced, so the getter yields an empty
    // optional.
    raw->setObject(FeedbackLastPromptDate, "yesterday");
    EXPECT_FALSE(store->feedbackLastPromptDate().has_value());
    EXPECT_FALSE(raw->contains(FeedbackLastPromptDate));
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    store->setFeedbackLastPromptDate(when);
    EXPECT_EQ(store->feedbackLastPromptDate(), when);
}

// A settings file copied in from elsewhere can hold any number, or text where a number belongs:
// each is range-checked before it is converted, and what does not fit reads as the factory value.
TEST_F(SettingsTest, StoredNumbersOutOfRangeOrOfTheWrongKindReadAsFactoryValues)
{
    // NaN fails every comparison, so a range check written as "within bounds" rejects it as well.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QString key;
        QVariant stored;
        std::function<QVariant(QuilloUserDefaults&)> read;
        QVariant expected;
    };
    const auto width = [](QuilloUserDefaults& s) { return QVariant(s.currentTextWidth()); };
    const auto scale = [](QuilloUserDefaults& s) { return QVariant(s.fontScaleFactor()); };
    const auto focus = [](QuilloUserDefaults& s) { return QVariant(s.focusLevel()); };
    const auto format = [](QuilloUserDefaults& s) { return QVariant(s.defaultDocumentFormat()); };
    const auto goals = [](QuilloUserDefaults& s) { return QVariant(s.feedbackNumberOfGoalEvents()); };
    const auto sizes = [](QuilloUserDefaults& s) { return QVariant(s.currentFontSizes()); };
    const Case cases[] = {
        {"a width the preferences set", TextWidthCurrent, 425.0, width, 425.0},
        {"a width of 1e300", TextWidthCurrent, 1e300, width, 610.0},
        {"a width beyond a float", TextWidthCurrent, 1e39, width, 610.0},
        {"a width of NaN", TextWidthCurrent, nan, width, 610.0},
        {"a negative width", TextWidthCurrent, -425.0, width, 610.0},
        {"a width as words", TextWidthCurrent, QStringLiteral("wide"), width, 610.0},
        {"a scale of 2", FontScaleFactor, 2.0, scale, 2.0},
        {"a scale of 1e39", FontScaleFactor, 1e39, scale, 1.0},
        {"a scale of 0", FontScaleFactor, 0.0, scale, 1.0},
        {"a focus level of 3", FocusLevel, 3, focus, quint64(3)},
        {"a focus level of 2^64 - 1", FocusLevel, ~quint64(0), focus, quint64(0)},
        {"a negative focus level", FocusLevel, -1, focus, quint64(0)},
        {"a focus level as a real", FocusLevel, 3.5, focus, quint64(0)},
        {"a format of 1", DefaultDocumentFormat, 1, format, qint64(1)},
        {"a format of 1e300", DefaultDocumentFormat, 1e300, format, qint64(2)},
        {"a format of 2^63", DefaultDocumentFormat, quint64(1) << 63, format, qint64(2)},
        {"goal events of 7", FeedbackNumberOfGoalEvents, 7, goals, qint64(7)},
        {"goal events of 1e300", FeedbackNumberOfGoalEvents, 1e300, goals, qint64(0)},
        {"goal events as text too large", FeedbackNumberOfGoalEvents, QStringLiteral("99999999999999999999"), goals, qint64(0)},
        {"font sizes one of which is 1e300", FontDataCurrent,
         QVariantMap{{"FontName", "Courier Prime"}, {"FontSizes", QVariantList{13, 1e300, 20}}}, sizes,
         QuilloUserDefaults::defaultFontSizes()},
        {"font sizes one of which is text", FontDataCurrent,
         QVariantMap{{"FontName", "Courier Prime"}, {"FontSizes", QVariantList{13, "large", 20}}}, sizes,
         QuilloUserDefaults::defaultFontSizes()},
        {"font sizes that fit", FontDataCurrent,
         QVariantMap{{"FontName", "Courier Prime"}, {"FontSizes", QVariantList{12.0, 14.0, 18.0}}}, sizes,
         QVariantList{12.0, 14.0, 18.0}},
    };
    for (const Case& c : cases) {
        raw->setObject(c.key, c.stored);
        // The value goes through the file and back before it is read. The check therefore covers
        // what the stored value looks like after a save and a load.
        reopen();
        auto store = makeStore();
        // read is called a second time only to print the value actually returned when the
        // expectation fails.
        EXPECT_EQ(c.read(*store), c.expected) << c.name << ": " << c.read(*store).toString().toStdString();
        // The key is cleared so that a later case on the same key starts from an absent value.
        raw->removeObject(c.key);
    }
}

TEST_F(SettingsTest, PreferredPlainTextExtension)
{
    // Without a choice of the user's, a document that is edited as Markdown is saved as one.
    auto store = makeStore();
    EXPECT_EQ(store->preferredPlainTextFileExtension(), "md");
    EXPECT_EQ(raw->string(PreferredPlainTextFileExtension), "md");
    for (const char* valid : {"txt", "text", "rtf", "fountain"}) {
        store->setPreferredPlainTextFileExtension(valid);
        EXPECT_EQ(store->preferredPlainTextFileExtension(), valid);
    }
    // After an invalid set, the value reads as "md" rather than the last valid "fountain". The
    // check is case-sensitive, so "MD" is rejected, and an empty extension is rejected too.
    for (const char* invalid : {"exe", "MD", ""}) {
        store->setPreferredPlainTextFileExtension(invalid);
        EXPECT_EQ(store->preferredPlainTextFileExtension(), "md") << invalid;
    }
}

// Stored version "2.0" makes only step 2.0.1 run. It should drop the MetaWeblog entry and keep the
// other two in their original order.
TEST_F(SettingsTest, Migration201RemovesOnlyMetaWeblogAccounts)
{
    const QVariantList accounts{QVariant::fromValue(service("QPTumblr", "t")),
                                QVariant::fromValue(service("QPMetaWeblog", "wp")),
                                QVariant::fromValue(service("QPMedium", "m"))};
    raw->setObject(PublishingServices, platform::KeyedArchiver::archivedDataWithRootObject(accounts));
    raw->setObject(RunningVersionNumber, "2.0");
    auto store = makeStore();
    EXPECT_TRUE(logLines.contains("Migration 2.0.1 applied"));

    // Unarchiving is limited to the publishing service class names, the same list the migration
    // decodes with.
    const auto root = platform::KeyedUnarchiver::unarchivedRootObject(raw->object(PublishingServices).toByteArray(),
                                                                      PublishingServicesArchive::serviceClassNames());
    ASSERT_TRUE(root.has_value());
    const QVariantList kept = root->toList();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].value<platform::ArchivedObject>(), service("QPTumblr", "t"));
    EXPECT_EQ(kept[1].value<platform::ArchivedObject>(), service("QPMedium", "m"));
}

// Step 2.0.1 still reports itself as applied even when it leaves the data untouched.
TEST_F(SettingsTest, Migration201KeepsDataItCannotDecode)
{
    // An archive naming a class outside the publishing kit is not decoded and stays as it was.
    const QByteArray foreign = platform::KeyedArchiver::archivedDataWithRootObject(
        QVariantList{QVariant::fromValue(service("QPMetaWeblog", "wp")), QVariant::fromValue(service("Evil", "x"))});
    raw->setObject(PublishingServices, foreign);
    raw->setObject(RunningVersionNumber, "2.0");
    auto store = makeStore();
    EXPECT_EQ(raw->object(PublishingServices).toByteArray(), foreign);
    EXPECT_TRUE(logLines.contains("Migration 2.0.1 applied"));
}

// The list is stored in the order given, while the small, medium and large presets come out
// sorted. From {20, 13, 15} they are 13, 15 and 20.
TEST_F(SettingsTest, CurrentFontDataKeepsSizesAsGivenAndSortsThePresets)
{
    auto store = makeStore();
    // The shared font manager follows the stores from the moment it exists.
    FontManager::sharedFontManager();
    store->setCurrentFontDataWithFontName("Courier Prime", {20, 13, 15});
    EXPECT_EQ(QuilloUserDefaults::fontSizesForFontData(store->currentFontData()), (QVariantList{20, 13, 15}));
    EXPECT_EQ(store->fontSizeSmall(), 13);
    EXPECT_EQ(store->fontSizeMedium(), 15);
    EXPECT_EQ(store->fontSizeLarge(), 20);
    EXPECT_EQ(store->currentFontName(), "Courier Prime");
    // The shared font manager takes the font over.
    EXPECT_EQ(FontManager::sharedFontManager().currentFontName(), "Courier Prime");
    EXPECT_EQ(FontManager::sharedFontManager().mediumFontSize(), 15);

    // The two-size list is stored as given, but currentFontSizes falls back to the default sizes.
    // The presets keep reading 13, 15 and 20.
    store->setCurrentFontDataWithFontName("Courier Prime", {18, 11});
    EXPECT_EQ(store->fontSizeSmall(), 13);
    EXPECT_EQ(store->fontSizeMedium(), 15);
    EXPECT_EQ(store->fontSizeLarge(), 20);
    EXPECT_EQ(QuilloUserDefaults::fontSizesForFontData(store->currentFontData()).size(), 2);
    EXPECT_EQ(store->currentFontSizes(), QuilloUserDefaults::defaultFontSizes());

    // Four sizes is also not an accepted list, so the custom sizes read as the defaults too.
    store->setCustomFontDataWithFontName("Lato", {12, 14, 16, 18});
    EXPECT_EQ(store->customFontName(), "Lato");
    EXPECT_EQ(store->customFontSizes(), QuilloUserDefaults::defaultFontSizes());
}

// The font table is read from the bundle's resources. The assertion message points at the setup
// script when those fonts are absent.
TEST_F(SettingsTest, BuiltInFontTable)
{
    ASSERT_FALSE(QuilloUserDefaults::defaultFontsData().isEmpty());
    const QStringList names = QuilloUserDefaults::defaultFontNames();
    ASSERT_FALSE(names.isEmpty()) << "scripts/setup installs the fonts of the table";
    auto store = makeStore();
    EXPECT_EQ(store->defaultFontName(), names.first());
    EXPECT_EQ(QuilloUserDefaults::defaultSizesForFontName("Courier Prime"), (QVariantList{13, 15, 20}));
    EXPECT_EQ(QuilloUserDefaults::defaultSizesForFontName("Noto Serif"), (QVariantList{13, 15, 19}));
    EXPECT_FALSE(QuilloUserDefaults::defaultSizesForFontName("No Such Font").has_value());
    EXPECT_FLOAT_EQ(float(QuilloUserDefaults::defaultLineHeightMultipleForForName("Courier Prime")), 1.45f);
    EXPECT_EQ(QuilloUserDefaults::defaultLineHeightMultipleForForName("No Such Font"), 0.0);
}

TEST_F(SettingsTest, MissingFontTableGivesNothing)
{
    const QString saved = platform::Bundle::main().resourcePath();
    QTemporaryDir empty;
    platform::Bundle::main().setResourcePath(empty.path());
    EXPECT_TRUE(QuilloUserDefaults::defaultFontsData().isEmpty());
    EXPECT_TRUE(QuilloUserDefaults::defaultFontNames().isEmpty());
    EXPECT_EQ(QuilloUserDefaults::defaultLineHeightMultipleForForName("Courier Prime"), 0.0);
    auto store = makeStore();
    // Falls back to the system font.
    EXPECT_FALSE(store->defaultFontName().isEmpty());
    platform::Bundle::main().setResourcePath(saved);
}

// The mapping from document format to file type sends only 1 to RTF; 0 and 7 both give plain text.
// An empty URL maps to format 2, as does ".md". Extension checks are case-sensitive, and
// "fountain" counts as both Markdown and plain text.
TEST(DocumentFormatTest, Extensions)
{
    using F = QuilloDocumentFormats;
    EXPECT_FALSE(F::isValidMarkdownExtension("MD"));
    EXPECT_TRUE(F::isValidMarkdownExtension("fountain"));
    EXPECT_TRUE(F::isValidPlainTextExtension("fountain"));
    EXPECT_TRUE(F::isValidRichTextExtension("doc"));
    EXPECT_TRUE(F::isValidRichTextExtension("docx"));
    EXPECT_TRUE(F::isUnsupportedFileExtension("exe"));
    EXPECT_FALSE(F::isUnsupportedFileExtension("text"));
    EXPECT_EQ(F::plainTextExtensions().first(), "txt");
    EXPECT_EQ(F::plainTextExtensions().size(), 10);
    EXPECT_EQ(F::fileTypeForDocumentFormat(1), kUTTypeRTF);
    EXPECT_EQ(F::fileTypeForDocumentFormat(0), kUTTypePlainText);
    EXPECT_EQ(F::fileTypeForDocumentFormat(7), kUTTypePlainText);
    EXPECT_EQ(F::documentFormatForURL(QUrl()), 2);
    EXPECT_EQ(F::documentFormatForURL(QUrl::fromLocalFile("/tmp/a.rtf")), 1);
    EXPECT_EQ(F::documentFormatForURL(QUrl::fromLocalFile("/tmp/a.md")), 2);
}
