#pragma once
// The setup views' error line: a failure's text fades in over the description, with a Dismiss
// link, and stays until the user dismisses it or sets about fixing its cause (edits a field,
// tries again); then the description fades back. A writer who looked away still finds it.

#include <QObject>
#include <QPointer>

class QLabel;

class SetupErrorLine : public QObject {
    Q_OBJECT
public:
    SetupErrorLine(QLabel* descriptionLabel, QLabel* errorLabel, QObject* parent = nullptr);

    // The links' markup, when given, stands before Dismiss; their addresses are the owner's.
    void showError(const QString& text, const QString& linksHtml = QString());
    void hideError();
    bool isShowingError() const { return m_showingError; }

    static constexpr int fadeMilliseconds = 250;
    // The address of the line's Dismiss link.
    static inline const QString dismissAddress = QStringLiteral("quillo-dismiss:");

private:
    void fade(QLabel* label, double to);

    QPointer<QLabel> m_descriptionLabel;
    QPointer<QLabel> m_errorLabel;
    bool m_showingError = false;
};
