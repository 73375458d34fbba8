#pragma once
// A top-level window that the Escape key closes as its close button would; every other key takes
// the normal path. The auxiliary windows (welcome, resource access) are of this kind.

#include <QWidget>

class EscapeClosableWindow : public QWidget {
    Q_OBJECT
public:
    explicit EscapeClosableWindow(QWidget* parent = nullptr);

signals:
    // Sent from the close event, before the window goes away: the window-will-close notice.
    void windowWillClose();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
