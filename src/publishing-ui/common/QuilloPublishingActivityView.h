#pragma once
// The one-line status strip of the publishing windows: a short centred text, optionally led by a
// small spinner. Its owners only set or clear the text.

#include <QWidget>

class ProgressSpinner;
class QPushButton;

class QuilloPublishingActivityView : public QWidget {
    Q_OBJECT
public:
    explicit QuilloPublishingActivityView(QWidget* parent = nullptr);

    // An absent text counts as "".
    void setActivityText(const QString& text, bool displayProgress);
    // Empties the text and stops the spinner without laying out again.
    void clearActivityText();

    QPushButton* textButton() const { return m_textButton; }
    ProgressSpinner* progressIndicator() const { return m_progressIndicator; }
    bool displayingProgress() const { return m_displayingProgress; }
    QString text() const;

    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setText(const QString& text);

    QPushButton* m_textButton = nullptr;
    ProgressSpinner* m_progressIndicator = nullptr;
    bool m_displayingProgress = false;
};
