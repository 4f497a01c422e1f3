/*
 * Fits a top-level window into the available area of a screen, which is the one under the window's
 * centre at the target corner, or else the primary one. KeepOnScreen calls KeepOnScreenAt with the
 * frame's current corner.
 */
#include "platform/qt/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

void KeepOnScreenAt(QWidget& window, const QPoint& topLeft) {
  QScreen* screen = QGuiApplication::screenAt(topLeft + QPoint(window.width() / 2, window.height() / 2));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame a window manager adds is known once the window was shown.
  const QRect frame = window.frameGeometry();
  // These are the extras the frame adds. For example, a 1000x760 window in a 1010x790 frame gives
  // 10 and 30.
  const int frameWidth = frame.width() - window.width(), frameHeight = frame.height() - window.height();
  const int width = std::min(window.width(), area.width() - frameWidth);
  const int height = std::min(window.height(), area.height() - frameHeight);
  if (width != window.width() || height != window.height()) window.resize(width, height);
  // QRect::right() is left + width - 1, hence the + 1. std::max keeps the upper bound at least the
  // lower one, as std::clamp requires. On a 1920-wide area, a 1000-wide window with a 10-pixel
  // frame may start at x 0 to 910.
  window.move(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - width - frameWidth)),
              std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height - frameHeight)));
}

void KeepOnScreen(QWidget& window) { KeepOnScreenAt(window, window.frameGeometry().topLeft()); }
