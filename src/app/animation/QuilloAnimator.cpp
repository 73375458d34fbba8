/*
 * Keeps one shared pointer to the group whose block is running, so animate() adds each new
 * property animation to that group instead of starting it at once. runAnimationGroup opens a
 * group, runs the changes, restores the outer group and starts its own, which deletes itself when
 * it stops. Blocks can nest: an inner block's animations join the inner group, which starts as
 * soon as that block ends.
 */
#include "app/animation/QuilloAnimator.h"

#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

namespace QuilloAnimator {
namespace {

// The group whose block is running, like the platform's current animation context.
QParallelAnimationGroup*& currentGroup()
{
    static QParallelAnimationGroup* group = nullptr;
    return group;
}

} // namespace

void runAnimationGroup(const std::function<void()>& changes, std::function<void()> completion)
{
    auto* group = new QParallelAnimationGroup;
    QParallelAnimationGroup* outer = currentGroup();
    currentGroup() = group;
    if (changes)
        changes();
    // Restoring the outer group rather than clearing it means that changes made after a nested
    // block still join the enclosing group.
    currentGroup() = outer;

    // An empty group is never started. Its completion is still deferred to the next turn of the
    // event loop, so it never runs before runAnimationGroup returns.
    if (group->animationCount() == 0) {
        delete group;
        if (completion)
            QTimer::singleShot(0, std::move(completion));
        return;
    }
    QObject::connect(group, &QAbstractAnimation::finished, [completion = std::move(completion)] {
        if (completion)
            completion();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void animate(QObject* target, const QByteArray& property, const QVariant& endValue)
{
    if (!target)
        return;
    auto* animation = new QPropertyAnimation(target, property);
    animation->setDuration(defaultDurationMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(endValue);
    // Outside a group, the animation starts at once and deletes itself when it stops.
    if (QParallelAnimationGroup* group = currentGroup())
        group->addAnimation(animation);
    else
        animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void changeProperty(QObject* target, const QByteArray& property, const QVariant& value, bool animated)
{
    if (animated)
        animate(target, property, value);
    else if (target)
        target->setProperty(property.constData(), value);
}

bool isGrouping()
{
    return currentGroup() != nullptr;
}

} // namespace QuilloAnimator
