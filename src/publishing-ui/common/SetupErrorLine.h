#pragma once
// The setup views' error line: a failure's text fades in over the description and, 3 seconds after
// it has faded in, the description fades back. Each failure schedules its own return.

#include <QObject>
#include <QPointer>

class QLabel;

class SetupErrorLine : public QObject {
    Q_OBJECT
public:
    SetupErrorLine(QLabel* descriptionLabel, QLabel* errorLabel, QObject* parent = nullptr);

    void showError(const QString& text);
    void hideError();
    bool isShowingError() const { return m_showingError; }

    static constexpr int fadeMilliseconds = 250;
    static constexpr int holdMilliseconds = 3000;

private:
    void fade(QLabel* label, double to);

    QPointer<QLabel> m_descriptionLabel;
    QPointer<QLabel> m_errorLabel;
    bool m_showingError = false;
};
