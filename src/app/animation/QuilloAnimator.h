#pragma once
// Animated property changes that can be grouped: changes made through animate() while a group's
// block runs join that group, start together and end together, and the group's completion runs
// once they have all ended. Outside a group each change animates on its own. Main thread only.

#include <QByteArray>
#include <QObject>
#include <QVariant>

#include <functional>

namespace QuilloAnimator {

// The platform's standard length of a view animation.
constexpr int defaultDurationMilliseconds = 250;

// Runs changes with an open group (ease-in-ease-out timing), then starts the group; completion
// runs on the main thread when it ends (at the next turn of the event loop when it is empty).
void runAnimationGroup(const std::function<void()>& changes, std::function<void()> completion = {});

// Animates the target's property to the value, joining the open group if there is one.
void animate(QObject* target, const QByteArray& property, const QVariant& endValue);
// Animates the change as animate() does, or when not animated, makes it at once.
void changeProperty(QObject* target, const QByteArray& property, const QVariant& value, bool animated);

// Whether a group's block is running now.
bool isGrouping();

} // namespace QuilloAnimator
