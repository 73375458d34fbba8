#pragma once
// A strip across the top of a document window that tells the user about the document's file
// (changed by another program, gone, not autosaved) and offers what can be done about it. It
// stays until what it tells of is settled.

#include <QFrame>

#include <functional>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLabel;

class DocumentNoticeBar : public QFrame {
    Q_OBJECT
public:
    using Action = std::pair<QString, std::function<void()>>;

    explicit DocumentNoticeBar(QWidget* parent = nullptr);

    // Shows the message with one button per action; the first action is the default one.
    void present(const QString& message, const std::vector<Action>& actions);
    void dismiss();
    QString message() const;
    QStringList actionTitles() const;

private:
    QLabel* m_label = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};
