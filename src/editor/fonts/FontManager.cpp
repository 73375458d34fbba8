/*
 * Mirrors the editor font recorded in the settings store and carries out font commands on it. For
 * the shared instance, the store's current-font notification reaches changeCurrentFont, which
 * copies the name, the three size presets and the line-height multiple into fields under m_mutex
 * and then rebuilds the medium-size QFont. Font commands set m_action (and, for some, m_tag or
 * m_panelFont), then call the focused responder's changeFont, which passes each run through
 * convertFont, and then reset them.
 */
#include "editor/fonts/FontManager.h"

#include "editor/settings/QuilloUserDefaults.h"
#include "platform/Locked.h"
#include "platform/MenuItem.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QWidget>

#include <cmath>

namespace {
// Halves away from zero, as the size presets are compared.
double roundedSize(double size) { return std::round(size); }
} // namespace

FontManager& FontManager::sharedFontManager()
{
    // Built on the first call and kept for the program's life; the observer's lambda reaches the
    // instance through this static.
    static FontManager* instance = nullptr;
    if (!instance) {
        instance = new FontManager(QuilloUserDefaults::standardUserDefaults(), true);
        // The shared manager takes over the current font that any settings store records, its
        // own first of all: the load below records it again.
        platform::NotificationCenter::defaultCenter().addObserver(
            QuilloCurrentFontDataDidChangeNotification, nullptr, [](const platform::Notification& notification) {
                // A missing key gives an empty name, an empty size list or 0.0, which
                // changeCurrentFont turns into zero presets and the default line-height multiple.
                const QVariantMap& info = notification.userInfo;
                instance->changeCurrentFont(info.value(QuilloCurrentFontNameKey).toString(),
                                            info.value(QuilloCurrentFontSizesKey).toList(),
                                            info.value(QuilloCurrentFontLineHeightMultipleKey).toDouble());
            });
        // Must come after addObserver, or the font recorded by this load would never reach the
        // fields.
        instance->loadCurrentFont();
    }
    return *instance;
}

QFont FontManager::defaultFont()
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    QFont font(defaults.defaultFontName());
    font.setPointSizeF(defaults.fontSizeMedium() > 0 ? defaults.fontSizeMedium() : 15.0);
    return font;
}

FontManager::FontManager(QuilloUserDefaults& defaults) : FontManager(defaults, true)
{
    loadCurrentFont();
}

FontManager::FontManager(QuilloUserDefaults& defaults, bool) : m_defaults(defaults)
{
    m_scaleFactor = m_defaults.fontScaleFactor();
}

double FontManager::scaleFactor() const { return platform::lockedCopy(m_mutex, m_scaleFactor); }

// An unchanged factor writes nothing; the store is written only after the lock is released.
void FontManager::setScaleFactor(double factor)
{
    {
        QMutexLocker lock(&m_mutex);
        if (factor == m_scaleFactor)
            return;
        m_scaleFactor = factor;
    }
    m_defaults.setFontScaleFactor(factor);
}

double FontManager::lineHeightMultiple() const { return platform::lockedCopy(m_mutex, m_lineHeightMultiple); }
double FontManager::smallFontSize() const { return platform::lockedCopy(m_mutex, m_small); }
double FontManager::mediumFontSize() const { return platform::lockedCopy(m_mutex, m_medium); }
double FontManager::largeFontSize() const { return platform::lockedCopy(m_mutex, m_large); }
QString FontManager::currentFontName() const { return platform::lockedCopy(m_mutex, m_currentFontName); }
QFont FontManager::currentFont() const { return platform::lockedCopy(m_mutex, m_currentFont); }

// Stored data is kept only when its name is non-empty, matches an installed family by prefix and
// has sizes; otherwise the default name with its default sizes, or an empty list, is written.
// Either way the result goes to the store, not the fields.
void FontManager::loadCurrentFont()
{
    const QVariantMap data = m_defaults.currentFontData();
    if (!data.isEmpty()) {
        const QString name = QuilloUserDefaults::fontNameForFontData(data);
        const QVariantList sizes = QuilloUserDefaults::fontSizesForFontData(data);
        if (!name.isEmpty() && isFontAvailableWithFontName(name) && !sizes.isEmpty()) {
            m_defaults.setCurrentFontDataWithFontName(name, sizes);
            return;
        }
    }
    const QString name = m_defaults.defaultFontName();
    m_defaults.setCurrentFontDataWithFontName(name, QuilloUserDefaults::defaultSizesForFontName(name).value_or(QVariantList()));
}

// Sizes are read by index as small, medium and large; a list shorter than three gives 0 for the
// missing presets, and a line-height multiple of 0 or less becomes 1.4.
void FontManager::changeCurrentFont(const QString& name, const QVariantList& sizes, double lineHeightMultiple)
{
    {
        QMutexLocker lock(&m_mutex);
        m_small = sizes.value(0).toFloat();
        m_medium = sizes.value(1).toFloat();
        m_large = sizes.value(2).toFloat();
        m_currentFontName = name;
        m_lineHeightMultiple = lineHeightMultiple > 0 ? lineHeightMultiple : kDefaultLineHeightMultiple;
    }
    // Called after the lock is released: reloadCurrentFont takes m_mutex again through the getters
    // and lockedAssign, and QMutex is not recursive.
    reloadCurrentFont();
}

void FontManager::reloadCurrentFont()
{
    QFont font(currentFontName());
    font.setPointSizeF(mediumFontSize() > 0 ? mediumFontSize() : 15.0);
    // Qt 6.4 cannot apply OpenType feature settings to a QFont; the chosen features stay in the
    // settings and travel with the font's attributes when asked for.
    platform::lockedAssign(m_mutex, m_currentFont, font);
}

QVariant FontManager::fontFeatures() const { return m_defaults.fontFeatures(); }

void FontManager::setFontFeatures(const QVariant& features)
{
    m_defaults.setFontFeatures(features);
    reloadCurrentFont();
}

QVariant FontManager::fontFeaturesFromFontAttributes(const QVariantMap& attributes)
{
    return attributes.value(FontFeatureSettingsAttribute);
}

QVariantMap FontManager::fontAttributesWithFontFeatures(const QVariant& features)
{
    return {{FontFeatureSettingsAttribute, features}};
}

// Snaps to a preset after rounding: at or below small gives small, at or above large gives large,
// anything between gives medium. With presets 12, 15 and 20, 11.6 gives 12 and 13.4 gives 15.
double FontManager::fontSizeForFont(const QFont& font) const
{
    const double p = roundedSize(font.pointSizeF());
    const double s = roundedSize(smallFontSize());
    const double l = roundedSize(largeFontSize());
    if (p <= s)
        return s;
    if (p >= l)
        return l;
    return roundedSize(mediumFontSize());
}

quint32 FontManager::traitsOfFont(const QFont& font)
{
    quint32 mask = 0;
    // DemiBold counts as bold, so weight 600 sets the bold bit; each font gets exactly one of
    // bold/unbold and one of italic/unitalic.
    mask |= font.weight() >= QFont::DemiBold ? FontBoldTrait : FontUnboldTrait;
    mask |= font.italic() ? FontItalicTrait : FontUnitalicTrait;
    return mask;
}

// Collects bits over every style; no styles gives 0. For Regular and Bold, Regular adds unbold and
// unitalic, Bold adds bold, so traitMaskHasBold is true and traitMaskHasItalic false.
quint32 FontManager::traitsOfFontFamily(const QString& family)
{
    quint32 mask = 0;
    for (const QString& style : QFontDatabase::styles(family)) {
        const bool bold = QFontDatabase::weight(family, style) >= QFont::DemiBold;
        const bool italic = QFontDatabase::italic(family, style);
        if (bold && !(mask & FontBoldTrait)) {
            mask |= FontBoldTrait;
            if (italic && !(mask & FontItalicTrait))
                mask |= FontItalicTrait;
        } else if (italic && !(mask & FontItalicTrait)) {
            mask |= FontItalicTrait;
        } else {
            mask |= FontUnboldTrait | FontUnitalicTrait;
        }
    }
    return mask;
}

QFont FontManager::scaledFontForFont(const QFont& font) const
{
    // At 1.5 a 15-point font becomes 22.5 points; a pixel-sized font, whose point size is -1,
    // comes back unchanged.
    const double factor = scaleFactor();
    if (factor == 1.0)
        return font;
    return convertFontToSize(font, font.pointSizeF() * factor);
}

void FontManager::changeFontScaleFactor(QObject* sender)
{
    const double factor = double(platform::tag(sender)) / 100.0;
    if (factor == scaleFactor())
        return;
    setScaleFactor(factor);
    platform::NotificationCenter::defaultCenter().post(QuilloFontScaleFactorDidChangeNotification, nullptr);
}

bool FontManager::validateMenuItem(QAction* item)
{
    const bool platformAnswer = item && item->isEnabled();
    if (!item || platform::actionName(item) != QLatin1String("changeFontScaleFactor:"))
        return platformAnswer;
    // Rounded: a stored 0.9 is 90 per cent, though 0.9 × 100 falls just short of 90.
    const qint64 current = qRound64(scaleFactor() * 100.0);
    const qint64 itemTag = platform::tag(item);
    if (itemTag != 0) {
        item->setCheckable(true);
        item->setChecked(itemTag == current);
        return platformAnswer;
    }
    // The item tagged 0 owns the zoom submenu: the three presets, and the current factor when
    // it matches none of them.
    QMenu* submenu = item->menu();
    if (!submenu) {
        submenu = new QMenu();
        item->setMenu(submenu);
    }
    // Rebuilt on each validation, so it is cleared first to avoid duplicates. With a factor of
    // 1.25 it holds 100%, 150%, 200% and 125%.
    submenu->clear();
    auto addItem = [this, submenu](qint64 percent) {
        QAction* zoom = submenu->addAction(QStringLiteral("%1%").arg(percent));
        platform::setTag(zoom, percent);
        platform::setActionName(zoom, QStringLiteral("changeFontScaleFactor:"));
        QObject::connect(zoom, &QAction::triggered, zoom, [this, zoom] { changeFontScaleFactor(zoom); });
    };
    bool found = false;
    for (qint64 percent : {100, 150, 200}) {
        addItem(percent);
        found = found || percent == current;
    }
    if (!found)
        addItem(current);
    return platformAnswer;
}

FontCommandResponder* FontManager::firstResponder() const
{
    return dynamic_cast<FontCommandResponder*>(QApplication::focusWidget());
}

void FontManager::modifyFont(QObject* sender)
{
    FontCommandResponder* responder = firstResponder();
    if (responder && responder->handlesModifyFont(sender))
        return;
    const qint64 senderTag = platform::tag(sender);
    // Only the size-step tags become actions; any other tag leaves None, so convertFont passes
    // every run through unchanged.
    m_action = (senderTag == qint64(FontAction::SizeUp) || senderTag == qint64(FontAction::SizeDown))
                   ? FontAction(senderTag)
                   : FontAction::None;
    if (responder)
        responder->changeFont(*this);
    m_action = FontAction::None;
}

void FontManager::addFontTrait(QObject* sender)
{
    m_tag = quint64(platform::tag(sender));
    FontCommandResponder* responder = firstResponder();
    if (responder) {
        if (const std::optional<QFont> selected = responder->selectedFont()) {
            const quint32 traits = traitsOfFont(*selected);
            // A Bold tag on a weight-700 selection becomes unbold, which convertFontToHaveTrait
            // turns into Normal; with no selected font the tag stands.
            if (m_tag == FontBoldTrait && (traits & FontBoldTrait))
                m_tag = FontUnboldTrait;
            else if (m_tag == FontItalicTrait && (traits & FontItalicTrait))
                m_tag = FontUnitalicTrait;
        }
    }
    m_action = FontAction::AddTrait;
    if (responder)
        responder->changeFont(*this);
    m_action = FontAction::None;
    m_tag = 0;
}

void FontManager::changeFontFromPanel(const QFont& font)
{
    m_panelFont = font;
    m_action = FontAction::ViaPanel;
    if (FontCommandResponder* responder = firstResponder())
        responder->changeFont(*this);
    m_action = FontAction::None;
}

QFont FontManager::convertFont(const QFont& font) const
{
    switch (m_action) {
    case FontAction::SizeUp:
    case FontAction::SizeDown: {
        // A non-zero newFontSize overrides stepping and sets that size directly; it is not reset
        // here.
        if (m_newFontSize != 0)
            return convertFontToSize(font, double(m_newFontSize));
        const double p = roundedSize(font.pointSizeF());
        const double s = roundedSize(smallFontSize());
        const double m = roundedSize(mediumFontSize());
        const double l = roundedSize(largeFontSize());
        // Presets 12, 15, 20: up from 12 gives 15, from 15 gives 20, 20 stays; down mirrors this.
        // Any other rounded size steps to medium either way.
        if (m_action == FontAction::SizeUp) {
            if (p == l)
                return font;
            return convertFontToSize(font, p == m ? l : m);
        }
        if (p == s)
            return font;
        return convertFontToSize(font, p == m ? s : m);
    }
    case FontAction::AddTrait:
        return convertFontToHaveTrait(font, quint32(m_tag));
    case FontAction::RemoveTrait:
        return convertFontToNotHaveTrait(font, quint32(m_tag));
    case FontAction::ViaPanel: {
        QFont result = m_panelFont;
        // The panel font replaces the run wholesale; when it has no point size of its own, the
        // run's size is kept.
        if (result.pointSizeF() <= 0)
            result.setPointSizeF(font.pointSizeF());
        return result;
    }
    case FontAction::None:
        break;
    }
    return font;
}

// Index 0 maps to the new small preset, 2 to large, 1 or no exact float match to medium. With old
// presets 12, 14, 18 and new 13, 16, 22, a run of 18 becomes 22 and one of 17 becomes 16.
QFont FontManager::convertFontToFontWithBaseSizes(const QFont& font, const QFont& newFont,
                                                  const QVariantList& oldPresets) const
{
    const float size = float(font.pointSizeF());
    qsizetype index = -1;
    for (qsizetype i = 0; i < oldPresets.size(); ++i) {
        if (oldPresets[i].toFloat() == size) {
            index = i;
            break;
        }
    }
    double target = roundedSize(mediumFontSize());
    if (index == 0)
        target = roundedSize(smallFontSize());
    else if (index == 2)
        target = roundedSize(largeFontSize());
    return convertFontToFontPreserveStyles(convertFontToSize(font, target), newFont, false);
}

QFont FontManager::convertFontToFontPreserveStyles(const QFont& font, const QFont& newFont, bool preserveStyles) const
{
    // The final size is snapped to a preset whatever the branch below does: a 13-point run with
    // presets 12, 15, 20 ends at 15.
    const double size = fontSizeForFont(font);
    QFont result;
    if (preserveStyles) {
        result = font;
        result.setFamily(newFont.family());
    } else {
        // Takes the new font wholesale and adds back bold or italic the run had and the new font
        // lacks, unless both share a family, where the new font's own style stands.
        result = newFont;
        result.setPointSizeF(font.pointSizeF());
        const quint32 a = traitsOfFont(font);
        const quint32 b = traitsOfFont(newFont);
        const bool sameFamily = newFont.family() == font.family();
        if ((a & FontBoldTrait) && !(b & FontBoldTrait) && !sameFamily)
            result = convertFontToHaveTrait(result, FontBoldTrait);
        if ((a & FontItalicTrait) && !(b & FontItalicTrait) && !sameFamily)
            result = convertFontToHaveTrait(result, FontItalicTrait);
    }
    return convertFontToSize(result, size);
}

// Bits are applied in order, so a mask with both bold and unbold ends at Normal weight; weights
// become exactly Bold or Normal.
QFont FontManager::convertFontToHaveTrait(const QFont& font, quint32 trait)
{
    QFont result = font;
    if (trait & FontBoldTrait)
        result.setWeight(QFont::Bold);
    if (trait & FontItalicTrait)
        result.setItalic(true);
    if (trait & FontUnboldTrait)
        result.setWeight(QFont::Normal);
    if (trait & FontUnitalicTrait)
        result.setItalic(false);
    return result;
}

QFont FontManager::convertFontToNotHaveTrait(const QFont& font, quint32 trait)
{
    // Taking bold or italic away is giving the font its opposite.
    const quint32 opposite =
        (trait & FontBoldTrait ? FontUnboldTrait : 0u) | (trait & FontItalicTrait ? FontUnitalicTrait : 0u);
    return convertFontToHaveTrait(font, opposite);
}

QFont FontManager::convertFontToSize(const QFont& font, double size)
{
    // A size of 0 or less leaves the font unchanged, so presets still at 0 before any font is
    // loaded resize nothing.
    if (size <= 0)
        return font;
    QFont result = font;
    result.setPointSizeF(size);
    return result;
}
