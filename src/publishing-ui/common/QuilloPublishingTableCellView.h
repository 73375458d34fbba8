#pragma once
// A row of the account lists (the publish sheet's blog choice and the preferences' service
// table): the account's artwork, its title and a detail line under it.

#include <QLabel>
#include <QWidget>

class QuilloPublishingTableCellView : public QWidget {
    Q_OBJECT
public:
    explicit QuilloPublishingTableCellView(QWidget* parent = nullptr);

    QLabel* imageView() const { return m_imageView; }
    QLabel* textField() const { return m_textField; }
    QLabel* detailTextField() const { return m_detailTextField; }

private:
    QLabel* m_imageView;
    QLabel* m_textField;
    QLabel* m_detailTextField;
};
