#pragma once
// A non-blocking fade of one or more views, run like the platform's view animations: a fade-in
// shows a hidden view and brings it from transparent to opaque, a fade-out takes it to
// transparent and hides it at the end. It reports its end (or an early stop) to its owner and can
// be chained to start when another animation ends.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QParallelAnimationGroup;

class ViewAnimation : public QObject {
    Q_OBJECT
public:
    enum class Effect { FadeIn, FadeOut };
    struct Target {
        QPointer<QWidget> view;
        Effect effect;
    };

    // The platform's default length of a view animation.
    static constexpr int defaultDurationMilliseconds = 250;

    explicit ViewAnimation(QList<Target> targets, QObject* parent = nullptr);
    ViewAnimation(QWidget* view, Effect effect, QObject* parent = nullptr);
    ~ViewAnimation() override;

    int duration() const { return m_duration; }
    void setDuration(int milliseconds) { m_duration = milliseconds; }
    bool isAnimating() const;
    // Starts at once and returns; the end is reported by animationDidEnd.
    void start();
    // Stops where it is; reports animationDidStop when it was running.
    void stop();
    // Starts this animation when the other one reaches its end (and not when it is stopped).
    void startWhenAnimationEnds(ViewAnimation* other);

signals:
    void animationDidEnd(ViewAnimation* animation);
    void animationDidStop(ViewAnimation* animation);

private:
    void finish();

    QList<Target> m_targets;
    int m_duration = defaultDurationMilliseconds;
    QPointer<QParallelAnimationGroup> m_group;
    QMetaObject::Connection m_chain;
};
