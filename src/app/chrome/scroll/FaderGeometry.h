#pragma once
// Where the scroll view's four faders go and which of them show, worked out from the scrolled
// document alone. All rectangles are in the document's coordinates (y grows downward): the two
// gradients slide in at the ends of the document, the two focus bands cover what lies above and
// below the focused block.

#include <QRectF>

namespace FaderGeometry {

// The fixed height of a gradient fader, and the least height of a focus band.
constexpr double gradientHeight = 22;

struct Inputs {
    QRectF visibleRect;        // the visible part of the document
    double documentHeight = 0; // the document's whole height
    bool extendFaders = false; // focus mode has a focused block
    double topFaderHeight = gradientHeight;
    double bottomFaderHeight = gradientHeight;

    // How far the document is scrolled down.
    double scrolled() const { return visibleRect.y(); }
};

struct Frames {
    QRectF topGradient;
    double topClipHeight = 0;
    QRectF bottomGradient;
    double bottomClipHeight = 0;
    QRectF topColor;
    QRectF bottomColor;
};

struct Visibility {
    bool topGradientHidden = true;
    bool bottomGradientHidden = true;
    bool topColorHidden = true;
    bool bottomColorHidden = true;
};

Frames frames(const Inputs& inputs);
Visibility visibility(const Inputs& inputs);

} // namespace FaderGeometry
