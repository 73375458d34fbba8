#pragma once
// The preview's controls in the bottom bar: three flat buttons (copy the HTML, export, publish)
// and a spinner that turns while the preview loads; the buttons fade in once it has loaded.
// With the light theme the spinner is the dark standard indicator, with the dark theme a white
// one.

#include "app/chrome/common/ViewAnimation.h"
#include <QPointer>
#include <QWidget>

class DarkProgressIndicator;
class MarkdownControlButton;
class SpinnerControl;

class MarkdownControlsView : public QWidget {
    Q_OBJECT
public:
    // The space between the buttons, and the room a title gets beyond its width.
    static constexpr int buttonSpacing = 8;
    static constexpr int titlePadding = 12;

    explicit MarkdownControlsView(QWidget* parent = nullptr);
    ~MarkdownControlsView() override;

    // The indicator in use; null until setUseDarkProgressIndicator is first called.
    QWidget* currentProgressIndicator() const { return m_currentProgressIndicator; }
    DarkProgressIndicator* darkProgressIndicator() const { return m_darkProgressIndicator; }
    SpinnerControl* whiteProgressIndicator() const { return m_whiteProgressIndicator; }
    MarkdownControlButton* exportButton() const { return m_exportButton; }
    MarkdownControlButton* htmlCopyButton() const { return m_htmlCopyButton; }
    MarkdownControlButton* publishButton() const { return m_publishButton; }
    bool isPresented() const { return m_presented; }

    // Shows the view with the spinner turning and the buttons invisible.
    void present();
    // Stops the spinner and fades the view out.
    void dismiss();
    // While loading, the spinner turns and the buttons are invisible; after it they fade in.
    void setLoading(bool loading);
    void setButtonsColor(const QColor& color);
    void setButtonsHighlightedColor(const QColor& color);
    void setButtonsTextColor(const QColor& color);
    void setUseDarkProgressIndicator(bool useDark);
    // Titles from the string table; the buttons widen to fit the longer of two of them.
    void localizeTexts();
    void startLoadingAnimation();
    void stopLoadingAnimation();

    // The running fade-out of dismiss(); null otherwise.
    ViewAnimation* dismissAnimation() const { return m_dismissAnimation; }

    QSize sizeHint() const override;

private:
    void awakeFromNib();
    QList<MarkdownControlButton*> buttons() const;

    QPointer<QWidget> m_currentProgressIndicator;
    DarkProgressIndicator* m_darkProgressIndicator = nullptr;
    SpinnerControl* m_whiteProgressIndicator = nullptr;
    MarkdownControlButton* m_exportButton = nullptr;
    MarkdownControlButton* m_htmlCopyButton = nullptr;
    MarkdownControlButton* m_publishButton = nullptr;
    bool m_presented = false;
    QPointer<ViewAnimation> m_dismissAnimation;
};
