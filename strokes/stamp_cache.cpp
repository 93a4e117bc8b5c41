/*
 * Builds round brush tips from an envelope profile and merges coverage planes by keeping the
 * larger byte. RasterizeRoundTip computes a tip once and sends its rows to a sink, which writes
 * them to a picture or to a buffer of coarser levels. StampCache holds what is costly to build:
 * tables of a profile shifted by fractions of a pixel, and one stamp picture. Init sets the
 * profile and diameter these depend on, so it belongs before the lookups. Failures surface as
 * exceptions.
 */
#include "strokes/stamp_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/envelope_point_list.h"
#include "core/exceptions.h"
#include "core/real_math.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

// A null profile counts as full strength, 255. Values round half up, so 0.5 gives 128, and the
// clamp holds envelopes that leave 0 to 1.
std::uint8_t ProfileByte(const CEnvelopePointList* profile, double t) {
  const double e = profile ? profile->Evaluate(t) : 1.0;
  const double v = std::trunc(255.0 * e + 0.5);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Clips a run of count at x to 0..limit - 1; false when nothing is left.
// skip receives the bytes dropped on the left.
bool ClipRun(std::int32_t& x, std::int32_t& count, std::int32_t limit, std::int32_t& skip) {
  // For x = -3, count = 10 and limit = 5, skip becomes 3, x becomes 0 and count drops to 7, then
  // to 5. The arguments may have changed even when the result is false.
  skip = 0;
  if (x < 0) {
    skip = -x;
    count += x;
    x = 0;
  }
  count = std::min(count, limit - x);
  return count > 0;
}

// Holds the rectangle to both pictures, moving the other corner along:
// false when nothing is left.
bool ClipStamp(std::int32_t& sx, std::int32_t& sy, std::int32_t& w, std::int32_t& h, std::int32_t source_width,
               std::int32_t source_height, std::int32_t& dx, std::int32_t& dy, std::int32_t target_width,
               std::int32_t target_height) {
  // Handles one axis. The larger overhang on the low side moves both corners: s = -2, d = -5, n =
  // 10 with limits 8 and 20 gives lead 5, so s = 3, d = 0, n = 5. The 64-bit arithmetic keeps
  // negation and sums from overflowing.
  const auto clip = [](std::int32_t& s, std::int32_t& d, std::int32_t& n, std::int32_t s_limit,
                       std::int32_t d_limit) {
    const std::int64_t lead = std::max<std::int64_t>({0, -std::int64_t{s}, -std::int64_t{d}});
    std::int64_t ss = s + lead, dd = d + lead, nn = std::int64_t{n} - lead;
    nn = std::min({nn, std::int64_t{s_limit} - ss, std::int64_t{d_limit} - dd});
    if (nn <= 0) return false;
    s = static_cast<std::int32_t>(ss), d = static_cast<std::int32_t>(dd), n = static_cast<std::int32_t>(nn);
    return true;
  };
  return clip(sx, dx, w, source_width, target_width) && clip(sy, dy, h, source_height, target_height);
}

// Measures the stride as the distance between the first two row pointers, so padded or bottom-up
// storage works too, provided rows are evenly spaced and both pointers stay valid together. A
// plane one row high gets stride 0, an empty plane returns before any row is requested, and a null
// row pointer throws.
template <class Byte, class Get>
PlaneRows<Byte> RowsThrough(const MaskPlane& plane, Get get) {
  PlaneRows<Byte> rows;
  rows.width = plane.width;
  rows.height = plane.height;
  if (plane.width <= 0 || plane.height <= 0) return rows;
  rows.first = get(0);
  Byte* second = plane.height > 1 ? get(1) : rows.first;
  if (!rows.first || !second) throw CMemoryException();
  rows.stride = second - rows.first;
  return rows;
}

}  // namespace

// Keeping the larger byte means overlapping stamps do not add up: 100 over 180 stays 180, and
// stamping twice changes nothing more.
void StampMaxRow(const std::uint8_t* source, std::uint8_t* destination, std::int32_t n) {
  for (std::int32_t j = 0; j < n; ++j) destination[j] = std::max(destination[j], source[j]);
}

void FillMaxRow(std::uint8_t value, std::uint8_t* destination, std::int32_t n) {
  for (std::int32_t j = 0; j < n; ++j) destination[j] = std::max(destination[j], value);
}

MaskPlane OpenMaskPlane(IPict& picture, std::int32_t mode) {
  MaskPlane plane;
  ThrowIfFailed(picture.OpenAccess(kPictKindMatte, mode, plane.access.Out()));
  plane.width = picture.GetWidth();
  plane.height = picture.GetHeight();
  return plane;
}

MaskRows WritableRows(MaskPlane& plane) {
  return RowsThrough<std::uint8_t>(
      plane, [&](std::int32_t y) { return plane.access->GetRunPointerForWrite(0, y, plane.width); });
}

ConstMaskRows ReadableRows(MaskPlane& plane) {
  return RowsThrough<const std::uint8_t>(plane,
                                         [&](std::int32_t y) { return plane.access->GetRunPointer(0, y, plane.width); });
}

void StampClippedRows(const ConstMaskRows& source, std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                      const MaskRows& target, std::int32_t dx, std::int32_t dy) {
  // Clips by itself, so it can be called directly with a rectangle that overhangs either plane.
  if (!ClipStamp(sx, sy, w, h, source.width, source.height, dx, dy, target.width, target.height)) return;
  for (std::int32_t i = 0; i < h; ++i) StampMaxRow(source.Row(sy + i) + sx, target.Row(dy + i) + dx, w);
}

void StampClipped(MaskPlane& source, std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                  MaskPlane& target, std::int32_t dx, std::int32_t dy) {
  // Clipping before the row pointers are requested means a stamp that misses opens no run for
  // writing. The second clip, in StampClippedRows, then finds the rectangle already fitting.
  if (!ClipStamp(sx, sy, w, h, source.width, source.height, dx, dy, target.width, target.height)) return;
  StampClippedRows(ReadableRows(source), sx, sy, w, h, WritableRows(target), dx, dy);
  // Ends the write run after the last row has been merged; a failure here counts as a failed
  // stamp.
  if (Failed(target.access->EndRun())) throw CMemoryException();
}

void PictureRowSink::WriteRow(std::int32_t x, std::int32_t y, std::int32_t count, const std::uint8_t* bytes) {
  std::int32_t skip = 0;
  if (y < 0 || y >= plane_.height || !ClipRun(x, count, plane_.width, skip)) return;
  // The source advances by skip so that the remaining bytes keep their columns after a cut on the
  // left.
  ThrowIfFailed(plane_.access->WriteRun(bytes + skip, x, y, count));
}

// Nothing is clipped here, so the buffer has to hold the whole run. Bytes are reduced to levels 0
// to 32 with rounding: 255 gives 259 >> 3 = 32, 128 gives 16 and 3 gives 0.
void LevelBufferRowSink::WriteRow(std::int32_t x, std::int32_t y, std::int32_t count, const std::uint8_t* bytes) {
  std::uint8_t* out = buffer_ + static_cast<std::ptrdiff_t>(y) * stride_ + x;
  for (std::int32_t j = 0; j < count; ++j) out[j] = static_cast<std::uint8_t>((bytes[j] + 4) >> 3);
}

// Fills the row from the centre outwards in mirrored pairs. For n = 5 the profile is read at 1,
// 0.6 and 0.2, and the middle byte is written twice. For n = 4 the two centre pixels lie 0.5 off
// the middle, less the 0.25 of delta, so it is read at 0.875 and 0.375.
void BuildProfileRow(const CEnvelopePointList* profile, std::uint8_t* bytes, std::int32_t n) {
  if (n <= 0) return;
  const double radius = n * 0.5;
  const bool odd = n % 2 != 0;
  const double x0 = odd ? 0.0 : 0.5;
  const double delta = odd ? 0.0 : 0.25;
  const std::int32_t c0 = odd ? n / 2 : n / 2 - 1;
  const std::int32_t c1 = n / 2;
  for (std::int32_t j = 0; j < (n + 1) / 2; ++j) {
    const std::uint8_t v = ProfileByte(profile, 1.0 - (x0 + j - delta) / radius);
    bytes[c0 - j] = v;
    bytes[c1 + j] = v;
  }
}

// Computes one quarter and mirrors it both ways. Rows go out from the middle towards the edges,
// and an odd d sends the middle row twice, so a sink must accept rows out of order and repeated.
void RasterizeRoundTip(TipRowSink& sink, std::int32_t x, std::int32_t y, std::int32_t d,
                       const CEnvelopePointList* profile) {
  if (d <= 0) return;
  if (d == 1) {
    const std::uint8_t v = ProfileByte(profile, 1.0);
    sink.WriteRow(x, y, 1, &v);
    return;
  }
  const double radius = d * 0.5;
  const double r2_limit = radius * radius;
  const bool odd = d % 2 != 0;
  const double u0 = odd ? 0.0 : 0.5;
  const double delta = odd ? 0.0 : 0.25;
  const std::int32_t c1 = d / 2;
  const std::int32_t c0 = odd ? d / 2 : d / 2 - 1;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(d));
  for (std::int32_t i = 0; i < (d + 1) / 2; ++i) {
    const double v = u0 + i;
    for (std::int32_t j = 0; j < (d + 1) / 2; ++j) {
      const double u = u0 + j;
      const double r2 = u * u + v * v;
      // The circle test uses the full distance, without delta. For d = 4 the limit is 4, so the
      // corner at (1.5, 1.5) with 4.5 becomes 0, while (0.5, 1.5) with 2.5 reads the profile at
      // about 0.33.
      const std::uint8_t value = r2 > r2_limit ? 0 : ProfileByte(profile, 1.0 - (std::sqrt(r2) - delta) / radius);
      row[static_cast<std::size_t>(c0 - j)] = value;
      row[static_cast<std::size_t>(c1 + j)] = value;
    }
    sink.WriteRow(x, y + c1 + i, d, row.data());
    sink.WriteRow(x, y + c0 - i, d, row.data());
  }
}

void RasterizeRoundTipToPicture(MaskPlane& plane, std::int32_t x, std::int32_t y, std::int32_t d,
                                const CEnvelopePointList* profile) {
  PictureRowSink sink(plane);
  RasterizeRoundTip(sink, x, y, d, profile);
}

void RasterizeRoundTipToBuffer(const CEnvelopePointList* profile, std::int32_t d, std::uint8_t* buffer) {
  // The rows are packed d bytes apart and unclipped, so the buffer needs room for d * d bytes.
  LevelBufferRowSink sink(buffer, d);
  RasterizeRoundTip(sink, 0, 0, d, profile);
}

SubpixelProfileTable::SubpixelProfileTable(const CEnvelopePointList* profile, std::int32_t level,
                                           std::int32_t width)
    : level_(level & 31), width_(std::max(width, 1)), phases_(1 << std::min(level & 31, 8)) {
  // The extra byte per row takes what a shift pushes past the right end. In row 0 it stays zero,
  // which the blend below relies on when it reads q[width_].
  const std::size_t stride = static_cast<std::size_t>(width_) + 1;
  bytes_.assign(stride * static_cast<std::size_t>(phases_), 0);
  std::uint8_t* q = bytes_.data();
  BuildProfileRow(profile, q, width_);
  const std::int32_t shift = std::min(level_, 8);
  for (std::int32_t i = 1; i < phases_; ++i) {
    std::uint8_t* row = q + stride * static_cast<std::size_t>(i);
    for (std::int32_t j = 0; j <= width_; ++j) {
      const std::int32_t left = j > 0 ? q[j - 1] : 0;
      // Row i is the profile moved right by i / phases_ of a pixel, blended from a byte and its
      // left neighbour. With 4 phases and i = 1, bytes 200 and 100 give (600 + 100 + 2) >> 2 =
      // 175. The shift divides exactly by phases_, since both stop at 8 bits.
      row[j] = static_cast<std::uint8_t>(((phases_ - i) * q[j] + i * left + phases_ / 2) >> shift);
    }
  }
}

const std::uint8_t* SubpixelProfileTable::Row(std::int32_t i) const {
  i = std::clamp(i, 0, phases_ - 1);
  return bytes_.data() + (static_cast<std::size_t>(width_) + 1) * static_cast<std::size_t>(i);
}

const std::uint8_t* SubpixelProfileTable::RowAt(double fraction) const {
  // Truncates to a phase: with 4 phases, 0.6 picks row 2, and 1.0 gives 4, which Row clamps to 3.
  return Row(TruncateTo<std::int32_t>(phases_ * fraction));
}

void StampCache::Init(const CEnvelopePointList* profile, std::int32_t diameter) {
  // A null profile keeps the one already set. The cache is emptied either way, because its
  // contents were built from the old profile and diameter.
  if (profile) profile_ = profile;
  diameter_ = diameter;
  Clear();
}

void StampCache::Clear() {
  for (Slot& slot : slots_) slot.table.reset();
  stamp_.Release();
  // Zero matches no real stamp, as GetStampPicture uses diameters of at least 1.
  stamp_diameter_ = 0;
}

const SubpixelProfileTable& StampCache::GetTip(std::int32_t level, std::int32_t width, float key) {
  // Width and key choose one slot, for instance 10 and 2.5 give index 25, and a different tip
  // found there is replaced. The returned reference therefore lasts until another tip takes the
  // slot or Clear runs.
  const std::int64_t index = TruncateTo<std::int64_t>(static_cast<double>(width) * key);
  Slot& slot = slots_[static_cast<std::size_t>(index & (kSlots - 1))];
  if (slot.table && slot.width == width && slot.key == key && slot.table->Level() == (level & 31))
    return *slot.table;
  // Dropped before building, so a failed allocation leaves the slot empty and its old width and
  // key cannot match.
  slot.table.reset();
  try {
    slot.table = std::make_unique<SubpixelProfileTable>(profile_, level, width);
  } catch (const std::bad_alloc&) {
    throw CMemoryException();
  }
  slot.width = width;
  slot.key = key;
  return *slot.table;
}

IPict* StampCache::GetStampPicture(double scale) {
  // Even a tiny scale yields a stamp one pixel wide; a changed size discards the old picture.
  const std::int32_t d = std::max(1, RoundToInt(diameter_ * scale));
  if (d != stamp_diameter_) stamp_.Release();
  if (!stamp_) {
    ComPtr<IPict> picture;
    ThrowIfFailed(CreatePicture(kPictKindMask, d, d, picture.Out()));
    MaskPlane plane;
    ThrowIfFailed(picture->OpenAccess(kPictKindMask, kPictAccessWrite, plane.access.Out()));
    plane.width = plane.height = d;
    RasterizeRoundTipToPicture(plane, 0, 0, d, profile_);
    // Stored after rasterizing has succeeded, so an exception leaves no half-drawn stamp behind.
    // The cache keeps ownership, and the returned pointer holds until the size changes or Clear
    // runs.
    stamp_ = std::move(picture);
    stamp_diameter_ = d;
  }
  return stamp_.get();
}

namespace {

class Maker final : public IStampCacheMaker {
 public:
  StampCache* MakeStampCache(const CEnvelopePointList* profile, std::int32_t diameter) override {
    // Held by a unique_ptr until Init has returned, so an exception frees it; afterwards the
    // caller owns the cache and gives it back through FreeStampCache.
    auto cache = std::make_unique<StampCache>();
    cache->Init(profile, diameter);
    return cache.release();
  }
  void FreeStampCache(StampCache* cache) override { delete cache; }
  IPict* GetStampPicture(StampCache* cache, double scale) override {
    return cache ? cache->GetStampPicture(scale) : nullptr;
  }
};

}  // namespace

IStampCacheMaker& StrokesStampCacheMaker() {
  static Maker maker;
  return maker;
}

}  // namespace mosaro
