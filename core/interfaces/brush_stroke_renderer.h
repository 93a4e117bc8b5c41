#pragma once
// The brush stroke renderer: the one rasteriser of masks. It fills polygons
// and outlines into 8-bit mask pictures (kind kPictKindMatte, 0 untouched,
// 255 covered) with supersampling at the program-wide antialias level k
// (2^k sub-pixels to a pixel in each direction), strokes paths with a brush
// tip, stamps tips along paths and renders pictures through a transform.
//
// Renderer objects hold no state: callers make one with
// CreateBrushStrokeRenderer for a use and release it. The antialias level and
// the shared raster (the mask-buffer cache) are program-wide.
//
// Sizes: width and height must be 1..kMaxMaskWidth x 1..kMaxMaskHeight; any
// other size is refused without a message (a picture result is null, other
// operations draw nothing). A null result means nothing to draw.
//
// Point lists come in two encodings. A plain path uses x and y only. A
// contour list flags its samples: pressure 1.0 starts a new contour (the
// previous one is closed), time 1.0 makes this sample and the next two one
// quadratic B-spline piece (start, control, end); other samples are
// vertices of the current contour.
//
// Clip rectangles give, by their top-left, where the target's pixel (0, 0)
// lies in the points' coordinates; right and bottom are not used (stamping is
// always clipped to the target). Nothing is ever written outside a target.

#include <cstdint>

#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/point_list.h"
#include "core/real_point.h"

namespace mosaro {

class IBrushTip;

inline constexpr std::int32_t kMaxMaskWidth = 2000;
inline constexpr std::int32_t kMaxMaskHeight = 1500;

// The parts of a stroke spread over time; the stamping kinds of StampSegment.
enum TrailSection : std::int32_t { TrailWhole = 0, TrailBody = 1, TrailFadeIn = 2, TrailFadeOut = 3 };

// RenderSplineOutline's modes.
enum SplineOutlineMode : std::int32_t {
  kOutlinePath = 0,          // the list as a path, ends flat
  kOutlineContours = 1,      // a contour list, each contour stroked
  kOutlinePathCapped = 2,    // the list as a path with round ends
};

class IBrushStrokeRenderer : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("3edccc00-4995-101b-98a9-04021c007002");

  // A new mask of width x height with the polygon through the path's points
  // filled even-odd.
  virtual ComPtr<IPict> RenderPolygonMask(const IPointList& path, std::int32_t width, std::int32_t height) = 0;
  // A new mask with all contours filled together, even-odd (inner contours
  // are holes).
  virtual ComPtr<IPict> RenderSplineMask(const IPointList& contours, std::int32_t width, std::int32_t height) = 0;
  // A new mask with all contours filled together under the winding
  // (non-zero) rule: overlapping contours of one direction stay filled, a
  // contour of the other direction is a hole (glyph outlines).
  virtual ComPtr<IPict> RenderWindingMask(const IPointList& contours, std::int32_t width, std::int32_t height) = 0;
  // Stamps the tip at every sample of the list (consecutive samples on one
  // pixel once).
  virtual void StampAlongPath(IPict* target, const IntRect& clip, const IPointList& points, IBrushTip* tip) = 0;
  // Stamps count samples from first (count negative: the whole list; 0:
  // nothing). With the intensity flag the pressure scales each dab's values,
  // with the size flag its size; kind is a TrailSection, fading the dabs over
  // start_time .. end_time in the fade sections.
  virtual void StampSegment(IPict* target, const IntRect& clip, const IPointList& points, bool intensity,
                            bool size, IBrushTip* tip, std::int32_t first, std::int32_t count, std::int32_t kind,
                            double start_time, double end_time) = 0;
  // A new mask of the size with the list stroked by the tip (SplineOutlineMode);
  // any other mode gives the empty mask.
  virtual ComPtr<IPict> RenderSplineOutline(const IPointList& points, IntPoint size, IBrushTip* tip,
                                            std::int32_t mode) = 0;
  // A new mask of the size, all 0.
  virtual ComPtr<IPict> CreateMaskPicture(IntPoint size) = 0;
  // Strokes the path with the tip into target (max-combined). caps: round
  // ends and joins for an outlined circle tip.
  virtual void RenderPath(IPict* target, const IPointList& path, IBrushTip* tip, std::int32_t width,
                          std::int32_t height, bool caps) = 0;
  // Each contour filled on its own, even-odd, the results united; written
  // over the target's top-left width x height pixels.
  virtual void RenderContoursToPicture(IPict* target, const IPointList& contours, std::int32_t width,
                                       std::int32_t height) = 0;
  // One polygon filled with the winding (non-zero) rule, written over the
  // target's top-left width x height pixels.
  virtual void RenderPolygonToPicture(IPict* target, const IPointList& path, std::int32_t width,
                                      std::int32_t height) = 0;
  // The region (x, y, width, height) of source scaled, rotated about z, then
  // about x and y in perspective, and offset (the object transform of the
  // shapes, frame_size giving the perspective centre). origin is where the
  // region's top-left lies; it becomes the top-left of the result. plain:
  // the result is of kind kPictKindMatte, else of the source's kind. Null
  // when the result would exceed the size limits.
  virtual ComPtr<IPict> RenderPerspectiveImage(IPict* source, std::int32_t x, std::int32_t y, std::int32_t width,
                                               std::int32_t height, bool plain, RealPoint& origin,
                                               std::int32_t filter_mode, RealPoint scale, double x_rotation,
                                               double y_rotation, double z_rotation, RealPoint offset,
                                               RealPoint frame_size) = 0;
  // A new mask of width x height (any positive size) holding the polygon
  // through the points, taken as pixel positions: pixel (x, y) is set (255)
  // when the point (x + 1/4, y + 1/4) lies inside under the even-odd rule,
  // or when the one-pixel outline through the points (closed, every vertex
  // included) crosses it.
  // The antialias level does not apply. Null for a size that is not positive.
  virtual ComPtr<IPict> RenderSelectionPolygon(const IPointList& points, std::int32_t width,
                                               std::int32_t height) = 0;
  // The program-wide antialias level 0..3; another value is refused and the
  // level stays.
  virtual void SetAntialiasLevel(std::int16_t level) = 0;
  virtual std::int16_t GetAntialiasLevel() = 0;

 protected:
  ~IBrushStrokeRenderer() = default;
};

using CBrushStrokeRendererPtr = ComPtr<IBrushStrokeRenderer>;

// The renderer's maker, installed at start-up by the folder that implements
// it (tests install it too); null until then.
using BrushStrokeRendererFactory = CBrushStrokeRendererPtr (*)();

inline BrushStrokeRendererFactory& InstalledBrushStrokeRendererFactory() {
  static BrushStrokeRendererFactory factory = nullptr;
  return factory;
}

// Installs the factory (null: none); returns the previous one.
inline BrushStrokeRendererFactory SetBrushStrokeRendererFactory(BrushStrokeRendererFactory factory) {
  BrushStrokeRendererFactory previous = InstalledBrushStrokeRendererFactory();
  InstalledBrushStrokeRendererFactory() = factory;
  return previous;
}

// A new renderer, one reference; null when none is installed.
inline CBrushStrokeRendererPtr CreateBrushStrokeRenderer() {
  BrushStrokeRendererFactory factory = InstalledBrushStrokeRendererFactory();
  return factory ? factory() : CBrushStrokeRendererPtr();
}

}  // namespace mosaro
