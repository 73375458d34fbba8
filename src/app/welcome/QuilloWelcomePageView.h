#pragma once
// A page of the welcome tour: a light card with a soft shadow, holding the page's title, text and
// picture.

#include <QWidget>

class QLabel;

class QuilloWelcomePageView : public QWidget {
    Q_OBJECT
public:
    explicit QuilloWelcomePageView(QWidget* parent = nullptr);

    // The page of that number (1 to 3) with its texts and picture; none for any other number.
    static QuilloWelcomePageView* welcomePage(qint64 pageNumber);

    QLabel* titleLabel() const { return m_title; }
    QLabel* textLabel() const { return m_text; }
    QLabel* imageView() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_text;
    QLabel* m_image;
};
