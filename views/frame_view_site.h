// The movie view's component site, and the small helpers the view's files
// share (frame_view.cpp, frame_view_layout.cpp, frame_view_input.cpp); not
// for other users.

#pragma once

#include <QPoint>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "core/int_rect.h"
#include "core/interfaces/movie_view_site.h"
#include "core/real_math.h"
#include "platform/ui/frames.h"
#include "views/frame_view.h"

namespace mosaro::views::frame_view_parts {

// Adapts the movie view to the IMovieViewSite and IToolHost interfaces. One object holding a
// reference to the view answers both, reading the view's fields or forwarding to its methods, so
// it has no state of its own but the reference count. Points pass between client, canvas and image
// coordinates; canvas is client plus the scroll position, and the Qt conversions serve that sum.
// Changes to the grid's place and size share one clamping setter, which repaints only while the
// grid is shown.
inline IntPoint ToInt(QPoint p) { return {p.x(), p.y()}; }
inline QPoint ToQt(IntPoint p) { return {p.x, p.y}; }

// The search starts at the parent, so the view itself is never the answer. Returns null when no
// ancestor up to the top-level window is an MDI child.
inline ui::MdiChild* FrameOf(QWidget* view) {
  for (QWidget* w = view->parentWidget(); w; w = w->parentWidget()) {
    if (auto* frame = dynamic_cast<ui::MdiChild*>(w)) return frame;
  }
  return nullptr;
}

}  // namespace mosaro::views::frame_view_parts

namespace mosaro::views {

// The view's component part. Its count only counts: the view lives as long
// as its window.
class CFrameView::Site final : public IMovieViewSite, public IToolHost {
 public:
  explicit Site(CFrameView& view) : view_(view) {}

  // The two interfaces are separate bases at different addresses, so each identifier needs its own
  // cast before the pointer becomes void*. IUnknown shares the IMovieViewSite pointer, which gives
  // the object one identity. out is written on every path and is null on failure; a success adds a
  // reference.
  HRESULT QueryInterface(const Guid& iid, void** out) override {
    if (iid == IUnknown::kIid || iid == IMovieViewSite::kIid) {
      *out = static_cast<IMovieViewSite*>(this);
    } else if (iid == IToolHost::kIid) {
      *out = static_cast<IToolHost*>(this);
    } else {
      *out = nullptr;
      return E_NOTIMPL;
    }
    AddRef();
    return S_OK;
  }
  RefCount AddRef() override { return ++count_; }
  // A Release at zero stays at zero instead of wrapping, and reaching zero destroys nothing.
  RefCount Release() override { return count_ > 0 ? --count_ : 0; }

  IMovieDocument* GetDocumentInterface() override { return view_.GetMovieDocument(); }
  double GetCurrentTime() override { return view_.time_; }
  void SetCurrentTime(double time) override { view_.SetTime(time); }
  void SuspendTimeUpdates() override { view_.SuspendTimeUpdates(); }
  void ResumeTimeUpdates() override { view_.ResumeTimeUpdates(); }
  void RedrawFrames(IKeyTrack* track, double first, double last) override {
    view_.InvalidateTimeRange(track, first, last);
  }
  IntRect GetClientRect() override {
    const QRect r = view_.ClientImageRect();
    // QRect's right() and bottom() are the last pixels inside, while IntRect gets the edges just
    // past them: left 10 and width 100 give right() 109 and an edge of 110.
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  }
  ui::DeviceContext* GetDrawingDC() override { return view_.GetDrawingDC(); }
  void ReleaseDrawingDC() override { view_.ReleaseDrawingDC(); }
  QWidget* GetWindowHandle() override { return &view_; }
  void SetCapture(bool on, bool collect) override { view_.SetCapture(on, collect); }
  void CollectPendingMoves() override { view_.CollectPendingMoves(); }
  void StartEditorTimer(std::int32_t ms) override { view_.StartEditorTimer(ms); }
  void StopEditorTimer() override { view_.StopEditorTimer(); }
  // With the view scrolled by (30, 0), client point (10, 5) is canvas point (40, 5).
  // CanvasToClient subtracts the same scroll position, so the two undo each other as long as the
  // view does not scroll in between.
  IntPoint ClientToCanvas(IntPoint p) override { return frame_view_parts::ToInt(frame_view_parts::ToQt(p) + view_.GetScrollPosition()); }
  IntPoint CanvasToClient(IntPoint p) override { return frame_view_parts::ToInt(frame_view_parts::ToQt(p) - view_.GetScrollPosition()); }
  RealPoint ClientToImage(IntPoint p) override { return view_.ClientToImage(p); }
  RealPoint ClientToImageSnapped(IntPoint p) override { return view_.ClientToImageSnapped(p); }
  IntPoint ImageToCanvas(double x, double y) override { return view_.ImageToCanvas(x, y); }
  IntRect ImagePixelRect(double x, double y) override { return view_.ImagePixelRect(x, y); }
  IntPoint ImageToCanvasCenter(double x, double y) override { return view_.ImageToCanvasCenter(x, y); }
  void InvalidateExtent(IExtent* extent) override { view_.InvalidateExtent(extent); }
  void InvalidateCanvasRect(const IntRect& r) override { view_.InvalidateCanvasRect(r); }
  std::int16_t GetZoom() override { return view_.zoom_; }
  IEditor* GetEditor() override { return view_.editor_.get(); }
  bool IsGridShown() override { return view_.show_grid_; }
  bool IsSnapToGrid() override { return view_.snap_to_grid_; }
  void ShowGrid(bool show) override {
    if (show == view_.show_grid_) return;
    view_.show_grid_ = show;
    view_.Invalidate(QRect(), false);
  }
  void SetSnapToGrid(bool snap) override { view_.snap_to_grid_ = snap; }
  std::int16_t GetGridX() override { return view_.grid_x_; }
  std::int16_t GetGridY() override { return view_.grid_y_; }
  std::int16_t GetGridWidth() override { return view_.grid_width_; }
  std::int16_t GetGridHeight() override { return view_.grid_height_; }
  // The origin may be 0 but a cell may not: a width of 0 is stored as 1 and one of 250 as 100.
  void SetGridX(std::int16_t x) override { SetGrid(view_.grid_x_, x, 0, 99); }
  void SetGridY(std::int16_t y) override { SetGrid(view_.grid_y_, y, 0, 99); }
  void SetGridWidth(std::int16_t w) override { SetGrid(view_.grid_width_, w, 1, 100); }
  void SetGridHeight(std::int16_t h) override { SetGrid(view_.grid_height_, h, 1, 100); }

  // IToolHost
  void DrawPictureAsDisplayed(ui::DeviceContext& dc, IPict* picture, std::int32_t x, std::int32_t y,
                              std::int32_t width, std::int32_t height, std::int32_t px, std::int32_t py) override {
    view_.DrawPictureAsDisplayed(dc, picture, {x, y, x + width, y + height}, px, py);
  }
  IntPoint ImageToView(IntPoint p) override { return view_.ImageToCanvas(p.x, p.y); }
  IntPoint ViewToImage(IntPoint p) override {
    const RealPoint r = view_.ClientToImage(p);
    // floor keeps points left of or above the image negative: -0.3 becomes -1, where a plain cast
    // would give 0, a pixel inside. The tolerance is added first so that a coordinate a rounding
    // error short of a whole number still lands on that pixel.
    return {static_cast<std::int32_t>(std::floor(r.x + kRealTolerance)),
            static_cast<std::int32_t>(std::floor(r.y + kRealTolerance))};
  }

  CFrameView& View() { return view_; }

 private:
  // Grid values are held to the Define Grid dialog's ranges.
  void SetGrid(std::int16_t& member, std::int16_t value, std::int16_t lowest, std::int16_t highest) {
    // member is one of the view's own fields, so the clamped value takes effect at once, and
    // out-of-range input is adjusted without telling the caller.
    member = std::clamp(value, lowest, highest);
    if (view_.show_grid_) view_.Invalidate(QRect(), false);
  }

  CFrameView& view_;
  RefCount count_ = 0;
};

}  // namespace mosaro::views
