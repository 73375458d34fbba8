#pragma once
// The application's font manager: the editor font (name, three size presets, line-height
// multiple, the font built at the medium preset), the editor zoom factor, size steps between the
// presets, and font conversions that keep a run's relative size and its bold and italic look.

#include "editor/fonts/InstalledFonts.h"

#include <QFont>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

class QAction;
class QuilloUserDefaults;

// Trait bits of fonts and families.
enum FontTraitMask : quint32 {
    FontItalicTrait = 0x1,
    FontBoldTrait = 0x2,
    FontUnboldTrait = 0x4,
    FontUnitalicTrait = 0x1000000,
};

// Font actions of the font commands.
enum class FontAction : int {
    None = 0,
    AddTrait = 1,
    RemoveTrait = 2,
    SizeUp = 3,
    SizeDown = 4,
    ViaPanel = 5,
};

// A view that can take font commands before the font manager applies them.
class FontCommandResponder {
public:
    virtual ~FontCommandResponder() = default;
    // YES when the responder applied the command of the sender itself.
    virtual bool handlesModifyFont(QObject* sender) { return false; }
    // Applies the font manager's current action to the selection (each run through convertFont()).
    virtual void changeFont(class FontManager& manager) {}
    // The font of a rich-text selection, which the trait commands toggle; none otherwise.
    virtual std::optional<QFont> selectedFont() const { return std::nullopt; }
};

inline const QString QuilloFontScaleFactorDidChangeNotification =
    QStringLiteral("QuilloFontScaleFactorDidChangeNotification");

class FontManager {
public:
    static constexpr double kDefaultLineHeightMultiple = 1.4;

    // The shared font manager, created on first use; from then on it follows the current font
    // that the settings store records.
    static FontManager& sharedFontManager();
    // The default font name at the settings store's medium preset.
    static QFont defaultFont();

    // A font manager over the given store; it loads the current font at once.
    explicit FontManager(QuilloUserDefaults& defaults);

    qint64 newFontSize() const { return m_newFontSize; }
    void setNewFontSize(qint64 size) { m_newFontSize = size; }
    quint64 tag() const { return m_tag; }
    void setTag(quint64 tag) { m_tag = tag; }

    double scaleFactor() const;
    void setScaleFactor(double factor);
    double lineHeightMultiple() const;
    double smallFontSize() const;
    double mediumFontSize() const;
    double largeFontSize() const;
    QString currentFontName() const;
    // The current editor font; a consistent copy from any thread.
    QFont currentFont() const;

    void loadCurrentFont();
    void changeCurrentFont(const QString& name, const QVariantList& sizes, double lineHeightMultiple);
    void reloadCurrentFont();
    QVariant fontFeatures() const;
    void setFontFeatures(const QVariant& features);
    static QVariant fontFeaturesFromFontAttributes(const QVariantMap& attributes);
    static QVariantMap fontAttributesWithFontFeatures(const QVariant& features);
    static inline const QString FontFeatureSettingsAttribute = QStringLiteral("CTFeatureSettings");

    static bool isFontAvailableWithFontName(const QString& name) { return isInstalledFontName(name); }
    double fontSizeForFont(const QFont& font) const;
    static quint32 traitsOfFont(const QFont& font);
    static quint32 traitsOfFontFamily(const QString& family);
    static bool traitMaskHasBold(quint32 mask) { return (mask & FontBoldTrait) && (mask & FontUnboldTrait); }
    static bool traitMaskHasItalic(quint32 mask) { return (mask & FontItalicTrait) && (mask & FontUnitalicTrait); }

    // Zoom.
    QFont scaledFontForFont(const QFont& font) const;
    void changeFontScaleFactor(QObject* sender);
    bool validateMenuItem(QAction* item);

    // Font commands.
    FontAction currentFontAction() const { return m_action; }
    void modifyFont(QObject* sender);
    // Adds the trait of the sender's tag, or removes it when the responder's selected font has
    // it already (Bold on bold text unbolds).
    void addFontTrait(QObject* sender);
    // The font chosen in the font dialog, applied to the selection (size, family and style).
    void changeFontFromPanel(const QFont& font);
    QFont convertFont(const QFont& font) const;
    QFont convertFontToFontWithBaseSizes(const QFont& font, const QFont& newFont, const QVariantList& oldPresets) const;
    QFont convertFontToFontPreserveStyles(const QFont& font, const QFont& newFont, bool preserveStyles) const;
    // Converts the font to have (or no longer have) the trait bits of the mask.
    static QFont convertFontToHaveTrait(const QFont& font, quint32 trait);
    static QFont convertFontToNotHaveTrait(const QFont& font, quint32 trait);
    static QFont convertFontToSize(const QFont& font, double size);

private:
    FontManager(QuilloUserDefaults& defaults, bool deferLoad);
    FontCommandResponder* firstResponder() const;

    QuilloUserDefaults& m_defaults;
    mutable QMutex m_mutex;  // guards the font fields read by the preview renderer's queue
    qint64 m_newFontSize = 0;
    quint64 m_tag = 0;
    FontAction m_action = FontAction::None;
    QFont m_panelFont;
    double m_scaleFactor = 1.0;
    double m_lineHeightMultiple = kDefaultLineHeightMultiple;
    double m_small = 0, m_medium = 0, m_large = 0;
    QString m_currentFontName;
    QFont m_currentFont;
};
