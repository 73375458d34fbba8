/*
 * A notice strip holding a word-wrapped, plain-text message and a row of action buttons, hidden
 * until present() fills it and shows it. Each call to present removes the previous buttons, so
 * only the latest actions remain. dismiss only hides the strip, so the old label and buttons stay
 * until the next present.
 */
#include "app/windowing/DocumentNoticeBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

DocumentNoticeBar::DocumentNoticeBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("DocumentNoticeBar"));
    setFrameShape(QFrame::StyledPanel);
    // Autofill makes the fixed palette's Window colour paint the strip's background.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC8));
    colours.setColor(QPalette::WindowText, QColor(0x33, 0x2B, 0x00));
    setPalette(colours);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    // Plain text: markup characters in a message show exactly as typed.
    m_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_label, 1);
    m_buttons = new QHBoxLayout();
    layout->addLayout(m_buttons);
    hide();
}

void DocumentNoticeBar::present(const QString& message, const std::vector<Action>& actions)
{
    // takeAt(0) until it returns null empties the row; deleting each widget also ends its click
    // connection.
    while (QLayoutItem* item = m_buttons->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_label->setText(message);
    for (const Action& action : actions) {
        auto* button = new QPushButton(action.first, this);
        // The button never becomes default on focus, and a click does not take focus from the
        // editor; only Tab reaches it.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        // The action's function is copied into the slot; an empty function makes the click do
        // nothing.
        connect(button, &QPushButton::clicked, this, [run = action.second] {
            if (run)
                run();
        });
        m_buttons->addWidget(button);
        // Shown now, not from the event loop as a layout shows a widget added to a bar already up:
        // the bar's height for the window's width counts the buttons beside the message.
        button->show();
    }
    show();
    raise();
}

void DocumentNoticeBar::dismiss()
{
    hide();
}

QString DocumentNoticeBar::message() const
{
    // While hidden this answers an empty string, even though the label still holds the last text.
    return isHidden() ? QString() : m_label->text();
}

QStringList DocumentNoticeBar::actionTitles() const
{
    QStringList titles;
    // Reads the buttons still in the row, so after dismiss it still lists the last actions.
    for (int i = 0; i < m_buttons->count(); ++i)
        if (auto* button = qobject_cast<QPushButton*>(m_buttons->itemAt(i)->widget()))
            titles << button->text();
    return titles;
}
