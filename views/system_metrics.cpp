/*
 * Asks Qt's current style and screens afresh on each call, so no size is cached.
 */
#include "views/system_metrics.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace mosaro::views {

int CaptionHeight() { return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight); }

QSize ScreenSize(const QWidget* window) {
  QScreen* screen = window ? window->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  // Without any screen this is an invalid size, -1 x -1.
  return screen ? screen->size() : QSize();
}

}  // namespace mosaro::views
