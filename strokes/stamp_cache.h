#pragma once
// The pixel level of painting with a round tip: the per-pixel maximum that
// combines dabs, clipped stamping of one mask into another, the raster of a
// round tip from its profile envelope, and the stamp cache a circle tip owns
// (its stamp picture and 32 cached sub-pixel cross-sections).
//
// Values: E(t) is the profile's value at t (1.0 the centre, 0.0 the rim);
// a pixel gets trunc(255 x E + 0.5), held to 0..255 for profiles that leave
// the unit square. A missing profile is 1.0 everywhere.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/com_ptr.h"
#include "core/interfaces/brush_tip.h"
#include "core/interfaces/pict.h"

namespace mosaro {

class CEnvelopePointList;

// destination[j] = max(destination[j], source[j]) for j < n.
void StampMaxRow(const std::uint8_t* source, std::uint8_t* destination, std::int32_t n);
// destination[j] = max(destination[j], value) for j < n.
void FillMaxRow(std::uint8_t value, std::uint8_t* destination, std::int32_t n);

// A one-byte picture opened for stamping: its access and its size.
struct MaskPlane {
  ComPtr<IPictAccess> access;
  std::int32_t width = 0;
  std::int32_t height = 0;
};
// Opens a one-byte picture (mode kPictAccessRead or kPictAccessWrite);
// failures raised.
MaskPlane OpenMaskPlane(IPict& picture, std::int32_t mode);

// Max-combines the w x h rectangle of source at (sx, sy) into target with
// its top-left at (dx, dy), clipped to both pictures.
void StampClipped(MaskPlane& source, std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                  MaskPlane& target, std::int32_t dx, std::int32_t dy);

// A plane's rows addressed directly, from its first row and the stride the
// access keeps between any two rows. Valid while nothing else changes the
// picture (one routine's stamping): a dab then costs no call per row.
template <class Byte>
struct PlaneRows {
  Byte* first = nullptr;
  std::ptrdiff_t stride = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  Byte* Row(std::int32_t y) const { return first + static_cast<std::ptrdiff_t>(y) * stride; }
};
using MaskRows = PlaneRows<std::uint8_t>;
using ConstMaskRows = PlaneRows<const std::uint8_t>;
// The rows for writing (null first for an empty plane); a read access raises
// CMemoryException, as a failed row does.
MaskRows WritableRows(MaskPlane& plane);
ConstMaskRows ReadableRows(MaskPlane& plane);
// StampClipped on rows already at hand.
void StampClippedRows(const ConstMaskRows& source, std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                      const MaskRows& target, std::int32_t dx, std::int32_t dy);

// Receives the rows of a tip raster.
class TipRowSink {
 public:
  virtual void WriteRow(std::int32_t x, std::int32_t y, std::int32_t count, const std::uint8_t* bytes) = 0;

 protected:
  ~TipRowSink() = default;
};

// Writes the rows into a picture through its access (clipped to it).
class PictureRowSink final : public TipRowSink {
 public:
  explicit PictureRowSink(MaskPlane& plane) : plane_(plane) {}
  void WriteRow(std::int32_t x, std::int32_t y, std::int32_t count, const std::uint8_t* bytes) override;

 private:
  MaskPlane& plane_;
};

// Writes levels 0..32, (v + 4) >> 3, into a byte buffer of the stride.
class LevelBufferRowSink final : public TipRowSink {
 public:
  LevelBufferRowSink(std::uint8_t* buffer, std::int32_t stride) : buffer_(buffer), stride_(stride) {}
  void WriteRow(std::int32_t x, std::int32_t y, std::int32_t count, const std::uint8_t* bytes) override;

 private:
  std::uint8_t* buffer_;
  std::int32_t stride_;
};

// The cross-section through a disc's centre, n bytes, no circle test.
void BuildProfileRow(const CEnvelopePointList* profile, std::uint8_t* bytes, std::int32_t n);
// A d x d disc with its top-left at (x, y); every pixel of the square is
// written (0 outside the circle).
void RasterizeRoundTip(TipRowSink& sink, std::int32_t x, std::int32_t y, std::int32_t d,
                       const CEnvelopePointList* profile);
void RasterizeRoundTipToPicture(MaskPlane& plane, std::int32_t x, std::int32_t y, std::int32_t d,
                                const CEnvelopePointList* profile);
// The disc as levels 0..32 in a d x d buffer of stride d.
void RasterizeRoundTipToBuffer(const CEnvelopePointList* profile, std::int32_t d, std::uint8_t* buffer);

// One cross-section of a width, at 2^level sub-pixel phases: row i holds
// the section moved right by i / 2^level pixel (linear interpolation,
// rounded), width + 1 bytes.
class SubpixelProfileTable {
 public:
  SubpixelProfileTable(const CEnvelopePointList* profile, std::int32_t level, std::int32_t width);
  std::int32_t Level() const { return level_; }
  std::int32_t Width() const { return width_; }
  std::int32_t Phases() const { return phases_; }
  // Row i, 0 <= i < phases (held to that range).
  const std::uint8_t* Row(std::int32_t i) const;
  // The row for a fraction 0..1 of a pixel: Row(trunc(phases x f)); 1.0
  // finds the last row.
  const std::uint8_t* RowAt(double fraction) const;

 private:
  std::int32_t level_;
  std::int32_t width_;
  std::int32_t phases_;
  std::vector<std::uint8_t> bytes_;
};

// A circle tip's cache: the stamp picture of the last diameter asked for,
// and 32 cross-sections kept direct-mapped by trunc(width x key) mod 32. A
// slot answers only the width, key and antialias level it was made for.
class StampCache {
 public:
  static constexpr std::int32_t kSlots = 32;

  StampCache() = default;
  StampCache(const StampCache&) = delete;
  StampCache& operator=(const StampCache&) = delete;
  ~StampCache() { Clear(); }

  // Keeps the profile (when one is given) and the diameter; then Clear.
  void Init(const CEnvelopePointList* profile, std::int32_t diameter);
  void Clear();
  const CEnvelopePointList* GetProfile() const { return profile_; }
  std::int32_t GetDiameter() const { return diameter_; }

  // The cross-section for (level, width, key), owned by the cache: valid
  // until the slot is taken by another request or the cache is cleared.
  const SubpixelProfileTable& GetTip(std::int32_t level, std::int32_t width, float key);
  // The disc of diameter round(diameter x scale), at least 1, owned by the
  // cache (no reference added): asking for another diameter replaces it.
  IPict* GetStampPicture(double scale);

 private:
  struct Slot {
    std::unique_ptr<SubpixelProfileTable> table;
    std::int32_t width = 0;
    float key = 0.0f;
  };
  const CEnvelopePointList* profile_ = nullptr;
  std::int32_t diameter_ = 0;
  ComPtr<IPict> stamp_;
  std::int32_t stamp_diameter_ = 0;
  std::array<Slot, kSlots> slots_;
};

// The maker that circle tips make their caches with (installed at start-up
// through the tip code's SetStampCacheMaker).
IStampCacheMaker& StrokesStampCacheMaker();

}  // namespace mosaro
