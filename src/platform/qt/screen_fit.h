#pragma once
// Keeps top-level windows inside the part of the screen that windows may
// use (the panels and docks of the desktop excluded).
class QPoint;
class QWidget;

// Shrinks window to the available area of the screen it is on (the
// primary one when it is on none) and moves it, frame and all, inside.
void KeepOnScreen(QWidget& window);
// The same for a window about to be shown with its frame at topLeft.
void KeepOnScreenAt(QWidget& window, const QPoint& topLeft);
