#pragma once
// Showing a top-level window beside the one the writer is typing in, without taking the
// keyboard from it: for windows that come up on their own after a wait (a file that finished
// opening, the window saying how far the opening got).

class QWidget;

// Shows the window without activating it: the window system is asked to leave it inactive, and
// where it activates every window it shows all the same (the offscreen platform does; so would a
// window manager that pays no heed), the active window has the keys back straight away, ahead of
// any key typed next, and stays in front.
void showWithoutActivating(QWidget* window);
