#pragma once
// Helpers shared by the window-chrome tests: the current theme, rendering a widget, counting
// painted pixels, and the notices posted while a block runs.

#include "editor/themes/QuilloThemeController.h"
#include "platform/NotificationCenter.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>

namespace chrometest {

inline void useLightTheme() { QuilloThemeController::sharedThemeController().setupLightTheme(); }
inline void useDarkTheme() { QuilloThemeController::sharedThemeController().setupDarkTheme(); }
inline std::shared_ptr<QuilloTheme> theme() { return QuilloThemeController::sharedThemeController().currentTheme(); }

// The widget and its children drawn on a transparent image of its size.
inline QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Pixels with any coverage inside the rectangle (the whole image when none is given).
inline int paintedPixels(const QImage& image, QRect area = QRect())
{
    if (area.isNull())
        area = image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y) && qAlpha(image.pixel(x, y)) > 0)
                ++count;
    return count;
}

// Records every notice of the given names while it lives.
class NoticeRecorder {
public:
    explicit NoticeRecorder(const QStringList& names)
    {
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const QString& name : names)
            m_tokens << center.addObserver(name, nullptr,
                                           [this](const platform::Notification& n) { notices << n; });
    }
    ~NoticeRecorder()
    {
        for (auto token : m_tokens)
            platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
    QStringList names() const
    {
        QStringList list;
        for (const auto& n : notices)
            list << n.name;
        return list;
    }
    QList<platform::Notification> notices;

private:
    QList<platform::NotificationCenter::Token> m_tokens;
};

} // namespace chrometest
