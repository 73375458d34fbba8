#pragma once
// The document window's top bar: it holds the window-mode button, shown in full screen with the
// theme's exit-full-screen picture and hidden in the framed window. The button fades with the
// window's control state while the user types and comes back when the pointer moves or rests
// on it. Without the custom full-screen animation the bar has no button at all.

#include "app/chrome/common/ImageButton.h"
#include "app/window/DocumentWindowTraits.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>


class TopBarController : public QObject, public DocumentWindowTraits, public ControlStateTraits {
    Q_OBJECT
public:
    // The button's distance from the bar's top and right edges.
    static constexpr double fullScreenMargin = 35;
    static constexpr double framedMargin = 8;
    static constexpr int barHeight = 60;

    explicit TopBarController(QObject* parent = nullptr);
    ~TopBarController() override;

    // The bar; the window puts it in place (and then owns it).
    QWidget* view() const { return m_view; }
    // Null when the custom full-screen animation is off. Its clicks toggle the window mode.
    ImageButton* toggleWindowModeButton() const { return m_toggleWindowModeButton; }
    bool isFullScreen() const { return m_isFullScreen; }
    qint64 state() const { return m_state; }
    QImage toggleWindowModeFramedImage() const { return m_framedImage; }
    QImage toggleWindowModeFullScreenImage() const { return m_fullScreenImage; }
    // Whether the button reports the pointer entering and leaving it.
    bool hasTrackingArea() const { return m_tracking; }

    bool implements(Operation operation) const override;
    void didUpdateTheme() override;
    void windowDidResizeToFrame(const QRectF& windowFrame, const QRectF& documentViewFrame, bool fullScreen) override;
    void windowDidChangeMode() override;
    void windowDidEnterVersionBrowser() override {}
    void windowDidExitVersionBrowser() override {}

    bool implementsSetControlsToState() const override { return true; }
    void setControlsToState(qint64 state, qint64 event) override;

    // Places the button at its margin from the bar's top-right corner, sized to its picture.
    void updateMouseArea();
    void updateButtonsFrames();
    // Makes the button report the pointer entering and leaving it.
    void setupTrackingAreas();
    // Pointer over a control: it shows as with an active pointer.
    void mouseOverControl(QWidget* control);
    // Pointer gone: the control goes back to the bar's state.
    void makeControlMatchControlState(QWidget* control);
    void setControlToState(QWidget* control, qint64 state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void awakeFromNib();
    void showImageForCurrentMode();

    QPointer<QWidget> m_view;
    bool m_isFullScreen = true;
    QPointer<ImageButton> m_toggleWindowModeButton;
    QImage m_framedImage;
    QImage m_fullScreenImage;
    qint64 m_state = ControlStateInitial;
    bool m_tracking = false;
};
