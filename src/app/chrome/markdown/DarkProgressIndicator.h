#pragma once
// The standard indeterminate spinning indicator, in dark spokes for light backgrounds. It shows
// nothing while stopped.

#include <QWidget>

class QTimer;

class DarkProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit DarkProgressIndicator(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;
    // The steps turned so far (0 to 11).
    int phaseSteps() const { return m_steps; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer;
    int m_steps = 0;
};
