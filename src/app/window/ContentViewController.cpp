/*
 * Owns the document window's content view until the window takes it, and answers four window
 * traits. A theme update repaints with freshly read colours, closing drops the view's delegate,
 * and a mode change hides the focus overlay for its duration, bringing it back only if it was on.
 */
#include "app/window/ContentViewController.h"

#include "app/window/ContentView.h"

ContentViewController::ContentViewController(QObject* parent) : QObject(parent), m_view(new ContentView) {}

ContentViewController::~ContentViewController()
{
    // Only a view that was never given a parent is deleted here; once placed, the window frees it.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

bool ContentViewController::implements(Operation operation) const
{
    switch (operation) {
    case Operation::DidUpdateTheme:
    case Operation::WindowWillClose:
    case Operation::WindowWillChangeMode:
    case Operation::WindowDidChangeMode:
        return true;
    default:
        return false;
    }
}

void ContentViewController::didUpdateTheme()
{
    if (m_view)
        m_view->setNeedsDisplay(true);
}

void ContentViewController::windowWillClose()
{
    if (m_view)
        m_view->setDelegate(nullptr);
}

void ContentViewController::windowWillChangeMode()
{
    if (!m_view)
        return;
    // Remembered so that windowDidChangeMode restores the overlay only when it was showing before.
    m_isDrawingFocus = m_view->drawFocusOverlay();
    m_view->setDrawFocusOverlay(false);
    m_view->update();
}

void ContentViewController::windowDidChangeMode()
{
    if (m_view && m_isDrawingFocus) {
        m_view->setDrawFocusOverlay(true);
        m_view->update();
    }
}
