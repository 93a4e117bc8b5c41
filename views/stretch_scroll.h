#pragma once
// CStretchScroll: the program's own scroll bar. It keeps its minimum,
// maximum, page and position as doubles, draws a thumb as long as the page
// is a share of the range, repeats arrow and page presses on timers, and
// lays itself out in its parent frame. It never moves its own position in
// answer to the user: it posts a scroll code to its receiver (queued, as a
// posted message) and the receiver calls SetScrollPos. Thumb tracking gives
// the dragged position through GetScrollInfo's tracking position.
//
// Geometry, along the bar (x for horizontal, y for vertical), in pixels of
// the client area, recomputed before every paint and hit test:
//   shaft  = client length - 2 x arrow length
//   thumb  = (int)(shaft / (max - min + unit) x page + rounding), at least the
//            arrow length
//   span   = max - min + unit - page;  track = shaft - thumb
//   pixel(p) = start + arrow + (int)((p - min) / span x track + rounding),
//            start + arrow when the span is 0
//   position(x) = min + (x - arrow - start) / track x span, min when the
//            track is 0
// Arrows are `arrow` pixels long at both ends; the page areas lie between
// them and the thumb.
//
// Press repeat: a press on an arrow or a page area steps once at once,
// starts timer 2 (200 ms), whose tick steps and switches to timer 3 (50 ms),
// which steps on every tick; a step posts its code only while the last
// known cursor position is over the pressed part.

#include <QWidget>
#include <cstdint>
#include <functional>

#include "platform/ui/backing_window.h"
#include "platform/ui/window_timers.h"

namespace mosaro::views {


class CStretchScroll : public ui::BackingWindow {
 public:
  enum BarKind : std::int16_t { kNotCreated = 0, kHorizontal = 1, kVertical = 2, kSizeBox = 3 };
  enum Part : int { kNoPart = 0, kFirstArrow, kSecondArrow, kThumb, kPageBefore, kPageAfter, kElsewhere };
  // Style bits of Create, as the platform numbers them.
  static constexpr std::uint32_t kSbsVert = 0x1;
  static constexpr std::uint32_t kSbsBottomAlign = 0x4;  // takes part in the frame layout
  static constexpr std::uint32_t kSbsSizeBox = 0x8;
  static constexpr std::uint32_t kWsVisible = 0x10000000;
  static constexpr std::uint32_t kWsDisabled = 0x08000000;
  // Notification messages and scroll codes.
  static constexpr int kWmHScroll = 276;
  static constexpr int kWmVScroll = 277;
  enum ScrollCode : int {
    kSbLineUp = 0, kSbLineDown = 1, kSbPageUp = 2, kSbPageDown = 3, kSbThumbPosition = 4,
    kSbThumbTrack = 5, kSbTop = 6, kSbBottom = 7, kSbEndScroll = 8,
  };
  static constexpr int kFirstTimer = 2;
  static constexpr int kRepeatTimer = 3;

  // Receives the bar's posted notifications: the message (kWmHScroll or
  // kWmVScroll), the scroll code and the bar.
  using Receiver = std::function<void(int message, int code, CStretchScroll& bar)>;

  explicit CStretchScroll(ui::ControlTimers* timers = nullptr);
  ~CStretchScroll() override;

  // Creates the bar as a child of `parent`; the style's bits choose the kind
  // (kSbsVert vertical, kSbsSizeBox a size box, else horizontal), kWsVisible
  // shows it and kWsDisabled disables it. A size box is kCxVScroll x
  // kCyHScroll at the origin. False without a parent.
  bool Create(QWidget* parent, std::uint32_t style, int id);
  void SetReceiver(Receiver receiver) { receiver_ = std::move(receiver); }

  // Stores the values after these corrections, in order: a negative minimum
  // becomes 0, a maximum below the minimum the minimum, a negative page 1.0,
  // a page above max - min + 1 that; the position is stored unchanged.
  void SetScrollInfo(double position, double page, double minimum, double maximum);
  void GetScrollInfo(double* position, double* page, double* minimum, double* maximum, double* tracking) const;
  // The integer form: the ends are ordered, the high end is maximum + page,
  // negative ends become 0, and the position is kept in [low, high - page].
  void SetScrollRange(long page, long minimum, long maximum, bool redraw);
  // Limits the position to [minimum, maximum - page]; answers the previous
  // position truncated.
  int SetScrollPos(long position, bool redraw);
  int GetScrollPos() const { return static_cast<int>(position_); }
  // The minimum and the largest settable position (maximum - page), truncated.
  void GetScrollRange(int* minimum, int* maximum) const;
  BarKind GetBarKind() const { return kind_; }
  int Id() const { return id_; }

  // The part under the last known cursor position that equals `filter` (any
  // part for 0); kElsewhere for a filter of 6 or 0 when the cursor is in the
  // bar but on no part, kNoPart otherwise.
  int HitTest(int filter);
  // One press-repeat step; `mode` 1 is the press, 2 and 3 the two timers.
  void RepeatStep(int mode);

  // Takes this bar's place in the parent's layout (the frame's size-parent
  // pass): `layout` is the space still free in the parent's client area and
  // shrinks by what the bar takes. A disabled bar takes nothing.
  void SizeParent(QRect& layout);

  // Pixels of the geometry above, for the current size and values.
  int ThumbLength();
  int PixelOfPosition(double position);
  int ArrowLength() const;

 protected:
  void OnDraw(ui::DeviceContext& dc) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Edges {
    int l = 0, t = 0, r = 0, b = 0;
    bool Contains(QPoint p) const { return p.x() >= l && p.x() < r && p.y() >= t && p.y() < b; }
  };
  void ComputeGeometry();
  int PixelOf(double position) const;
  double PositionOfPixel(int pixel) const;
  int Along(QPoint p) const { return kind_ == kVertical ? p.y() : p.x(); }
  void Post(int code);
  void Press(QPoint at);
  void Redraw(bool now);

  ui::ControlTimers* timers_;
  Receiver receiver_;
  BarKind kind_ = kNotCreated;
  std::uint32_t style_ = 0;
  int id_ = 0;
  int message_ = kWmHScroll;

  Edges client_, first_arrow_, second_arrow_, thumb_, page_before_, page_after_;
  double minimum_ = 0.0;
  double maximum_ = 16382.0;
  double position_ = 0.0;
  double page_ = 16383.0;
  double span_ = 0.0;
  int pressed_part_ = kNoPart;
  double tracking_ = 0.0;
  int drag_offset_ = 0;
  int track_length_ = 0;
  int shaft_length_ = 0;
  int thumb_length_ = 0;
  int client_start_ = 0;
  bool integral_ = true;
  double unit_ = 1.0;
  double rounding_ = 0.5;
  bool captured_ = false;
  QPoint cursor_{-1, -1};
};

}  // namespace mosaro::views
