#pragma once
// The brush tip: the current brush as an object that knows its kind, size,
// angle and length, whether it is hard-edged, and renders its mask (a picture
// of one byte per pixel, 255 = covered) at any scale. The paint tools, the
// vector shapes and the brush stroke renderer take it from
// GetBrushTipPicture (shapers/brush_tip_picture.h).
//
// A circle tip owns the stamp cache of the paint-stroke code; the tip makes
// and frees it through the IStampCacheMaker installed at start-up, so the
// tip's code needs no link to the stroke code.

#include <cstdint>

#include "core/int_rect.h"
#include "core/interfaces/unknown.h"

namespace mosaro {

class CEnvelopePointList;
class IPict;
// A circle tip's cache of stamp pictures and cross-sections (strokes/).
class StampCache;

// The tip kinds; every other value is a tip of no kind, which has no mask.
enum BrushTipKind : std::int16_t {
  kBrushTipLine = 0,
  kBrushTipRectangle = 1,
  kBrushTipCircle = 2,
};

// A tip size or hot spot in pixels.
struct BrushTipSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend constexpr bool operator==(const BrushTipSize&, const BrushTipSize&) = default;
};

class IBrushTip : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("41c980c0-509d-101b-98a9-04021c007002");

  // The tip's size at scale 1. Line: its bounding box of the slanted segment
  // plus a pixel of thickness across the shorter side, plus 2; rectangle: its
  // width and height; circle: the diameter twice; no kind: 0 x 0.
  virtual BrushTipSize GetSize() = 0;
  // Half the size in each direction (integer division).
  virtual BrushTipSize GetHotSpot() = 0;
  // The mask at scale 1.0, made on the first call and kept; one reference
  // for the caller. Null for a tip of no kind.
  virtual IPict* GetMaskPicture() = 0;
  // A mask of the tip at the scale (one reference for the caller; null for
  // no kind): the size scaled and rounded, at least 1 x 1; size and hot_spot,
  // when given, receive its size and half of it.
  virtual IPict* RenderTip(double scale, BrushTipSize* size, BrushTipSize* hot_spot) = 0;
  // True for line and rectangle tips, and for circle tips whose profile is
  // 1.0 everywhere (or empty).
  virtual bool IsHardEdged() = 0;
  virtual std::int16_t GetKind() = 0;
  // Degrees for a line tip, else 0.
  virtual std::int32_t GetAngle() = 0;
  // Pixels for a line tip, else 0.
  virtual std::int32_t GetLength() = 0;
  // The circle tip's stamp cache, or null (no reference: owned by the tip).
  virtual StampCache* GetStampCache() = 0;

 protected:
  ~IBrushTip() = default;
};

// How circle tips make their stamp caches; the paint-stroke code installs one
// at start-up (shapers/brush_tip_picture.h: SetStampCacheMaker). Until then a
// circle tip has no stamp cache and renders nothing.
class IStampCacheMaker {
 public:
  // A new cache for the profile and the diameter at scale 1, owned by the
  // tip, which hands it back to FreeStampCache.
  virtual StampCache* MakeStampCache(const CEnvelopePointList* profile, std::int32_t diameter) = 0;
  virtual void FreeStampCache(StampCache* cache) = 0;
  // The cache's stamp picture for the scale; owned by the cache (no
  // reference added), or null.
  virtual IPict* GetStampPicture(StampCache* cache, double scale) = 0;

 protected:
  ~IStampCacheMaker() = default;
};

}  // namespace mosaro
