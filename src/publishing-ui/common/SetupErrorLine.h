#pragma once
// The setup views' error line: a failure's text fades in over the description, with a Dismiss
// link, and stays until the user dismisses it or sets about fixing its cause (edits a field,
// tries again); then the description fades back. A writer who looked away still finds it.

#include <QObject>
#include <QPointer>

class QLabel;
class QWidget;

class SetupErrorLine : public QObject {
    Q_OBJECT
public:
    // The error label stands in errorArea (a view that scrolls it, say), which fades and takes
    // the clicks with it.
    SetupErrorLine(QLabel* descriptionLabel, QLabel* errorLabel, QWidget* errorArea, QObject* parent = nullptr);

    // The links' markup, when given, stands before Dismiss; their addresses are the owner's.
    void showError(const QString& text, const QString& linksHtml = QString());
    void hideError();
    bool isShowingError() const { return m_showingError; }

    static constexpr int fadeMilliseconds = 250;
    // The address of the line's Dismiss link.
    static inline const QString dismissAddress = QStringLiteral("quillo-dismiss:");

private:
    void fade(QWidget* widget, double to);
    // Hidden, the error lies over the description, whose links must still take the clicks.
    void setTakesClicks(bool takes);

    QPointer<QLabel> m_descriptionLabel;
    QPointer<QLabel> m_errorLabel;
    QPointer<QWidget> m_errorArea;
    bool m_showingError = false;
};
