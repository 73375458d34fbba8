#pragma once
// What the light and the dark theme share: the cache of the values a theme has built
// (themeProperties), so each value is built once per theme object, and the bundle images of
// the bar buttons, scroller, segmented controls and preferences, whose dark names carry "Alt".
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
    // imageNameSuffix follows every image name: empty for the light theme, "Alt" for the dark.
    explicit QuilloThemeBase(QString imageNameSuffix);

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

    const QString m_imageNameSuffix;
    mutable QMutex m_mutex;
    mutable QHash<QString, Property> m_themeProperties;
};
