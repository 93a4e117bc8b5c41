// The stroke renderer on outside geometry: the bytes give the antialias
// level, the mask size, a brush tip (kind, size, profile) and a point list
// read both as a plain path and as a contour list, and every operation runs
// on them over a small target. Results must keep their sizes; a refused size
// gives no picture; ASan catches any write outside a picture.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/envelope_point_list.h"
#include "core/exceptions.h"
#include "core/point_list.h"
#include "platform/picture/picture.h"
#include "shapers/brush_tip_picture.h"
#include "strokes/brush_stroke_renderer.h"
#include "strokes/stamp_cache.h"

namespace {

using namespace mosaro;

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  std::int16_t Next16() { return static_cast<std::int16_t>(Next() | Next() << 8); }
  bool Done() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

double Coordinate(Bytes& in) {
  const std::int16_t v = in.Next16();
  // Now and then a point far outside anything (up to a billion pixels).
  if ((v & 0x7F00) == 0x7F00) return (v & 0xFF) * 4e6 - 5e8;
  return v / 64.0;
}

std::int32_t Size(std::uint8_t b) {
  switch (b % 16) {
    case 0:
      return 0;
    case 1:
      return 2001;
    default:
      return 1 + b % 40;
  }
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckMask(const ComPtr<IPict>& mask, std::int32_t w, std::int32_t h, bool accepted) {
  Check(bool(mask) == accepted);
  if (mask) Check(mask->GetWidth() == w && mask->GetHeight() == h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = [] {
    InstallBrushStrokeRenderer([] { return std::int16_t{1}; });
    SetStampCacheMaker(&StrokesStampCacheMaker());
    return true;
  }();
  (void)installed;
  Bytes in(data, size);
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  renderer->SetAntialiasLevel(static_cast<std::int16_t>(static_cast<std::int8_t>(in.Next()) % 6));
  const std::int32_t w = Size(in.Next()), h = Size(in.Next());
  const bool accepted = w >= 1 && h >= 1 && w <= kMaxMaskWidth && h <= kMaxMaskHeight;

  BrushTipShape shape;
  shape.kind = static_cast<std::int16_t>(static_cast<std::int8_t>(in.Next()) % 5);
  shape.first = static_cast<std::int16_t>(in.Next() % 24);
  shape.second = static_cast<std::int16_t>(static_cast<std::int8_t>(in.Next()));
  CEnvelopePointList profile;
  const int profile_points = in.Next() % 5;
  for (int i = 0; i < profile_points; ++i) profile.Add({in.Next() / 255.0f, (in.Next() - 64) / 128.0f});
  shape.profile = &profile;
  ComPtr<IBrushTip> tip = CreateBrushTip(shape);

  CPointListPtr points(CreatePointList());
  while (!in.Done() && points->GetCount() < 64) {
    const double x = Coordinate(in), y = Coordinate(in);
    const std::uint8_t flags = in.Next();
    // Flags: bit 0 starts a contour, bit 1 a spline piece, bit 2 a pen-up;
    // the time doubles as a stroke time for the fades.
    const double time = flags & 2 ? 1.0 : (flags >> 3);
    const double pressure = flags & 4 ? -1.0 : flags & 1 ? 1.0 : (flags >> 4) / 8.0;
    points->Append({x, y}, time, pressure);
  }

  try {
    CheckMask(renderer->RenderPolygonMask(*points, w, h), w, h, accepted);
    CheckMask(renderer->RenderSplineMask(*points, w, h), w, h, accepted);
    for (std::int32_t mode = 0; mode <= 3; ++mode)
      CheckMask(renderer->RenderSplineOutline(*points, {w, h}, tip.get(), mode), w, h, accepted);
    ComPtr<IPict> target;
    if (Failed(CreatePicture(kPictKindMatte, 24, 17, target.Out()))) return 0;
    renderer->RenderContoursToPicture(target.get(), *points, w, h);
    renderer->RenderPolygonToPicture(target.get(), *points, w, h);
    for (bool caps : {false, true}) renderer->RenderPath(target.get(), *points, tip.get(), w, h, caps);
    const IntRect clip{static_cast<std::int32_t>(Coordinate(in)), static_cast<std::int32_t>(Coordinate(in)), 0, 0};
    renderer->StampAlongPath(target.get(), clip, *points, tip.get());
    for (std::int32_t kind = 0; kind <= 4; ++kind)
      for (int flags = 0; flags < 4; ++flags)
        renderer->StampSegment(target.get(), clip, *points, flags & 1, flags & 2, tip.get(), kind - 1,
                               points->GetCount() - kind, kind, 0.0, 3.0);
    Check(target->GetWidth() == 24 && target->GetHeight() == 17);
    RealPoint origin{Coordinate(in), Coordinate(in)};
    ComPtr<IPict> turned = renderer->RenderPerspectiveImage(target.get(), in.Next() % 30 - 5, in.Next() % 30 - 5,
                                                            in.Next() % 30, in.Next() % 30, in.Next() & 1, origin,
                                                            in.Next() & 1, {1.0 + in.Next() / 64.0, 1.0},
                                                            in.Next() / 40.0, in.Next() / 40.0, in.Next() / 40.0,
                                                            {0, 0}, {24, 17});
    if (turned) Check(turned->GetWidth() <= kMaxMaskWidth + 1 && turned->GetHeight() <= kMaxMaskHeight + 1);
  } catch (const CMemoryException&) {
    // Only from allocations the renderer could not make.
  }
  TrimMaskBufferCache(1);
  return 0;
}
