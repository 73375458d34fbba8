/*
 * Answers the theme interface from a Palette, storing each built value in m_themeProperties under
 * a string key. Colours go through colour, and gradients and shadows through cachedProperty, each
 * with a factory that reads the palette. Images go through bundledImage and imageForKey, which
 * load them from the bundle under the palette's name suffix. Every map access shown holds m_mutex,
 * so the const getters can share the cache across threads. A palette colour with no value or an
 * image the bundle cannot give comes back as a null pointer.
 */
#include "editor/themes/QuilloThemeBase.h"

#include "editor/themes/BundleImage.h"
#include "editor/themes/ThemeColors.h"

// Every value the theme builds is derived from this palette.
QuilloThemeBase::QuilloThemeBase(Palette palette)
    : m_palette(std::move(palette))
{
}

bool QuilloThemeBase::hasPropertyForKey(const QString& key) const
{
    // Like every map access here, it locks m_mutex, which lets these const methods share the cache
    // across threads.
    QMutexLocker lock(&m_mutex);
    return m_themeProperties.contains(key);
}

void QuilloThemeBase::setPropertyWithKey(const QString& key, const Property& value) const
{
    QMutexLocker lock(&m_mutex);
    // An existing entry for the key is replaced, whatever kind of value it held.
    m_themeProperties.insert(key, value);
}

std::optional<QuilloThemeBase::Property> QuilloThemeBase::propertyForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_themeProperties.constFind(key);
    if (it == m_themeProperties.cend())
        return std::nullopt;
    // Returns a copy of the stored variant; the caller checks which kind it holds.
    return it.value();
}

QuilloImageRef QuilloThemeBase::imageForKey(const QString& key, const QString& resource) const
{
    {
        // First look-up: a cached image for the key is returned at once, and an entry of another
        // kind is treated as absent.
        QMutexLocker lock(&m_mutex);
        const auto it = m_themeProperties.constFind(key);
        if (it != m_themeProperties.cend()) {
            if (const QuilloImageRef* cached = std::get_if<QuilloImageRef>(&it.value()))
                return *cached;
        }
    }
    // The bundle is read with the lock released, so a slow load does not hold up other getters.
    QImage image = bundleImageNamed(resource);
    // A failed load caches nothing, so the next call for the key tries the bundle again.
    if (image.isNull())
        return nullptr;
    QuilloImageRef loaded = std::make_shared<const QImage>(std::move(image));
    QMutexLocker lock(&m_mutex);
    // Another thread may have stored an image for the key while this one was loading; that image
    // wins and this load is dropped, so all callers get one object.
    auto it = m_themeProperties.find(key);
    if (it == m_themeProperties.end() || !std::holds_alternative<QuilloImageRef>(it.value()))
        it = m_themeProperties.insert(key, loaded);
    return std::get<QuilloImageRef>(it.value());
}

QuilloImageRef QuilloThemeBase::bundledImage(const QString& key, const QString& lightName) const
{
    // The cache key carries no suffix while the resource name does, e.g. "ButtonImageLists"
    // followed by the palette's imageNameSuffix; each theme object has its own map, so the two
    // themes' images never share an entry.
    return imageForKey(key, lightName + m_palette.imageNameSuffix);
}

QuilloImageRef QuilloThemeBase::themeEnterFullScreenButtonImage() const
{
    // Each image getter pairs a cache key with the resource's base name; if two getters shared a
    // key, the second would hand back the first one's cached image.
    return bundledImage(QStringLiteral("ThemeEnterFullScreenButtonImage"), QStringLiteral("ButtonImageEnterFullScreen"));
}

QuilloImageRef QuilloThemeBase::themeExitFullScreenButtonImage() const
{
    return bundledImage(QStringLiteral("ThemeExitFullScreenButtonImage"), QStringLiteral("ButtonImageExitFullScreen"));
}

QuilloImageRef QuilloThemeBase::themeScrollerKnobTopImage() const
{
    return bundledImage(QStringLiteral("ThemeScrollerKnobTop"), QStringLiteral("ThinScrollerKnobTop"));
}

QuilloImageRef QuilloThemeBase::themeScrollerKnobBottomImage() const
{
    return bundledImage(QStringLiteral("ThemeScrollerKnobBottom"), QStringLiteral("ThinScrollerKnobBottom"));
}

QuilloImageRef QuilloThemeBase::themeScrollerKnobFillImage() const
{
    return bundledImage(QStringLiteral("ThemeScrollerKnobFill"), QStringLiteral("ThinScrollerKnobFill"));
}

QuilloImageRef QuilloThemeBase::themeSegmentedControlLeftNormalImage() const
{
    return bundledImage(QStringLiteral("ThemeSegmentedControlLeftNormal"), QStringLiteral("SegmentedControlLeftNormal"));
}

QuilloImageRef QuilloThemeBase::themeSegmentedControlLeftHighlightedImage() const
{
    return bundledImage(QStringLiteral("ThemeSegmentedControlLeftHighlighted"),
                        QStringLiteral("SegmentedControlLeftHighlighted"));
}

QuilloImageRef QuilloThemeBase::themeSegmentedControlMiddleNormalImage() const
{
    return bundledImage(QStringLiteral("ThemeSegmentedControlMiddleNormal"),
                        QStringLiteral("SegmentedControlMiddleNormal"));
}

QuilloImageRef QuilloThemeBase::themeSegmentedControlMiddleHighlightedImage() const
{
    return bundledImage(QStringLiteral("ThemeSegmentedControlMiddleHighlighted"),
                        QStringLiteral("SegmentedControlMiddleHighlighted"));
}

QuilloImageRef QuilloThemeBase::themeSegmentedControlRightNormalImage() const
{
    return bundledImage(QStringLiteral("ThemeSegmentedControlRightNormal"),
                        QStringLiteral("SegmentedControlRightNormal"));
}

QuilloImageRef QuilloThemeBase::themeSegmentedControlRightHighlightedImage() const
{
    return bundledImage(QStringLiteral("ThemeSegmentedControlRightHighlighted"),
                        QStringLiteral("SegmentedControlRightHighlighted"));
}

QuilloImageRef QuilloThemeBase::themeFontSizeSmallImage() const
{
    return bundledImage(QStringLiteral("ThemeFontSizeSmall"), QStringLiteral("ButtonImageTextSmall"));
}

QuilloImageRef QuilloThemeBase::themeFontSizeMediumImage() const
{
    return bundledImage(QStringLiteral("ThemeFontSizeMedium"), QStringLiteral("ButtonImageTextMedium"));
}

QuilloImageRef QuilloThemeBase::themeFontSizeLargeImage() const
{
    return bundledImage(QStringLiteral("ThemeFontSizeLarge"), QStringLiteral("ButtonImageTextLarge"));
}

QuilloImageRef QuilloThemeBase::themeFontStyleBoldImage() const
{
    return bundledImage(QStringLiteral("ThemeFontStyleBold"), QStringLiteral("ButtonImageTextBold"));
}

QuilloImageRef QuilloThemeBase::themeFontStyleItalicImage() const
{
    return bundledImage(QStringLiteral("ThemeFontStyleItalic"), QStringLiteral("ButtonImageTextItalic"));
}

QuilloImageRef QuilloThemeBase::themeFontStyleUnderlineImage() const
{
    return bundledImage(QStringLiteral("ThemeFontStyleUnderline"), QStringLiteral("ButtonImageTextUnderline"));
}

QuilloImageRef QuilloThemeBase::themeTextAligmentLeftImage() const
{
    return bundledImage(QStringLiteral("ThemeTextAlignmentLeft"), QStringLiteral("ButtonImageAlignmentLeft"));
}

QuilloImageRef QuilloThemeBase::themeTextAligmentCenterImage() const
{
    return bundledImage(QStringLiteral("ThemeTextAlignmentCenter"), QStringLiteral("ButtonImageAlignmentCenter"));
}

QuilloImageRef QuilloThemeBase::themeTextAligmentRightImage() const
{
    return bundledImage(QStringLiteral("ThemeTextAlignmentRight"), QStringLiteral("ButtonImageAlignmentRight"));
}

QuilloImageRef QuilloThemeBase::themeListButtonImage() const
{
    return bundledImage(QStringLiteral("ThemeListButton"), QStringLiteral("ButtonImageLists"));
}

QuilloImageRef QuilloThemeBase::themeHighlightButtonImage() const
{
    return bundledImage(QStringLiteral("ThemeHighlightButton"), QStringLiteral("ButtonImageHighlight"));
}

QuilloImageRef QuilloThemeBase::themePreferencesNarrow() const
{
    return bundledImage(QStringLiteral("ThemePreferencesNarrow"), QStringLiteral("PreferencesThemeNarrow"));
}

QuilloImageRef QuilloThemeBase::themePreferencesNarrowHighlighted() const
{
    return bundledImage(QStringLiteral("ThemePreferencesNarrowHighlighted"),
                        QStringLiteral("PreferencesThemeNarrowHighlighted"));
}

QuilloImageRef QuilloThemeBase::themePreferencesMedium() const
{
    return bundledImage(QStringLiteral("ThemePreferencesMedium"), QStringLiteral("PreferencesThemeMedium"));
}

QuilloImageRef QuilloThemeBase::themePreferencesMediumHighlighted() const
{
    return bundledImage(QStringLiteral("ThemePreferencesMediumHighlighted"),
                        QStringLiteral("PreferencesThemeMediumHighlighted"));
}

QuilloImageRef QuilloThemeBase::themePreferencesWide() const
{
    return bundledImage(QStringLiteral("ThemePreferencesWide"), QStringLiteral("PreferencesThemeWide"));
}

QuilloImageRef QuilloThemeBase::themePreferencesWideHighlighted() const
{
    return bundledImage(QStringLiteral("ThemePreferencesWideHighlighted"),
                        QStringLiteral("PreferencesThemeWideHighlighted"));
}

QuilloColorRef QuilloThemeBase::colour(const char* key, const QColor& value) const
{
    // The key is read as Latin-1, so the keys passed here are plain ASCII literals.
    return cachedProperty<QColor>(QString::fromLatin1(key), [&value] { return value; });
}

QuilloColorRef QuilloThemeBase::colour(const char* key, const std::optional<QColor>& value) const
{
    // A palette entry with no value gives nullptr and caches nothing under the key.
    return value ? colour(key, *value) : nullptr;
}

QString QuilloThemeBase::name() const
{
    return m_palette.name;
}

QuilloShadowRef QuilloThemeBase::themeCellInnerShadow() const
{
    return cachedProperty<QuilloShadow>(QStringLiteral("ThemeCellInnerShadow"), [] {
        // The same for both themes: a faint white shadow offset (0, -1), which drawingOffset turns
        // into one unit downward, with a blur radius of 1.
        return QuilloShadow{themecolors::white(0, 0.1), QSizeF(0, -1), 1};
    });
}

QuilloShadowRef QuilloThemeBase::themeCellDropShadow() const
{
    return cachedProperty<QuilloShadow>(QStringLiteral("ThemeCellDropShadow"), [this] { return m_palette.cellDropShadow; });
}

// Neither theme shadows its text.
QuilloShadowRef QuilloThemeBase::themeTextShadow() const
{
    return nullptr;
}

QuilloShadowRef QuilloThemeBase::themeTextHighlightShadow() const
{
    // Follows themeTextShadow, so it is null as well.
    return themeTextShadow();
}

QuilloGradientRef QuilloThemeBase::themeContentFadeGradient() const
{
    return cachedProperty<QuilloGradient>(QStringLiteral("ThemeContentFadeGradient"), [this] {
        // Built from the cached background colour, so it needs a background in the palette; the
        // faded end keeps the background's colour with alpha 0.001.
        const QColor background = *themeContentBackgroundColor();
        QColor faded = background;
        faded.setAlphaF(0.001f);
        return QuilloGradient{background, faded};
    });
}

QuilloGradientRef QuilloThemeBase::themeCellNormalGradient() const
{
    return cachedProperty<QuilloGradient>(QStringLiteral("ThemeCellNormalGradient"), [this] {
        return QuilloGradient{m_palette.cellGradientStart, m_palette.cellGradientEnd};
    });
}

QuilloGradientRef QuilloThemeBase::themeCellPressedGradient() const
{
    return cachedProperty<QuilloGradient>(QStringLiteral("ThemeCellPressedGradient"), [this] {
        // The normal gradient's two colours swapped, so a pressed cell shades the other way.
        return QuilloGradient{m_palette.cellGradientEnd, m_palette.cellGradientStart};
    });
}

QuilloColorRef QuilloThemeBase::themeContentBackgroundColor() const
{
    return colour("ThemeContentBackgroundColor", m_palette.contentBackground);
}

QuilloColorRef QuilloThemeBase::themeCellStrokeColor() const
{
    return colour("ThemeCellStrokeColor", m_palette.cellStroke);
}

QuilloColorRef QuilloThemeBase::themeTextColor() const
{
    return colour("ThemeTextColor", m_palette.text);
}

QuilloColorRef QuilloThemeBase::themeTextHighlightTextColor() const
{
    // Without its own highlight text colour the palette falls back to the text colour, handing out
    // themeTextColor's own object rather than a second cache entry.
    if (!m_palette.textHighlightText)
        return themeTextColor();
    return colour("ThemeTextHighlightTextColor", m_palette.textHighlightText);
}

QuilloColorRef QuilloThemeBase::themeTextHighlightBackgroundColor() const
{
    return colour("ThemeTextHighlightBackgroundColor", m_palette.textHighlightBackground);
}

QuilloColorRef QuilloThemeBase::themeTextSelectionColor() const
{
    return colour("ThemeTextSelectionColor", m_palette.textSelection);
}

QuilloColorRef QuilloThemeBase::themeTextSelectionDisabledColor() const
{
    return colour("ThemeTextSelectionDisabledColor", m_palette.textSelectionDisabled);
}

QuilloColorRef QuilloThemeBase::themePopoverBorderColor() const
{
    return colour("ThemePopoverBorderColor", m_palette.popoverBorder);
}

QuilloColorRef QuilloThemeBase::themePopoverBackgroundColor() const
{
    return colour("ThemePopoverBackgroundColor", m_palette.popoverBackground);
}

QuilloColorRef QuilloThemeBase::themeCursorColor() const
{
    // The cursor shares the text colour's object, so the two always match.
    return themeTextColor();
}

QuilloColorRef QuilloThemeBase::themeTextLinkColor() const
{
    return colour("ThemeTextLinkColor", m_palette.textLink);
}

QuilloColorRef QuilloThemeBase::themeSpellingUnderlineColor() const
{
    return colour("ThemeSpellingUnderlineColor", m_palette.spellingUnderline);
}

QuilloColorRef QuilloThemeBase::themeFindMatchColor() const
{
    return colour("ThemeFindMatchColor", m_palette.findMatch);
}

QuilloColorRef QuilloThemeBase::themeCountersTextColor() const
{
    return colour("ThemeCountersTextColor", m_palette.countersText);
}

double QuilloThemeBase::alphaForControlState(qint64 state) const
{
    // Example: state 2 (typing) gives 0.1, state 3 (window inactive) the palette's
    // pressedControlAlpha, and 0, 1 or any other value full opacity 1.0.
    switch (state) {
    case 2:
        return 0.1;
    case 3:
        return m_palette.pressedControlAlpha;
    default:
        return 1.0;
    }
}

QuilloColorRef QuilloThemeBase::themeMarkdownPreviewButtonColor() const
{
    return colour("ThemeMarkdownPreviewButtonColor", m_palette.markdownPreviewButton);
}

QuilloColorRef QuilloThemeBase::themeMarkdownPreviewButtonHighlightedColor() const
{
    return colour("ThemeMarkdownPreviewButtonHighlightedColor", m_palette.markdownPreviewButtonHighlighted);
}

QuilloColorRef QuilloThemeBase::themeMarkdownPreviewButtonTextColor() const
{
    return colour("ThemeMarkdownPreviewButtonTextColor", m_palette.markdownPreviewButtonText);
}

QuilloColorRef QuilloThemeBase::themeMarkdownMarkupColor() const
{
    return colour("ThemeMarkdownMarkupColor", m_palette.markdownMarkup);
}
