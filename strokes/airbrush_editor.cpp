/*
 * Sprays live while the button is held: a timer started with the stroke samples the last point at
 * the held pressure, so coverage can build up under a resting pointer. BeginStroke has to come
 * first, since it sets up the shaper, tip and cache the dabs rely on. RenderStrokePart adds a
 * sample's dabs to the working mask and repaints the area they touch.
 */
#include "strokes/airbrush_editor.h"

#include <algorithm>
#include <cmath>

#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/shaper.h"
#include "core/point_list.h"

namespace mosaro {
namespace {

constexpr double kPenUp = -1.0;

// The threshold lies between the -1 marker and real pressures from 0 up, so no exact
// floating-point comparison is needed.
bool IsPenUp(double pressure) { return pressure < -0.5; }

// Floor, unlike a plain cast, sends -0.5 to -1, so pixels left of or above the origin do not
// collapse onto 0.
IntPoint FloorOf(RealPoint p) {
  return {static_cast<std::int32_t>(std::floor(p.x)), static_cast<std::int32_t>(std::floor(p.y))};
}

}  // namespace

IEditor* CreateAirbrushEditor() {
  ComPtr<CAirbrushEditor> editor(NewComObject<CAirbrushEditor>());
  return static_cast<IEditor*>(editor.Detach());
}

IEditor* MakeAirbrushEditor() { return CreateAirbrushEditor(); }

void CAirbrushEditor::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) {
  held_pressure_ = pressure;
  CPaintbrushEditor::OnButtonDown(point, keys, double_click, pressure);
}

void CAirbrushEditor::OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) {
  // Moves without the left button leave the held pressure alone, so hovering cannot change what
  // the timer sprays.
  if (keys & kKeyLeftButton) held_pressure_ = pressure;
  CPaintbrushEditor::OnMouseMove(point, keys, pressure);
}

void CAirbrushEditor::BeginStroke() {
  shaper_.Reset(MakeShaper());
  // kind_ is a plain pointer that shaper_ keeps alive, so the two must be replaced together.
  kind_ = static_cast<CAirbrushShaper*>(QueryAs<IShaper>(shaper_.get()).get());
  kind_->ReadStyle(settings_.get());
  tip_ = kind_->GetTip(settings_.get());
  // The cache knows a mask by its size alone, so it is emptied whenever the tip is fetched anew.
  cache_ = {};
  view_->StartEditorTimer(static_cast<std::int32_t>(sample_time_));
  spraying_ = true;
}

void CAirbrushEditor::OnStrokeReleased() {
  if (spraying_ && view_) view_->StopEditorTimer();
  spraying_ = false;
}

void CAirbrushEditor::DrawStrokeOutline(ui::DeviceContext& dc, const IPointList* points) {
  if (points) DrawPenDownRuns(dc, view_, *points);
}

void CAirbrushEditor::OnTimer() {
  if (!spraying_ || magnet_dragging_) {
    CPaintbrushEditor::OnTimer();
    return;
  }
  // Holds a reference to the editor so that it outlives whatever the sampling below sets off.
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  Guarded([&] {
    // Between the parts of a stroke set the pen is up; the record breaks
    // there too, so that its render joins nothing the spray did not.
    if (!button_down_) {
      const std::int32_t n = samples_ ? samples_->GetCount() : 0;
      // The pressure test records a pen-up only after a real sample, so repeated ticks in one gap
      // do not pile up markers.
      if (n > 0 && samples_->GetPressure(n - 1) >= 0.0) SampleStroke(FloorOf(last_point_), kPenUp);
      last_value_ = kPenUp;
      return;
    }
    SampleStroke(FloorOf(last_point_), held_pressure_);
  });
}

void CAirbrushEditor::StampDab(CoverageRows& target, IntPoint point, double level, double scale) {
  StampAirbrushDab(target, point, tip_.width, tip_.mask.data(), cache_, level, scale);
}

void CAirbrushEditor::DabWalk(CoverageRows& target, const IPointList& samples) {
  CPointListPtr walk = DabSegment(samples, 0, Kind().GetTipStep(tip_));
  for (std::int32_t i = 0; i < walk->GetCount(); ++i) {
    const double p = walk->GetPressure(i);
    double level = 1.0, scale = 1.0;
    // Bit 1 lets pressure shrink the dab and bit 2 lets it weaken the dab. With both set, pressure
    // 0.5 on a tip of 20 stamps a 10-pixel mask at half level. The floor of 0.004 just meets
    // StampAirbrushDab's lower limit for scale.
    if (variance_ & 1) scale = std::max(p, 0.004);
    if (variance_ & 2) level = p;
    StampDab(target, FloorOf(walk->GetPoint(i)), level, scale);
  }
}

void CAirbrushEditor::RenderStrokePart(double pressure, IntPoint pt) {
  if (!frame_ || !working_mask_ || !kind_) return;
  // No dab at a pen-up sample, nor towards one.
  if (IsPenUp(pressure) || IsPenUp(last_value_)) return;
  const bool continuous = continuous_ == 1;
  CPointListPtr seg(CreatePointList());
  // A continuous stroke starts the segment at the previous sample, so dabs fill the gap between
  // the two; otherwise the segment is one point and gets one dab.
  if (continuous) seg->Append(last_point_, 0.0, last_value_);
  seg->Append(RealPoint(pt.x, pt.y), 1.0, pressure);
  const IntRect frame_rect{0, 0, frame_->GetWidth(), frame_->GetHeight()};
  const IntRect rect = IntersectRect(Kind().GetDabBounds(*seg, tip_, 0, -1), frame_rect);

  {
    // The inner block ends the rows and the plane before PaintLive runs.
    MaskPlane plane = OpenMaskPlane(*working_mask_, kPictAccessWrite);
    CoverageRows rows(plane);
    if (continuous) {
      DabWalk(rows, *seg);
    } else {
      double level = 1.0, scale = 1.0;
      if (variance_ & 1) scale = std::max(pressure, 0.004);
      if (variance_ & 2) level = pressure;
      StampDab(rows, pt, level, scale);
    }
  }
  if (rect.IsEmpty()) return;
  painted_ = UnionRect(painted_, rect);
  PaintLive(rect);
}

}  // namespace mosaro
