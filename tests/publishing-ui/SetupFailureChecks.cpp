/*
 * Checks that a failure shown in a setup can be read whole. The error label must hold the escaped
 * message, fit its width, and reach its end by the scroll bar or by PageDown. The window and the
 * Cancel and primary buttons must stay on the screen and below the message's area. The checks read
 * live geometry, so the setup must already be shown and laid out, and the scroll bar is left at
 * the top afterwards.
 */
#include "SetupFailureChecks.h"

#include "publishing-ui/common/QPSetupViewController.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace pubtest {

void expectFailureShownWhole(QPSetupViewController* setup, const QString& message, const char* name)
{
    QLabel* label = setup->errorLabel();
    QScrollArea* area = setup->errorArea();
    // An ASSERT returns from this void function, so no later check runs without both widgets.
    ASSERT_TRUE(label && area) << name;
    // The label holds rich text, so the message is matched escaped: an address with "&" appears as
    // "&amp;". Only 300 characters are printed, so a long text does not flood the failure output.
    EXPECT_TRUE(label->text().contains(message.toHtmlEscaped())) << name << ": " << label->text().left(300).toStdString();

    // The label holds every line, within the width on show; scrolled to the end, its last line is
    // in view.
    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name;
    // A label no wider than the viewport has no line end hidden off to the side.
    EXPECT_LE(label->width(), area->viewport()->width()) << name;
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
    // After scrolling to the end, the label's bottom edge, in viewport coordinates, must not lie
    // below the viewport.
    EXPECT_LE(label->mapTo(area->viewport(), QPoint(0, label->height())).y(), area->viewport()->height()) << name;
    bar->setValue(0);
    EXPECT_EQ(label->mapTo(area->viewport(), QPoint()).y(), 0) << name;
    // A line that scrolls is reached with Tab and read to its end a page at a time.
    if (bar->maximum() > 0) {
        EXPECT_TRUE(area->focusPolicy() & Qt::TabFocus) << name;
        // The press count is capped at maximum/pageStep + 1, for example 5 presses for a maximum
        // of 900 and a step of 200. The loop stops early at the end, and max(1, …) keeps a zero
        // step from dividing by zero.
        for (int page = 0; page <= bar->maximum() / std::max(1, bar->pageStep()) && bar->value() < bar->maximum(); ++page)
            QTest::keyClick(area, Qt::Key_PageDown);
        EXPECT_EQ(bar->value(), bar->maximum()) << name;
        bar->setValue(0);
    }

    QWidget* window = setup->window();
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->frameGeometry())) << name << ": " << window->frameGeometry().height() << " px";
    for (QPushButton* button : {setup->cancelButton(), setup->primaryButton()}) {
        // A setup without one of the buttons returns null, which is skipped.
        if (!button)
            continue;
        EXPECT_TRUE(button->isVisible()) << name;
        EXPECT_LE(area->geometry().bottom(), button->y()) << name << ": the message runs under the buttons";
        // The button's rectangle, mapped to window coordinates, must lie inside the window, so it
        // is not clipped by a sheet too small for it.
        EXPECT_TRUE(window->rect().contains(QRect(button->mapTo(window, QPoint()), button->size())))
            << name << ": " << button->mapTo(window, QPoint()).y() << " in " << window->height();
        EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint()), button->size())))
            << name << ": " << button->mapToGlobal(QPoint()).y() << " on a screen " << screen.height() << " px tall";
    }
}

} // namespace pubtest
