// Hide All Controls and Zoom Full Screen (main_frame.h): the screen given
// over to the active movie window and given back.

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <array>

#include "views/frame_view.h"
#include "views/main_frame.h"
#include "views/movie_frame.h"
#include "views/system_metrics.h"
#include "views/tool_bars.h"

namespace mosaro::views {
namespace {

// Gives the screen to the active movie window and takes it back. HideAllControls is a toggle: one
// call records the windows and bars, hides them, stretches the main window until its MDI viewport
// covers the screen and lets PlaceActiveChild fit the movie window; the next call has
// RestoreAllControls replay the records. controls_hidden_ tells the two states apart. Windows and
// bars must be recorded before they are hidden or moved, since restoring knows only what was
// saved.
CWispFrame* MovieFrameOf(ui::MdiChild* child) { return dynamic_cast<CWispFrame*>(child); }

CFrameView* ViewOf(ui::MdiChild* child) {
  return child ? dynamic_cast<CFrameView*>(child->GetView()) : nullptr;
}

}  // namespace

// Level n scales by 2 to the power n, and the search runs from the largest down, so the first
// level that fits both ways wins. A 320x240 frame on a 1920x1080 screen fails at 3 (2560x1920) and
// gets 2 (1280x960).
std::int16_t CMainFrame::FullScreenZoom(QSize frame, QSize screen) {
  for (int n = 5; n >= -3; --n) {
    // Widened before the left shift so that a large frame cannot overflow int; negative levels
    // shift right and round down.
    const auto scaled = [n](int v) { return n >= 0 ? static_cast<long long>(v) << n : v >> -n; };
    if (scaled(frame.width()) <= screen.width() && scaled(frame.height()) <= screen.height())
      return static_cast<std::int16_t>(n);
  }
  // The view has no level below -3.
  return -3;
}

void CMainFrame::HideAllControls(bool zoom) {
  if (controls_hidden_) {
    RestoreAllControls();
    return;
  }
  ui::MdiChild* active = ActiveChild();
  CWispFrame* movie = MovieFrameOf(active);
  CFrameView* view = ViewOf(active);
  QMdiSubWindow* window = active ? active->SubWindow() : nullptr;
  // Nothing has been changed yet, so leaving here keeps the window as it was.
  if (!movie || !view || !window) return;
  controls_hidden_ = 1;
  movie->SetDecorations(false);

  // Placements: the main window, the windows it owns, every movie window.
  saved_windows_.clear();
  saved_bars_.clear();
  const auto save = [this](QWidget* w) {
    saved_windows_.push_back({w, w->geometry(), w->isVisible(), w->windowState(), w->windowFlags()});
  };
  // The main window is saved first and therefore restored first, before the movie windows that are
  // placed inside it.
  save(this);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != this && w->parentWidget() == this && w->isVisible()) save(w);
  }
  for (QMdiSubWindow* sub : Client()->subWindowList()) save(sub);

  // The bars and the owned windows go; so does every other movie window.
  const std::array<QWidget*, 5> bars{menuBar(), statusBar(), time_bar_.data(), static_cast<QToolBar*>(movie_bar_),
                                     static_cast<QToolBar*>(browser_bar_)};
  for (QWidget* bar : bars) {
    if (bar) {
      // Visibility is recorded per bar so that one already hidden stays hidden after the restore.
      saved_bars_.emplace_back(bar, bar->isVisible());
      bar->hide();
    }
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != this && w->parentWidget() == this && w->isVisible()) w->hide();
  }
  for (QMdiSubWindow* sub : Client()->subWindowList()) {
    if (sub != window) sub->hide();
  }
  // Taken before the main window moves, and turned back into viewport coordinates afterwards, so
  // that without zoom the picture starts from its old place on the screen.
  const QPoint view_on_screen = view->mapToGlobal(QPoint(0, 0));
  window->hide();

  // The main window's client area over the screen: the MDI area's
  // coordinates become the screen's.
  const QSize screen = ScreenSize(this);
  const QRect outer = geometry();
  const QRect free(Client()->viewport()->mapTo(this, QPoint(0, 0)), Client()->viewport()->size());
  const int left = free.left(), top = free.top();
  // right() is the last pixel inside, hence the -1. With an outer width of 1000 and a viewport 990
  // wide at x 4, right() is 993 and the margin 6; a 1920 screen then needs a width of 1930 at x
  // -4, which puts the viewport exactly over it.
  const int right = outer.width() - free.right() - 1, bottom = outer.height() - free.bottom() - 1;
  full_screen_size_ = QSize(screen.width() + left + right, screen.height() + top + bottom);
  if (isMaximized() || isMinimized()) showNormal();
  setGeometry(-left, -top, full_screen_size_.width(), full_screen_size_.height());

  window->setWindowFlags(Qt::FramelessWindowHint);
  saved_scroll_ = view->GetScrollPosition();
  QPoint at = Client()->viewport()->mapFromGlobal(view_on_screen);
  if (zoom) {
    const FrameSize size = view->GetEngine() ? view->GetEngine()->GetFrameSize() : FrameSize{1, 1};
    // The zoom must not lay the window out again while it is being placed.
    controls_hidden_ = 0;
    view->SetZoomAround(FullScreenZoom(QSize(size.width, size.height), screen), size.width / 2.0, size.height / 2.0);
    controls_hidden_ = 1;
    const QSize client = view->size();
    window->move((screen.width() - client.width() + 1) / 2, (screen.height() - client.height() + 1) / 2);
    at = view->mapTo(Client()->viewport(), QPoint(0, 0));
  }
  // Changing the window flags hides a widget in Qt, so it has to be shown again explicitly.
  window->show();
  window->move(at);
  PlaceActiveChild(zoom);
  update();
}

// Sizes the movie window to the part of the image that is on the screen and scrolls the view to
// match. With centre set, each axis on which the image fits is centred; the others keep their
// present place.
void CMainFrame::PlaceActiveChild(bool centre) {
  ui::MdiChild* active = ActiveChild();
  CFrameView* view = ViewOf(active);
  QMdiSubWindow* window = active ? active->SubWindow() : nullptr;
  if (!view || !window) return;
  // The frame's bars stay hidden: the view fills the frame.
  view->EnableScrollBarCtrl(CWispScrollView::kSbBoth, false);
  if (CWispFrame* movie = MovieFrameOf(active)) movie->RecalcLayout();
  const QSize screen = Client()->viewport()->size();
  const QSize content = view->GetZoomedSize();
  // The image's place on the screen now: the view's place plus the image's
  // place in the canvas less the scroll position.
  const QPoint origin = view->mapTo(Client()->viewport(), QPoint(0, 0)) + view->GetImageOrigin() -
                        view->GetScrollPosition();
  int left = 0, top = 0, right = 0, bottom = 0;
  QPoint scroll;
  // Centred, an extent of 1280 on a screen of 1920 runs from 320 to 1600, unscrolled. Otherwise
  // the image is clipped to the screen: origin -200, extent 1600 and screen 1000 give 0 to 1000
  // with a scroll of 200, which keeps the same pixels in place.
  const auto axis = [centre](int origin, int extent, int screen, int& low, int& high, int& scrolled) {
    if (centre && screen >= extent) {
      low = (screen - extent) / 2;
      high = low + extent;
      scrolled = 0;
      return;
    }
    low = std::max(0, origin);
    high = std::min(screen, origin + extent);
    scrolled = low > 0 ? 0 : -origin;
  };
  axis(origin.x(), content.width(), screen.width(), left, right, scroll.rx());
  axis(origin.y(), content.height(), screen.height(), top, bottom, scroll.ry());
  // Room for the hidden bars, which the view's layout still counts.
  if (right - left < content.width()) bottom += kCyHScroll;
  if (bottom - top < content.height()) right += kCxVScroll;
  // The computed rectangle is meant for the view, so whatever the window adds around it goes on
  // top.
  const QSize frame_extra = window->size() - view->size();
  const QRect placed(QPoint(left, top), QSize(right - left, bottom - top) + frame_extra);
  child_window_size_ = placed.size();
  window->setGeometry(placed);
  view->ScrollToPosition(scroll);
  view->EnableScrollBarCtrl(CWispScrollView::kSbBoth, false);
}

void CMainFrame::CenterActiveChild() {
  if (controls_hidden_) PlaceActiveChild(true);
}

void CMainFrame::RestoreAllControls() {
  ui::MdiChild* active = ActiveChild();
  CFrameView* view = ViewOf(active);
  // Cleared first, so that layout work set off by the steps below sees the normal state.
  controls_hidden_ = 0;
  if (CWispFrame* movie = MovieFrameOf(active)) movie->SetDecorations(true);
  if (QMdiSubWindow* window = active ? active->SubWindow() : nullptr) window->move(-3000, -3000);
  for (const SavedWindow& saved : saved_windows_) {
    QWidget* w = saved.window;
    if (!w) continue;
    if (w->windowFlags() != saved.flags) w->setWindowFlags(saved.flags);
    // The geometry is applied while the window is neither maximized nor minimized, and the saved
    // state is put back over it.
    w->setWindowState(saved.states & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    w->setGeometry(saved.geometry);
    if (saved.states & Qt::WindowMaximized) w->setWindowState(Qt::WindowMaximized);
    if (saved.states & Qt::WindowMinimized) w->setWindowState(Qt::WindowMinimized);
    // Comes last because setting the flags may have hidden the window.
    w->setVisible(saved.visible);
  }
  saved_windows_.clear();
  for (const auto& [bar, visible] : saved_bars_) {
    if (bar) bar->setVisible(visible);
  }
  saved_bars_.clear();
  if (view) {
    view->RecalcLayout(true);
    // Scrolled only after the layout has been redone for the restored window size.
    if (view->GetScrollPosition() != saved_scroll_) view->ScrollToPosition(saved_scroll_);
  }
  if (active) Activate(active);
  update();
}

}  // namespace mosaro::views
