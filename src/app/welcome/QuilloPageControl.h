#pragma once
// A row of dots, one per page, with the current page's dot in the selected colour.

#include <QColor>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QuilloPageControl : public QWidget {
    Q_OBJECT
public:
    explicit QuilloPageControl(QWidget* parent = nullptr);

    qint64 currentPage() const { return m_currentPage; }
    void setCurrentPage(qint64 page);
    qint64 numberOfPages() const { return m_numberOfPages; }
    void setNumberOfPages(qint64 pages);
    bool isAtStart() const { return m_currentPage == 0; }
    bool isAtEnd() const { return m_numberOfPages == m_currentPage + 1; }

    double indicatorDiameter() const { return m_indicatorDiameter; }
    void setIndicatorDiameter(double diameter);
    double indicatorSpacing() const { return m_indicatorSpacing; }
    void setIndicatorSpacing(double spacing);
    QColor normalColor() const { return m_normalColor; }
    void setNormalColor(const QColor& color);
    QColor selectedColor() const { return m_selectedColor; }
    void setSelectedColor(const QColor& color);
    std::optional<QColor> shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<QColor> color);
    std::optional<QColor> strokeColor() const { return m_strokeColor; }
    void setStrokeColor(std::optional<QColor> color);

    // The size the dots need: their widths and the spaces between them, and a spacing above and below.
    QSizeF controlSize() const;
    // The rectangle of a page's dot, in the control's coordinates.
    QRectF dotRect(qint64 page) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Every setting changes how the dots look: the control is drawn again with it.
    template <typename T>
    void redrawWith(T& setting, const T& value)
    {
        setting = value;
        update();
    }

    qint64 m_currentPage = 0;
    qint64 m_numberOfPages = 0;
    double m_indicatorDiameter = 0;
    double m_indicatorSpacing = 0;
    QColor m_normalColor;
    QColor m_selectedColor;
    std::optional<QColor> m_shadowColor;
    std::optional<QColor> m_strokeColor;
};
