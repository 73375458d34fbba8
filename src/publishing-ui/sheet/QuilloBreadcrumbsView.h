#pragma once
// The row of step names across the top of the publish sheet, with marks between them. The sheet
// highlights the current step and retitles the first one. Breadcrumb n is child 2n of the row.

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

class QuilloBreadcrumbsView : public QWidget {
    Q_OBJECT
public:
    explicit QuilloBreadcrumbsView(QWidget* parent = nullptr);

    QColor normalColor() const { return m_normalColor; }
    void setNormalColor(const QColor& color) { m_normalColor = color; }
    QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor& color) { m_highlightColor = color; }
    QLabel* currentHighlightedLabel() const { return m_currentHighlightedLabel; }

    void addBreadcrumb(const QString& title);
    bool hasBreadcrumbs() const { return !m_items.isEmpty(); }
    // Labels and marks, left to right.
    const QList<QWidget*>& items() const { return m_items; }
    QLabel* labelAtPosition(qsizetype position) const;

    void highlightBreadcrumbAtPosition(qsizetype position);
    void setBreadcrumbTitle(const QString& title, qsizetype position);
    void updateBreadcrumbsPositions();

    static QColor labelColor(const QLabel* label);

private:
    void addBreadcrumbLabel(const QString& title);
    void addBreadcrumbMark();
    int nextViewOriginX() const;
    void setLabelColor(QLabel* label, const QColor& color);

    QColor m_normalColor = Qt::gray;
    QColor m_highlightColor = Qt::black;
    QPointer<QLabel> m_currentHighlightedLabel;
    QList<QWidget*> m_items;
};
