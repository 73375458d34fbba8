/*
 * Declares QuilloUserDefaults, which holds a reference to the platform preferences and owns a
 * DefaultsController built over them with the factory values. Every typed accessor goes through
 * that controller, and each setter saves at once. Getters that repair a bad value by storing the
 * fallback are the non-const ones, while const getters only substitute the fallback on read. The
 * three font-size atomics start at 0 and change only in setCurrentFontDataWithFontName. The
 * notification name, its user-info keys and the QuilloDefaultsKey strings follow the class.
 */
#pragma once
// The one place where Quillo's settings live: typed accessors over the user's preferences store,
// factory values that reads fall back to, repairs of out-of-range values on read, the editor-font
// choices with the built-in font table, and the migrations run once per version change.

#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Keeps a reference to the preferences it is given, so those preferences must outlive the store.
class QuilloUserDefaults {
public:
    using LogFunction = std::function<void(const QString&)>;

    // The shared store over the user's preferences; created on first call and kept.
    static QuilloUserDefaults& standardUserDefaults();

    // A store over the given preferences. Creation works out the default document format,
    // registers the factory values and runs the migrations; migration lines go to log
    // (the system log when none is given).
    explicit QuilloUserDefaults(platform::UserDefaults& defaults, LogFunction log = {});

    // Writes made directly on the controller are not saved by this class; only the typed setters
    // call save() after each change.
    platform::DefaultsController& userDefaultsController() { return *m_controller; }

    // Fixed geometry.
    static double windowMinWidth() { return 350; }
    static double windowMinHeight() { return 450; }
    static double windowMinXMargin() { return 15; }
    static double windowMinYMargin() { return 60; }
    static double textBottomPercentage() { return 0.4; }
    static double windowDefaultHeight() { return 600; }

    // The ranges stored numbers are read in; a value outside reads as its factory value.
    static constexpr double minimumTextWidth = 100;
    static constexpr double maximumTextWidth = 10000;
    // The top focus level, the paragraph; a stored 11 reads as 0, which is off.
    static constexpr quint64 maximumFocusLevel = 10;
    static constexpr double minimumFontScaleFactor = 0.1;
    static constexpr double maximumFontScaleFactor = 10;
    // Bounds for each entry of a stored font-size list; one entry outside them empties the whole
    // list.
    static constexpr double minimumFontSize = 1;
    static constexpr double maximumFontSize = 1000;

    // Settings.
    bool findOptionsIgnoresCase() const;
    void setFindOptionsIgnoresCase(bool value);
    double currentTextWidth() const;
    void setCurrentTextWidth(double value);
    // Non-const because a stored number other than the two formats is replaced by plain text and
    // saved.
    qint64 defaultDocumentFormat();
    void setDefaultDocumentFormat(qint64 value);
    bool hasRunBefore() const;
    void setHasRunBefore(bool value);
    // Non-const: a value outside 0 to 1 is replaced by 0.7 and stored.
    double focusModeAlphaValue();
    bool isFullScreenMode() const;
    void setInFullScreenMode(bool value);
    // Non-const: a value outside 0 to 1 is replaced by 1.0 and stored.
    double textPercentageOfWindow();
    bool useDefaultTheme() const;
    void setUseDefaultTheme(bool value);
    bool displayTextCounters() const;
    void setDisplayTextCounters(bool value);
    bool smartInsertDelete() const;
    void setSmartInsertDelete(bool value);
    bool automaticQuoteSubstitution() const;
    void setAutomaticQuoteSubstitution(bool value);
    bool automaticDashSubstitution() const;
    void setAutomaticDashSubstitution(bool value);
    bool automaticLinkDetection() const;
    void setAutomaticLinkDetection(bool value);
    bool automaticTextReplacement() const;
    void setAutomaticTextReplacement(bool value);
    bool continuousSpellChecking() const;
    void setContinuousSpellChecking(bool value);
    bool grammarChecking() const;
    void setGrammarChecking(bool value);
    bool automaticDataDetection() const;
    void setAutomaticDataDetection(bool value);
    bool automaticSpellingCorrection() const;
    void setAutomaticSpellingCorrection(bool value);
    bool hyphenation() const;
    void setHyphenation(bool value);
    // Const: a level above 10 reads as 0 and nothing is written.
    quint64 focusLevel() const;
    void setFocusLevel(quint64 value);
    bool focusLock() const;
    void setFocusLock(bool value);
    bool fullScreenLock() const;
    void setFullScreenLock(bool value);
    bool typewriterMode() const;
    void setTypewriterMode(bool value);
    bool useThemeOnExport() const;
    void setUseThemeOnExport(bool value);
    // Read-only here; these two change only through userDefaultsController() or the preferences
    // themselves.
    bool useCustomFullScreenAnimation() const;
    bool markdownSyntaxHighlighting() const;
    // A factor outside 0.1 to 10 reads as 1.0 without being stored.
    double fontScaleFactor() const;
    void setFontScaleFactor(double value);
    // Non-const: anything but the filename or date sort is replaced by the filename sort and
    // saved.
    QString documentsBrowserSortingType();
    void setDocumentsBrowserSortingType(const QString& value);
    bool smartPairs() const;
    void setSmartPairs(bool value);
    bool shouldDisplayRTFInTheCloudAlert() const;
    void setShouldDisplayRTFInTheCloudAlert(bool value);
    bool welcomeScreenShouldAppear() const;
    void setWelcomeScreenShouldAppear(bool value);
    // No factory value: a null string until set.
    QString documentWindowFrame() const;
    void setDocumentWindowFrame(const QString& value);
    QVariant openedDocumentURLs() const;
    void setOpenedDocumentURLs(const QVariant& value);
    // Non-const: an unset or unacceptable extension is replaced by the first Markdown extension
    // and saved.
    QString preferredPlainTextFileExtension();
    void setPreferredPlainTextFileExtension(const QString& value);
    // The folder the user last saved a document in; empty when none is stored.
    QString lastSaveFolder() const;
    void setLastSaveFolder(const QString& value);
    QVariant appScopedBookmarks() const;
    void setAppScopedBookmarks(const QVariant& value);
    QVariant fontFeatures() const;
    void setFontFeatures(const QVariant& value);
    qint64 feedbackNumberOfGoalEvents() const;
    void setFeedbackNumberOfGoalEvents(qint64 value);
    // Non-const: a stored value that is not a valid date is cleared.
    std::optional<QDateTime> feedbackLastPromptDate();
    void setFeedbackLastPromptDate(const QDateTime& value);
    qint64 feedbackPromptMode() const;
    void setFeedbackPromptMode(qint64 value);
    // Writes FontNameCurrent; currentFontName reads the name from FontDataCurrent instead.
    void setCurrentFontName(const QString& value);
    void setCustomFontName(const QString& value);

    // Fonts.
    double fontSizeSmall() const { return m_fontSizeSmall.load(); }
    double fontSizeMedium() const { return m_fontSizeMedium.load(); }
    double fontSizeLarge() const { return m_fontSizeLarge.load(); }

    QVariantMap currentFontData() const;
    QVariantMap customFontData() const;
    static QString fontNameForFontData(const QVariantMap& data);
    // Empty unless every size is a number from 1 to 1000.
    static QVariantList fontSizesForFontData(const QVariantMap& data);
    // Falls back to defaultFontName when the stored data has no name.
    QString currentFontName() const;
    QVariantList currentFontSizes() const;
    // Null when no custom font data is stored.
    QString customFontName() const;
    QVariantList customFontSizes() const;
    // Computed once and cached for the life of the store.
    QString defaultFontName();
    // Rereads the bundled table on every call; empty when it is missing or malformed.
    static QVariantList defaultFontsData();
    // Table fonts that are installed, in table order.
    static QStringList defaultFontNames();
    static std::optional<QVariantList> defaultSizesForFontName(const QString& name);
    // 0 for a name the table does not list.
    static double defaultLineHeightMultipleForForName(const QString& name);
    static QVariantList defaultFontSizes();
    // Records the font and posts QuilloCurrentFontDataDidChangeNotification with the sorted presets.
    void setCurrentFontDataWithFontName(const QString& name, const QVariantList& sizes);
    // Stores only: the presets keep their values and nothing is posted.
    void setCustomFontDataWithFontName(const QString& name, const QVariantList& sizes);

    // Start-up upgrade of the old document-type setting and the version migrations.
    qint64 documentFormatBasedOnDeprecatedDocumentType();
    // Runs each migration newer than the stored version, then records the running version.
    void migrateUserDefaultsIfNeeded();
    void doMigration1_3();
    void doMigration1_4();
    void doMigration2_0();
    void doMigration2_0_1();
    void doMigration2_5();

private:
    bool _boolForKey(const QString& key) const;
    void _setBoolForKey(const QString& key, bool value);
    // Stored value, else factory value, else 0.
    qint64 _integerForKey(const QString& key) const;
    void _setIntegerForKey(const QString& key, qint64 value);
    quint64 _unsignedIntegerForKey(const QString& key) const;
    void _setUnsignedIntegerForKey(const QString& key, quint64 value);
    double _floatForKey(const QString& key) const;
    void _setFloatForKey(const QString& key, double value);
    // A fraction from 0 to 1; another value is replaced by the fallback, which is stored.
    double _fractionForKey(const QString& key, double fallback);
    QString _stringForKey(const QString& key) const;
    // A null string is stored as an invalid QVariant and reads back as null.
    void _setStringForKey(const QString& key, const QString& value);
    QVariant _objectForKey(const QString& key) const;
    void _setObjectForKey(const QString& key, const QVariant& object);

    // The default format is passed in because it is worked out from the old document-type key at
    // construction.
    QVariantMap factoryValues(qint64 defaultDocumentFormat) const;
    void log(const QString& line) const;

    platform::UserDefaults& m_defaults;
    LogFunction m_log;
    // Created in the constructor and never reset, so it is non-null in every accessor.
    std::unique_ptr<platform::DefaultsController> m_controller;
    // Read by the preview renderer on its queue, so they are kept as atomics.
    std::atomic<double> m_fontSizeSmall{0};
    std::atomic<double> m_fontSizeMedium{0};
    std::atomic<double> m_fontSizeLarge{0};
    // Empty until defaultFontName first runs.
    std::optional<QString> m_defaultFontName;
};

// Posted by a store whose current font was set; object: the store. The user info holds the font
// name, its three size presets (small, medium, large) and the table's line-height multiple for it
// (0 for a font the table does not list).
inline const QString QuilloCurrentFontDataDidChangeNotification = QStringLiteral("QuilloCurrentFontDataDidChangeNotification");
// Same strings as the keys inside a stored font-data map and inside the font table entries.
inline const QString QuilloCurrentFontNameKey = QStringLiteral("FontName");
inline const QString QuilloCurrentFontSizesKey = QStringLiteral("FontSizes");
inline const QString QuilloCurrentFontLineHeightMultipleKey = QStringLiteral("LineHeightMultiple");

// Settings keys.
namespace QuilloDefaultsKey {
// Stored data is found by these exact strings; changing one leaves values saved under the old
// string unread.
inline const QString FindOptionsIgnoresCase = QStringLiteral("QuilloFindOptionsIgnoresCase");
inline const QString TextWidthCurrent = QStringLiteral("QuilloTextWidthCurrent");
// Also written directly, before the controller exists, when the old document-type key is
// converted.
inline const QString DefaultDocumentFormat = QStringLiteral("QuilloDefaultDocumentFormat");
inline const QString HasRunBefore = QStringLiteral("QuilloHasRunBefore");
inline const QString FocusModeAlphaValue = QStringLiteral("QuilloFocusModeAlphaValue");
inline const QString IsInFullScreenMode = QStringLiteral("QuilloIsInFullScreenMode");
inline const QString TextHeightPercent = QStringLiteral("QuilloTextHeightPercent");
inline const QString UseDefaultTheme = QStringLiteral("QuilloUseDefaultTheme");
inline const QString DisplayTextCounters = QStringLiteral("QuilloDisplayTextCounters");
inline const QString SmartInsertDelete = QStringLiteral("QuilloSmartInsertDelete");
inline const QString AutomaticQuoteSubstitution = QStringLiteral("QuilloAutomaticQuoteSubstitution");
inline const QString AutomaticDashSubstitution = QStringLiteral("QuilloAutomaticDashSubstitution");
inline const QString AutomaticLinkDetection = QStringLiteral("QuilloAutomaticLinkDetection");
inline const QString AutomaticTextReplacement = QStringLiteral("QuilloAutomaticTextReplacement");
inline const QString ContinuousSpellChecking = QStringLiteral("QuilloContinuousSpellChecking");
inline const QString GrammarChecking = QStringLiteral("QuilloGrammarChecking");
inline const QString AutomaticDataDetection = QStringLiteral("QuilloAutomaticDataDetection");
inline const QString AutomaticSpellingCorrection = QStringLiteral("QuilloAutomaticSpellingCorrection");
inline const QString Hyphenation = QStringLiteral("QuilloHyphenation");
inline const QString FocusLevel = QStringLiteral("QuilloFocusLevel");
inline const QString FocusLock = QStringLiteral("QuilloFocusLock");
inline const QString FullScreenLock = QStringLiteral("QuilloFullScreenLock");
inline const QString TypewriterMode = QStringLiteral("QuilloTypewriterMode");
inline const QString UseThemeOnExport = QStringLiteral("QuilloUseThemeOnExport");
inline const QString UseCustomFullScreenAnimation = QStringLiteral("QuilloUseCustomFullScreenAnimation");
inline const QString MarkdownSyntaxHighlighting = QStringLiteral("QuilloMarkdownSyntaxHighlighting");
inline const QString FontScaleFactor = QStringLiteral("QuilloFontScaleFactor");
inline const QString DocumentsBrowserSortingType = QStringLiteral("QuilloDocumentsBrowserSortingType");
inline const QString SmartPairs = QStringLiteral("QuilloSmartPairs");
inline const QString RTFInTheCloudAlert = QStringLiteral("QuilloRTFInTheCloudAlert");
inline const QString WelcomeScreenShouldAppear = QStringLiteral("QuilloDefaultsWelcomeScreenShouldAppear");
inline const QString FontDataCurrent = QStringLiteral("QuilloFontDataCurrent");
inline const QString FontDataCustom = QStringLiteral("QuilloFontDataCustom");
inline const QString DocumentWindowFrame = QStringLiteral("QuilloDocumentWindowFrame");
inline const QString OpenedDocumentURLs = QStringLiteral("QuilloOpenedDocumentURLs");
inline const QString PreferredPlainTextFileExtension = QStringLiteral("QuilloPreferredPlainTextFileExtension");
inline const QString LastSaveFolder = QStringLiteral("QuilloLastSaveFolder");
inline const QString AppScopedBookmarks = QStringLiteral("QuilloAppScopedBookmarks");
inline const QString FontFeatures = QStringLiteral("QuilloFontFeatures");
inline const QString FeedbackNumberOfGoalEvents = QStringLiteral("QuilloFeedbackNumberOfGoalEvents");
inline const QString FeedbackLastPromptDate = QStringLiteral("QuilloFeedbackLastPromptDate");
inline const QString FeedbackPromptMode = QStringLiteral("QuilloFeedbackPromptMode");
// Compared at start-up to choose the migrations, then overwritten with the running version.
inline const QString RunningVersionNumber = QStringLiteral("QuilloRunningVersionNumber");
inline const QString FontNameCurrent = QStringLiteral("QuilloFontNameCurrent");
inline const QString FontNameCustom = QStringLiteral("QuilloFontNameCustom");
// Read and removed at construction; its value becomes DefaultDocumentFormat.
inline const QString DocumentDefaultFileType = QStringLiteral("QuilloDocumentDefaultFileType");
// Removed by migration 2.5.
inline const QString FontSmoothing = QStringLiteral("QuilloFontSmoothing");
// Holds archived bytes that migration 2.0.1 decodes against
// PublishingServicesArchive::archiveClassNames.
inline const QString PublishingServices = QStringLiteral("QuilloPublishingServices");
} // namespace QuilloDefaultsKey
