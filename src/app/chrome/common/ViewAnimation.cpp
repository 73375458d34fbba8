/*
 * Runs one parallel group of property animations, one for each target whose view still exists.
 * Each animation eases the view's opacity carrier toward 1 or 0. When the group finishes, fade-out
 * views are hidden and animationDidEnd goes out; a chained animation waits for that same signal.
 */
#include "app/chrome/common/ViewAnimation.h"

#include "app/chrome/common/ViewAlpha.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

ViewAnimation::ViewAnimation(QList<Target> targets, QObject* parent) : QObject(parent), m_targets(std::move(targets)) {}

ViewAnimation::ViewAnimation(QWidget* view, Effect effect, QObject* parent)
    : ViewAnimation(QList<Target>{Target{view, effect}}, parent)
{
}

ViewAnimation::~ViewAnimation()
{
    // The chain and the group's signals are cut before the group is stopped and deleted, so
    // nothing reaches this object while it is being destroyed.
    disconnect(m_chain);
    if (m_group) {
        m_group->disconnect(this);
        m_group->stop();
        delete m_group.data();
    }
}

bool ViewAnimation::isAnimating() const
{
    return m_group && m_group->state() == QAbstractAnimation::Running;
}

void ViewAnimation::start()
{
    if (isAnimating())
        return;
    // A group that has ended or was stopped is discarded, and a new one is built, so the current
    // targets and duration are read afresh on each start.
    delete m_group.data();
    auto* group = new QParallelAnimationGroup(this);
    m_group = group;
    for (const Target& target : m_targets) {
        QWidget* view = target.view;
        if (!view)
            continue;
        if (target.effect == Effect::FadeIn) {
            // A fade-in starts from transparent even for a view that was already visible; the
            // alpha is set to 0 before the view is shown, so it never flashes at full opacity.
            ViewAlpha::setAlphaValue(view, 0);
            view->setVisible(true);
        }
        const auto [object, property] = ViewAlpha::animationTarget(view);
        // No start value is set, so each animation runs from the carrier's current opacity; a
        // fade-out that starts at 0.6 eases from 0.6 to 0.
        auto* animation = new QPropertyAnimation(object, property, group);
        animation->setDuration(m_duration);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(target.effect == Effect::FadeIn ? 1.0 : 0.0);
        group->addAnimation(animation);
    }
    connect(group, &QAbstractAnimation::finished, this, &ViewAnimation::finish);
    group->start();
}

void ViewAnimation::finish()
{
    for (const Target& target : m_targets) {
        if (target.view && target.effect == Effect::FadeOut)
            target.view->setVisible(false);
    }
    emit animationDidEnd(this);
}

void ViewAnimation::stop()
{
    if (!isAnimating())
        return;
    m_group->disconnect(this);
    m_group->stop();
    emit animationDidStop(this);
}

void ViewAnimation::startWhenAnimationEnds(ViewAnimation* other)
{
    disconnect(m_chain);
    // Only one chain is kept at a time; passing null just breaks the current one.
    if (other)
        m_chain = connect(other, &ViewAnimation::animationDidEnd, this, [this] { start(); });
}
