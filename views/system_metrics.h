#pragma once
// The sizes the window tier lays out with, in place of the platform's system
// metrics: scroll-bar thickness, caption height and the screen of a window.

#include <QSize>

class QWidget;

namespace mosaro::views {

// The width of a vertical scroll bar and the height of a horizontal one.
inline constexpr int kCxVScroll = 16;
inline constexpr int kCyHScroll = 16;

// The height of a window caption in the current style.
int CaptionHeight();
// The size of the screen the window is on (the primary screen for null or a
// window not yet placed).
QSize ScreenSize(const QWidget* window);

}  // namespace mosaro::views
