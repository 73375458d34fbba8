#pragma once
// The opacity of a view, as the window chrome fades it. A view that paints itself with an
// "alphaValue" property keeps its own; any other view gets an opacity effect on first use.

#include <QByteArray>
#include <QObject>
#include <utility>

class QWidget;

namespace ViewAlpha {

inline const QByteArray propertyName = QByteArrayLiteral("alphaValue");

// 1 for a view that was never given another opacity.
double alphaValue(const QWidget* view);
void setAlphaValue(QWidget* view, double alpha);

// The object and property that carry the view's opacity, for property animations.
std::pair<QObject*, QByteArray> animationTarget(QWidget* view);

} // namespace ViewAlpha
