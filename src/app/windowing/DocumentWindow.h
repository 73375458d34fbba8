#pragma once
// The window of one document: a titled, resizable window that also serves as the borderless
// full-screen window, remembers the frame to return to, zooms to the screen's visible area and
// hands its close request to the document.

#include <QMainWindow>
#include <QPointer>
#include <QRectF>

class DocumentWindowDelegate;

class DocumentWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DocumentWindow(QWidget* parent = nullptr);
    ~DocumentWindow() override;

    // The controller that owns the window; it lets go before it goes.
    DocumentWindowDelegate* windowController() const { return m_controller; }
    void setWindowController(DocumentWindowDelegate* controller) { m_controller = controller; }

    QRectF previousWindowFrame() const { return m_previousWindowFrame; }
    void setPreviousWindowFrame(const QRectF& frame) { m_previousWindowFrame = frame; }
    bool isInFullScreen() const { return m_isInFullScreen; }
    void setIsInFullScreen(bool on) { m_isInFullScreen = on; }
    bool isMovable() const { return m_movable; }

    // The window frame (outer geometry) in screen coordinates.
    QRectF frame() const;
    void setFrame(const QRectF& frame);
    // The visible and full frames of the window's screen; zero without a screen.
    QRectF screenVisibleFrame() const;
    QRectF screenFrame() const;

    void setupAsFramedWindow();
    void setupAsFullScreenWindow();
    void performZoom();
    void performMiniaturize();
    // Asks the document whether it may close; the document closes the window when it agrees.
    void performClose();
    // Whether the zoom item is enabled: always outside full screen.
    bool validatePerformZoom() const;
    // Whether the close item is enabled: not while a dialog hangs off the window.
    bool validatePerformClose() const;
    bool hasAttachedSheet() const;

signals:
    void windowDidResize();
    void windowDidMove();
    void windowDidChangeActivation(bool active);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Esc that nothing inside the window took (the text view lets it through when it has no
    // popover to close) cancels the window's operation: the preview, then full screen.
    void keyPressEvent(QKeyEvent* event) override;

private:
    DocumentWindowDelegate* m_controller = nullptr;
    QRectF m_previousWindowFrame;
    bool m_isInFullScreen = false;
    bool m_movable = true;
    bool m_closing = false;
};
