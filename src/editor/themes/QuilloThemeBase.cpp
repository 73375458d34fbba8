#include "editor/themes/QuilloThemeBase.h"

#include "editor/themes/BundleImage.h"

QuilloThemeBase::QuilloThemeBase(QString imageNameSuffix)
    : m_imageNameSuffix(std::move(imageNameSuffix))
{
}

bool QuilloThemeBase::hasPropertyForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_themeProperties.contains(key);
}

void QuilloThemeBase::setPropertyWithKey(const QString& key, const Property& value) const
{
    QMutexLocker lock(&m_mutex);
    m_themeProperties.insert(key, value);
}

std::optional<QuilloThemeBase::Property> QuilloThemeBase::propertyForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_themeProperties.constFind(key);
    if (it == m_themeProperties.cend())
        return std::nullopt;
    return it.value();
}

QuilloImageRef QuilloThemeBase::imageForKey(const QString& key, const QString& resource) const
{
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_themeProperties.constFind(key);
        if (it != m_themeProperties.cend()) {
            if (const QuilloImageRef* cached = std::get_if<QuilloImageRef>(&it.value()))
                return *cached;
        }
    }
    QImage image = bundleImageNamed(resource);
    if (image.isNull())
        return nullptr;
    QuilloImageRef loaded = std::make_shared<const QImage>(std::move(image));
    QMutexLocker lock(&m_mutex);
    auto it = m_themeProperties.find(key);
    if (it == m_themeProperties.end() || !std::holds_alternative<QuilloImageRef>(it.value()))
        it = m_themeProperties.insert(key, loaded);
    return std::get<QuilloImageRef>(it.value());
}

QuilloImageRef QuilloThemeBase::bundledImage(const QString& key, const QString& lightName) const
{
    return imageForKey(key, lightName + m_imageNameSuffix);
}

QuilloImageRef QuilloThemeBase::themeEnterFullScreenButtonImage() const
{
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
