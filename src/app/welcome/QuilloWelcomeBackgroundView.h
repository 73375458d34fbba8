#pragma once
// The welcome window's backdrop: a warm yellow lit by a soft vertical sheen.

#include <QWidget>

class QuilloWelcomeBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit QuilloWelcomeBackgroundView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
