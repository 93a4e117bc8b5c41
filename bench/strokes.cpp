// The stroke renderer against public rasterisers on the same input.
//
// stamp_dabs: 10,000 hard round dabs (flat profile; diameters 9, 33 and 65 in
// turn; a fixed-seed walk over a 1920 x 1080 mask, some dabs over its edges)
// max-combined by StampTipAlongPath, against libmypaint's
// mypaint_surface_draw_dab (hardness 1, opaque) on its fixed tiled surface
// with the same centres. Checked first: pixels more than 1 pixel inside a dab
// are full in both, pixels more than 1 pixel outside every dab empty in both.
//
// soft_dabs: 10,000 soft round dabs of one size (radius 20: a 40-pixel
// circle tip whose profile is 1 - (1 - t)^2, t = 1 at the centre, what
// libmypaint's hardness 0.5 gives) on the same walk, painted in orange at
// opacity 0.8 onto a transparent 1920 x 1080 RGBA picture as a paint stroke
// is: StampTipAlongPath max-combines the dabs into the stroke's mask and the
// Color Ink lays the colour through it at intensity 204 over the stroke's
// bounds; against mypaint_surface_draw_dab (radius 20, hardness 0.5, opaque
// 0.8), which composites each dab onto its 16-bit surface. Checked first on
// 16 x 9 dabs apart from one another (where max-combining and compositing
// agree): every pixel of both within 3 % in alpha and colour.
//
// mask_fill: RenderPolygonMask at level 2 of a 1,000-vertex star (fixed
// seed) and of a pentagram, 1920 x 1080, even-odd, against the faster of
// cairo (A8 surface) and FreeType's FT_Outline_Render (grey, even-odd flag).
// Checked first: pixels whose 3 x 3 block lies wholly inside or outside are
// 255 / 0 ours and >= 250 / <= 5 theirs; total coverage within 0.5 %.
#include <cairo.h>
#include <omp.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "bench_support.h"
#include "mypaint_canvas.h"
#include "inks/color_ink.h"
#include "core/envelope_point_list.h"
#include "core/point_list.h"
#include "platform/picture/picture.h"
#include "shapers/brush_tip_picture.h"
#include "strokes/brush_stroke_renderer.h"
#include "strokes/paintbrush_shaper.h"
#include "strokes/path_stamping.h"
#include "strokes/stamp_cache.h"

namespace mosaro {
namespace {

constexpr std::int32_t kW = 1920, kH = 1080;
constexpr std::int32_t kDabs = 10'000;
constexpr std::int16_t kDiameters[3] = {9, 33, 65};

struct Dab {
  std::int32_t x, y, d;
};

std::vector<Dab> Walk() {
  std::vector<Dab> dabs;
  std::uint32_t state = 33;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  std::int32_t x = kW / 2, y = kH / 2;
  for (std::int32_t i = 0; i < kDabs; ++i) {
    x = std::clamp(x + static_cast<std::int32_t>(next() % 61) - 30, -20, kW + 20);
    y = std::clamp(y + static_cast<std::int32_t>(next() % 61) - 30, -20, kH + 20);
    dabs.push_back({x, y, kDiameters[i % 3]});
  }
  return dabs;
}

// --- stamp_dabs -------------------------------------------------------------

class OurDabs {
 public:
  explicit OurDabs(const std::vector<Dab>& dabs) {
    SetStampCacheMaker(&StrokesStampCacheMaker());
    for (int k = 0; k < 3; ++k) {
      tips_[k] = CreateBrushTip({kBrushTipCircle, kDiameters[k], 0, &flat_});
      paths_[k].Reset(CreatePointList());
    }
    // The sample's pixel is floor(x): a quarter pixel in stays on it.
    for (const Dab& dab : dabs) {
      const int k = dab.d == kDiameters[0] ? 0 : dab.d == kDiameters[1] ? 1 : 2;
      paths_[k]->Append({dab.x + 0.25, dab.y + 0.25}, 0.0, 1.0);
    }
    CreatePicture(kPictKindMatte, kW, kH, mask_.Out());
  }
  void Stamp() {
    for (int k = 0; k < 3; ++k) StampTipAlongPath(*mask_, {}, *paths_[k], 0, paths_[k]->GetCount(), *tips_[k]);
  }
  std::uint8_t At(std::int32_t x, std::int32_t y) {
    if (!access_) mask_->OpenAccess(kPictKindMatte, kPictAccessRead, access_.Out());
    return *access_->GetPixelPointer(x, y);
  }

 private:
  CEnvelopePointList flat_{{0.0f, 1.0f}, {1.0f, 1.0f}};
  ComPtr<IBrushTip> tips_[3];
  CPointListPtr paths_[3];
  ComPtr<IPict> mask_;
  ComPtr<IPictAccess> access_;
};

// libmypaint stamping the dabs on a canvas of its own, each through `draw`
// (the surface and the dab).
template <class Draw>
class TheirDabs {
 public:
  TheirDabs(const std::vector<Dab>& dabs, Draw draw) : dabs_(dabs), draw_(draw) {}
  void Stamp() {
    MyPaintSurface* s = canvas_.Surface();
    mypaint_surface_begin_atomic(s);
    for (const Dab& dab : dabs_) draw_(s, dab);
    MyPaintRectangle roi;
    mypaint_surface_end_atomic(s, &roi);
  }
  // Red, green, blue and alpha 0..1 of a pixel.
  std::array<double, 4> At(std::int32_t x, std::int32_t y) const { return canvas_.Pixel(x, y); }

 private:
  std::vector<Dab> dabs_;
  Draw draw_;
  bench::MyPaintCanvas canvas_{kW, kH};
};

// Hard white dabs of the stamp walk.
auto TheirHardDabs(const std::vector<Dab>& dabs) {
  // The disc of an odd diameter d about pixel p has its centre at p + 0.5.
  return TheirDabs(dabs, [](MyPaintSurface* s, const Dab& dab) {
    mypaint_surface_draw_dab(s, dab.x + 0.5f, dab.y + 0.5f, dab.d * 0.5f, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0);
  });
}

int StampDabs() {
  const std::vector<Dab> dabs = Walk();
  OurDabs ours(dabs);
  auto theirs = TheirHardDabs(dabs);
  ours.Stamp();
  theirs.Stamp();
  // 1 deep inside some dab, 2 near one, 0 more than a pixel outside all.
  std::vector<std::uint8_t> zone(static_cast<std::size_t>(kW) * kH, 0);
  for (const Dab& dab : dabs) {
    const double r = dab.d * 0.5, cx = dab.x + 0.5, cy = dab.y + 0.5;
    const std::int32_t reach = dab.d / 2 + 3;
    for (std::int32_t y = std::max(0, dab.y - reach); y < std::min(kH, dab.y + reach + 1); ++y)
      for (std::int32_t x = std::max(0, dab.x - reach); x < std::min(kW, dab.x + reach + 1); ++x) {
        const double dist = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        std::uint8_t& z = zone[static_cast<std::size_t>(y) * kW + x];
        if (dist < r - 1.0) z = 1;
        else if (dist <= r + 1.0 && z != 1) z = 2;
      }
  }
  for (std::int32_t y = 0; y < kH; ++y)
    for (std::int32_t x = 0; x < kW; ++x) {
      const std::uint8_t z = zone[static_cast<std::size_t>(y) * kW + x];
      if (z == 2) continue;
      const bool in = z == 1;
      const std::uint8_t a = ours.At(x, y);
      const double b = theirs.At(x, y)[3];
      if (in ? (a != 255 || b < 0.999) : (a != 0 || b > 0.001)) {
        bench::ReportMismatch("stamp_dabs", "pixel " + std::to_string(x) + "," + std::to_string(y) + " ours " +
                                                std::to_string(a) + " theirs " + std::to_string(b));
        return 1;
      }
    }
  const bench::PairedSeconds s = bench::TimePaired([&] { ours.Stamp(); }, [&] { theirs.Stamp(); });
  // libmypaint processes the tiles of a batch on its OpenMP threads.
  bench::ReportRatio("stamp_dabs", s, 1, omp_get_max_threads(),
                     "libmypaint 1.6 mypaint_surface_draw_dab, fixed tiled surface, its tiles on OpenMP threads");
  return 0;
}

// --- soft_dabs --------------------------------------------------------------

constexpr std::int16_t kSoftDiameter = 40;
constexpr float kSoftRadius = 20.0f, kSoftOpacity = 0.8f;
constexpr std::uint8_t kOrange[3] = {255, 128, 0};

// The dabs of the walk, all of one size.
std::vector<Dab> SoftWalk() {
  std::vector<Dab> dabs = Walk();
  for (Dab& dab : dabs) dab.d = kSoftDiameter;
  return dabs;
}

// 16 x 9 dabs on a grid of 120 pixels: none touches another.
std::vector<Dab> SoftGrid() {
  std::vector<Dab> dabs;
  for (std::int32_t j = 0; j < 9; ++j)
    for (std::int32_t i = 0; i < 16; ++i) dabs.push_back({60 + 120 * i, 60 + 120 * j, kSoftDiameter});
  return dabs;
}

// The profile of libmypaint's hardness 0.5 at t = 1 - distance / radius.
CEnvelopePointList SoftProfile() {
  CEnvelopePointList profile;
  constexpr int kSteps = 32;
  for (int k = 0; k <= kSteps; ++k) {
    const float t = static_cast<float>(k) / kSteps;
    profile.Add({t, 1.0f - (1.0f - t) * (1.0f - t)});
  }
  return profile;
}

class OurSoftDabs {
 public:
  explicit OurSoftDabs(const std::vector<Dab>& dabs) : profile_(SoftProfile()) {
    SetStampCacheMaker(&StrokesStampCacheMaker());
    tip_ = CreateBrushTip({kBrushTipCircle, kSoftDiameter, 0, &profile_});
    path_.Reset(CreatePointList());
    for (const Dab& dab : dabs) path_->Append({dab.x + 0.25, dab.y + 0.25}, 0.0, 1.0);
    bounds_ = IntersectRect(GetStrokeBounds(*path_, *tip_, 0, -1), IntRect{0, 0, kW, kH});
    CreatePicture(kPictKindMatte, kW, kH, mask_.Out());
    CreatePicture(kPictKindColor, kW, kH, canvas_.Out());
    ComPtr<IPictAccess> access;
    canvas_->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
    access->FillRect(0, 0, kW, kH, 0, 0, 0, 0);
  }
  // The stroke's dabs into its mask, then the colour laid through it.
  void Stamp() {
    StampTipAlongPath(*mask_, {}, *path_, 0, path_->GetCount(), *tip_);
    ComPtr<IPictAccess> target, mask;
    canvas_->OpenAccess(kPictKindColor, kPictAccessWrite, target.Out());
    mask_->OpenAccess(kPictKindMatte, kPictAccessRead, mask.Out());
    InkApplyArgs args;
    args.target = Rows(target.get(), 4);
    args.mask = Rows(mask.get(), 1);
    inks::ApplyColorInk(args, {kOrange[0], kOrange[1], kOrange[2], static_cast<int>(kSoftOpacity * 255 + 0.5f)});
  }
  // Premultiplied red, green, blue, alpha of a pixel, 0..1.
  std::array<double, 4> At(std::int32_t x, std::int32_t y) {
    if (!access_) canvas_->OpenAccess(kPictKindColor, kPictAccessRead, access_.Out());
    const std::uint8_t* p = access_->GetPixelPointer(x, y);
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
  }

 private:
  // The stroke's bounds in the picture, as the ink's rows.
  PixelRows Rows(IPictAccess* access, std::int32_t bytes) const {
    std::uint8_t* first = const_cast<std::uint8_t*>(access->GetPixelPointer(bounds_.left, bounds_.top));
    const std::uint8_t* second = access->GetPixelPointer(bounds_.left, bounds_.top + 1);
    return {first, bounds_.Height() > 1 ? second - first : 0, bounds_.Width(), bounds_.Height(), bytes};
  }

  CEnvelopePointList profile_;
  ComPtr<IBrushTip> tip_;
  CPointListPtr path_;
  IntRect bounds_;
  ComPtr<IPict> mask_, canvas_;
  ComPtr<IPictAccess> access_;
};

// The soft orange dabs, each centred on its pixel's top-left corner.
auto TheirSoftDabs(const std::vector<Dab>& dabs) {
  return TheirDabs(dabs, [](MyPaintSurface* s, const Dab& dab) {
    mypaint_surface_draw_dab(s, static_cast<float>(dab.x), static_cast<float>(dab.y), kSoftRadius,
                             kOrange[0] / 255.0f, kOrange[1] / 255.0f, kOrange[2] / 255.0f, kSoftOpacity, 0.5f, 1, 1,
                             0, 0, 0);
  });
}

int SoftDabs() {
  {
    OurSoftDabs ours(SoftGrid());
    auto theirs = TheirSoftDabs(SoftGrid());
    ours.Stamp();
    theirs.Stamp();
    double largest = 0, deepest = 0;
    for (std::int32_t y = 0; y < kH; ++y)
      for (std::int32_t x = 0; x < kW; ++x) {
        const std::array<double, 4> a = ours.At(x, y), b = theirs.At(x, y);
        deepest = std::max(deepest, b[3]);
        for (int c = 0; c < 4; ++c) {
          largest = std::max(largest, std::abs(a[c] - b[c]));
          if (std::abs(a[c] - b[c]) <= 0.03) continue;
          bench::ReportMismatch("soft_dabs", "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " +
                                                 std::to_string(c) + " ours " + std::to_string(a[c]) + " theirs " +
                                                 std::to_string(b[c]));
          return 1;
        }
      }
    bench::ReportNote("soft_dabs apart: largest difference " + std::to_string(largest) + ", deepest alpha " +
                      std::to_string(deepest));
  }
  const std::vector<Dab> dabs = SoftWalk();
  OurSoftDabs ours(dabs);
  auto theirs = TheirSoftDabs(dabs);
  const bench::PairedSeconds s = bench::TimePaired([&] { ours.Stamp(); }, [&] { theirs.Stamp(); });
  bench::ReportRatio("soft_dabs", s, 1, omp_get_max_threads(),
                     "libmypaint 1.6 mypaint_surface_draw_dab, radius 20, hardness 0.5, opaque 0.8, fixed tiled "
                     "surface, its tiles on OpenMP threads");
  return 0;
}

// --- mask_fill --------------------------------------------------------------

using Polygon = std::vector<RealPoint>;

std::vector<Polygon> Shapes() {
  Polygon star;
  std::uint32_t state = 1000;
  for (int i = 0; i < 1000; ++i) {
    state = state * 1664525u + 1013904223u;
    const double r = i % 2 ? 120.0 + (state >> 8) % 200 : 330.0 + (state >> 8) % 200;
    const double a = 2.0 * std::numbers::pi * i / 1000.0;
    star.push_back({kW / 2.0 + 1.6 * r * std::cos(a), kH / 2.0 + r * std::sin(a)});
  }
  Polygon pentagram;
  for (int i = 0; i < 5; ++i) {
    const double a = -std::numbers::pi / 2 + 4.0 * std::numbers::pi * i / 5.0;
    pentagram.push_back({500.0 + 420.0 * std::cos(a), 560.0 + 420.0 * std::sin(a)});
  }
  return {star, pentagram};
}

// Exact coverage classes from 16 sub-scanlines a pixel: 1 wholly inside,
// 0 wholly outside, 2 neither.
std::vector<std::uint8_t> Classes(const Polygon& poly) {
  constexpr int kLines = 16;
  std::vector<std::uint8_t> inside(static_cast<std::size_t>(kW) * kH, 1), outside(inside.size(), 1);
  std::vector<double> xs;
  for (std::int32_t y = 0; y < kH; ++y)
    for (int k = 0; k < kLines; ++k) {
      const double yc = y + (k + 0.5) / kLines;
      xs.clear();
      for (std::size_t i = 0; i < poly.size(); ++i) {
        const RealPoint a = poly[i], b = poly[(i + 1) % poly.size()];
        if ((a.y <= yc) != (b.y <= yc)) xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
      }
      std::sort(xs.begin(), xs.end());
      std::vector<std::uint8_t> touched(kW, 0), covered(kW, 0);
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
        const double l = std::max(0.0, xs[i]), r = std::min<double>(kW, xs[i + 1]);
        if (r <= l) continue;
        for (std::int32_t x = static_cast<std::int32_t>(l); x < kW && x < r; ++x) {
          touched[x] = 1;
          if (x >= l && x + 1 <= r) covered[x] = 1;
        }
      }
      for (std::int32_t x = 0; x < kW; ++x) {
        if (!covered[x]) inside[static_cast<std::size_t>(y) * kW + x] = 0;
        if (touched[x]) outside[static_cast<std::size_t>(y) * kW + x] = 0;
      }
    }
  // Pixels near a vertex are left out: a sharp tip may slip between the
  // sub-scanlines.
  for (RealPoint v : poly)
    for (std::int32_t y = static_cast<std::int32_t>(v.y) - 2; y <= static_cast<std::int32_t>(v.y) + 2; ++y)
      for (std::int32_t x = static_cast<std::int32_t>(v.x) - 2; x <= static_cast<std::int32_t>(v.x) + 2; ++x)
        if (x >= 0 && y >= 0 && x < kW && y < kH) {
          inside[static_cast<std::size_t>(y) * kW + x] = 0;
          outside[static_cast<std::size_t>(y) * kW + x] = 0;
        }
  std::vector<std::uint8_t> classes(inside.size(), 2);
  for (std::int32_t y = 1; y + 1 < kH; ++y)
    for (std::int32_t x = 1; x + 1 < kW; ++x) {
      bool in = true, out = true;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
          const std::size_t at = static_cast<std::size_t>(y + j) * kW + x + i;
          in = in && inside[at];
          out = out && outside[at];
        }
      classes[static_cast<std::size_t>(y) * kW + x] = in ? 1 : out ? 0 : 2;
    }
  return classes;
}

class OurFill {
 public:
  explicit OurFill(const std::vector<Polygon>& shapes) : renderer_(NewBrushStrokeRenderer()) {
    renderer_->SetAntialiasLevel(2);
    for (const Polygon& p : shapes) {
      CPointListPtr list(CreatePointList());
      for (RealPoint q : p) list->Append(q, 0.0, 0.0);
      paths_.push_back(std::move(list));
    }
  }
  void Fill() {
    masks_.clear();
    for (const CPointListPtr& p : paths_) masks_.push_back(renderer_->RenderPolygonMask(*p, kW, kH));
  }
  const std::uint8_t* Row(std::size_t shape, std::int32_t y) {
    ComPtr<IPictAccess> access;
    masks_[shape]->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out());
    return access->GetRunPointer(0, y, kW);
  }

 private:
  CBrushStrokeRendererPtr renderer_;
  std::vector<CPointListPtr> paths_;
  std::vector<ComPtr<IPict>> masks_;
};

class CairoFill {
 public:
  explicit CairoFill(const std::vector<Polygon>& shapes) : shapes_(shapes) {
    for (std::size_t i = 0; i < shapes.size(); ++i)
      surfaces_.push_back(cairo_image_surface_create(CAIRO_FORMAT_A8, kW, kH));
  }
  ~CairoFill() {
    for (cairo_surface_t* s : surfaces_) cairo_surface_destroy(s);
  }
  void Fill() {
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
      cairo_surface_t* s = surfaces_[i];
      cairo_surface_flush(s);
      std::memset(cairo_image_surface_get_data(s), 0,
                  static_cast<std::size_t>(cairo_image_surface_get_stride(s)) * kH);
      cairo_surface_mark_dirty(s);
      cairo_t* cr = cairo_create(s);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_move_to(cr, shapes_[i][0].x, shapes_[i][0].y);
      for (std::size_t k = 1; k < shapes_[i].size(); ++k) cairo_line_to(cr, shapes_[i][k].x, shapes_[i][k].y);
      cairo_close_path(cr);
      cairo_fill(cr);
      cairo_destroy(cr);
      cairo_surface_flush(s);
    }
  }
  const std::uint8_t* Row(std::size_t shape, std::int32_t y) {
    return cairo_image_surface_get_data(surfaces_[shape]) + y * cairo_image_surface_get_stride(surfaces_[shape]);
  }

 private:
  std::vector<Polygon> shapes_;
  std::vector<cairo_surface_t*> surfaces_;
};

class FreeTypeFill {
 public:
  explicit FreeTypeFill(const std::vector<Polygon>& shapes) {
    FT_Init_FreeType(&library_);
    for (const Polygon& p : shapes) {
      Shape s;
      for (RealPoint q : p)
        s.points.push_back({static_cast<FT_Pos>(std::lround(q.x * 64)), static_cast<FT_Pos>(std::lround((kH - q.y) * 64))});
      s.tags.assign(p.size(), FT_CURVE_TAG_ON);
      s.end = static_cast<short>(p.size() - 1);
      s.pixels.assign(static_cast<std::size_t>(kW) * kH, 0);
      shapes_.push_back(std::move(s));
    }
  }
  ~FreeTypeFill() { FT_Done_FreeType(library_); }
  void Fill() {
    for (Shape& s : shapes_) {
      std::memset(s.pixels.data(), 0, s.pixels.size());
      FT_Outline outline{};
      outline.n_contours = 1;
      outline.n_points = static_cast<short>(s.points.size());
      outline.points = s.points.data();
      outline.tags = reinterpret_cast<char*>(s.tags.data());
      outline.contours = &s.end;
      outline.flags = FT_OUTLINE_EVEN_ODD_FILL;
      FT_Bitmap bitmap{};
      bitmap.rows = kH;
      bitmap.width = kW;
      bitmap.pitch = kW;
      bitmap.buffer = s.pixels.data();
      bitmap.num_grays = 256;
      bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
      FT_Raster_Params params{};
      params.target = &bitmap;
      params.source = &outline;
      params.flags = FT_RASTER_FLAG_AA;
      FT_Outline_Render(library_, &outline, &params);
    }
  }
  const std::uint8_t* Row(std::size_t shape, std::int32_t y) {
    return shapes_[shape].pixels.data() + static_cast<std::size_t>(y) * kW;
  }

 private:
  struct Shape {
    std::vector<FT_Vector> points;
    std::vector<unsigned char> tags;
    short end = 0;
    std::vector<std::uint8_t> pixels;
  };
  FT_Library library_ = nullptr;
  std::vector<Shape> shapes_;
};

template <class Theirs>
std::string CheckFill(OurFill& ours, Theirs& theirs, const std::vector<std::vector<std::uint8_t>>& classes) {
  for (std::size_t shape = 0; shape < classes.size(); ++shape) {
    double our_total = 0, their_total = 0;
    for (std::int32_t y = 0; y < kH; ++y) {
      const std::uint8_t* a = ours.Row(shape, y);
      const std::uint8_t* b = theirs.Row(shape, y);
      for (std::int32_t x = 0; x < kW; ++x) {
        our_total += a[x];
        their_total += b[x];
        const std::uint8_t c = classes[shape][static_cast<std::size_t>(y) * kW + x];
        const bool bad = (c == 1 && (a[x] != 255 || b[x] < 250)) || (c == 0 && (a[x] != 0 || b[x] > 5));
        if (bad)
          return "shape " + std::to_string(shape) + " pixel " + std::to_string(x) + "," + std::to_string(y) +
                 " ours " + std::to_string(a[x]) + " theirs " + std::to_string(b[x]);
      }
    }
    if (std::abs(our_total - their_total) > 0.005 * their_total)
      return "shape " + std::to_string(shape) + " coverage " + std::to_string(our_total) + " against " +
             std::to_string(their_total);
  }
  return {};
}

int MaskFill() {
  const std::vector<Polygon> shapes = Shapes();
  std::vector<std::vector<std::uint8_t>> classes;
  for (const Polygon& p : shapes) classes.push_back(Classes(p));
  OurFill ours(shapes);
  CairoFill cairo(shapes);
  FreeTypeFill freetype(shapes);
  ours.Fill();
  cairo.Fill();
  freetype.Fill();
  for (const std::string& why : {CheckFill(ours, cairo, classes), CheckFill(ours, freetype, classes)})
    if (!why.empty()) {
      bench::ReportMismatch("mask_fill", why);
      return 1;
    }
  const bench::PairedSeconds with_cairo = bench::TimePaired([&] { ours.Fill(); }, [&] { cairo.Fill(); });
  const bench::PairedSeconds with_freetype = bench::TimePaired([&] { ours.Fill(); }, [&] { freetype.Fill(); });
  if (with_cairo.ref <= with_freetype.ref)
    bench::ReportRatio("mask_fill", with_cairo, 1, 1, "cairo 1.16 A8 fill, even-odd (faster than FreeType here)");
  else
    bench::ReportRatio("mask_fill", with_freetype, 1, 1,
                       "FreeType 2.12 FT_Outline_Render grey, even-odd (faster than cairo here)");
  return 0;
}

}  // namespace
}  // namespace mosaro

int main() {
  int failures = mosaro::StampDabs();
  failures += mosaro::SoftDabs();
  failures += mosaro::MaskFill();
  return failures ? 1 : 0;
}
