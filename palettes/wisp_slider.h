#pragma once
// The program's horizontal slider: a track with a bitmap thumb and, when the
// arrows flag is set, a step arrow at each end that repeats while held (the
// first step at the press, the second 200 ms later, then every 50 ms). It
// changes no setting itself: every step, drag move and release is reported by
// the notify signal with a SliderCode and the rounded value, and the buddy
// decides (a step reports the current value, not a new one).
//
// Rectangles are in client pixels with exclusive right and bottom edges.
// The thumb's left edge is left arrow width + trunc((value - minimum) x track
// length / (maximum - minimum) + 0.5), the track length being the client
// width less both arrows and the thumb.

#include <QImage>
#include <array>
#include <cstdint>

#include "platform/ui/window_timers.h"
#include "platform/ui/backing_window.h"

namespace mosaro::ui {
class ResourceSet;
}

namespace mosaro::palettes {

enum SliderCode : int {
  kSliderLeftStep = 1,
  kSliderRightStep = 2,
  kSliderDrag = 3,
  kSliderRelease = 4,
};

// The parts a mouse point can be on, in hit-test order.
enum class SliderPart : int {
  kNone = 0,
  kLeftArrow = 1,
  kRightArrow = 2,
  kThumb = 3,
  kTrackLeft = 4,
  kTrackRight = 5,
  kElsewhere = 6,
};

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(QPoint p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
  int Width() const { return right - left; }
};

class WispSlider : public ui::BackingWindow {
  Q_OBJECT

 public:
  explicit WispSlider(QWidget* parent = nullptr);

  // Loads the nine faces from `resources` (null: the program's), failing at the first missing one;
  // lays out and sets the range without redrawing. False when a face is missing.
  bool Attach(std::int32_t minimum, std::int32_t maximum, bool arrows,
              const ui::ResourceSet* resources = nullptr);
  void GetRange(std::int32_t& minimum, std::int32_t& maximum) const;
  // Swaps reversed bounds; equal bounds become minimum..minimum + 1.
  void SetRange(std::int32_t minimum, std::int32_t maximum, bool redraw);
  // The value rounded half away from zero.
  std::int32_t GetPos() const;
  // Clamped; no notification.
  void SetPos(std::int32_t value, bool redraw);

  SliderPart HitTest(QPoint p) const;
  const Box& Thumb() const { return thumb_; }
  int TrackLength() const { return track_length_; }
  // The value under mouse x (not rounded).
  double PositionFromX(int x) const;

  void SetTimers(ui::ControlTimers* timers) { timers_ = timers; }

 signals:
  void notify(int code, int value);

 protected:
  void OnDraw(ui::DeviceContext& dc) override;
  ui::ColorRef BackgroundColor() const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  enum Face { kLeftUp, kLeftDown, kLeftGray, kRightUp, kRightDown, kRightGray, kThumbOn, kThumbDown, kThumbGray };

  void Layout();
  void Step();
  void OnTimer(int id);
  void Redraw();
  void DrawFace(ui::DeviceContext& dc, Face face, const Box& at);
  bool PressedAndOver(SliderPart part) const;

  std::array<QImage, 9> faces_;
  Box client_, left_arrow_, right_arrow_, thumb_, track_left_, track_right_, tracking_limit_;
  int track_length_ = 0;
  std::int32_t minimum_ = 0;
  std::int32_t maximum_ = 100;
  double value_ = 0.0;
  double drag_start_ = 0.0;
  int arrow_width_ = 0, arrow_height_ = 0, thumb_width_ = 0, thumb_height_ = 0;
  SliderPart pressed_ = SliderPart::kNone;
  int grab_offset_ = 0;
  bool arrows_ = true;
  bool capturing_ = false;
  QPoint mouse_;
  ui::ControlTimers* timers_ = &ui::WindowControlTimers();
};

}  // namespace mosaro::palettes
