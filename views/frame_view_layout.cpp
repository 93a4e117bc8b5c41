// The movie view's zoom and layout (frame_view.h): zoom levels and their
// commands, the image's place on the canvas, the conversions between client,
// canvas and image coordinates, the window's fit into the MDI area, and the
// invalidation of image and time ranges.

#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <cmath>

#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/shaper.h"
#include "core/real_math.h"
#include "views/frame_view.h"
#include "views/frame_view_site.h"
#include "views/main_frame.h"
#include "views/system_metrics.h"

namespace mosaro::views {
namespace {

using frame_view_parts::FrameOf;
using frame_view_parts::ToInt;
using frame_view_parts::ToQt;

// Levels are powers of two: level n scales the image by 2^n, so 5 is 32x and -2 is a quarter.
// These two bounds hold only the step commands, Zoom In and Zoom Out; SetZoom takes the level it
// is given without clamping.
constexpr std::int16_t kMaxZoom = 5;
constexpr std::int16_t kMinZoomOut = -2;

// The zoom commands: Full Size (1x) 0, 2x 1, 4x 2, 8x 3, 16x 4, 32x 5,
// 1/2 -1, 1/4 -2, and a level -3 with no menu item.
constexpr std::pair<CommandId, std::int16_t> kZoomLevels[] = {
    {30030, 0}, {30031, 1}, {30033, 2}, {30037, 3}, {30038, 4}, {30039, 5}, {30040, -1}, {30042, -2}, {30046, -3},
};

// Works on the magnitude of z, so 3 and -3 both give 8. The caller must look at the sign of the
// level and choose between multiplying and dividing.
double Power(std::int16_t z) { return std::pow(2.0, static_cast<double>(z < 0 ? -z : z)); }

}  // namespace

// Trims only the right and bottom edges; the top left corner stays where it is. An edge is cut
// only when more than three scroll bars' worth of window would remain, otherwise it keeps its
// overhang. Returns true when either edge was cut.
bool FitWindowRect(const QRect& client, const QRect& in, QRect& out) {
  out = in;
  bool cut_width = false, cut_height = false;
  if (in.right() > client.right() && client.right() - in.left() > 3 * kCxVScroll) {
    out.setRight(client.right());
    cut_width = true;
  }
  if (in.bottom() > client.bottom() && client.bottom() - in.top() > 3 * kCyHScroll) {
    out.setBottom(client.bottom());
    cut_height = true;
  }
  // Cutting one dimension brings up a scroll bar that takes room from the other, so the uncut side
  // grows by the bar's thickness, as far as the client edge allows. With both cut there is nothing
  // to make up.
  if (cut_height && !cut_width) out.setRight(std::min(out.right() + kCxVScroll, client.right()));
  if (cut_width && !cut_height) out.setBottom(std::min(out.bottom() + kCyHScroll, client.bottom()));
  return cut_width || cut_height;
}

// Zoom and layout.

std::int32_t CFrameView::ZoomLength(std::int32_t n) const {
  // Zooming out divides whole numbers and drops the remainder: 101 at level -1 becomes 50, and
  // UnzoomLength turns that into 100. Use ZoomValue for coordinates, where the fraction matters.
  if (zoom_ > 0) return static_cast<std::int32_t>(n * Power(zoom_));
  if (zoom_ < 0) return n / static_cast<std::int32_t>(Power(zoom_));
  return n;
}

std::int32_t CFrameView::UnzoomLength(std::int32_t n) const {
  if (zoom_ > 0) return n / static_cast<std::int32_t>(Power(zoom_));
  if (zoom_ < 0) return static_cast<std::int32_t>(n * Power(zoom_));
  return n;
}

double CFrameView::ZoomValue(double v) const {
  return zoom_ > 0 ? v * Power(zoom_) : zoom_ < 0 ? v / Power(zoom_) : v;
}

double CFrameView::UnzoomValue(double v) const {
  return zoom_ > 0 ? v / Power(zoom_) : zoom_ < 0 ? v * Power(zoom_) : v;
}

// With keep_size the zoomed size stays as last computed and only the canvas, origin and scroll
// bars are redone, as after a change of the window alone.
void CFrameView::RecalcLayout(bool keep_size) {
  FrameViewDocument* document = MovieDocument();
  if (!keep_size && document) {
    const FrameSize size = document->GetFrameSize();
    const QSize zoomed(ZoomLength(size.width), ZoomLength(size.height));
    if (zoomed != zoomed_size_) {
      zoomed_size_ = zoomed;
      if (QWidget* frame = parentWidget()) frame->update();
    }
  }
  QSize client;
  if (!GetTrueClientSize(client)) client = size();
  // A bar along one side narrows the other, so the second test uses the height already reduced by
  // the first. SetZoomAround repeats these steps and must stay in agreement, or it would scroll
  // for a different visible area.
  if (zoomed_size_.width() > client.width()) client.rheight() -= kCyHScroll;
  if (zoomed_size_.height() > client.height()) client.rwidth() -= kCxVScroll;
  // The canvas is never smaller than the visible area, which is what centers a small image: 400
  // pixels wide in 1000 gives an origin of 300. A larger image gets origin 0.
  const QSize canvas = zoomed_size_.expandedTo(client);
  const QPoint origin(std::max(0, (canvas.width() - zoomed_size_.width()) / 2),
                      std::max(0, (canvas.height() - zoomed_size_.height()) / 2));
  if (origin != image_origin_) {
    image_origin_ = origin;
    Invalidate();
  }
  SetScrollSizes(kMmText, canvas);
  UpdateBars();
  if (!keep_size) Invalidate();
}

// Picks the image point to zoom around: the center of the active object's extent at this view's
// time, else the point under the cursor, else the middle of the view. It must be found before
// SetZoomAround changes the level, since ClientToImage works with the current zoom and origin.
void CFrameView::SetZoom(std::int16_t level) {
  IEditEngine* engine = GetEngine();
  double x = 0.0, y = 0.0;
  bool found = false;
  if (IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr) {
    if (IShaper* shaper = engine->GetActiveShaper()) {
      ComPtr<IExtent> extent(shaper->GetExtent(object, time_));
      if (extent) {
        const IntRect r = extent->GetRect();
        x = r.left + r.Width() / 2;
        y = r.top + r.Height() / 2;
        found = true;
      }
    }
  }
  const QPoint cursor = mapFromGlobal(QCursor::pos());
  if (!found && rect().contains(cursor)) {
    // ClientToImage takes canvas coordinates despite its name, so the scroll position is added
    // first.
    const RealPoint p = ClientToImage(ToInt(cursor + GetScrollPosition()));
    x = p.x;
    y = p.y;
    found = true;
  }
  if (!found) {
    const RealPoint p = ClientToImage(ToInt(rect().center() + GetScrollPosition()));
    x = p.x;
    y = p.y;
  }
  SetZoomAround(level, x, y);
}

void CFrameView::SetZoomAround(std::int16_t level, double x, double y) {
  // The level must be set before the layout is recalculated, and the layout before ImageToCanvas
  // is called, because that conversion uses both the level and the new image origin.
  zoom_ = level;
  RecalcLayout(false);
  const FrameSize size = MovieDocument() ? MovieDocument()->GetFrameSize() : FrameSize{1, 1};
  // The cursor may have been over the margin around the image; the nearest point of the frame
  // stands in for it.
  x = std::clamp(x, 0.0, static_cast<double>(size.width));
  y = std::clamp(y, 0.0, static_cast<double>(size.height));
  const IntPoint p = ImageToCanvas(x, y);
  QSize client;
  if (!GetTrueClientSize(client)) client = this->size();
  if (zoomed_size_.width() > client.width()) client.rheight() -= kCyHScroll;
  if (zoomed_size_.height() > client.height()) client.rwidth() -= kCxVScroll;
  // Puts the point in the middle of the visible span, held to the scroll range. With 1600 zoomed
  // and 800 visible, point 900 scrolls to 500 and point 100 to 0. The early return also keeps the
  // upper bound of the clamp above zero.
  const auto axis = [](int point, int half, int zoomed, int visible) {
    if (zoomed <= visible) return 0;
    return std::clamp(point - half, 0, zoomed - visible);
  };
  ScrollToDevicePosition(QPoint(axis(p.x, client.width() / 2, zoomed_size_.width(), client.width()),
                                axis(p.y, client.height() / 2, zoomed_size_.height(), client.height())));
  // Full screen: the window follows the image's new size.
  if (CMainFrame* main = CMainFrame::Get(); main && main->AreControlsHidden()) main->CenterActiveChild();
}

void CFrameView::PlaceChildFrame() {
  CMainFrame* main = CMainFrame::Get();
  ui::MdiChild* frame = FrameOf(this);
  QMdiSubWindow* placed = frame ? frame->SubWindow() : nullptr;
  if (!main || !placed) return;
  const QPoint corner = main->Client()->mapToGlobal(QPoint(0, 0));
  int offset = 0;
  // Stops at the first visible panel found over the area's corner; both rectangles are compared in
  // screen coordinates.
  for (int panel = 0; panel < kPanelCount && offset == 0; ++panel) {
    QWidget* palette = main->GetPanel(static_cast<PanelIndex>(panel));
    if (palette && palette->isVisible() && palette->frameGeometry().contains(corner)) {
      offset = palette->frameGeometry().width();
    }
  }
  // The window goes to the area's corner (right of a palette over it), or
  // down the cascade from there while other windows have their corner there.
  if (main->Client()->width() - offset < CaptionHeight()) offset = 0;
  placed->move(main->CascadePosition(placed, QPoint(offset, 0)));
}

// Rounds outward so that partly visible pixels count. At 4x with origin 0, scroll 10 and width
// 100, the edges 2.5 and 27.5 give columns 2 to 27; the -1 is there because QRect's corners are
// inclusive. The result isn't clipped to the frame and can be negative over the margin.
QRect CFrameView::ClientImageRect() const {
  const QPoint a = GetScrollPosition() - image_origin_;
  const QPoint b = a + QPoint(width(), height());
  return QRect(QPoint(static_cast<int>(std::floor(UnzoomValue(a.x()))), static_cast<int>(std::floor(UnzoomValue(a.y())))),
               QPoint(static_cast<int>(std::ceil(UnzoomValue(b.x()))) - 1,
                      static_cast<int>(std::ceil(UnzoomValue(b.y()))) - 1));
}

QPoint CFrameView::ImageToClient(QPoint image) const {
  return ToQt(ImageToCanvas(image.x(), image.y())) - GetScrollPosition();
}

// Conversions of the tool host.

RealPoint CFrameView::ClientToImage(IntPoint p) const {
  return {UnzoomValue(p.x - image_origin_.x()), UnzoomValue(p.y - image_origin_.y())};
}

RealPoint CFrameView::ClientToImageSnapped(IntPoint p) const {
  const RealPoint r = ClientToImage(p);
  // The tolerance keeps a value a hair below a whole number from dropping to the pixel before it.
  if (!snap_to_grid_) return {std::floor(r.x + kRealTolerance), std::floor(r.y + kRealTolerance)};
  // Snaps to the start of the grid cell, not to the nearest line: with grid origin 5 and width 10,
  // both 27 and 34 give 25. The grid's width and height must not be zero.
  const double gx = std::floor((r.x - grid_x_) / grid_width_ + kRealTolerance);
  const double gy = std::floor((r.y - grid_y_) / grid_height_ + kRealTolerance);
  return {gx * grid_width_ + grid_x_, gy * grid_height_ + grid_y_};
}

IntPoint CFrameView::ImageToCanvas(double x, double y) const {
  // Uses floor rather than a plain cast, so points left of or above the canvas origin round the
  // same way as the others: -0.5 becomes -1, not 0.
  return {static_cast<std::int32_t>(std::floor(image_origin_.x() + ZoomValue(x) + kRealTolerance)),
          static_cast<std::int32_t>(std::floor(image_origin_.y() + ZoomValue(y) + kRealTolerance))};
}

IntRect CFrameView::ImagePixelRect(double x, double y) const {
  const IntPoint p = ImageToCanvas(x, y);
  // From level 1 up the far edges are the last canvas pixels covered: at level 2 a pixel starting
  // at 40 gives 40 to 43.
  if (zoom_ >= 1) {
    const std::int32_t n = ZoomLength(1);
    return {p.x, p.y, p.x + n - 1, p.y + n - 1};
  }
  return {p.x, p.y, p.x + 1, p.y + 1};
}

IntPoint CFrameView::ImageToCanvasCenter(double x, double y) const {
  // Half a zoomed pixel, 4 at level 3; at 1x and below a pixel has no inner middle, so nothing is
  // added.
  const double half = zoom_ > 0 ? ZoomLength(1) / 2 : 0;
  return {static_cast<std::int32_t>(std::floor(image_origin_.x() + ZoomValue(x) + half + kRealTolerance)),
          static_cast<std::int32_t>(std::floor(image_origin_.y() + ZoomValue(y) + half + kRealTolerance))};
}

void CFrameView::InvalidateExtent(IExtent* extent) {
  if (!extent) {
    Invalidate(QRect(), false);
    return;
  }
  const IntRect r = extent->GetRect();
  const QPoint a = ToQt(ImageToCanvas(r.left, r.top)) - GetScrollPosition();
  const QPoint b = ToQt(ImageToCanvas(r.right, r.bottom)) - GetScrollPosition();
  // The extent's right and bottom are exclusive while QRect's corners are inclusive, hence the one
  // pixel taken off.
  Invalidate(QRect(a, b - QPoint(1, 1)), false);
}

void CFrameView::InvalidateCanvasRect(const IntRect& r) {
  const QPoint s = GetScrollPosition();
  Invalidate(QRect(QPoint(r.left, r.top) - s, QPoint(r.right, r.bottom) - s - QPoint(1, 1)), false);
}

// Handles two things in turn: the frame shown, if the view's time lies in the range, and then the
// onion frames around it. A null track means the whole frame is affected.
void CFrameView::InvalidateTimeRange(IKeyTrack* track, double t0, double t1) {
  const double t = time_;
  if (!RealGreater(t0, t, kRealTolerance) && !ExceedsBy(t1, t, kRealTolerance)) {
    if (!track) {
      Invalidate(QRect(), false);
    } else if (IExtent* extent = track->GetValueAt(t)) {
      InvalidateExtent(extent);
    }
  }
  if (RealGreater(t0, onion_last_time_, kRealTolerance) || ExceedsBy(t1, onion_first_time_, kRealTolerance)) return;
  // Only the part of the range inside the onion span matters: 2 to 9 against a span of 4 to 6
  // becomes 4 to 6. If nothing but the current time is left, the first step has already dealt with
  // it.
  t0 = std::max(t0, onion_first_time_);
  t1 = std::min(t1, onion_last_time_);
  if (!ExceedsBy(t0, t, kRealTolerance) && !RealGreater(t1, t, kRealTolerance)) return;
  IEditEngine* engine = GetEngine();
  if (!track) {
    if (engine) onion_dirty_ = {0, 0, engine->GetFrameWidth(), engine->GetFrameHeight()};
    // The onion frames changed: while they show, the view is stale too.
    if (show_onion_) Invalidate(QRect(), false);
    return;
  }
  const std::vector<double> times = track->GetKeyTimes();
  for (auto it = times.rbegin(); it != times.rend(); ++it) {
    const double k = *it;
    if (NearlyEqual(k, t, kRealTolerance) || ExceedsBy(k, t0, kRealTolerance) || RealGreater(k, t1, kRealTolerance)) {
      continue;
    }
    IExtent* extent = track->GetValueAt(k);
    if (!extent) continue;
    const IntRect r = extent->GetRect();
    // The dirty area gathers in image coordinates across calls, while the repaint below needs the
    // same rectangle on the canvas.
    onion_dirty_ = UnionRect(onion_dirty_, r);
    const IntPoint a = ImageToCanvas(r.left, r.top);
    const IntPoint b = ImageToCanvas(r.right, r.bottom);
    InvalidateCanvasRect({a.x, a.y, b.x, b.y});
  }
}

// Commands of zoom.

void CFrameView::AddZoomCommands() {
  Commands().On(kZoomIn, [this](CommandId) {
    // The bound is tested here as well as in the update handler, so the command keeps to it
    // however it is invoked. From level -3, Zoom In leads to -2.
    if (zoom_ < kMaxZoom) SetZoom(static_cast<std::int16_t>(zoom_ + 1));
  });
  Commands().OnUpdate(kZoomIn, [this](CommandUpdate& update) { update.Enable(zoom_ < kMaxZoom); });
  Commands().On(kZoomOut, [this](CommandId) {
    if (zoom_ > kMinZoomOut) SetZoom(static_cast<std::int16_t>(zoom_ - 1));
  });
  // Zoom Out stops at -2, so it is disabled there.
  Commands().OnUpdate(kZoomOut, [this](CommandUpdate& update) { update.Enable(zoom_ > kMinZoomOut); });
  for (const auto& [id, level] : kZoomLevels) {
    // The level is copied into each handler, since the loop's binding is gone by the time a
    // command runs.
    Commands().On(id, [this, level = level](CommandId) { SetZoom(level); });
    Commands().OnUpdate(id, [this, level = level](CommandUpdate& update) {
      update.Enable(true);
      update.SetCheck(zoom_ == level ? 1 : 0);
    });
  }
}

}  // namespace mosaro::views
