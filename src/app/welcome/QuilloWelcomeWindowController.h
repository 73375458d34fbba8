#pragma once
// The first-run tour: a window of three pages that the user leafs through with Previous and Next,
// the application's emblem beside the first page and a row of page dots. The last page offers a
// button that ends the tour in place of Next.

#include "app/welcome/QuilloPageViewController.h"
#include "app/welcome/QuilloWelcomeWindow.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>

class QuilloWelcomeWindowController : public QObject, public QuilloPageViewControllerDelegate {
    Q_OBJECT
public:
    explicit QuilloWelcomeWindowController(QObject* parent = nullptr);
    ~QuilloWelcomeWindowController() override;

    QuilloWelcomeWindow* window() const { return m_window; }
    QWidget* pageView() const { return m_pageView; }
    QPushButton* previousButton() const { return m_previousButton; }
    QPushButton* nextButton() const { return m_nextButton; }
    // "Start Writing", in Next's place on the last page: it closes the window.
    QPushButton* finishButton() const { return m_finishButton; }
    QuilloPageViewController* pageViewController() const { return m_pageViewController; }

    // Centres the window on its screen, shows it and makes it the key window.
    void presentWelcomeWindow();
    void nextAction();
    void previousAction();
    // Return: the button that shows, Next or, on the last page, Start Writing.
    void pressDefaultButton();

    // The emblem, made on first use.
    QLabel* quilloLogoImageView();
    void updateQuilloLogoPresentationForPageAtIndex(qint64 index, bool animated);
    void presentQuilloLogoAnimated(bool animated);
    void dismissQuilloLogoAnimated(bool animated);
    void updateNavigationButtonsPresentationForPageAtIndex(qint64 index, bool animated);
    void presentPreviousButtonAnimated(bool animated);
    void dismissPreviousButtonAnimated(bool animated);
    void presentNextButtonAnimated(bool animated);
    void dismissNextButtonAnimated(bool animated);

    // A button's opacity: 1 shown, 0 hidden (hidden buttons stay in place, transparent).
    static double alphaOfButton(QPushButton* button);

    QWidget* pageViewControllerViewControllerForIndex(QuilloPageViewController* pager, qint64 index) override;
    void pageViewControllerStartCustomAnimationsToNavigateToIndex(QuilloPageViewController* pager,
                                                                  qint64 index) override;

signals:
    void windowWillClose();

private:
    void windowDidLoad();
    void setButtonAlpha(QPushButton* button, double alpha, bool animated);
    void moveLogo(QPointF origin, bool animated);

    QPointer<QuilloWelcomeWindow> m_window;
    QPointer<QWidget> m_pageView;
    QPointer<QPushButton> m_previousButton;
    QPointer<QPushButton> m_nextButton;
    QPointer<QPushButton> m_finishButton;
    QuilloPageViewController* m_pageViewController = nullptr;
    QPointer<QLabel> m_logoImageView;
};
