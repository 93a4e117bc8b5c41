/*
 * Implements a scroll bar widget with its own drawing and mouse handling. Values are kept as
 * doubles; ComputeGeometry turns them and the widget's size into rectangles, which HitTest and
 * OnDraw share, so PixelOf and PositionOfPixel are valid only after it has run. A press stores the
 * cursor and the part hit; arrows and page areas then post codes through RepeatStep's timers,
 * while a thumb drag moves tracking_ and leaves position_ alone. Post queues each code for
 * receiver_, and the scroll position changes when SetScrollPos, SetScrollRange or SetScrollInfo is
 * called.
 */
#include "views/stretch_scroll.h"

#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <array>

#include "views/system_metrics.h"

namespace mosaro::views {
namespace {

constexpr int kArrowBitmapSize = 16;
constexpr int kDashOn = 6;
constexpr int kDashOff = 3;

ui::ColorRef ToColorRef(const QColor& c) { return ui::Rgb(c.red(), c.green(), c.blue()); }

}  // namespace

CStretchScroll::CStretchScroll(ui::ControlTimers* timers) : timers_(timers ? timers : &ui::WindowControlTimers()) {}

CStretchScroll::~CStretchScroll() {
  // The timer callbacks hold a bare this pointer, so both timers must be gone before the object
  // is.
  timers_->Kill(this, kRepeatTimer);
  timers_->Kill(this, kFirstTimer);
}

bool CStretchScroll::Create(QWidget* parent, std::uint32_t style, int id) {
  if (!parent) return false;
  setParent(parent);
  style_ = style;
  id_ = id;
  // The size box style wins over kSbsVert, and a bar with neither is horizontal. The size box gets
  // no message_, as its mouse handling returns early.
  if (style & kSbsSizeBox) {
    kind_ = kSizeBox;
    setGeometry(0, 0, kCxVScroll, kCyHScroll);
  } else if (style & kSbsVert) {
    kind_ = kVertical;
    message_ = kWmVScroll;
  } else {
    kind_ = kHorizontal;
    message_ = kWmHScroll;
  }
  setEnabled(!(style & kWsDisabled));
  setVisible(style & kWsVisible);
  return true;
}

int CStretchScroll::ArrowLength() const { return kind_ == kSizeBox ? 0 : kArrowBitmapSize; }

// Brings the values into order before storing them: with a range of 0 to 99 a page of 500 becomes
// 100, and a negative page becomes 1. The position is stored as given, so limiting it is the
// caller's task.
void CStretchScroll::SetScrollInfo(double position, double page, double minimum, double maximum) {
  if (minimum < 0) minimum = 0;
  if (maximum < minimum) maximum = minimum;
  if (page < 0) page = 1.0;
  if (page > maximum - minimum + 1) page = maximum - minimum + 1;
  position_ = position;
  page_ = page;
  minimum_ = minimum;
  maximum_ = maximum;
  if (isVisible()) Redraw(true);
}

void CStretchScroll::GetScrollInfo(double* position, double* page, double* minimum, double* maximum,
                                   double* tracking) const {
  if (position) *position = position_;
  if (page) *page = page_;
  if (minimum) *minimum = minimum_;
  if (maximum) *maximum = maximum_;
  if (tracking) *tracking = tracking_;
}

// Here maximum is the last reachable position, so the stored one is a page larger: page 400 with 0
// to 600 is stored as 0 to 1000. A negative maximum is swapped and cut: page 400 with 0 to -100 is
// stored as 0 to 400, which leaves 0 as the sole position.
void CStretchScroll::SetScrollRange(long page, long minimum, long maximum, bool redraw) {
  if (maximum < minimum) std::swap(minimum, maximum);
  long low = minimum;
  long high = maximum + page;
  if (high < low) std::swap(low, high);
  if (low < 0) low = 0;
  if (high < 0) high = 0;
  double position = position_;
  if (position < low) position = static_cast<double>(low);
  if (position > high - page) position = static_cast<double>(high - page);
  SetScrollInfo(position, static_cast<double>(page), static_cast<double>(low), static_cast<double>(high));
  if (redraw) Redraw(true);
}

int CStretchScroll::SetScrollPos(long position, bool redraw) {
  const int previous = static_cast<int>(position_);
  double p = static_cast<double>(position);
  if (p < minimum_) p = minimum_;
  if (p > maximum_ - page_) p = maximum_ - page_;
  SetScrollInfo(p, page_, minimum_, maximum_);
  if (redraw) Redraw(true);
  return previous;
}

void CStretchScroll::GetScrollRange(int* minimum, int* maximum) const {
  if (minimum) *minimum = static_cast<int>(minimum_);
  // Takes off the page that SetScrollRange added, so callers get back the 600 of its example.
  if (maximum) *maximum = static_cast<int>(maximum_ - page_);
}

void CStretchScroll::ComputeGeometry() {
  client_ = {0, 0, width(), height()};
  const bool vertical = kind_ == kVertical;
  const int arrow = ArrowLength();
  client_start_ = vertical ? client_.t : client_.l;
  const int client_length = vertical ? client_.b - client_.t : client_.r - client_.l;
  shaft_length_ = client_length - 2 * arrow;
  // Leaving unit_ and rounding_ aside: a bar 232 long has a shaft of 200, and page 400 of 0 to
  // 1000 gives a thumb of 80. The next line keeps a thumb from shrinking below an arrow's length,
  // so it can still be grabbed.
  thumb_length_ = static_cast<int>(shaft_length_ / (maximum_ - minimum_ + unit_) * page_ + rounding_);
  if (thumb_length_ < arrow) thumb_length_ = arrow;
  span_ = maximum_ - minimum_ + unit_ - page_;
  track_length_ = shaft_length_ - thumb_length_;
  // PixelOf reads span_ and track_length_, so both must be set by now. With a track of 120 and a
  // span of 600, position 300 lies at 16 + 60 = 76.
  const int thumb_start = PixelOf(position_);
  if (vertical) {
    first_arrow_ = {client_.l, client_.t, client_.r, client_.t + arrow};
    second_arrow_ = {client_.l, client_.b - arrow, client_.r, client_.b};
    thumb_ = {client_.l, thumb_start, client_.r, thumb_start + thumb_length_};
    page_before_ = {client_.l, first_arrow_.b, client_.r, thumb_.t};
    page_after_ = {client_.l, thumb_.b, client_.r, second_arrow_.t};
  } else {
    first_arrow_ = {client_.l, client_.t, client_.l + arrow, client_.b};
    second_arrow_ = {client_.r - arrow, client_.t, client_.r, client_.b};
    thumb_ = {thumb_start, client_.t, thumb_start + thumb_length_, client_.b};
    page_before_ = {first_arrow_.r, client_.t, thumb_.l, client_.b};
    page_after_ = {thumb_.r, client_.t, second_arrow_.l, client_.b};
  }
}

int CStretchScroll::PixelOfPosition(double position) {
  ComputeGeometry();
  return PixelOf(position);
}

int CStretchScroll::PixelOf(double position) const {
  // With no room to scroll the thumb sits right behind the first arrow, and a division by zero is
  // avoided.
  if (span_ == 0.0) return client_start_ + ArrowLength();
  return client_start_ + ArrowLength() + static_cast<int>((position - minimum_) / span_ * track_length_ + rounding_);
}

// The inverse of PixelOf, without rounding or limits; mouseMoveEvent limits the result. A thumb as
// long as the shaft gives the minimum.
double CStretchScroll::PositionOfPixel(int pixel) const {
  if (track_length_ == 0) return minimum_;
  return minimum_ + static_cast<double>(pixel - ArrowLength() - client_start_) / track_length_ * span_;
}

int CStretchScroll::ThumbLength() {
  ComputeGeometry();
  return thumb_length_;
}

// Tests cursor_, not an argument. Filter 0 asks which part is hit, a part number asks whether that
// very part is hit, and kElsewhere asks whether the cursor is over the bar at all.
int CStretchScroll::HitTest(int filter) {
  ComputeGeometry();
  if (!client_.Contains(cursor_)) return kNoPart;
  const std::array<std::pair<int, const Edges*>, 5> parts{{{kFirstArrow, &first_arrow_},
                                                           {kSecondArrow, &second_arrow_},
                                                           {kThumb, &thumb_},
                                                           {kPageBefore, &page_before_},
                                                           {kPageAfter, &page_after_}}};
  for (const auto& [part, edges] : parts) {
    if (edges->Contains(cursor_) && (filter == 0 || filter == part)) return part;
  }
  return filter == kElsewhere || filter == 0 ? kElsewhere : kNoPart;
}

void CStretchScroll::Post(int code) {
  // The call runs later from the event loop, when the bar may be gone, so the pointer is checked
  // then.
  QPointer<CStretchScroll> self(this);
  const int message = message_;
  QMetaObject::invokeMethod(
      this,
      [self, message, code] {
        if (self && self->receiver_) self->receiver_(message, code, *self);
      },
      Qt::QueuedConnection);
}

// Press starts with mode 1, which posts at once and sets a timer of 200; mode 2 replaces that with
// one of 50. Nothing is posted while the cursor is off the pressed part, but the timers go on, so
// posting resumes when it returns.
void CStretchScroll::RepeatStep(int mode) {
  static constexpr std::array<int, 6> kCodes{-1, kSbLineUp, kSbLineDown, -1, kSbPageUp, kSbPageDown};
  if (pressed_part_ >= kFirstArrow && pressed_part_ <= kPageAfter && pressed_part_ != kThumb &&
      HitTest(pressed_part_) != kNoPart)
    Post(kCodes[pressed_part_]);
  if (mode == 1) {
    timers_->Set(this, kFirstTimer, 200, [this](int id) { RepeatStep(id); });
  } else if (mode == 2) {
    timers_->Kill(this, kFirstTimer);
    timers_->Set(this, kRepeatTimer, 50, [this](int id) { RepeatStep(id); });
  }
}

void CStretchScroll::Press(QPoint at) {
  if (kind_ == kSizeBox) return;
  cursor_ = at;
  captured_ = true;
  pressed_part_ = HitTest(0);
  if (pressed_part_ == kThumb) {
    // Keeps the thumb from jumping to the cursor: grabbed at 90 with its start at 76 the offset is
    // 14, so moving to 102 puts the start at 88. HitTest has just refreshed the geometry that
    // PixelOf needs.
    drag_offset_ = Along(at) - PixelOf(position_);
    tracking_ = position_;
    Redraw(false);
  } else {
    RepeatStep(1);
  }
}

void CStretchScroll::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Press(event->position().toPoint());
}

void CStretchScroll::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Press(event->position().toPoint());
}

void CStretchScroll::mouseMoveEvent(QMouseEvent* event) {
  if (kind_ == kSizeBox) return;
  cursor_ = event->position().toPoint();
  if (!captured_ || pressed_part_ != kThumb) return;
  // Off the bar the last tracking position stays and nothing is posted; the redraw below then
  // leaves out the outline.
  if (HitTest(kElsewhere) != kNoPart) {
    double t = PositionOfPixel(Along(cursor_) - drag_offset_);
    if (integral_) t = static_cast<double>(static_cast<long long>(t));
    if (t < minimum_) t = minimum_;
    if (t > maximum_ - page_ + unit_) t = maximum_ - page_ + unit_;
    tracking_ = t;
    Post(kSbThumbTrack);
  }
  Redraw(false);
}

void CStretchScroll::mouseReleaseEvent(QMouseEvent* event) {
  if (kind_ == kSizeBox || event->button() != Qt::LeftButton) return;
  cursor_ = event->position().toPoint();
  timers_->Kill(this, kRepeatTimer);
  timers_->Kill(this, kFirstTimer);
  captured_ = false;
  // A release off the bar ends the drag without a final position. Arrows and page areas post
  // nothing here.
  if (pressed_part_ == kThumb) Post(HitTest(kElsewhere) != kNoPart ? kSbThumbPosition : kSbEndScroll);
  Redraw(false);
}

void CStretchScroll::Redraw(bool now) {
  Invalidate(QRect(), false);
  if (now) repaint();
}

void CStretchScroll::SizeParent(QRect& layout) {
  if (!isEnabled() || !parentWidget()) return;
  const int w = parentWidget()->width();
  const int h = parentWidget()->height();
  const auto sibling = [this](BarKind kind) {
    for (QObject* child : parentWidget()->children()) {
      auto* bar = qobject_cast<QWidget*>(child) ? dynamic_cast<CStretchScroll*>(child) : nullptr;
      if (bar && bar != this && bar->kind_ == kind && bar->isVisibleTo(parentWidget())) return true;
    }
    return false;
  };
  Edges r;
  if (kind_ == kSizeBox) {
    r = {w - kCxVScroll, h - kCyHScroll, w, h};
  } else if (!(style_ & kSbsBottomAlign)) {
    return;
  } else if (kind_ == kHorizontal) {
    // QRect's bottom and right are the last pixel inside, hence the + 1 where they become the
    // exclusive edges of r. Taking the bar's room off layout leaves the rest for whatever is laid
    // out next.
    layout.setBottom(layout.bottom() - kCyHScroll);
    r = {layout.left(), h - kCyHScroll, layout.right() + 1, h + 1};
    if (sibling(kVertical)) r.r = w - kCxVScroll + 1;
  } else {
    layout.setRight(layout.right() - kCxVScroll);
    r = {w - kCxVScroll, layout.top(), w + 1, layout.bottom() + 1};
    if (sibling(kHorizontal)) r.b = h - kCyHScroll;
  }
  setGeometry(r.l, r.t, r.r - r.l, r.b - r.t);
}

void CStretchScroll::OnDraw(ui::DeviceContext& dc) {
  const QPalette& pal = palette();
  const ui::ColorRef scrollbar = ToColorRef(pal.color(QPalette::Window));
  const auto rect = [](const Edges& e) { return QRect(e.l, e.t, e.r - e.l, e.b - e.t); };
  ComputeGeometry();
  if (kind_ == kSizeBox) {
    dc.FillSolidRect(rect(client_), scrollbar);
    return;
  }
  dc.FillSolidRect(rect(client_), ui::Rgb(0, 0, 0));
  dc.FillSolidRect(rect({client_.l + 1, client_.t + 1, client_.r - 1, client_.b - 1}), scrollbar);

  const ui::ColorRef face = ToColorRef(pal.color(QPalette::Button));
  const ui::ColorRef shadow = ToColorRef(pal.color(QPalette::Dark));
  const ui::ColorRef light = ToColorRef(pal.color(QPalette::Light));
  const ui::ColorRef text = ToColorRef(pal.color(QPalette::ButtonText));
  const bool vertical = kind_ == kVertical;
  // Painted from the outside in: black frame, shadow, then a face that stops two pixels short to
  // leave the shadow at right and bottom, and last a light line at left and top.
  const auto draw_raised = [&](const Edges& e) {
    dc.FillSolidRect(rect(e), ui::Rgb(0, 0, 0));
    dc.FillSolidRect(rect({e.l + 1, e.t + 1, e.r - 1, e.b - 1}), shadow);
    dc.FillSolidRect(rect({e.l + 1, e.t + 1, e.r - 3, e.b - 3}), face);
    const ui::Pen old = dc.SelectPen({ui::Pen::kSolid, 1, light});
    dc.MoveTo({e.l + 1, e.b - 3});
    dc.LineTo({e.l + 1, e.t + 1});
    dc.LineTo({e.r - 2, e.t + 1});
    dc.SelectPen(old);
  };
  // The arrow buttons: a raised face, or a flat one while pressed, with a
  // triangle pointing away from the shaft.
  const auto draw_arrow = [&](const Edges& e, bool pressed, bool first) {
    if (pressed) {
      dc.FillSolidRect(rect(e), shadow);
      dc.FillSolidRect(rect({e.l + 1, e.t + 1, e.r - 1, e.b - 1}), face);
    } else {
      draw_raised(e);
    }
    const int shift = pressed ? 1 : 0;
    const int cx = (e.l + e.r) / 2 + shift - (vertical ? 1 : 0);
    const int cy = (e.t + e.b) / 2 + shift - (vertical ? 0 : 1);
    const int dir = first ? -1 : 1;
    const ui::Pen old_pen = dc.SelectPen({ui::Pen::kSolid, 1, text});
    // Row i runs from cx - i to cx + i + 1. For the first arrow the offsets are -2, -1, 0 and 1,
    // so the narrow row points outwards.
    for (int i = 0; i < 4; ++i) {
      const int at = dir * (2 - i);
      if (vertical) {
        dc.MoveTo({cx - i, cy + at});
        dc.LineTo({cx + i + 1, cy + at});
      } else {
        dc.MoveTo({cx + at, cy - i});
        dc.LineTo({cx + at, cy + i + 1});
      }
    }
    dc.SelectPen(old_pen);
  };
  const auto arrow_pressed = [&](int part) { return captured_ && pressed_part_ == part && HitTest(part) != kNoPart; };
  const int bitmap = kArrowBitmapSize;
  if (vertical) {
    draw_arrow({client_.l, client_.t, client_.r, client_.t + bitmap}, arrow_pressed(kFirstArrow), true);
    draw_arrow({client_.l, client_.b - bitmap, client_.r, client_.b}, arrow_pressed(kSecondArrow), false);
  } else {
    draw_arrow({client_.l, client_.t, client_.l + bitmap, client_.b}, arrow_pressed(kFirstArrow), true);
    draw_arrow({client_.r - bitmap, client_.t, client_.r, client_.b}, arrow_pressed(kSecondArrow), false);
  }
  draw_raised(thumb_);

  if (!captured_) return;
  // Inverts the pixels already drawn, so this part must come after the thumb and arrows; the old
  // mode is put back at the end.
  const int old_rop = dc.SetRop2(ui::kR2Not);
  if (pressed_part_ == kPageBefore || pressed_part_ == kPageAfter) {
    dc.Rectangle(rect(pressed_part_ == kPageBefore ? page_before_ : page_after_));
  } else if (pressed_part_ == kThumb && HitTest(kElsewhere) != kNoPart) {
    const int start = PixelOf(tracking_);
    const Edges outline = vertical ? Edges{client_.l + 1, start, client_.r - 1, start + thumb_length_}
                                   : Edges{start, client_.t + 1, start + thumb_length_, client_.b - 1};
    const std::array<QPoint, 5> corners{QPoint(outline.l, outline.t), QPoint(outline.r - 1, outline.t),
                                        QPoint(outline.r - 1, outline.b - 1), QPoint(outline.l, outline.b - 1),
                                        QPoint(outline.l, outline.t)};
    // A dashed outline: every side in runs of kDashOn pixels with gaps.
    int phase = 0;
    for (std::size_t i = 0; i + 1 < corners.size(); ++i) {
      const QPoint a = corners[i];
      const QPoint b = corners[i + 1];
      const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
      const QPoint step((b.x() > a.x()) - (b.x() < a.x()), (b.y() > a.y()) - (b.y() < a.y()));
      // Each side stops before its end corner, which the next side starts with; a pixel drawn
      // twice would be inverted back. phase runs on round the corners: 0 to 5 are drawn, 6 to 8
      // skipped.
      for (int s = 0; s < steps; ++s, ++phase) {
        if (phase % (kDashOn + kDashOff) < kDashOn) {
          const QPoint p = a + step * s;
          dc.MoveTo(p);
          dc.LineTo(p + QPoint(1, 0));
        }
      }
    }
  }
  dc.SetRop2(old_rop);
}

}  // namespace mosaro::views
