/*
 * Draws paths into coverage masks, by filling their contours or by running a brush tip along them,
 * and maps pictures through a perspective transform. Fills convert points to raster contours and
 * pass them to FillContoursInto; RenderPath instead chooses between stamps, dab lines and a filled
 * stroke outline according to the tip. The renderer objects hold no data of their own: the
 * antialias level and the shared mask raster belong to the whole process.
 * InstallBrushStrokeRenderer registers the factory and lends the raster out as the mask buffer
 * cache, and UninstallBrushStrokeRenderer withdraws both.
 */
#include "strokes/brush_stroke_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>
#include <vector>

#include "core/com_object.h"
#include "core/exceptions.h"
#include "core/interfaces/brush_tip.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "platform/imaging/filters.h"
#include "platform/imaging/image.h"
#include "platform/picture/picture.h"
#include "strokes/dab_line.h"
#include "strokes/mask_fill.h"
#include "strokes/path_stamping.h"
#include "strokes/quadratic_flattener.h"
#include "strokes/scan_converter.h"
#include "strokes/stroke_outline.h"

namespace mosaro {
namespace {

// Antialias level shared by all renderers, from 0 to kMaxRasterLevel. Fills pass it both to the
// contour conversion and to FillContoursInto, and the two must match because the contours are
// already scaled to that level's sub-pixels.
std::int16_t g_level = 1;

bool IsTipKind(std::int16_t kind) {
  return kind == kBrushTipLine || kind == kBrushTipRectangle || kind == kBrushTipCircle;
}

// The angle reduced to -pi .. pi.
double ReduceAngle(double angle) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  // fmod keeps the sign of the angle and stays within one full turn, so a single correction is
  // enough: -3.5 pi leaves -1.5 pi, which becomes 0.5 pi.
  double a = std::fmod(angle, kTwoPi);
  if (a > std::numbers::pi) a -= kTwoPi;
  if (a < -std::numbers::pi) a += kTwoPi;
  // An infinite or NaN angle comes out of fmod as NaN, passes both comparisons unchanged and is
  // turned into no rotation here.
  return std::isfinite(a) ? a : 0.0;
}

// The contours of a contour list as plain paths in pixels: spline pieces
// flattened to 1/8 pixel.
std::vector<CPointListPtr> SplitContours(const IPointList& contours) {
  std::vector<CPointListPtr> out;
  SplinePoints spline;
  const std::int32_t n = contours.GetCount();
  for (std::int32_t i = 0; i < n; ++i) {
    // A pressure of exactly 1 marks the first point of a contour. The first point of the list
    // opens one even without the mark, so out.back() always exists.
    if (contours.GetPressure(i) == 1.0 || out.empty()) out.emplace_back(CreatePointList());
    IPointList& path = *out.back();
    // A time of 1 marks a quadratic piece made of this point, a control point and an end point. If
    // fewer than two points follow, the point is taken as a plain vertex.
    if (contours.GetTime(i) == 1.0 && i + 2 < n) {
      const std::int32_t m =
          FlattenQuadratic(contours.GetPoint(i), contours.GetPoint(i + 1), contours.GetPoint(i + 2), 3, spline);
      for (std::int32_t k = 0; k < m; ++k) {
        const RealPoint p{spline[static_cast<std::size_t>(k)].x * 0.125, spline[static_cast<std::size_t>(k)].y * 0.125};
        // A piece usually starts where the last one ended; dropping the repeated point avoids
        // segments of zero length.
        if (path.GetCount() > 0 && path.GetPoint(path.GetCount() - 1) == p) continue;
        path.Append(p, 0.0, 0.0);
      }
      // Together with the loop's own increment this passes all three points, so a following piece
      // has to bring its own start point.
      i += 2;
      continue;
    }
    path.Append(contours.GetPoint(i), 0.0, 0.0);
  }
  return out;
}

class BrushStrokeRenderer final : public CComObject<IBrushStrokeRenderer> {
 public:
  // The mask starts uncleared, so the fill has to write every pixel; a merging write such as kMax
  // would mix in whatever the memory held. A refused size gives null.
  ComPtr<IPict> RenderPolygonMask(const IPointList& path, std::int32_t width, std::int32_t height) override {
    if (!AcceptedMaskSize(width, height)) return nullptr;
    ComPtr<IPict> mask = NewUnclearedMaskPicture(width, height);
    FillContoursInto(*mask, PathToRaster(path, g_level), FillRule::kEvenOdd, g_level, width, height);
    return mask;
  }

  // Same fill as RenderPolygonMask, but the list goes through ContoursToRaster, which takes
  // separate contours instead of one path.
  ComPtr<IPict> RenderSplineMask(const IPointList& contours, std::int32_t width, std::int32_t height) override {
    if (!AcceptedMaskSize(width, height)) return nullptr;
    ComPtr<IPict> mask = NewUnclearedMaskPicture(width, height);
    FillContoursInto(*mask, ContoursToRaster(contours, g_level), FillRule::kEvenOdd, g_level, width, height);
    return mask;
  }

  // Differs from RenderSplineMask only in the rule. For two nested squares drawn in the same
  // direction the inner area has winding 2: even-odd leaves it as a hole, non-zero fills it.
  ComPtr<IPict> RenderWindingMask(const IPointList& contours, std::int32_t width, std::int32_t height) override {
    if (!AcceptedMaskSize(width, height)) return nullptr;
    ComPtr<IPict> mask = NewUnclearedMaskPicture(width, height);
    FillContoursInto(*mask, ContoursToRaster(contours, g_level), FillRule::kNonZero, g_level, width, height);
    return mask;
  }

  void StampAlongPath(IPict* target, const IntRect& clip, const IPointList& points, IBrushTip* tip) override {
    if (!target || !tip) return;
    StampTipAlongPath(*target, clip, points, 0, points.GetCount(), *tip);
  }

  void StampSegment(IPict* target, const IntRect& clip, const IPointList& points, bool intensity, bool size,
                    IBrushTip* tip, std::int32_t first, std::int32_t count, std::int32_t kind, double start_time,
                    double end_time) override {
    if (!target || !tip) return;
    // A negative count means the whole list, and the given first is then ignored.
    if (count < 0) {
      first = 0;
      count = points.GetCount();
    }
    if (count <= 0) return;
    // Only a body with neither intensity nor size variation can use the plain stamper. A fade or
    // varying intensity at fixed size needs the faded one, and any varying size goes to the
    // pressure-sized one, which handles intensity as well. The start and end times matter only to
    // the last two.
    if (kind == TrailBody && !intensity && !size)
      StampTipAlongPath(*target, clip, points, first, count, *tip);
    else if (!size)
      StampFadedTipAlongPath(*target, clip, points, first, count, *tip, intensity, kind, start_time, end_time);
    else
      StampPressureSizedTipAlongPath(*target, clip, points, first, count, *tip, intensity, kind, start_time,
                                     end_time);
  }

  // The mask is created with NewMaskPicture, not the uncleared variant, because RenderPath adds to
  // what its target holds. An unknown mode returns this mask with nothing drawn, not null.
  ComPtr<IPict> RenderSplineOutline(const IPointList& points, IntPoint size, IBrushTip* tip,
                                    std::int32_t mode) override {
    if (!AcceptedMaskSize(size.x, size.y)) return nullptr;
    ComPtr<IPict> mask = NewMaskPicture(size.x, size.y);
    switch (mode) {
      case kOutlinePath:
      case kOutlinePathCapped:
        RenderPath(mask.get(), points, tip, size.x, size.y, mode == kOutlinePathCapped);
        break;
      case kOutlineContours: {
        // The contours are stroked in turn into one mask, with caps requested for the last one
        // only.
        std::vector<CPointListPtr> contours = SplitContours(points);
        for (std::size_t i = 0; i < contours.size(); ++i)
          RenderPath(mask.get(), *contours[i], tip, size.x, size.y, i + 1 == contours.size());
        break;
      }
      default:
        break;
    }
    return mask;
  }

  // Selects the pixels inside the polygon plus those its outline passes through, as plain 0 or
  // 255. No points give an empty mask, while a width or height below 1 gives null.
  ComPtr<IPict> RenderSelectionPolygon(const IPointList& points, std::int32_t width,
                                       std::int32_t height) override {
    if (width <= 0 || height <= 0) return nullptr;
    if (points.GetCount() == 0) return NewMaskPicture(width, height);
    // Every row is written below, so the pixels start uncleared.
    ComPtr<IPict> mask;
    ThrowIfFailed(CreatePictureForOverwrite(kPictKindMatte, width, height, mask.Out()));
    ComPtr<IPictAccess> access;
    ThrowIfFailed(mask->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out()));
    // The outline joins every vertex (pen-ups included) and closes: the
    // pixels the closed path rasterised walks. They are set with the rows of
    // the fill, sorted by row (counting).
    std::vector<IntPoint> pixels;
    // Outline pixels beyond the mask are dropped here, so the row and column indices below need no
    // further checks.
    const auto add = [&](std::int64_t x, std::int64_t y) {
      if (x >= 0 && y >= 0 && x < width && y < height)
        pixels.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    };
    const std::int32_t n = points.GetCount();
    IntPoint from = points.GetPoint(0).FloorToPoint();
    add(from.x, from.y);
    // Running to n and taking i % n adds the closing edge from the last point to the first. Pixels
    // collected twice do no harm, as they are only set to 255 again.
    for (std::int32_t i = 1; i <= n; ++i) {
      const IntPoint to = points.GetPoint(i % n).FloorToPoint();
      WalkPixels(from, to, add);
      from = to;
    }
    // Counts are stored one slot late, so the running sum turns them into start offsets. For
    // pixels on rows 0, 2 and 2 of a mask 3 high, the counts 0, 1, 0, 2 become 0, 1, 1, 3: row 1
    // is empty and row 2 owns columns[1] and columns[2].
    std::vector<std::int32_t> row_start(static_cast<std::size_t>(height) + 1, 0);
    for (const IntPoint p : pixels) ++row_start[static_cast<std::size_t>(p.y) + 1];
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) row_start[y + 1] += row_start[y];
    std::vector<std::int32_t> columns(pixels.size());
    {
      // The write positions advance in a copy, because row_start is still needed as the row limits
      // during the fill.
      std::vector<std::int32_t> at(row_start.begin(), row_start.end() - 1);
      for (const IntPoint p : pixels) columns[static_cast<std::size_t>(at[static_cast<std::size_t>(p.y)]++)] = p.x;
    }
    // The points are pixels: pixel (x, y) is inside when the point (x, y)
    // is. On a raster of twice the size, its sub-pixel (2x, 2y) samples
    // (x + 1/4, y + 1/4), the nearest sample point to (x, y) there: the fill
    // hands over the even sub-pixel rows only, and pixel x is covered when
    // its sub-pixel 2x lies in a run.
    RasterContours contours = PathToRaster(points, 1);
    SharedMaskRaster().FillRuns(
        contours.points, contours.counts, FillRule::kEvenOdd, 2 * width, 2 * height, 2,
        [&](std::int32_t sub_y, std::span<const CoverageRun> runs) {
          const std::int32_t y = sub_y / 2;
          std::uint8_t* run = access->GetRunPointerForWrite(0, y, width);
          if (!run) throw CMemoryException();
          std::int32_t x = 0;
          for (const CoverageRun& r : runs) {
            // Rounding up finds the first even sub-pixel at or after each end. The run 3 to 8
            // gives pixels 2 and 3, whose sub-pixels 4 and 6 lie inside; the run 3 to 4 holds no
            // even sub-pixel and gives nothing.
            const std::int32_t first = std::min((r.begin + 1) / 2, width);
            const std::int32_t last = std::clamp((r.end + 1) / 2, first, width);
            // Gaps must be zeroed by hand since the picture is uncleared. The length first - x
            // stays non-negative only while runs arrive from left to right without overlap.
            std::memset(run + x, 0, static_cast<std::size_t>(first - x));
            std::memset(run + first, 255, static_cast<std::size_t>(last - first));
            x = last;
          }
          // The rest of the row is cleared before the outline pixels are set; the other way round,
          // clearing would erase them.
          std::memset(run + x, 0, static_cast<std::size_t>(width - x));
          for (std::int32_t k = row_start[static_cast<std::size_t>(y)]; k < row_start[static_cast<std::size_t>(y) + 1]; ++k)
            run[columns[static_cast<std::size_t>(k)]] = 255;
          if (Failed(access->EndRun())) throw CMemoryException();
        });
    return mask;
  }

  ComPtr<IPict> CreateMaskPicture(IntPoint size) override { return NewMaskPicture(size.x, size.y); }

  // Strokes one path into an existing mask. Tips that aren't hard-edged are stamped or drawn as
  // dab lines and return early; hard-edged ones are filled as an outline, with round tips adding
  // stamps at the samples.
  void RenderPath(IPict* target, const IPointList& path, IBrushTip* tip, std::int32_t width, std::int32_t height,
                  bool caps) override {
    if (!target || !tip || !AcceptedMaskSize(width, height)) return;
    // A tip of no kind (an unknown brush type) has no mask and draws nothing.
    const std::int16_t kind = tip->GetKind();
    if (!IsTipKind(kind)) return;
    const IntRect whole{0, 0, width, height};
    const std::int32_t n = path.GetCount();
    if (!tip->IsHardEdged()) {
      // Longer paths are rasterised to pixels and the tip is stamped on each; up to four samples
      // are joined by dab lines instead.
      if (n > 4) {
        CPointListPtr pixels = path.Rasterize(0, -1, 1);
        StampTipAlongPath(*target, whole, *pixels, 0, pixels->GetCount(), *tip);
        return;
      }
      // Dab lines between the floored samples; a pen-up sample breaks the
      // path and is not drawn.
      bool first_segment = true;
      for (std::int32_t i = 0; i < n; ++i) {
        if (path.GetPressure(i) < 0.0) continue;
        const IntPoint p = path.GetPoint(i).FloorToPoint();
        // A lone sample has no segment, so it is drawn as a line from the point to itself, which
        // leaves a single dab.
        if (n == 1) {
          DrawDabLine(*target, p, p, *tip, true, true, g_level);
        } else if (i > 0 && !(path.GetPressure(i - 1) < 0.0)) {
          DrawDabLine(*target, path.GetPoint(i - 1).FloorToPoint(), p, *tip, first_segment, true, g_level);
          first_segment = false;
        }
      }
      return;
    }
    // Outlined tips keep what the target holds (max), so that the contours
    // of one outline stroked in turn all stay.
    CPointListPtr outline = BuildStrokeOutline(path, *tip, caps);
    FillContoursInto(*target, ContoursToRaster(*outline, g_level), FillRule::kUnion, g_level, width, height,
                     FillWrite::kMax);
    // Line and rectangle tips are finished with the outline. A circle also needs discs: at both
    // ends when caps are asked for, otherwise at every sample. The n == 0 test keeps n - 1 from
    // becoming a negative index.
    if (kind != kBrushTipCircle || n == 0) return;
    if (caps) {
      StampSegment(target, whole, path, false, false, tip, 0, 1, TrailBody, 0.0, 0.0);
      StampSegment(target, whole, path, false, false, tip, n - 1, 1, TrailBody, 0.0, 0.0);
    } else {
      StampTipAlongPath(*target, whole, path, 0, n, *tip);
    }
  }

  // Fills into the caller's picture with the default write mode, not the kMax that RenderPath uses
  // to keep earlier contours.
  void RenderContoursToPicture(IPict* target, const IPointList& contours, std::int32_t width,
                               std::int32_t height) override {
    if (!target || !AcceptedMaskSize(width, height)) return;
    FillContoursInto(*target, ContoursToRaster(contours, g_level), FillRule::kUnion, g_level, width, height);
  }

  // The non-zero rule keeps areas filled where the path winds over itself in one direction, which
  // RenderPolygonMask would leave open.
  void RenderPolygonToPicture(IPict* target, const IPointList& path, std::int32_t width,
                              std::int32_t height) override {
    if (!target || !AcceptedMaskSize(width, height)) return;
    FillContoursInto(*target, PathToRaster(path, g_level), FillRule::kNonZero, g_level, width, height);
  }

  ComPtr<IPict> RenderPerspectiveImage(IPict* source, std::int32_t x, std::int32_t y, std::int32_t width,
                                       std::int32_t height, bool plain, RealPoint& origin,
                                       std::int32_t filter_mode, RealPoint scale, double x_rotation,
                                       double y_rotation, double z_rotation, RealPoint offset,
                                       RealPoint frame_size) override;

  // A level out of range is ignored and the previous one stays. A change affects every renderer,
  // not just this object.
  void SetAntialiasLevel(std::int16_t level) override {
    if (level >= 0 && level <= kMaxRasterLevel) g_level = level;
  }
  std::int16_t GetAntialiasLevel() override { return g_level; }
};

ComPtr<IPict> BrushStrokeRenderer::RenderPerspectiveImage(IPict* source, std::int32_t x, std::int32_t y,
                                                          std::int32_t width, std::int32_t height, bool plain,
                                                          RealPoint& origin, std::int32_t filter_mode,
                                                          RealPoint scale, double x_rotation, double y_rotation,
                                                          double z_rotation, RealPoint offset,
                                                          RealPoint frame_size) {
  if (!source) return nullptr;
  x_rotation = ReduceAngle(x_rotation);
  y_rotation = ReduceAngle(y_rotation);
  z_rotation = ReduceAngle(z_rotation);
  const auto transform = [&](IPointList& list) {
    TransformPointList(list, scale, x_rotation, y_rotation, z_rotation, offset, frame_size);
  };
  // A region wholly outside the source leaves nothing to render; its origin
  // still moves with the transform.
  if (!source->ClipRect(&x, &y, &width, &height)) {
    // ClipRect has failed, so only the origin is sent through the transform, as a list of one
    // point.
    CPointListPtr one(CreatePointList());
    one->Append(origin, 0.0, 0.0);
    transform(*one);
    origin = one->GetPoint(0);
    return nullptr;
  }
  // The corners use the clipped size and run top left, top right, bottom right, bottom left. The
  // copy test and the filter's quad below both depend on this order.
  CPointListPtr corners(CreatePointList());
  corners->Append(origin, 0.0, 0.0);
  corners->Append(origin + RealPoint(width, 0), 0.0, 0.0);
  corners->Append(origin + RealPoint(width, height), 0.0, 0.0);
  corners->Append(origin + RealPoint(0, height), 0.0, 0.0);
  transform(*corners);
  std::array<RealPoint, 4> c;
  double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
  for (std::int32_t i = 0; i < 4; ++i) {
    c[static_cast<std::size_t>(i)] = corners->GetPoint(i);
    min_x = std::min(min_x, c[static_cast<std::size_t>(i)].x), max_x = std::max(max_x, c[static_cast<std::size_t>(i)].x);
    min_y = std::min(min_y, c[static_cast<std::size_t>(i)].y), max_y = std::max(max_y, c[static_cast<std::size_t>(i)].y);
  }
  // Infinite corners or a box over the mask limits give null before origin is changed, unlike the
  // clipped-away case above.
  if (!std::isfinite(min_x) || !std::isfinite(min_y) || !std::isfinite(max_x) || !std::isfinite(max_y)) return nullptr;
  if (std::floor(max_x) - std::floor(min_x) > kMaxMaskWidth || std::floor(max_y) - std::floor(min_y) > kMaxMaskHeight)
    return nullptr;
  // The caller gets the top left of the transformed bounding box, which is where the returned
  // picture belongs.
  origin = {min_x, min_y};
  const Guid kind = plain ? kPictKindMatte : source->GetKind();
  const auto same = [](RealPoint a, RealPoint b) {
    return NearlyEqual(a.x, b.x, kRealTolerance) && NearlyEqual(a.y, b.y, kRealTolerance);
  };
  // If the corners still form an upright rectangle of the same size, the transform only moved the
  // picture, so its pixels are copied without resampling and the shift is carried by origin. A 100
  // x 50 picture moved to (10, 20) has corners (110, 20), (110, 70) and (10, 70) and passes.
  if (same(c[1], c[0] + RealPoint(width, 0)) && same(c[2], c[1] + RealPoint(0, height)) &&
      same(c[3], c[2] - RealPoint(width, 0))) {
    ComPtr<IPict> copy;
    // Cloning needs the whole picture in an unchanged kind; a part of it, or a plain matte from
    // another kind, goes through a new picture.
    if (x == 0 && y == 0 && width == source->GetWidth() && height == source->GetHeight() &&
        kind == source->GetKind()) {
      ThrowIfFailed(source->Clone(copy.Out()));
    } else {
      ThrowIfFailed(CreatePicture(kind, width, height, copy.Out()));
      ThrowIfFailed(copy->CopyFrom(0, 0, width, height, source, x, y));
    }
    return copy;
  }
  VXIMG image;
  ThrowIfFailed(source->GetImage(x, y, width, height, 0, &image));
  std::array<VXREALPOINT, 4> quad;
  // The quad is made relative to the bounding box, so the filter's output starts at (0, 0).
  for (std::size_t i = 0; i < 4; ++i) quad[i] = {c[i].x - min_x, c[i].y - min_y};
  const VXPIXEL background = image.GetPixelType().GetCode() == 4 ? VXPIXEL(0, 0, 0, 0) : VXPIXEL(0);
  std::unique_ptr<VXFILTER> filter = NEWVXFPERSPECTIVE(image, quad, filter_mode, background);
  if (!filter) throw CMemoryException();
  // The size must be read before the filter is moved into RenderFilter, and it sets the dimensions
  // of the result.
  const VXSIZE size = filter->SIZE();
  ComPtr<IPict> result;
  ThrowIfFailed(CreatePicture(kind, size.x, size.y, result.Out()));
  ThrowIfFailed(result->RenderFilter(std::move(filter), 0, 0, 1));
  return result;
}

// A plain function, so that its address can be registered as the factory.
CBrushStrokeRendererPtr MakeRenderer() { return NewBrushStrokeRenderer(); }

}  // namespace

CBrushStrokeRendererPtr NewBrushStrokeRenderer() {
  return CBrushStrokeRendererPtr(NewComObject<BrushStrokeRenderer>());
}

// The threshold source is moved into the shared raster, so it applies to every renderer made
// afterwards or before.
void InstallBrushStrokeRenderer(MaskRaster::ThresholdSource keep_threshold) {
  SharedMaskRaster().SetThresholdSource(std::move(keep_threshold));
  SetBrushStrokeRendererFactory(&MakeRenderer);
  SetMaskBufferCache(&SharedMaskRaster());
}

// The cache is cleared only while it is still this raster, so one installed later by other code
// stays in place. The threshold source and the antialias level are kept.
void UninstallBrushStrokeRenderer() {
  SetBrushStrokeRendererFactory(nullptr);
  if (InstalledMaskBufferCache() == &SharedMaskRaster()) SetMaskBufferCache(nullptr);
}

// Lets code without a renderer object read the level that fills use.
std::int16_t CurrentAntialiasLevel() { return g_level; }

}  // namespace mosaro
