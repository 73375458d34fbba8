#pragma once
// A row of the account lists (the publish sheet's blog choice and the preferences' service
// table): the account's artwork, its title and a detail line under it.

#include <QLabel>
#include <QWidget>

class QTableWidget;

class QuilloPublishingTableCellView : public QWidget {
    Q_OBJECT
public:
    explicit QuilloPublishingTableCellView(QWidget* parent = nullptr);

    // A one-column table of such rows, without headers, one row chosen at a time, nothing editable.
    static void prepareTable(QTableWidget* table, int rowHeight);

    QLabel* imageView() const { return m_imageView; }
    QLabel* textField() const { return m_textField; }
    QLabel* detailTextField() const { return m_detailTextField; }

private:
    QLabel* m_imageView;
    QLabel* m_textField;
    QLabel* m_detailTextField;
};
