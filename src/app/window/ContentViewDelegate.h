#pragma once
// What a document window's content view reports of the pointer: clicks, scroll-wheel turns and
// moves inside it. Every operation is optional; the view asks implements() before each send.

class ContentView;
class QMouseEvent;
class QWheelEvent;
class QSinglePointEvent;

class ContentViewDelegate {
public:
    enum class Operation { DidReceiveMouseDown, DidReceiveScrollWheel, DidReceiveMouseMoved };

    virtual ~ContentViewDelegate() = default;
    virtual bool implements(Operation operation) const { return false; }

    virtual void contentViewDidReceiveMouseDown(ContentView* view, QMouseEvent* event) {}
    virtual void contentViewDidReceiveScrollWheel(ContentView* view, QWheelEvent* event) {}
    // Sent for pointer moves and for scroll-wheel turns, once the point is known to lie in the view.
    virtual void contentViewDidReceiveMouseMoved(ContentView* view, QSinglePointEvent* event) {}
};
