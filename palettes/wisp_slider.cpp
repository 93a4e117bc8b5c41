/*
 * Runs a horizontal slider drawn from nine bitmaps, which keeps its position as a double and
 * reports through notify. Attach loads the faces and takes the sizes Layout needs; after that each
 * change of value, range or size passes through Layout, whose boxes serve hit testing, dragging
 * and drawing alike. Dragging the thumb changes value_ here, whereas an arrow only sends a step
 * notice and the receiver is expected to call SetPos. The mouse handlers, the repeat timers and
 * the choice of faces share capturing_, pressed_ and mouse_.
 */
#include "palettes/wisp_slider.h"

#include <QMouseEvent>
#include <cmath>
#include <utility>

#include "core/exceptions.h"
#include "palettes/control_colors.h"
#include "resources/program_resources.h"

namespace mosaro::palettes {
namespace {
constexpr int kFirstRepeatTimer = 2;
constexpr int kRepeatTimer = 3;
constexpr int kFirstRepeatMs = 200;
constexpr int kRepeatMs = 50;
// The order must match the Face values, since Attach loads by position and drawing looks up by
// Face.
constexpr std::array<const char*, 9> kFaceNames = {"LEFT_UP",  "LEFT_DN",  "LEFT_GR",  "RIGHT_UP", "RIGHT_DN",
                                                   "RIGHT_GR", "THUMB_ON", "THUMB_DN", "THUMB_GR"};
}  // namespace

WispSlider::WispSlider(QWidget* parent) : ui::BackingWindow(parent) {}

bool WispSlider::Attach(std::int32_t minimum, std::int32_t maximum, bool arrows, const ui::ResourceSet* resources) {
  arrows_ = arrows;
  // A click leaves the focus where it is (the combo's edit keeps it).
  setFocusPolicy(Qt::NoFocus);
  const ui::ResourceSet& set = resources ? *resources : ProgramResources();
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    // A missing bitmap may show up as an exception or as a null image; either one makes Attach
    // fail.
    try {
      faces_[i] = set.LoadBitmap(kFaceNames[i]);
    } catch (const CException&) {
      return false;
    }
    if (faces_[i].isNull()) return false;
  }
  arrow_width_ = faces_[kLeftUp].width();
  arrow_height_ = faces_[kLeftUp].height();
  thumb_width_ = faces_[kThumbOn].width();
  thumb_height_ = faces_[kThumbOn].height();
  Layout();
  SetRange(minimum, maximum, false);
  return true;
}

void WispSlider::GetRange(std::int32_t& minimum, std::int32_t& maximum) const {
  minimum = minimum_;
  maximum = maximum_;
}

void WispSlider::SetRange(std::int32_t minimum, std::int32_t maximum, bool redraw) {
  if (maximum < minimum) std::swap(minimum, maximum);
  // Keeps the range from being empty: 5 to 5 becomes 5 to 6.
  if (maximum == minimum) ++maximum;
  minimum_ = minimum;
  maximum_ = maximum;
  value_ = std::clamp(value_, double(minimum_), double(maximum_));
  Layout();
  if (redraw) Redraw();
}

std::int32_t WispSlider::GetPos() const {
  // The cast truncates toward zero, so the half is added away from zero: 2.5 gives 3 and -2.5
  // gives -3.
  return static_cast<std::int32_t>(value_ >= 0 ? value_ + 0.5 : value_ - 0.5);
}

void WispSlider::SetPos(std::int32_t value, bool redraw) {
  value_ = std::clamp(value, minimum_, maximum_);
  Layout();
  if (redraw) Redraw();
}

// The track length leaves out the thumb, so at the maximum the thumb just touches the right arrow.
// With width 200, arrows of 16 and a thumb of 10 it is 158; value 50 in 0 to 100 gives offset 79
// and a thumb from 95 to 105.
void WispSlider::Layout() {
  const int w = width(), h = height();
  client_ = {0, 0, w, h};
  const int arrows = arrows_ ? arrow_width_ : 0;
  track_length_ = w - 2 * arrows - thumb_width_;
  left_arrow_ = {0, 0, arrows, h};
  right_arrow_ = {w - arrows, 0, w, h};
  // Subtracted as doubles, because a wide 32-bit range would overflow an int.
  const double span = double(maximum_) - double(minimum_);
  const int offset = span > 0 ? static_cast<int>((value_ - minimum_) * track_length_ / span + 0.5) : 0;
  const int left = left_arrow_.right + offset;
  thumb_ = {left, 2, left + thumb_width_, h - 2};
  track_left_ = {left_arrow_.right, 0, thumb_.left, h};
  track_right_ = {thumb_.right, 0, right_arrow_.left, h};
  // One control height of slack on each side, within which a drag still follows the mouse.
  tracking_limit_ = {-h, -h, w + h, h + h};
}

// The inverse of Layout, where x is the thumb's left edge and not the pointer. With the sizes
// above, x = 95 gives 100 * 79 / 158 = 50. A track without length answers the minimum instead of
// dividing by zero.
double WispSlider::PositionFromX(int x) const {
  const int base = client_.left + left_arrow_.Width();
  if (x < base || track_length_ <= 0) return minimum_;
  if (x > base + track_length_) return maximum_;
  return (double(maximum_) - minimum_) * (x - base) / track_length_ + minimum_;
}

SliderPart WispSlider::HitTest(QPoint p) const {
  if (!client_.Contains(p)) return SliderPart::kNone;
  if (left_arrow_.Contains(p)) return SliderPart::kLeftArrow;
  if (right_arrow_.Contains(p)) return SliderPart::kRightArrow;
  if (thumb_.Contains(p)) return SliderPart::kThumb;
  if (track_left_.Contains(p)) return SliderPart::kTrackLeft;
  if (track_right_.Contains(p)) return SliderPart::kTrackRight;
  // Reached just above or below the thumb, which is inset by 2 pixels; a press there does nothing.
  return SliderPart::kElsewhere;
}

bool WispSlider::PressedAndOver(SliderPart part) const {
  return capturing_ && pressed_ == part && HitTest(mouse_) == part;
}

// Sends the present position, not the next one, and leaves value_ alone. At the end of the range,
// or with the pointer off the arrow, it stays quiet though the timer keeps running.
void WispSlider::Step() {
  if (pressed_ == SliderPart::kLeftArrow && HitTest(mouse_) == SliderPart::kLeftArrow) {
    if (value_ > minimum_) emit notify(kSliderLeftStep, GetPos());
  } else if (pressed_ == SliderPart::kRightArrow && HitTest(mouse_) == SliderPart::kRightArrow) {
    if (value_ < maximum_) emit notify(kSliderRightStep, GetPos());
  }
}

void WispSlider::OnTimer(int id) {
  Step();
  // The first tick swaps the slow timer for the fast one, so a held arrow steps at about 0, 200,
  // 250 and 300 ms.
  if (id == kFirstRepeatTimer) {
    timers_->Kill(this, kFirstRepeatTimer);
    timers_->Set(this, kRepeatTimer, kRepeatMs, [this](int i) { OnTimer(i); });
  }
}

void WispSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  mouse_ = event->position().toPoint();
  capturing_ = true;
  pressed_ = HitTest(mouse_);
  switch (pressed_) {
    case SliderPart::kThumb:
      drag_start_ = value_;
      grab_offset_ = mouse_.x() - thumb_.left;
      Redraw();
      break;
    case SliderPart::kTrackLeft:
    case SliderPart::kTrackRight:
      drag_start_ = value_;
      // A click on the track puts the middle of the thumb under the pointer and goes on as a thumb
      // drag. For a thumb of 10, a click at x = 100 moves its left edge to 95. No notice is sent
      // until the mouse moves or is released.
      grab_offset_ = thumb_width_ / 2;
      value_ = PositionFromX(mouse_.x() - grab_offset_);
      pressed_ = SliderPart::kThumb;
      Layout();
      Redraw();
      break;
    case SliderPart::kLeftArrow:
    case SliderPart::kRightArrow:
      Step();
      timers_->Set(this, kFirstRepeatTimer, kFirstRepeatMs, [this](int i) { OnTimer(i); });
      Redraw();
      break;
    default:
      break;
  }
}

void WispSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!capturing_) return;
  // Must be taken before mouse_ changes, or the arrow would not be redrawn when the pointer leaves
  // or enters it.
  const bool over_before = PressedAndOver(pressed_);
  mouse_ = event->position().toPoint();
  if (pressed_ != SliderPart::kThumb) {
    if (PressedAndOver(pressed_) != over_before) Redraw();
    return;
  }
  // Too far from the control, the value returns to where the drag began; coming back within the
  // limit resumes the drag.
  value_ = tracking_limit_.Contains(mouse_) ? PositionFromX(mouse_.x() - grab_offset_) : drag_start_;
  Layout();
  emit notify(kSliderDrag, GetPos());
  Redraw();
}

void WispSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !capturing_) return;
  mouse_ = event->position().toPoint();
  // Either timer may be running, depending on how long the arrow was held.
  timers_->Kill(this, kRepeatTimer);
  timers_->Kill(this, kFirstRepeatTimer);
  capturing_ = false;
  // Sent even when the value did not change; arrows send no release notice.
  if (pressed_ == SliderPart::kThumb) emit notify(kSliderRelease, GetPos());
  Redraw();
}

// Qt's default would treat the second press of a double click as an ordinary press; here it is
// ignored.
void WispSlider::mouseDoubleClickEvent(QMouseEvent*) {}

void WispSlider::resizeEvent(QResizeEvent* event) {
  ui::BackingWindow::resizeEvent(event);
  Layout();
}

void WispSlider::changeEvent(QEvent* event) {
  ui::BackingWindow::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) Redraw();
}

void WispSlider::Redraw() { Invalidate(QRect(), false); }

ui::ColorRef WispSlider::BackgroundColor() const { return kButtonFace; }

void WispSlider::DrawFace(ui::DeviceContext& dc, Face face, const Box& at) {
  const QImage& image = faces_[face];
  if (image.isNull() || at.Width() <= 0 || at.bottom <= at.top) return;
  ui::MemoryDC source(image);
  dc.StretchBlt(QRect(at.left, at.top, at.Width(), at.bottom - at.top), &source, image.rect(), ui::kSrcCopy);
}

void WispSlider::OnDraw(ui::DeviceContext& dc) {
  const bool enabled = isEnabled();
  const int h = client_.bottom;
  if (arrows_) {
    DrawFace(dc, !enabled                                   ? kLeftGray
                 : PressedAndOver(SliderPart::kLeftArrow) ? kLeftDown
                                                          : kLeftUp,
             {left_arrow_.left, 0, left_arrow_.right, h});
    DrawFace(dc, !enabled                                    ? kRightGray
                 : PressedAndOver(SliderPart::kRightArrow) ? kRightDown
                                                           : kRightUp,
             {right_arrow_.left, 0, right_arrow_.right, h});
  }
  Box track = {left_arrow_.right, 0, right_arrow_.left, h};
  dc.FillSolidRect(QRect(track.left, 0, track.Width(), h), kButtonFace);
  if (arrows_) {
    // With arrows the frame is drawn half a thumb in from each end, and one row is kept free below
    // it for the highlight line.
    track.left += thumb_width_ / 2;
    track.right -= thumb_width_ / 2;
    track.bottom -= 1;
  }
  const ui::Pen old_pen = dc.SelectPen({ui::Pen::kSolid, 1, kButtonText});
  const ui::Brush old_brush = dc.SelectBrush(ui::Brush::Solid(kButtonFace));
  dc.Rectangle(QRect(track.left, track.top, track.Width(), track.bottom - track.top));
  if (arrows_) {
    dc.SelectPen({ui::Pen::kSolid, 1, kButtonHighlight});
    dc.MoveTo({track.left, track.bottom});
    dc.LineTo({track.right, track.bottom});
  }
  // The groove takes three rows around the middle: dark, shadow, highlight. A track 20 high puts
  // them at 9, 10 and 11.
  const int groove = track.top + (track.bottom - track.top) / 2 - 1;
  const int from = track.left + thumb_width_ / 2, to = track.right - thumb_width_ / 2;
  // A track too short for the groove goes without one.
  if (to > from) {
    dc.SelectPen({ui::Pen::kSolid, 1, kButtonText});
    dc.MoveTo({from, groove});
    dc.LineTo({to, groove});
    dc.SelectPen({ui::Pen::kSolid, 1, kButtonShadow});
    dc.MoveTo({from, groove + 1});
    dc.LineTo({to, groove + 1});
    dc.SetPixel({from, groove + 1}, kButtonText);
    dc.SetPixel({to - 1, groove + 1}, kButtonHighlight);
    dc.SelectPen({ui::Pen::kSolid, 1, kButtonHighlight});
    dc.MoveTo({from, groove + 2});
    dc.LineTo({to, groove + 2});
  }
  dc.SelectPen(old_pen);
  dc.SelectBrush(old_brush);
  // Drawn last so that the thumb covers the groove.
  DrawFace(dc, !enabled ? kThumbGray : PressedAndOver(SliderPart::kThumb) ? kThumbDown : kThumbOn, thumb_);
}

}  // namespace mosaro::palettes
