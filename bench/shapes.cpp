// The vector shapes against cairo on the same geometry.
//
// shape_mask: the masks the shape kinds make at antialias level 2 in a
// 512 x 512 frame (their own path: outline, closing side, renderer) of a
// filled 240-point ellipse, a filled 5-point star, and the ellipse outlined
// with a 9-pixel hard circle tip, against cairo 1.16 filling (even-odd) and
// stroking (width 9, round caps and joins) the same outlines into A8
// surfaces. Checked first: pixels whose 3 x 3 block lies wholly inside or
// outside (by the distance of the pixel centre from the outline, or from the
// stroked centre line, with one pixel more for the stroke: our dabs sit on
// whole pixels) are 255 / 0 ours and >= 250 / <= 5 theirs; coverage within
// 0.5 %.
//
// shape_render: a filled 1200 x 900 ellipse rendered through the Color Ink
// onto a 1920 x 1080 frame, against cairo filling the path with the colour
// OVER an ARGB32 surface. Checked first: inside pixels equal the colour,
// outside pixels are untouched, coverage within 0.5 %.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/envelope_point_list.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/picture/picture.h"
#include "platform/plugins/plugin_loader.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/ink_registry.h"
#include "shapers/tests/test_host.h"
#include "shapes/shape_kinds.h"
#include "shapes/shape_paint.h"
#include "strokes/brush_stroke_renderer.h"
#include "strokes/stamp_cache.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"

namespace mosaro {
namespace {

// A kind whose mask can be asked for on its own.
template <class Kind>
class Exposed final : public Kind {
 public:
  using Kind::RenderShapeMask;
};

// A shape record in frame mode at time 0, its points about the centre.
struct Shape {
  CSettingsTablePtr record;
  ComPtr<test::RecordingObjectInstance> object;
};

// Builds the settings record and the object that reads it. The points are relative to the centre,
// which the path carries, so the shape lands at points + centre, the same sum Placed forms for the
// reference outline. The callers pass style 1 for a filled shape and 0 for an outlined one.
Shape MakeShape(IShaper* shaper, const IPointList& points, RealPoint centre, const char* style_key,
                std::int16_t style) {
  Shape s;
  s.record.Reset(CreateSettingsTable());
  auto set = [&](const char* key, ISettingValue* value) { s.record->SetValueAndRelease(key, value, nullptr); };
  set("timeMode", CreateShortValue(0));
  set("time", CreateDoubleValue(0.0));
  set("points", CreatePointListValue(points.CopyRange(0, -1)));
  CPointListPtr path(CreatePointList());
  path->Append(centre, 0.0, 0.0);
  path->Append(centre, 0.0, 0.0);
  set("path", CreatePointListValue(path));
  set(style_key, CreateShortValue(style));
  set("color", CreateRGBValue(RGBColor(0, 255, 0)));
  // Full intensity lets the check in ShapeRender demand exactly 0, 255, 0 inside the ellipse.
  CSettingsTablePtr ink(CreateSettingsTable());
  ink->SetValueAndRelease("intensity", CreateShortValue(255), nullptr);
  set("inkSettings", CreateTableValue(ink));
  s.object.Reset(NewComObject<test::RecordingObjectInstance>());
  s.object->Init(s.record, 1, shaper, nullptr);
  return s;
}

struct Host {
  Host(std::int32_t w, std::int32_t h) {
    document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(w, h, 1, 0.1));
    document->host = host.get();
  }
  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("bench")};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
};

std::vector<RealPoint> Placed(const IPointList& points, RealPoint centre) {
  std::vector<RealPoint> out;
  for (std::int32_t i = 0; i < points.GetCount(); ++i) out.push_back(points.GetPoint(i) + centre);
  return out;
}

double SegmentDistance(RealPoint p, RealPoint a, RealPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = dx * dx + dy * dy;
  double u = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0.0;
  u = std::clamp(u, 0.0, 1.0);
  return std::hypot(p.x - a.x - u * dx, p.y - a.y - u * dy);
}

// Even-odd test: in flips at each side that a ray from p toward larger x crosses. Cairo is given
// the same fill rule, so both agree on outlines that cross themselves.
bool Inside(RealPoint p, const std::vector<RealPoint>& poly) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const RealPoint a = poly[i], b = poly[j];
    // A side counts only when exactly one of its ends has a y greater than p's. An end at exactly
    // p's height counts as not greater, so an outline passing through that point is counted once.
    // A horizontal side fails this first test, so the division never meets b.y - a.y = 0.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// 1 wholly inside, 0 wholly outside, 2 neither, for each pixel of w x h.
std::vector<std::uint8_t> Classes(const std::vector<RealPoint>& poly, std::int32_t w, std::int32_t h,
                                  double half_width) {
  // Distance from a pixel centre to the corner of its 3 x 3 block, 1.5 x sqrt(2) or about 2.12. An
  // outline farther away than this cannot touch the block, so the whole block lies on one side.
  constexpr double kBlock = 1.5 * 1.4142135623730951;
  std::vector<std::uint8_t> classes(static_cast<std::size_t>(w) * h, 2);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const RealPoint p{x + 0.5, y + 0.5};
      double d = 1e300;
      // The modulo adds the closing side from the last point to the first. Each pixel tries each
      // side, in ShapeRender 1920 x 1080 x 240 or about 498 million distances, so this is kept out
      // of the timed work.
      for (std::size_t i = 0; i < poly.size(); ++i) d = std::min(d, SegmentDistance(p, poly[i], poly[(i + 1) % poly.size()]));
      std::uint8_t c = 2;
      if (half_width > 0) {
        // For the 9-pixel stroke half_width is 4.5 and slack about 3.12: less than 1.38 from the
        // centre line is inside, more than 7.62 is outside, and the band between is left to the
        // coverage test. A stroke with half_width no larger than slack would have no inside pixels
        // at all.
        const double slack = kBlock + 1.0;
        if (d < half_width - slack) c = 1;
        if (d > half_width + slack) c = 0;
      } else if (d > kBlock) {
        c = Inside(p, poly) ? 1 : 0;
      }
      classes[static_cast<std::size_t>(y) * w + x] = c;
    }
  return classes;
}

// Needs at least one point. Closing the path gives a stroke a join at the first point instead of
// two caps.
void CairoPath(cairo_t* cr, const std::vector<RealPoint>& poly) {
  cairo_move_to(cr, poly[0].x, poly[0].y);
  for (std::size_t k = 1; k < poly.size(); ++k) cairo_line_to(cr, poly[k].x, poly[k].y);
  cairo_close_path(cr);
}

// --- shape_mask -------------------------------------------------------------

constexpr std::int32_t kS = 512;

struct MaskCase {
  const char* what;
  ComPtr<IShaper> shaper;
  Shape shape;
  std::vector<RealPoint> outline;
  // Half the stroke width in pixels. It selects fill or stroke for cairo and sets the bands in
  // Classes, while our side follows the style in the record, so the two must be chosen together.
  double half_width;  // 0: filled
  // The kind's own mask of the shape, and its bounds.
  std::function<ComPtr<IPict>(IntRect*)> mask;
};

template <class Kind>
MaskCase MakeMaskCase(const char* what, IMovieDocument* document, const IPointList& points, RealPoint centre,
                      const char* key, std::int16_t style, double half_width) {
  ComPtr<IShaper> shaper = CShaper::NewShaper<Exposed<Kind>>();
  QueryAs<IShaperEdit>(shaper.get())->SetHost(document, 1);
  Shape shape = MakeShape(shaper, points, centre, key, style);
  // The downcast holds because the shaper was just made as Exposed<Kind>, the class that makes
  // RenderShapeMask public.
  auto* kind = static_cast<Exposed<Kind>*>(static_cast<CShaper*>(shaper.get()));
  ISettingsTable* record = shape.record;
  IObjectInstance* object = shape.object.get();
  // The captures are plain pointers that own nothing. They stay valid because the shaper and the
  // shape move into the same MaskCase, and moving a smart pointer does not move the object it
  // points to. The function must not outlive its case.
  auto mask = [kind, record, object](IntRect* bounds) {
    return kind->RenderShapeMask(record, 0.0, object, {0, 0, kS, kS}, bounds);
  };
  return {what, std::move(shaper), std::move(shape), Placed(points, centre), half_width, mask};
}

int ShapeMask() {
  Host host(kS, kS);
  // Both points are at 1.0, so the envelope is flat. The brush source below holds it by reference
  // and is therefore cleared before this function returns.
  CEnvelopePointList flat{{0.0f, 1.0f}, {1.0f, 1.0f}};
  SetStampCacheMaker(&StrokesStampCacheMaker());
  SetCurrentBrushSource([&flat] { return BrushTipShape{kBrushTipCircle, 9, 0, &flat}; });
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  renderer->SetAntialiasLevel(2);

  const RealPoint centre{256, 256};
  // Placed at (256, 256) the ellipse spans 40 to 472 across and 66 to 446 down, and the star's box
  // 20 to 492, so even with 4.5 pixels of stroke outside the ellipse everything fits the 512 x 512
  // frame.
  CPointListPtr ellipse = MakeEllipsePoints({-216, -190}, {216, 190}, 240);
  CPointListPtr star = MakeStarPoints({-236, -236}, {236, 236}, 5, 40, false);
  std::vector<MaskCase> cases;
  cases.push_back(MakeMaskCase<CEllipseShaper>("filled ellipse", host.document, *ellipse, centre,
                                               "ellipsePaintStyle", 1, 0.0));
  cases.push_back(
      MakeMaskCase<CStarShaper>("filled star", host.document, *star, centre, "starPaintStyle", 1, 0.0));
  cases.push_back(MakeMaskCase<CEllipseShaper>("outlined ellipse", host.document, *ellipse, centre,
                                               "ellipsePaintStyle", 0, 4.5));

  // Zeroed, so pixels outside a mask's bounds count as uncovered. If no mask comes back the buffer
  // stays zero and the check fails at the first inside pixel.
  std::vector<std::vector<std::uint8_t>> ours(cases.size(), std::vector<std::uint8_t>(kS * kS));
  auto run_ours = [&](bool keep) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      IntRect bounds;
      ComPtr<IPict> mask = cases[i].mask(&bounds);
      if (!keep || !mask) continue;
      // The mask is read from its own (0, 0) and written at the corner of the clipped bounds: with
      // bounds starting at column 30 and row 50, mask row 0 goes to frame row 50 from column 30
      // on.
      const IntRect clip = IntersectRect(bounds, {0, 0, kS, kS});
      ComPtr<IPictAccess> access;
      mask->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out());
      for (std::int32_t y = 0; y < clip.Height(); ++y)
        std::memcpy(&ours[i][static_cast<std::size_t>(clip.top + y) * kS + clip.left],
                    access->GetRunPointer(0, y, clip.Width()), clip.Width());
    }
  };
  std::vector<cairo_surface_t*> surfaces;
  for (std::size_t i = 0; i < cases.size(); ++i) surfaces.push_back(cairo_image_surface_create(CAIRO_FORMAT_A8, kS, kS));
  auto run_cairo = [&] {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      cairo_surface_t* s = surfaces[i];
      // The surfaces are reused, and drawing over the last result would raise the partly covered
      // edge pixels, so each run starts from zero. Clearing goes by stride, which may exceed the
      // width. Writing to the data directly needs the flush before and the dirty mark after.
      cairo_surface_flush(s);
      std::memset(cairo_image_surface_get_data(s), 0, static_cast<std::size_t>(cairo_image_surface_get_stride(s)) * kS);
      cairo_surface_mark_dirty(s);
      cairo_t* cr = cairo_create(s);
      CairoPath(cr, cases[i].outline);
      if (cases[i].half_width > 0) {
        cairo_set_line_width(cr, 2 * cases[i].half_width);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
      } else {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
      }
      cairo_destroy(cr);
      cairo_surface_flush(s);
    }
  };
  run_ours(true);
  run_cairo();
  int status = 0;
  for (std::size_t i = 0; i < cases.size() && status == 0; ++i) {
    const std::vector<std::uint8_t> classes = Classes(cases[i].outline, kS, kS, cases[i].half_width);
    const std::uint8_t* data = cairo_image_surface_get_data(surfaces[i]);
    const int stride = cairo_image_surface_get_stride(surfaces[i]);
    double our_total = 0, their_total = 0;
    for (std::int32_t y = 0; y < kS && status == 0; ++y)
      for (std::int32_t x = 0; x < kS; ++x) {
        const std::uint8_t a = ours[i][static_cast<std::size_t>(y) * kS + x];
        const std::uint8_t b = data[y * stride + x];
        our_total += a;
        their_total += b;
        const std::uint8_t c = classes[static_cast<std::size_t>(y) * kS + x];
        // Well clear of the outline our value must be exact, while cairo's may be off by 5. Class
        // 2 pixels count only in the totals.
        if ((c == 1 && (a != 255 || b < 250)) || (c == 0 && (a != 0 || b > 5))) {
          bench::ReportMismatch("shape_mask", std::string(cases[i].what) + " pixel " + std::to_string(x) + "," +
                                                  std::to_string(y) + " ours " + std::to_string(a) + " theirs " +
                                                  std::to_string(b));
          // The break leaves only this row; the nonzero status ends the two outer loops.
          status = 1;
          break;
        }
      }
    // Catches what the pixel test skips, such as an edge that is too wide, because the edge pixels
    // enter both sums.
    if (status == 0 && std::abs(our_total - their_total) > 0.005 * their_total) {
      bench::ReportMismatch("shape_mask", std::string(cases[i].what) + " coverage " + std::to_string(our_total) +
                                              " against " + std::to_string(their_total));
      status = 1;
    }
  }
  if (status == 0) {
    const bench::PairedSeconds seconds = bench::TimePaired([&] { run_ours(false); }, run_cairo);
    bench::ReportRatio("shape_mask", seconds, 1, 1, "cairo 1.16 A8 fill even-odd and stroke width 9, round");
  }
  for (cairo_surface_t* s : surfaces) cairo_surface_destroy(s);
  SetCurrentBrushSource(nullptr);
  return status;
}

// --- shape_render -----------------------------------------------------------

constexpr std::int32_t kW = 1920, kH = 1080;

int ShapeRender() {
  Host host(kW, kH);
  ComPtr<CInkRegistry> registry(CreateInkRegistry(std::make_shared<test::TestHost>()));
  bool loaded = true;
  LoadPlugins(registry.get(), std::string(MOSARO_BINARY_DIR) + "/lib/mosaro", "*.ink",
              [&](const std::string&) { loaded = false; });
  host.host->current_ink.Reset(registry->CreateInk("Color Ink"));
  if (!loaded || !host.host->current_ink) {
    bench::ReportMismatch("shape_render", "the Color Ink did not load");
    return 1;
  }
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  renderer->SetAntialiasLevel(2);
  ComPtr<IShaper> shaper = CShaper::NewShaper<CEllipseShaper>();
  QueryAs<IShaperEdit>(shaper.get())->SetHost(host.document, 1);
  const RealPoint centre{960, 540};
  CPointListPtr ellipse = MakeEllipsePoints({-600, -450}, {600, 450}, 240);
  Shape shape = MakeShape(shaper, *ellipse, centre, "ellipsePaintStyle", 1);
  const std::vector<RealPoint> outline = Placed(*ellipse, centre);

  ComPtr<IPict> frame;
  CreatePicture(kPictKindColor, kW, kH, frame.Out());
  {
    ComPtr<IPictAccess> access;
    frame->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
    // Opaque black under a green shape: green starts at 0, so after one render it equals the
    // coverage, and alpha stays 255.
    access->FillRect(0, 0, kW, kH, 0, 0, 0, 255);
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  // The ComPtr takes the stroke that Render returns and releases it at once, so repeated runs do
  // not pile strokes up.
  auto run_ours = [&] { ComPtr<IStroke>(shaper->Render(frame, shape.object, 0.0)); };
  auto run_cairo = [&] {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 1, 0, 1);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    CairoPath(cr, outline);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  };
  // Exactly one run each before the check: another would blend the edge pixels a second time and
  // raise the totals.
  run_ours();
  run_cairo();

  // Green carries the coverage on both sides (cairo's ARGB32 is B, G, R, A
  // in memory, ours R, G, B, A).
  const std::vector<std::uint8_t> classes = Classes(outline, kW, kH, 0.0);
  ComPtr<IPictAccess> access;
  frame->OpenAccess(kPictKindColor, kPictAccessRead, access.Out());
  const std::uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  double our_total = 0, their_total = 0;
  int status = 0;
  for (std::int32_t y = 0; y < kH && status == 0; ++y) {
    const std::uint8_t* row = access->GetRunPointer(0, y, kW);
    for (std::int32_t x = 0; x < kW; ++x) {
      const std::uint8_t* a = row + 4 * x;
      const std::uint8_t* b = data + y * stride + 4 * x;
      our_total += a[1];
      their_total += b[1];
      const std::uint8_t c = classes[static_cast<std::size_t>(y) * kW + x];
      const bool ours_ok = c == 1   ? a[0] == 0 && a[1] == 255 && a[2] == 0 && a[3] == 255
                           : c == 0 ? a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 255
                                    : true;
      const bool theirs_ok = c == 1 ? b[1] == 255 && b[0] == 0 && b[2] == 0 : c == 0 ? b[1] == 0 : true;
      if (!ours_ok || !theirs_ok) {
        bench::ReportMismatch("shape_render", "pixel " + std::to_string(x) + "," + std::to_string(y) + " ours " +
                                                  std::to_string(a[1]) + " theirs " + std::to_string(b[1]));
        status = 1;
        break;
      }
    }
  }
  if (status == 0 && std::abs(our_total - their_total) > 0.005 * their_total) {
    bench::ReportMismatch("shape_render",
                          "coverage " + std::to_string(our_total) + " against " + std::to_string(their_total));
    status = 1;
  }
  // The read access ends before the timed runs write to the frame again.
  access.Release();
  if (status == 0) {
    const bench::PairedSeconds seconds = bench::TimePaired(run_ours, run_cairo);
    bench::ReportRatio("shape_render", seconds, 1, 1, "cairo 1.16 ARGB32 fill OVER, even-odd");
  }
  cairo_surface_destroy(surface);
  return status;
}

}  // namespace
}  // namespace mosaro

int main() {
  mosaro::InstallBrushStrokeRenderer([] { return std::int16_t{1}; });
  int failures = mosaro::ShapeMask();
  // The second part runs even when the first fails; either failure gives exit code 1.
  failures += mosaro::ShapeRender();
  return failures ? 1 : 0;
}
