#pragma once
// One row of the access window: the resource's icon and abbreviated path, and either a button to
// grant access to it or a mark that it is reachable.

#include <QWidget>

class QLabel;
class QPushButton;

class SecurityRestrictionTableCellView : public QWidget {
    Q_OBJECT
public:
    explicit SecurityRestrictionTableCellView(QWidget* parent = nullptr);

    QLabel* imageView() const { return m_imageView; }
    QLabel* textField() const { return m_textField; }
    QPushButton* resolveButton() const { return m_resolveButton; }
    QLabel* resolvedImage() const { return m_resolvedImage; }

    // The full path the row stands for.
    QString path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }

private:
    QLabel* m_imageView;
    QLabel* m_textField;
    QPushButton* m_resolveButton;
    QLabel* m_resolvedImage;
    QString m_path;
};
