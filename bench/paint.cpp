// Live painting with the paintbrush tool.
//
// paint_stroke: the live painting of a recorded 1,000-sample mouse stroke
// (a fixed-seed wander over 1920 x 1080, every event a sample, continuous,
// no pressure variance) with a 33-pixel soft circle tip through the Color
// Ink: the press and the 999 moves of the tool, each painting its part of
// the stroke at once. Against libmypaint 1.6 replaying the samples with
// mypaint_brush_stroke_to (radius 16.5, opaque, one atomic update per
// sample, as an event loop shows each part) on its fixed tiled surface.
// Checked first: within radius - 2 of the path both painted, beyond
// radius + 2 both untouched (except within 1.5 radii of the first and the
// last sample, where libmypaint's dab spacing starts and stops).
//
// paint_sample_frame: the time of one live sample (a move of the tool along
// a short stroke) on a 2000 x 1500 frame over that on a 200 x 150 frame, the
// same stroke in the top-left corner, the rounds on the two frames
// alternating: the work follows the dab, not the frame (plain ratio).
extern "C" {
#include <mypaint-brush.h>
}
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "mypaint_canvas.h"
#include "core/envelope_point_list.h"
#include "core/interfaces/editor.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/picture/picture.h"
#include "platform/plugins/plugin_loader.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/ink_registry.h"
#include "shapers/tests/test_host.h"
#include "strokes/brush_stroke_renderer.h"
#include "strokes/paintbrush_editor.h"
#include "strokes/stamp_cache.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/recording_view_site.h"

namespace mosaro {
namespace {

constexpr std::int32_t kW = 1920, kH = 1080;
constexpr std::int32_t kSamples = 1000;
constexpr std::int16_t kDiameter = 33;
constexpr double kRadius = kDiameter / 2.0;

// A mouse stroke: steps of 2..9 pixels that turn slowly, steering back to
// the middle near the edges (no sharp turns).
std::vector<IntPoint> MouseStroke(std::int32_t n, std::int32_t w, std::int32_t h, std::int32_t margin) {
  std::vector<IntPoint> points;
  std::uint32_t state = 34;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / double(1u << 24);
  };
  double x = w / 2.0, y = h / 2.0, heading = 0.3;
  for (std::int32_t i = 0; i < n; ++i) {
    points.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    double turn = (next() - 0.5) * 0.3;
    if (x < 2 * margin || x > w - 2 * margin || y < 2 * margin || y > h - 2 * margin) {
      const double home = std::atan2(h / 2.0 - y, w / 2.0 - x);
      turn += 0.15 * std::remainder(home - heading, 2 * 3.14159265358979);
    }
    heading += turn;
    const double step = 2.0 + 7.0 * next();
    x = std::clamp(x + step * std::cos(heading), double(margin), double(w - margin));
    y = std::clamp(y + step * std::sin(heading), double(margin), double(h - margin));
  }
  return points;
}

// The tool on a recording view of a document whose frame is black, painting
// through the Color Ink in green.
class Painter {
 public:
  Painter(std::int32_t w, std::int32_t h, IInkInstance* ink) {
    document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(w, h, 1, 0.1));
    document->engine->time_edit = time_edit.get();
    document->host = host.get();
    host->current_ink = ComPtr<IInkInstance>::Share(ink);
    host->settings.Reset(CreateSettingsTable());
    auto set = [&](const char* key, ISettingValue* value) { host->settings->SetValueAndRelease(key, value, nullptr); };
    set("color", CreateRGBValue(RGBColor(0, 255, 0)));
    CSettingsTablePtr ink_settings(CreateSettingsTable());
    ink_settings->SetValueAndRelease("intensity", CreateShortValue(255), nullptr);
    set("inkSettings", CreateTableValue(ink_settings));
    set("paintSampleType", CreateShortValue(0));
    set("paintContinuousStroke", CreateShortValue(1));
    set("paintPressureVariance", CreateShortValue(0));
    CreatePicture(kPictKindColor, w, h, frame.Out());
    ComPtr<IPictAccess> access;
    frame->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
    access->FillRect(0, 0, w, h, 0, 0, 0, 255);
    time_edit->frame_at = [this](double) {
      IPict* copy = nullptr;
      frame->Clone(&copy);
      return copy;
    };
  }
  // A new stroke: the tool attached and pressed at the first point.
  void Press(IntPoint p) {
    editor.Reset(CreatePaintbrushEditor());
    editor->BeginEdit(view.get());
    editor->OnButtonDown(p, kKeyLeftButton, 0, 1.0);
  }
  void MoveTo(IntPoint p) { editor->OnMouseMove(p, kKeyLeftButton, 1.0); }
  // The stroke is dropped: no object is made.
  void Drop() {
    editor->EndEdit(0);
    editor.Reset();
  }

  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("bench")};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<test::RecordingTimeEdit> time_edit{NewComObject<test::RecordingTimeEdit>()};
  ComPtr<test::RecordingViewSite> view{NewComObject<test::RecordingViewSite>(document.get(), 0.0)};
  ComPtr<IPict> frame;
  ComPtr<IEditor> editor;
};

// The Color Ink; while a canvas is given, each painted part is also copied
// onto it at its place in the frame (for the check, not while timing).
class KeepingInk final : public CComObject<IInkInstance, IStroke> {
 public:
  explicit KeepingInk(IInkInstance* ink) : ink_(ComPtr<IInkInstance>::Share(ink)), stroke_(QueryAs<IStroke>(ink)) {}
  HRESULT Apply(IPict* target, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, IPict* s,
                std::int32_t sx, std::int32_t sy, IPict* m, std::int32_t mx, std::int32_t my, IPict* f,
                std::int32_t fx, std::int32_t fy, std::int16_t flag) override {
    const HRESULT painted = ink_->Apply(target, x, y, w, h, s, sx, sy, m, mx, my, f, fx, fy, flag);
    if (canvas) canvas->CopyFrom(sx, sy, w, h, target, x, y);
    return painted;
  }
  HRESULT SetSettings(ISettingsTable* t) override { return ink_->SetSettings(t); }
  HRESULT Activate() override { return ink_->Activate(); }
  HRESULT Deactivate() override { return ink_->Deactivate(); }
  std::int32_t GetInfo(std::int16_t code, InkInfo* out) override { return ink_->GetInfo(code, out); }
  HRESULT Step(IntRect* r) override { return stroke_ ? stroke_->Step(r) : S_FALSE; }
  void Finish(IntRect* r) override {
    if (stroke_) stroke_->Finish(r);
  }
  void Flush(IUnknown* u) override {
    if (stroke_) stroke_->Flush(u);
  }
  std::int32_t GetResult() override { return 0; }

  ComPtr<IPict> canvas;

 private:
  ComPtr<IInkInstance> ink_;
  ComPtr<IStroke> stroke_;
};

class MyPaintStroke {
 public:
  MyPaintStroke() : brush_(mypaint_brush_new()) {
    mypaint_brush_from_defaults(brush_);
    mypaint_brush_set_base_value(brush_, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(float(kRadius)));
    mypaint_brush_set_base_value(brush_, MYPAINT_BRUSH_SETTING_HARDNESS, 0.5f);
    mypaint_brush_set_base_value(brush_, MYPAINT_BRUSH_SETTING_OPAQUE, 1.0f);
    // The dabs on the samples' path: no smoothing, no jitter.
    for (MyPaintBrushSetting off : {MYPAINT_BRUSH_SETTING_SLOW_TRACKING_PER_DAB, MYPAINT_BRUSH_SETTING_SLOW_TRACKING,
                                    MYPAINT_BRUSH_SETTING_TRACKING_NOISE, MYPAINT_BRUSH_SETTING_OFFSET_BY_RANDOM,
                                    MYPAINT_BRUSH_SETTING_OFFSET_BY_SPEED, MYPAINT_BRUSH_SETTING_RADIUS_BY_RANDOM})
      mypaint_brush_set_base_value(brush_, off, 0.0f);
    mypaint_brush_set_base_value(brush_, MYPAINT_BRUSH_SETTING_COLOR_S, 1.0f);
    mypaint_brush_set_base_value(brush_, MYPAINT_BRUSH_SETTING_COLOR_V, 1.0f);
    mypaint_brush_set_base_value(brush_, MYPAINT_BRUSH_SETTING_COLOR_H, 1.0f / 3.0f);
  }
  ~MyPaintStroke() { mypaint_brush_unref(brush_); }
  void Paint(const std::vector<IntPoint>& points) {
    MyPaintSurface* s = canvas_.Surface();
    mypaint_brush_reset(brush_);
    mypaint_brush_new_stroke(brush_);
    for (const IntPoint& p : points) {
      mypaint_surface_begin_atomic(s);
      // The pixel p is the square from p to p + 1.
      mypaint_brush_stroke_to(brush_, s, p.x + 0.5f, p.y + 0.5f, 1.0f, 0.0f, 0.0f, 0.01);
      MyPaintRectangle roi;
      mypaint_surface_end_atomic(s, &roi);
    }
  }
  double Alpha(std::int32_t x, std::int32_t y) const { return canvas_.Pixel(x, y)[3]; }

 private:
  bench::MyPaintCanvas canvas_{kW, kH};
  MyPaintBrush* brush_;
};

double SegmentDistance(double px, double py, IntPoint a, IntPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = dx * dx + dy * dy;
  double u = len > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len : 0.0;
  u = std::clamp(u, 0.0, 1.0);
  return std::hypot(px - a.x - u * dx, py - a.y - u * dy);
}

// The distance of each pixel centre to the path (samples at pixel centres),
// for pixels within reach of it; a large value elsewhere.
std::vector<float> PathDistances(const std::vector<IntPoint>& points, std::int32_t w, std::int32_t h, int reach) {
  std::vector<float> d(static_cast<std::size_t>(w) * h, 1e9f);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const IntPoint a = points[i], b = points[i + 1 < points.size() ? i + 1 : i];
    const std::int32_t x0 = std::max(0, std::min(a.x, b.x) - reach), x1 = std::min(w - 1, std::max(a.x, b.x) + reach);
    const std::int32_t y0 = std::max(0, std::min(a.y, b.y) - reach), y1 = std::min(h - 1, std::max(a.y, b.y) + reach);
    for (std::int32_t y = y0; y <= y1; ++y)
      for (std::int32_t x = x0; x <= x1; ++x) {
        float& v = d[static_cast<std::size_t>(y) * w + x];
        v = std::min(v, static_cast<float>(SegmentDistance(x, y, a, b)));
      }
  }
  return d;
}

ComPtr<IInkInstance> LoadColorInk(ComPtr<CInkRegistry>& registry) {
  registry.Reset(CreateInkRegistry(std::make_shared<test::TestHost>()));
  bool loaded = true;
  LoadPlugins(registry.get(), std::string(MOSARO_BINARY_DIR) + "/lib/mosaro", "*.ink",
              [&](const std::string&) { loaded = false; });
  return loaded ? ComPtr<IInkInstance>(registry->CreateInk("Color Ink")) : ComPtr<IInkInstance>();
}

int PaintStroke(IInkInstance* color_ink) {
  const std::vector<IntPoint> stroke = MouseStroke(kSamples, kW, kH, 40);
  ComPtr<KeepingInk> ink(NewComObject<KeepingInk>(color_ink));
  Painter painter(kW, kH, ink.get());
  auto run_ours = [&] {
    painter.Press(stroke[0]);
    for (std::size_t i = 1; i < stroke.size(); ++i) painter.MoveTo(stroke[i]);
    painter.Drop();
  };
  MyPaintStroke theirs;
  auto run_theirs = [&] { theirs.Paint(stroke); };
  painter.frame->Clone(ink->canvas.Out());
  run_ours();
  run_theirs();
  ComPtr<IPictAccess> access;
  ink->canvas->OpenAccess(kPictKindColor, kPictAccessRead, access.Out());
  ink->canvas.Reset();
  const std::vector<float> distance = PathDistances(stroke, kW, kH, kDiameter);
  for (std::int32_t y = 0; y < kH; ++y) {
    const std::uint8_t* row = access->GetRunPointer(0, y, kW);
    for (std::int32_t x = 0; x < kW; ++x) {
      const float d = distance[static_cast<std::size_t>(y) * kW + x];
      if (d > kRadius - 2.0 && d < kRadius + 2.0) continue;
      // libmypaint's dabs start and stop up to half a radius away from the
      // first and the last sample.
      if (std::hypot(x - stroke.back().x, y - stroke.back().y) < 1.5 * kRadius + 2.0 ||
          std::hypot(x - stroke.front().x, y - stroke.front().y) < 1.5 * kRadius + 2.0)
        continue;
      const bool inside = d <= kRadius - 2.0;
      const bool ours_painted = row[4 * x + 1] != 0;
      const bool theirs_painted = theirs.Alpha(x, y) > 0.0;
      if (ours_painted != inside || theirs_painted != inside) {
        bench::ReportMismatch("paint_stroke", "pixel " + std::to_string(x) + "," + std::to_string(y) + " at " +
                                                  std::to_string(d) + " ours " + std::to_string(ours_painted) +
                                                  " theirs " + std::to_string(theirs_painted));
        return 1;
      }
    }
  }
  const bench::PairedSeconds s = bench::TimePaired(run_ours, run_theirs);
  bench::ReportRatio("paint_stroke", s, 1, omp_get_max_threads(),
                     "libmypaint 1.6 mypaint_brush_stroke_to, radius 16.5, fixed tiled surface, one atomic update "
                     "per sample, its tiles on OpenMP threads");
  return 0;
}

// The time of one move: the moves of a 200-sample stroke timed together
// (the press and the drop are not).
double SecondsPerMove(Painter& painter, const std::vector<IntPoint>& stroke) {
  painter.Press(stroke[0]);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 1; i < stroke.size(); ++i) painter.MoveTo(stroke[i]);
  const auto end = std::chrono::steady_clock::now();
  painter.Drop();
  return std::chrono::duration<double>(end - start).count() / (stroke.size() - 1);
}

int PaintSampleFrame(IInkInstance* ink) {
  const std::vector<IntPoint> stroke = MouseStroke(200, 200, 150, 20);
  Painter big(2000, 1500, ink), small(200, 150, ink);
  // The rounds on the two frames alternate (and which goes first), so both
  // see the same machine load; the first round of each only warms up.
  std::vector<double> big_rounds, small_rounds;
  for (int r = 0; r < 32; ++r) {
    const bool big_first = r % 2 == 0;
    const double first = SecondsPerMove(big_first ? big : small, stroke);
    const double second = SecondsPerMove(big_first ? small : big, stroke);
    if (r < 2) continue;
    big_rounds.push_back(big_first ? first : second);
    small_rounds.push_back(big_first ? second : first);
  }
  const double big_seconds = bench::Median(big_rounds), small_seconds = bench::Median(small_rounds);
  bench::ReportPlainRatio("paint_sample_frame", big_seconds / small_seconds,
                          "one live sample on 2000x1500 over 200x150: " + std::to_string(big_seconds) + " s / " +
                              std::to_string(small_seconds) + " s");
  return 0;
}

}  // namespace
}  // namespace mosaro

int main() {
  using namespace mosaro;
  InstallBrushStrokeRenderer([] { return std::int16_t{1}; });
  SetStampCacheMaker(&StrokesStampCacheMaker());
  static const CEnvelopePointList soft{{0.0f, 0.0f}, {1.0f, 1.0f}};
  SetCurrentBrushSource([] { return BrushTipShape{kBrushTipCircle, kDiameter, 0, &soft}; });
  ComPtr<CInkRegistry> registry;
  ComPtr<IInkInstance> ink = LoadColorInk(registry);
  if (!ink) {
    bench::ReportMismatch("paint_stroke", "the Color Ink did not load");
    return 1;
  }
  int failures = PaintStroke(ink.get());
  failures += PaintSampleFrame(ink.get());
  SetCurrentBrushSource(nullptr);
  return failures ? 1 : 0;
}
