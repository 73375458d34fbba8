#pragma once
// What the light and the dark theme share: every answer, built from the theme's palette; the
// cache of the values a theme has built (themeProperties), so each value is built once per
// theme object; and the bundle images of the bar buttons, scroller, segmented controls and
// preferences, whose dark names carry "Alt".
//
// The cache is locked, so a theme may be asked from any thread.

#include "editor/themes/QuilloTheme.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>
#include <variant>

class QuilloThemeBase : public QuilloTheme {
public:
    using Property = std::variant<QuilloColorRef, QuilloGradientRef, QuilloShadowRef, QuilloImageRef>;

    // The cache. It is no part of what a theme looks like, so it can be filled through a
    // const theme.
    bool hasPropertyForKey(const QString& key) const;
    void setPropertyWithKey(const QString& key, const Property& value) const;
    std::optional<Property> propertyForKey(const QString& key) const;
    // The image of that name from the bundle, loaded and cached under the key on first use.
    // A missing image gives null and is not cached, so the next call looks for it again.
    QuilloImageRef imageForKey(const QString& key, const QString& resource) const;

    QString name() const final;

    QuilloShadowRef themeCellInnerShadow() const final;
    QuilloShadowRef themeCellDropShadow() const final;
    QuilloShadowRef themeTextShadow() const final;
    QuilloShadowRef themeTextHighlightShadow() const final;

    QuilloGradientRef themeContentFadeGradient() const final;
    QuilloGradientRef themeCellNormalGradient() const final;
    QuilloGradientRef themeCellPressedGradient() const final;

    QuilloColorRef themeContentBackgroundColor() const final;
    QuilloColorRef themeCellStrokeColor() const final;
    QuilloColorRef themeTextColor() const final;
    QuilloColorRef themeTextHighlightTextColor() const final;
    QuilloColorRef themeTextHighlightBackgroundColor() const final;
    QuilloColorRef themeTextSelectionColor() const final;
    QuilloColorRef themeTextSelectionDisabledColor() const final;
    QuilloColorRef themePopoverBorderColor() const final;
    QuilloColorRef themePopoverBackgroundColor() const final;
    QuilloColorRef themeCursorColor() const final;
    QuilloColorRef themeTextLinkColor() const final;
    QuilloColorRef themeSpellingUnderlineColor() const final;
    QuilloColorRef themeFindMatchColor() const final;
    QuilloColorRef themeCountersTextColor() const final;

    double alphaForControlState(qint64 state) const final;

    QuilloColorRef themeMarkdownPreviewButtonColor() const final;
    QuilloColorRef themeMarkdownPreviewButtonHighlightedColor() const final;
    QuilloColorRef themeMarkdownPreviewButtonTextColor() const final;
    QuilloColorRef themeMarkdownMarkupColor() const final;

    QuilloImageRef themeEnterFullScreenButtonImage() const final;
    QuilloImageRef themeExitFullScreenButtonImage() const final;
    QuilloImageRef themeScrollerKnobTopImage() const final;
    QuilloImageRef themeScrollerKnobBottomImage() const final;
    QuilloImageRef themeScrollerKnobFillImage() const final;
    QuilloImageRef themeSegmentedControlLeftNormalImage() const final;
    QuilloImageRef themeSegmentedControlLeftHighlightedImage() const final;
    QuilloImageRef themeSegmentedControlMiddleNormalImage() const final;
    QuilloImageRef themeSegmentedControlMiddleHighlightedImage() const final;
    QuilloImageRef themeSegmentedControlRightNormalImage() const final;
    QuilloImageRef themeSegmentedControlRightHighlightedImage() const final;
    QuilloImageRef themeFontSizeSmallImage() const final;
    QuilloImageRef themeFontSizeMediumImage() const final;
    QuilloImageRef themeFontSizeLargeImage() const final;
    QuilloImageRef themeFontStyleBoldImage() const final;
    QuilloImageRef themeFontStyleItalicImage() const final;
    QuilloImageRef themeFontStyleUnderlineImage() const final;
    QuilloImageRef themeTextAligmentLeftImage() const final;
    QuilloImageRef themeTextAligmentCenterImage() const final;
    QuilloImageRef themeTextAligmentRightImage() const final;
    QuilloImageRef themeListButtonImage() const final;
    QuilloImageRef themeHighlightButtonImage() const final;
    QuilloImageRef themePreferencesNarrow() const final;
    QuilloImageRef themePreferencesNarrowHighlighted() const final;
    QuilloImageRef themePreferencesMedium() const final;
    QuilloImageRef themePreferencesMediumHighlighted() const final;
    QuilloImageRef themePreferencesWide() const final;
    QuilloImageRef themePreferencesWideHighlighted() const final;

protected:
    // What sets one theme apart from the other. An empty colour is none of the theme's own: the
    // highlighted text then keeps the text colour, and the selection is left to the text view.
    struct Palette {
        QString name;
        // Follows every image name: empty for the light theme, "Alt" for the dark.
        QString imageNameSuffix;
        QuilloShadow cellDropShadow;
        // A cell at rest runs from the first colour to the second; pressed, back again.
        QColor cellGradientStart, cellGradientEnd;
        QColor contentBackground, cellStroke;
        QColor text;
        std::optional<QColor> textHighlightText;
        QColor textHighlightBackground;
        std::optional<QColor> textSelection, textSelectionDisabled;
        QColor popoverBorder, popoverBackground;
        QColor textLink, spellingUnderline, findMatch, countersText;
        // How opaque a control is in its pressed state (3).
        double pressedControlAlpha = 1.0;
        QColor markdownPreviewButton, markdownPreviewButtonHighlighted, markdownPreviewButtonText;
        QColor markdownMarkup;
    };

    explicit QuilloThemeBase(Palette palette);

    // The value cached under the key; built by build() and cached when the key is missing.
    // The build runs outside the lock, so it may ask the theme for other values.
    template <class T, class Build>
    std::shared_ptr<const T> cachedProperty(const QString& key, Build build) const
    {
        using Ref = std::shared_ptr<const T>;
        {
            QMutexLocker lock(&m_mutex);
            const auto it = m_themeProperties.constFind(key);
            if (it != m_themeProperties.cend()) {
                if (const Ref* cached = std::get_if<Ref>(&it.value()))
                    return *cached;
            }
        }
        Ref built = std::make_shared<const T>(build());
        QMutexLocker lock(&m_mutex);
        auto it = m_themeProperties.find(key);
        if (it == m_themeProperties.end() || !std::holds_alternative<Ref>(it.value()))
            it = m_themeProperties.insert(key, built);
        // When two threads built at once, both hand out the one that went in first.
        return std::get<Ref>(it.value());
    }

private:
    QuilloImageRef bundledImage(const QString& key, const QString& lightName) const;
    QuilloColorRef colour(const char* key, const QColor& value) const;
    QuilloColorRef colour(const char* key, const std::optional<QColor>& value) const;

    const Palette m_palette;
    mutable QMutex m_mutex;
    mutable QHash<QString, Property> m_themeProperties;
};
