/*
 * Paints the preferences window's background from one picture, loaded from the bundle by name when
 * the view is made; setBackgroundImage swaps the picture and asks for a repaint. Each paint draws
 * the picture three times across the view, at the view's full height: a cap at each end at the
 * picture's own width in device-independent points, and a stretched copy between them.
 */
#include "app/chrome/preferences/QuilloPreferencesBackgroundView.h"

#include "editor/themes/BundleImage.h"

#include <QPainter>

QuilloPreferencesBackgroundView::QuilloPreferencesBackgroundView(QWidget* parent)
    : QWidget(parent), m_backgroundImage(bundleImageNamed(QStringLiteral("chrome/PreferencesBackgroundImage")))
{
}

void QuilloPreferencesBackgroundView::setBackgroundImage(const QImage& image)
{
    m_backgroundImage = image;
    update();
}

void QuilloPreferencesBackgroundView::paintEvent(QPaintEvent*)
{
    // With a null picture nothing is painted, not even a fill.
    if (m_backgroundImage.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    // A ratio of zero or below counts as 1, so the width division stays finite. Example: a
    // 40-pixel picture at ratio 2 gives 20-point caps, but in a 30-wide view each cap takes 15 and
    // the middle gets 0.
    const double ratio = m_backgroundImage.devicePixelRatio() > 0 ? m_backgroundImage.devicePixelRatio() : 1.0;
    // The caps keep their own width at the ends; the same picture fills the middle. All three
    // take the view's height.
    const double capWidth = std::min(m_backgroundImage.width() / ratio, bounds.width() / 2);
    painter.drawImage(QRectF(bounds.left(), bounds.top(), capWidth, bounds.height()), m_backgroundImage);
    painter.drawImage(QRectF(bounds.left() + capWidth, bounds.top(), bounds.width() - 2 * capWidth, bounds.height()),
                      m_backgroundImage);
    painter.drawImage(QRectF(bounds.right() - capWidth, bounds.top(), capWidth, bounds.height()), m_backgroundImage);
}
