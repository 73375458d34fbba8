/*
 * Reads, writes and animates a view's opacity through one of two carriers. The first is the view's
 * own alphaValue property, used when its meta-object declares one. Otherwise the carrier is a
 * QGraphicsOpacityEffect, installed on the view the first time the opacity is written or animated.
 */
#include "app/chrome/common/ViewAlpha.h"

#include <QGraphicsOpacityEffect>
#include <QMetaProperty>
#include <QWidget>

namespace ViewAlpha {
namespace {

// Only properties declared in the meta-object count, so a dynamic property added with setProperty
// does not make a view use its own alpha.
bool hasOwnAlpha(const QWidget* view)
{
    return view->metaObject()->indexOfProperty(propertyName.constData()) >= 0;
}

QGraphicsOpacityEffect* opacityEffect(QWidget* view, bool create)
{
    // A graphics effect of another kind counts as none here; with create, the opacity effect
    // replaces it.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect && create) {
        effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(1.0);
        view->setGraphicsEffect(effect);
    }
    return effect;
}

} // namespace

double alphaValue(const QWidget* view)
{
    if (!view)
        return 0;
    if (hasOwnAlpha(view))
        return view->property(propertyName.constData()).toDouble();
    // Reading never installs an effect: a view without one is fully opaque.
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(view->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void setAlphaValue(QWidget* view, double alpha)
{
    if (!view)
        return;
    if (hasOwnAlpha(view))
        view->setProperty(propertyName.constData(), alpha);
    else
        opacityEffect(view, true)->setOpacity(alpha);
}

std::pair<QObject*, QByteArray> animationTarget(QWidget* view)
{
    if (!view)
        return {nullptr, {}};
    if (hasOwnAlpha(view))
        return {view, propertyName};
    return {opacityEffect(view, true), QByteArrayLiteral("opacity")};
}

} // namespace ViewAlpha
