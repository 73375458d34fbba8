/*
 * Implements the settings store. Each typed getter asks the DefaultsController for the stored
 * value, range-checks it and falls back to the factory table built here, while each setter writes
 * through the controller and saves at once. Construction first converts the old document-type key
 * directly in the preferences, then builds the controller with factory values that depend on that
 * result, and then runs the version migrations, which use the typed setters. Font choices are
 * stored as maps of a name and a size list, and the built-in font table is reread from the bundled
 * TypeSetting.json on each lookup.
 */
#include "editor/settings/QuilloUserDefaults.h"

#include "editor/document/DocumentFormat.h"
#include "editor/fonts/InstalledFonts.h"
#include "editor/settings/PublishingServicesArchive.h"
#include "platform/Bundle.h"
#include "platform/KeyedArchive.h"
#include "platform/NotificationCenter.h"
#include "platform/StoredNumber.h"

#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtDebug>

#include <algorithm>
#include <limits>

using namespace QuilloDefaultsKey;

namespace {
// Keys inside a stored font-data map and inside each entry of the bundled font table.
const QString kFontName = QStringLiteral("FontName");
const QString kFontSizes = QStringLiteral("FontSizes");
const QString kLineHeightMultiple = QStringLiteral("LineHeightMultiple");
// The only two values documentsBrowserSortingType accepts; the first is also the factory value.
const QString kSortByFilename = QStringLiteral("QIDocumentSortByFilename");
const QString kSortByDate = QStringLiteral("QIDocumentSortByDate");
} // namespace

QuilloUserDefaults& QuilloUserDefaults::standardUserDefaults()
{
    // Function-local static, built on the first call, so the constructor's migrations run at that
    // moment and only once per process.
    static QuilloUserDefaults store(platform::UserDefaults::standard());
    return store;
}

QuilloUserDefaults::QuilloUserDefaults(platform::UserDefaults& defaults, LogFunction log)
    : m_defaults(defaults), m_log(std::move(log))
{
    // Must come before the controller is built: it reads and rewrites the preferences directly,
    // and its result becomes the factory value of DefaultDocumentFormat.
    const qint64 format = documentFormatBasedOnDeprecatedDocumentType();
    m_controller = std::make_unique<platform::DefaultsController>(m_defaults, factoryValues(format));
    // Runs after the controller exists because the migrations read and write through it; m_log is
    // already set, since it is declared before m_controller.
    migrateUserDefaultsIfNeeded();
}

QVariantMap QuilloUserDefaults::factoryValues(qint64 defaultDocumentFormat) const
{
    // Floats are given as float and FocusLevel as quint64, so each factory value has the type its
    // setter writes. Keys absent here, such as DocumentWindowFrame or FeedbackPromptMode, read as
    // an invalid QVariant until they are set.
    return {
        {FindOptionsIgnoresCase, true},
        {TextWidthCurrent, 610.0f},
        {DefaultDocumentFormat, defaultDocumentFormat},
        {HasRunBefore, false},
        {FocusModeAlphaValue, 0.7f},
        {IsInFullScreenMode, true},
        {TextHeightPercent, 1.0f},
        {UseDefaultTheme, true},
        {DisplayTextCounters, true},
        {SmartInsertDelete, true},
        {AutomaticQuoteSubstitution, false},
        {AutomaticDashSubstitution, false},
        {AutomaticLinkDetection, false},
        {AutomaticTextReplacement, false},
        {ContinuousSpellChecking, false},
        {GrammarChecking, false},
        {AutomaticDataDetection, false},
        {AutomaticSpellingCorrection, false},
        {Hyphenation, false},
        {FocusLevel, quint64(0)},
        {FocusLock, true},
        {FullScreenLock, false},
        {TypewriterMode, false},
        {UseThemeOnExport, false},
        {UseCustomFullScreenAnimation, false},
        {MarkdownSyntaxHighlighting, true},
        {FontScaleFactor, 1.0f},
        {DocumentsBrowserSortingType, kSortByFilename},
        {SmartPairs, false},
        {RTFInTheCloudAlert, true},
        {WelcomeScreenShouldAppear, true},
    };
}

void QuilloUserDefaults::log(const QString& line) const
{
    if (m_log)
        m_log(line);
    else
        qInfo().noquote() << line;
}

// Typed access through the controller: the stored value, else the factory value.

bool QuilloUserDefaults::_boolForKey(const QString& key) const { return m_controller->value(key).toBool(); }
void QuilloUserDefaults::_setBoolForKey(const QString& key, bool value)
{
    // Each setter calls save() straight after the change rather than batching writes.
    m_controller->setValue(key, value);
    m_controller->save();
}
// Stored numbers are range-checked before they are converted: a settings file can be copied in
// from anywhere. One that is not a number of the kind asked for, or does not fit, reads as the
// factory value.
qint64 QuilloUserDefaults::_integerForKey(const QString& key) const
{
    // Fallback order: the stored value if it passes the check, else the factory value if it
    // passes, else 0. Keys with no factory value, such as FeedbackPromptMode, therefore read 0
    // until they are set.
    if (const auto stored = platform::storedInteger(m_controller->value(key)))
        return *stored;
    return platform::storedInteger(m_controller->initialValues().value(key)).value_or(0);
}
void QuilloUserDefaults::_setIntegerForKey(const QString& key, qint64 value)
{
    m_controller->setValue(key, value);
    m_controller->save();
}
quint64 QuilloUserDefaults::_unsignedIntegerForKey(const QString& key) const
{
    // Same chain as _integerForKey, with 0 passed to storedInteger before the cast to quint64;
    // FocusLevel's factory value quint64(0) passes that check.
    if (const auto stored = platform::storedInteger(m_controller->value(key), 0))
        return quint64(*stored);
    return quint64(platform::storedInteger(m_controller->initialValues().value(key), 0).value_or(0));
}
void QuilloUserDefaults::_setUnsignedIntegerForKey(const QString& key, quint64 value)
{
    m_controller->setValue(key, value);
    m_controller->save();
}
double QuilloUserDefaults::_floatForKey(const QString& key) const
{
    // Floats are kept in single precision and handed out widened.
    constexpr double largest = std::numeric_limits<float>::max();
    // Only the finite float range is enforced here; callers apply narrower ranges. Narrowing
    // through float makes a read return exactly what a setter stored, so 0.7 reads back as about
    // 0.69999999.
    if (const auto stored = platform::storedReal(m_controller->value(key), -largest, largest))
        return double(float(*stored));
    return double(float(platform::storedReal(m_controller->initialValues().value(key), -largest, largest).value_or(0)));
}
void QuilloUserDefaults::_setFloatForKey(const QString& key, double value)
{
    // Narrowed to float before storing, so any precision beyond single is dropped at write time.
    m_controller->setValue(key, float(value));
    m_controller->save();
}
double QuilloUserDefaults::_fractionForKey(const QString& key, double fallback)
{
    const double fraction = _floatForKey(key);
    // NaN fails both tests and is replaced too. Example: a stored 1.5 for FocusModeAlphaValue is
    // overwritten with 0.7, and 0.7 narrowed through float is returned.
    if (fraction >= 0.0 && fraction <= 1.0)
        return fraction;
    _setFloatForKey(key, fallback);
    // Narrowed through float so this return equals what a later read of the newly stored value
    // gives.
    return double(float(fallback));
}
QString QuilloUserDefaults::_stringForKey(const QString& key) const
{
    const QVariant v = m_controller->value(key);
    // An unset key with no factory value gives a null QString, which callers such as
    // preferredPlainTextFileExtension test with isNull.
    return v.isValid() ? v.toString() : QString();
}
void QuilloUserDefaults::_setStringForKey(const QString& key, const QString& value)
{
    // A null string is stored as an invalid QVariant, so _stringForKey returns it as null again;
    // an empty but non-null string stays an empty string value.
    m_controller->setValue(key, value.isNull() ? QVariant() : QVariant(value));
    m_controller->save();
}
QVariant QuilloUserDefaults::_objectForKey(const QString& key) const { return m_controller->value(key); }
void QuilloUserDefaults::_setObjectForKey(const QString& key, const QVariant& object)
{
    m_controller->setValue(key, object);
    m_controller->save();
}

// Settings.

bool QuilloUserDefaults::findOptionsIgnoresCase() const { return _boolForKey(FindOptionsIgnoresCase); }
void QuilloUserDefaults::setFindOptionsIgnoresCase(bool v) { _setBoolForKey(FindOptionsIgnoresCase, v); }
double QuilloUserDefaults::currentTextWidth() const
{
    // A column narrower than a word or wider than any screen is not one the preferences set.
    const double width = _floatForKey(TextWidthCurrent);
    // Falls back to 610 without writing it back, since the method is const: a stored 50 or 20000
    // reads as 610 while the stored value stays.
    return width >= minimumTextWidth && width <= maximumTextWidth ? width : double(610.0f);
}
void QuilloUserDefaults::setCurrentTextWidth(double v) { _setFloatForKey(TextWidthCurrent, v); }

qint64 QuilloUserDefaults::defaultDocumentFormat()
{
    const qint64 format = _integerForKey(DefaultDocumentFormat);
    // A stored non-number already reads as the factory format here. Only a number outside the two
    // formats is replaced by plain text and saved, even when the factory format is rich text.
    if (format == DocumentFormatRichText || format == DocumentFormatPlainText)
        return format;
    setDefaultDocumentFormat(DocumentFormatPlainText);
    return DocumentFormatPlainText;
}
void QuilloUserDefaults::setDefaultDocumentFormat(qint64 v) { _setIntegerForKey(DefaultDocumentFormat, v); }

bool QuilloUserDefaults::hasRunBefore() const { return _boolForKey(HasRunBefore); }
void QuilloUserDefaults::setHasRunBefore(bool v) { _setBoolForKey(HasRunBefore, v); }

// Non-const because an alpha outside 0 to 1 is replaced by 0.7 and stored; textPercentageOfWindow
// does the same with 1.0.
double QuilloUserDefaults::focusModeAlphaValue() { return _fractionForKey(FocusModeAlphaValue, 0.7); }

bool QuilloUserDefaults::isFullScreenMode() const { return _boolForKey(IsInFullScreenMode); }
void QuilloUserDefaults::setInFullScreenMode(bool v) { _setBoolForKey(IsInFullScreenMode, v); }

double QuilloUserDefaults::textPercentageOfWindow() { return _fractionForKey(TextHeightPercent, 1.0); }

bool QuilloUserDefaults::useDefaultTheme() const { return _boolForKey(UseDefaultTheme); }
void QuilloUserDefaults::setUseDefaultTheme(bool v) { _setBoolForKey(UseDefaultTheme, v); }
bool QuilloUserDefaults::displayTextCounters() const { return _boolForKey(DisplayTextCounters); }
void QuilloUserDefaults::setDisplayTextCounters(bool v) { _setBoolForKey(DisplayTextCounters, v); }
bool QuilloUserDefaults::smartInsertDelete() const { return _boolForKey(SmartInsertDelete); }
void QuilloUserDefaults::setSmartInsertDelete(bool v) { _setBoolForKey(SmartInsertDelete, v); }
bool QuilloUserDefaults::automaticQuoteSubstitution() const { return _boolForKey(AutomaticQuoteSubstitution); }
void QuilloUserDefaults::setAutomaticQuoteSubstitution(bool v) { _setBoolForKey(AutomaticQuoteSubstitution, v); }
bool QuilloUserDefaults::automaticDashSubstitution() const { return _boolForKey(AutomaticDashSubstitution); }
void QuilloUserDefaults::setAutomaticDashSubstitution(bool v) { _setBoolForKey(AutomaticDashSubstitution, v); }
bool QuilloUserDefaults::automaticLinkDetection() const { return _boolForKey(AutomaticLinkDetection); }
void QuilloUserDefaults::setAutomaticLinkDetection(bool v) { _setBoolForKey(AutomaticLinkDetection, v); }
bool QuilloUserDefaults::automaticTextReplacement() const { return _boolForKey(AutomaticTextReplacement); }
void QuilloUserDefaults::setAutomaticTextReplacement(bool v) { _setBoolForKey(AutomaticTextReplacement, v); }
bool QuilloUserDefaults::continuousSpellChecking() const { return _boolForKey(ContinuousSpellChecking); }
void QuilloUserDefaults::setContinuousSpellChecking(bool v) { _setBoolForKey(ContinuousSpellChecking, v); }
bool QuilloUserDefaults::grammarChecking() const { return _boolForKey(GrammarChecking); }
void QuilloUserDefaults::setGrammarChecking(bool v) { _setBoolForKey(GrammarChecking, v); }
bool QuilloUserDefaults::automaticDataDetection() const { return _boolForKey(AutomaticDataDetection); }
void QuilloUserDefaults::setAutomaticDataDetection(bool v) { _setBoolForKey(AutomaticDataDetection, v); }
bool QuilloUserDefaults::automaticSpellingCorrection() const { return _boolForKey(AutomaticSpellingCorrection); }
void QuilloUserDefaults::setAutomaticSpellingCorrection(bool v) { _setBoolForKey(AutomaticSpellingCorrection, v); }
bool QuilloUserDefaults::hyphenation() const { return _boolForKey(Hyphenation); }
void QuilloUserDefaults::setHyphenation(bool v) { _setBoolForKey(Hyphenation, v); }
quint64 QuilloUserDefaults::focusLevel() const
{
    // Off, a number of lines, or the paragraph (10).
    const quint64 level = _unsignedIntegerForKey(FocusLevel);
    // Example: a stored 12 reads as 0, which is off; nothing is written back.
    return level <= maximumFocusLevel ? level : 0;
}
void QuilloUserDefaults::setFocusLevel(quint64 v) { _setUnsignedIntegerForKey(FocusLevel, v); }
bool QuilloUserDefaults::focusLock() const { return _boolForKey(FocusLock); }
void QuilloUserDefaults::setFocusLock(bool v) { _setBoolForKey(FocusLock, v); }
bool QuilloUserDefaults::fullScreenLock() const { return _boolForKey(FullScreenLock); }
void QuilloUserDefaults::setFullScreenLock(bool v) { _setBoolForKey(FullScreenLock, v); }
bool QuilloUserDefaults::typewriterMode() const { return _boolForKey(TypewriterMode); }
void QuilloUserDefaults::setTypewriterMode(bool v) { _setBoolForKey(TypewriterMode, v); }
bool QuilloUserDefaults::useThemeOnExport() const { return _boolForKey(UseThemeOnExport); }
void QuilloUserDefaults::setUseThemeOnExport(bool v) { _setBoolForKey(UseThemeOnExport, v); }
bool QuilloUserDefaults::useCustomFullScreenAnimation() const { return _boolForKey(UseCustomFullScreenAnimation); }
bool QuilloUserDefaults::markdownSyntaxHighlighting() const { return _boolForKey(MarkdownSyntaxHighlighting); }
double QuilloUserDefaults::fontScaleFactor() const
{
    const double factor = _floatForKey(FontScaleFactor);
    // A factor outside 0.1 to 10 reads as 1.0 without being stored.
    return factor >= minimumFontScaleFactor && factor <= maximumFontScaleFactor ? factor : 1.0;
}
void QuilloUserDefaults::setFontScaleFactor(double v) { _setFloatForKey(FontScaleFactor, v); }

QString QuilloUserDefaults::documentsBrowserSortingType()
{
    const QString type = _stringForKey(DocumentsBrowserSortingType);
    // Matching is exact and case-sensitive. Anything else, including an unset key, is replaced by
    // the filename sort and saved.
    if (type == kSortByFilename || type == kSortByDate)
        return type;
    setDocumentsBrowserSortingType(kSortByFilename);
    return kSortByFilename;
}
void QuilloUserDefaults::setDocumentsBrowserSortingType(const QString& v) { _setStringForKey(DocumentsBrowserSortingType, v); }

bool QuilloUserDefaults::smartPairs() const { return _boolForKey(SmartPairs); }
void QuilloUserDefaults::setSmartPairs(bool v) { _setBoolForKey(SmartPairs, v); }
bool QuilloUserDefaults::shouldDisplayRTFInTheCloudAlert() const { return _boolForKey(RTFInTheCloudAlert); }
void QuilloUserDefaults::setShouldDisplayRTFInTheCloudAlert(bool v) { _setBoolForKey(RTFInTheCloudAlert, v); }
bool QuilloUserDefaults::welcomeScreenShouldAppear() const { return _boolForKey(WelcomeScreenShouldAppear); }
void QuilloUserDefaults::setWelcomeScreenShouldAppear(bool v) { _setBoolForKey(WelcomeScreenShouldAppear, v); }
QString QuilloUserDefaults::documentWindowFrame() const { return _stringForKey(DocumentWindowFrame); }
void QuilloUserDefaults::setDocumentWindowFrame(const QString& v) { _setStringForKey(DocumentWindowFrame, v); }
QVariant QuilloUserDefaults::openedDocumentURLs() const { return _objectForKey(OpenedDocumentURLs); }
void QuilloUserDefaults::setOpenedDocumentURLs(const QVariant& v) { _setObjectForKey(OpenedDocumentURLs, v); }

QString QuilloUserDefaults::preferredPlainTextFileExtension()
{
    const QString ext = _stringForKey(PreferredPlainTextFileExtension);
    // A null string means unset. A rich-text extension is accepted here as well, and an extension
    // on the unsupported list is refused even when it is otherwise valid.
    if (!ext.isNull() && !QuilloDocumentFormats::isUnsupportedFileExtension(ext)
        && (QuilloDocumentFormats::isValidRichTextExtension(ext)
            || QuilloDocumentFormats::isValidPlainTextExtension(ext)))
        return ext;
    // Every plain-text document is edited as Markdown: without a choice of the user's, it is
    // saved under the first Markdown extension.
    const QString fallback = QuilloDocumentFormats::markdownExtensions().first();
    // Stored so that later reads find it; markdownExtensions() must not be empty, since first() is
    // taken without a check.
    setPreferredPlainTextFileExtension(fallback);
    return fallback;
}
void QuilloUserDefaults::setPreferredPlainTextFileExtension(const QString& v)
{
    _setStringForKey(PreferredPlainTextFileExtension, v);
}
QString QuilloUserDefaults::lastSaveFolder() const { return _stringForKey(LastSaveFolder); }
void QuilloUserDefaults::setLastSaveFolder(const QString& v) { _setStringForKey(LastSaveFolder, v); }

QVariant QuilloUserDefaults::appScopedBookmarks() const { return _objectForKey(AppScopedBookmarks); }
void QuilloUserDefaults::setAppScopedBookmarks(const QVariant& v) { _setObjectForKey(AppScopedBookmarks, v); }
QVariant QuilloUserDefaults::fontFeatures() const { return _objectForKey(FontFeatures); }
void QuilloUserDefaults::setFontFeatures(const QVariant& v) { _setObjectForKey(FontFeatures, v); }
qint64 QuilloUserDefaults::feedbackNumberOfGoalEvents() const { return _integerForKey(FeedbackNumberOfGoalEvents); }
void QuilloUserDefaults::setFeedbackNumberOfGoalEvents(qint64 v) { _setIntegerForKey(FeedbackNumberOfGoalEvents, v); }

std::optional<QDateTime> QuilloUserDefaults::feedbackLastPromptDate()
{
    const QVariant v = _objectForKey(FeedbackLastPromptDate);
    // Only a valid QDateTime counts. A stored string or number, even one that would parse as a
    // date, is cleared and nullopt is returned.
    if (v.metaType().id() == QMetaType::QDateTime && v.toDateTime().isValid())
        return v.toDateTime();
    _setObjectForKey(FeedbackLastPromptDate, QVariant());
    return std::nullopt;
}
void QuilloUserDefaults::setFeedbackLastPromptDate(const QDateTime& v)
{
    // An invalid date is stored as an invalid QVariant, which the getter treats as no date.
    _setObjectForKey(FeedbackLastPromptDate, v.isValid() ? QVariant(v) : QVariant());
}
qint64 QuilloUserDefaults::feedbackPromptMode() const { return _integerForKey(FeedbackPromptMode); }
void QuilloUserDefaults::setFeedbackPromptMode(qint64 v) { _setIntegerForKey(FeedbackPromptMode, v); }
// Writes FontNameCurrent, a key that currentFontName does not read; that getter takes the name
// from the map under FontDataCurrent.
void QuilloUserDefaults::setCurrentFontName(const QString& v) { _setStringForKey(FontNameCurrent, v); }
void QuilloUserDefaults::setCustomFontName(const QString& v) { _setStringForKey(FontNameCustom, v); }

// Fonts.

QVariantMap QuilloUserDefaults::currentFontData() const { return _objectForKey(FontDataCurrent).toMap(); }
QVariantMap QuilloUserDefaults::customFontData() const { return _objectForKey(FontDataCustom).toMap(); }
// A missing name key gives an empty string.
QString QuilloUserDefaults::fontNameForFontData(const QVariantMap& data) { return data.value(kFontName).toString(); }
QVariantList QuilloUserDefaults::fontSizesForFontData(const QVariantMap& data)
{
    // Sizes are points a font can be drawn at; a list holding anything else is no list of sizes.
    QVariantList sizes;
    // All or nothing: one entry outside 1 to 1000 points, or one that is not a number, empties the
    // result. Example: [13, 15, 0] gives {}, and a missing or non-list FontSizes also gives {}.
    for (const QVariant& stored : data.value(kFontSizes).toList()) {
        if (!platform::storedReal(stored, minimumFontSize, maximumFontSize))
            return {};
        sizes.append(stored);
    }
    return sizes;
}

QString QuilloUserDefaults::currentFontName() const
{
    const QString name = fontNameForFontData(currentFontData());
    // An empty name falls back to defaultFontName, which fills its cache and so is non-const,
    // hence the const_cast.
    return name.isEmpty() ? const_cast<QuilloUserDefaults*>(this)->defaultFontName() : name;
}

QVariantList QuilloUserDefaults::currentFontSizes() const
{
    const QVariantList sizes = fontSizesForFontData(currentFontData());
    // Needs exactly three valid sizes: [13, 15] and [13, 15, 0] both give the defaults 13, 15 and
    // 20.
    return sizes.size() == 3 ? sizes : defaultFontSizes();
}

QString QuilloUserDefaults::customFontName() const
{
    const QVariantMap data = customFontData();
    // Unlike the current font, missing custom data gives a null name rather than the default font.
    return data.isEmpty() ? QString() : fontNameForFontData(data);
}

QVariantList QuilloUserDefaults::customFontSizes() const
{
    const QVariantList sizes = fontSizesForFontData(customFontData());
    return sizes.size() == 3 ? sizes : defaultFontSizes();
}

QString QuilloUserDefaults::defaultFontName()
{
    // The first answer is cached for the life of the store, so fonts installed or removed later do
    // not change it.
    if (m_defaultFontName)
        return *m_defaultFontName;
    // The platform's own text face comes first where a system ships it.
    const QString systemTextFace = QStringLiteral(".SFNSText-Regular");
    QString name;
    if (isInstalledFontName(systemTextFace)) {
        name = systemTextFace;
    } else if (const QStringList names = defaultFontNames(); !names.isEmpty()) {
        name = names.first();
    } else {
        // Last resort when the table is missing or none of its fonts is installed.
        name = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    m_defaultFontName = name;
    return name;
}

QVariantList QuilloUserDefaults::defaultFontsData()
{
    bool found = false;
    const QByteArray data = platform::Bundle::main().dataForResource(QStringLiteral("TypeSetting"),
                                                                     QStringLiteral("json"), {}, &found);
    if (!found)
        return {};
    // Malformed JSON or a non-array root yields an empty list, the same as a missing resource.
    return QJsonDocument::fromJson(data).array().toVariantList();
}

QStringList QuilloUserDefaults::defaultFontNames()
{
    QStringList names;
    // Keeps the table order, so the first installed font listed becomes the default in
    // defaultFontName.
    for (const QVariant& entry : defaultFontsData()) {
        const QString name = entry.toMap().value(kFontName).toString();
        if (!name.isEmpty() && isInstalledFontName(name))
            names.append(name);
    }
    return names;
}

std::optional<QVariantList> QuilloUserDefaults::defaultSizesForFontName(const QString& name)
{
    for (const QVariant& entry : defaultFontsData()) {
        const QVariantMap map = entry.toMap();
        // The first entry with that exact name wins. Its sizes are returned unchecked, and a
        // listed entry without sizes gives an empty list rather than nullopt.
        if (map.value(kFontName).toString() == name)
            return map.value(kFontSizes).toList();
    }
    return std::nullopt;
}

double QuilloUserDefaults::defaultLineHeightMultipleForForName(const QString& name)
{
    for (const QVariant& entry : defaultFontsData()) {
        const QVariantMap map = entry.toMap();
        if (map.value(kFontName).toString() == name)
            return double(map.value(kLineHeightMultiple).toFloat());
    }
    return 0.0;
}

// Same values as the fallback presets in setCurrentFontDataWithFontName.
QVariantList QuilloUserDefaults::defaultFontSizes() { return {13.0, 15.0, 20.0}; }

void QuilloUserDefaults::setCurrentFontDataWithFontName(const QString& name, const QVariantList& sizes)
{
    // The list is stored as given, unsorted and unchecked; only the in-memory presets below are
    // sorted.
    _setObjectForKey(FontDataCurrent, QVariantMap{{kFontName, name}, {kFontSizes, sizes}});

    QList<float> sorted;
    for (const QVariant& v : sizes)
        sorted.append(v.toFloat());
    std::sort(sorted.begin(), sorted.end());
    // Example: [20, 13, 15] gives small 13, medium 15 and large 20, while a list of two or four
    // sizes gives 13, 15 and 20 instead. Non-numbers become 0 before sorting.
    if (sorted.size() == 3) {
        m_fontSizeSmall = sorted[0];
        m_fontSizeMedium = sorted[1];
        m_fontSizeLarge = sorted[2];
    } else {
        m_fontSizeSmall = 13;
        m_fontSizeMedium = 15;
        m_fontSizeLarge = 20;
    }
    // Read back from the atomics so the notification carries the sorted presets, not the stored
    // order.
    const QVariantList presets{float(fontSizeSmall()), float(fontSizeMedium()), float(fontSizeLarge())};
    platform::NotificationCenter::defaultCenter().post(
        QuilloCurrentFontDataDidChangeNotification, this,
        {{QuilloCurrentFontNameKey, name},
         {QuilloCurrentFontSizesKey, presets},
         {QuilloCurrentFontLineHeightMultipleKey, defaultLineHeightMultipleForForName(name)}});
}

void QuilloUserDefaults::setCustomFontDataWithFontName(const QString& name, const QVariantList& sizes)
{
    // Only stores the map: no presets change and no notification is posted.
    _setObjectForKey(FontDataCustom, QVariantMap{{kFontName, name}, {kFontSizes, sizes}});
}

// Start-up upgrade and migrations.

qint64 QuilloUserDefaults::documentFormatBasedOnDeprecatedDocumentType()
{
    // Reads the preferences directly, because the constructor calls this before the controller
    // exists.
    const QVariant old = m_defaults.object(DocumentDefaultFileType);
    if (!old.isValid())
        return DocumentFormatPlainText;
    // Any stored value other than kUTTypeRTF, including some other string, maps to plain text.
    const qint64 format = old.toString() == kUTTypeRTF ? DocumentFormatRichText : DocumentFormatPlainText;
    // The old key is removed so the conversion happens once; a later run finds it gone and returns
    // plain text without touching DefaultDocumentFormat.
    m_defaults.removeObject(DocumentDefaultFileType);
    m_defaults.setObject(DefaultDocumentFormat, format);
    return format;
}

void QuilloUserDefaults::migrateUserDefaultsIfNeeded()
{
    const QVariant stored = m_defaults.object(RunningVersionNumber);
    // No stored version means a first run: no migration applies and only the current version is
    // recorded.
    if (stored.isValid()) {
        const QString version = stored.toString();
        // Plain character ordering, not numeric: "10.0" sorts before "2.0".
        auto before = [&version](const char* step) { return version < QLatin1String(step); };
        // Each step is tested on its own, oldest first, so an old version runs every later step in
        // order. Example: a stored "2.0" skips 1.3, 1.4 and 2.0 but runs 2.0.1, since "2.0" is a
        // prefix of "2.0.1" and sorts before it, and then 2.5.
        if (before("1.3"))
            doMigration1_3();
        if (before("1.4"))
            doMigration1_4();
        if (before("2.0"))
            doMigration2_0();
        if (before("2.0.1"))
            doMigration2_0_1();
        if (before("2.5"))
            doMigration2_5();
    }
    // Written on every launch, so the next start compares against this version.
    m_defaults.setObject(RunningVersionNumber, platform::Bundle::shortVersionString());
}

void QuilloUserDefaults::doMigration1_3()
{
    // Resets the text height to the whole window, whatever was stored.
    _setFloatForKey(TextHeightPercent, 1.0);
    log(QStringLiteral("Migration 1.3 applied"));
}

void QuilloUserDefaults::doMigration1_4()
{
    // Reads through the integer check, so a non-number gives the factory format; only a number
    // outside the two formats is replaced.
    const qint64 format = _integerForKey(DefaultDocumentFormat);
    if (format != DocumentFormatRichText && format != DocumentFormatPlainText)
        _setIntegerForKey(DefaultDocumentFormat, DocumentFormatPlainText);
    // Sets txt unconditionally, replacing any earlier extension choice.
    _setStringForKey(PreferredPlainTextFileExtension, QStringLiteral("txt"));
    log(QStringLiteral("Migration 1.4 applied"));
}

void QuilloUserDefaults::doMigration2_0()
{
    // Goes through defaultDocumentFormat, which may repair the stored format before the test.
    if (defaultDocumentFormat() == DocumentFormatPlainText) {
        setAutomaticQuoteSubstitution(false);
        setAutomaticDashSubstitution(false);
    }
    setWelcomeScreenShouldAppear(true);
}

void QuilloUserDefaults::doMigration2_0_1()
{
    const QVariant stored = m_defaults.object(PublishingServices);
    if (stored.isValid()) {
        // Only the listed service, blog and notebook classes may be decoded; data that fails to
        // decode gives no root and is left unchanged.
        const auto root = platform::KeyedUnarchiver::unarchivedRootObject(
            stored.toByteArray(), PublishingServicesArchive::archiveClassNames());
        // Data that is not an archived list is left as it is.
        if (root && root->metaType().id() == QMetaType::QVariantList) {
            QVariantList kept;
            for (const QVariant& service : root->toList()) {
                // An entry that is not an archived object is kept. Among archived objects,
                // MetaWeblog services and their subclasses are dropped.
                const bool isMetaWeblog = service.metaType() == QMetaType::fromType<platform::ArchivedObject>()
                                          && PublishingServicesArchive::isMetaWeblogClass(
                                              service.value<platform::ArchivedObject>().className);
                if (!isMetaWeblog)
                    kept.append(service);
            }
            // Rewritten and synchronized even when nothing was dropped.
            m_defaults.setObject(PublishingServices, platform::KeyedArchiver::archivedDataWithRootObject(kept));
            m_defaults.synchronize();
        }
    }
    // Logged whether or not there was data to filter.
    log(QStringLiteral("Migration 2.0.1 applied"));
}

void QuilloUserDefaults::doMigration2_5()
{
    // The key is taken out of the preferences, not reset to a value.
    m_defaults.removeObject(FontSmoothing);
    m_defaults.synchronize();
    log(QStringLiteral("Migration 2.5 applied"));
}
