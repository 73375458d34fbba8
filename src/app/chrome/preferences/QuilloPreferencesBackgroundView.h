#pragma once
// The preferences window's background: its picture stretched over the whole view as a
// horizontal three-part image whose three parts are that same picture.

#include <QImage>
#include <QWidget>

class QuilloPreferencesBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit QuilloPreferencesBackgroundView(QWidget* parent = nullptr);

    QImage backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_backgroundImage;
};
