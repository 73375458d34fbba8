/*
 * Lays the sheet's step names out left to right as bold labels, with a small triangle mark before
 * every label but the first, so the item list alternates label, mark, label. Each new item goes
 * one gap after the last item's right edge and is centred in the row's current height. Retitling a
 * label reflows every item's x, and highlighting recolours labels through their palettes.
 */
#include "publishing-ui/sheet/QuilloBreadcrumbsView.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int gap = 10;

// The disclosure mark between two steps: a small right-pointing triangle.
class BreadcrumbMark : public QWidget {
public:
    explicit BreadcrumbMark(QWidget* parent) : QWidget(parent)
    {
        setEnabled(false);
        resize(9, 11);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The triangle is inset 1.5 pixels: for the 9 by 11 mark its corners are (1.5, 1.5), (7.5,
        // 5.5) and (1.5, 9.5).
        path.moveTo(1.5, 1.5);
        path.lineTo(width() - 1.5, height() / 2.0);
        path.lineTo(1.5, height() - 1.5);
        path.closeSubpath();
        painter.fillPath(path, QColor(0, 0, 0, 110));
    }
};

} // namespace

QuilloBreadcrumbsView::QuilloBreadcrumbsView(QWidget* parent) : QWidget(parent) {}

int QuilloBreadcrumbsView::nextViewOriginX() const
{
    if (m_items.isEmpty())
        return 0;
    const QRect last = m_items.last()->geometry();
    // Example: a last item at x 0 that is 80 wide puts the next one at 90.
    return last.x() + last.width() + gap;
}

void QuilloBreadcrumbsView::addBreadcrumb(const QString& title)
{
    if (!m_items.isEmpty())
        addBreadcrumbMark();
    addBreadcrumbLabel(title);
}

void QuilloBreadcrumbsView::addBreadcrumbLabel(const QString& title)
{
    auto* label = new QLabel(title, this);
    PublishingTextStyles::setBoldFont(label, 13);
    label->setFocusPolicy(Qt::NoFocus);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    setLabelColor(label, m_normalColor);
    label->adjustSize();
    // Centred vertically in the row's height at the time of adding, then floored: a 16-pixel label
    // in a 44-pixel row sits at y 14.
    label->move(nextViewOriginX(), int(std::floor((height() - label->height()) * 0.5)));
    label->show();
    m_items.append(label);
}

void QuilloBreadcrumbsView::addBreadcrumbMark()
{
    auto* mark = new BreadcrumbMark(this);
    // The mark sits one pixel above centre: an 11-pixel mark in a 44-pixel row goes to floor(16.5)
    // - 1 = 15.
    mark->move(nextViewOriginX(), int(std::floor((height() - mark->height()) * 0.5)) - 1);
    mark->show();
    m_items.append(mark);
}

QLabel* QuilloBreadcrumbsView::labelAtPosition(qsizetype position) const
{
    // Label n is item 2n. With three labels there are five items, so position 2 is item 4 and
    // position 3 gives null.
    if (position < 0 || 2 * position >= m_items.size())
        return nullptr;
    return qobject_cast<QLabel*>(m_items.at(2 * position));
}

void QuilloBreadcrumbsView::highlightBreadcrumbAtPosition(qsizetype position)
{
    QLabel* label = labelAtPosition(position);
    if (!label)
        return;
    QLabel* previous = m_currentHighlightedLabel;
    m_currentHighlightedLabel = label;
    // The previous label is reset first, so highlighting the same label twice still leaves it
    // highlighted.
    if (previous)
        setLabelColor(previous, m_normalColor);
    setLabelColor(label, m_highlightColor);
}

void QuilloBreadcrumbsView::setBreadcrumbTitle(const QString& title, qsizetype position)
{
    QLabel* label = labelAtPosition(position);
    if (!label)
        return;
    label->setText(title);
    label->adjustSize();
    updateBreadcrumbsPositions();
}

void QuilloBreadcrumbsView::updateBreadcrumbsPositions()
{
    int x = 0;
    for (QWidget* item : m_items) {
        item->move(x, item->y());
        x += item->width() + gap;
    }
}

void QuilloBreadcrumbsView::setLabelColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QColor QuilloBreadcrumbsView::labelColor(const QLabel* label)
{
    return label ? label->palette().color(QPalette::WindowText) : QColor();
}
