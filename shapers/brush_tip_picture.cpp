/*
 * Renders brush tips as matte masks and keeps one current tip for the whole program. A tip works
 * out its size from the shape alone and draws its unscaled mask when first asked.
 * GetBrushTipPicture fills the shared g_current_tip from the installed brush source when it is
 * empty; invalidation, a new source or a sync flag falling to 0 empties it again. Callers hold
 * their own references, so a dropped tip lives on until they release it.
 */
#include "shapers/brush_tip_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/com_object.h"
#include "core/envelope_point_list.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/undo_item.h"
#include "core/point_list.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

IStampCacheMaker* g_stamp_cache_maker = nullptr;
std::function<BrushTipShape()> g_brush_source;
ComPtr<IBrushTip> g_current_tip;
std::int16_t g_last_sync_flag = 0;

// Halves go up for either sign: 2.5 gives 3 and -2.5 gives -2.
std::int32_t RoundHalfUp(double v) { return static_cast<std::int32_t>(std::floor(v + 0.5)); }

// The slanted segment of a line tip and its rounded extents.
struct LineGeometry {
  double dx = 0.0;
  double dy = 0.0;
  std::int32_t w = 0;
  std::int32_t h = 0;
};

// Angle 0 points up and 90 to the right, as picture y grows downward. Length 10 at 30 degrees
// gives dx 5 and dy -8.66, so w is 5 and h is 9.
LineGeometry LineOf(double length, double degrees) {
  LineGeometry g;
  const double radians = degrees * std::numbers::pi / 180.0;
  g.dx = std::sin(radians) * length;
  g.dy = -std::cos(radians) * length;
  g.w = RoundHalfUp(std::fabs(g.dx));
  g.h = RoundHalfUp(std::fabs(g.dy));
  return g;
}

ComPtr<IPict> NewMask(BrushTipSize size) {
  IPict* raw = nullptr;
  ThrowIfFailed(CreatePicture(kPictKindMatte, size.width, size.height, &raw));
  return ComPtr<IPict>(raw);
}

class CBrushTipPicture final : public CComObject<IBrushTip> {
 public:
  CBrushTipPicture(const BrushTipShape& shape, IStampCacheMaker* maker)
      : kind_(shape.kind), first_(shape.first), second_(shape.second), profile_(shape.profile) {
    if (kind_ == kBrushTipCircle && maker) {
      stamp_cache_ = maker->MakeStampCache(profile_, first_);
      // maker_ is set only together with a cache, so the destructor and RenderTip test maker_
      // alone. The cache also goes back to the maker that made it, even if another one is
      // installed later.
      if (stamp_cache_) maker_ = maker;
    }
  }
  ~CBrushTipPicture() override {
    if (maker_) maker_->FreeStampCache(stamp_cache_);
  }

  BrushTipSize GetSize() override {
    switch (kind_) {
      case kBrushTipLine: {
        // The shorter extent gets one more pixel for the doubled line, unless it is 0; then both
        // get 2 more. Length 10 at 30 degrees goes from 5 x 9 to 6 x 9 to 8 x 11; at 0 degrees, 0
        // x 10 becomes 2 x 12.
        LineGeometry g = LineOf(first_, second_);
        if (g.w < g.h) {
          if (g.w != 0) ++g.w;
        } else if (g.h != 0) {
          ++g.h;
        }
        return {g.w + 2, g.h + 2};
      }
      case kBrushTipRectangle:
        return {first_, second_};
      case kBrushTipCircle:
        return {first_, first_};
      default:
        return {};
    }
  }

  BrushTipSize GetHotSpot() override {
    const BrushTipSize size = GetSize();
    return {size.width / 2, size.height / 2};
  }

  IPict* GetMaskPicture() override {
    if (!mask_) mask_.Reset(RenderTip(1.0, nullptr, nullptr));
    return mask_.AddRef();
  }

  // The size is at least 1 x 1 however small the scale. A circle without a stamp cache and an
  // unknown kind give a null picture, yet the size and hot spot are still filled in.
  IPict* RenderTip(double scale, BrushTipSize* size_out, BrushTipSize* hot_spot_out) override {
    const BrushTipSize base = GetSize();
    const BrushTipSize size{std::max(1, RoundHalfUp(base.width * scale)),
                            std::max(1, RoundHalfUp(base.height * scale))};
    ComPtr<IPict> mask;
    switch (kind_) {
      case kBrushTipLine:
        mask = RenderLine(size, scale);
        break;
      case kBrushTipRectangle: {
        mask = NewMask(size);
        ComPtr<IPictAccess> access = OpenWrite(*mask);
        ThrowIfFailed(access->FillRect(0, 0, size.width, size.height, 255, 255, 255, 255));
        break;
      }
      case kBrushTipCircle:
        if (maker_) mask = ComPtr<IPict>::Share(maker_->GetStampPicture(stamp_cache_, scale));
        break;
      default:
        break;
    }
    if (size_out) *size_out = size;
    // Taken from the scaled size, not by scaling GetHotSpot: a width of 5 at scale 3 gives 15 / 2
    // = 7, where scaling 2 would give 6.
    if (hot_spot_out) *hot_spot_out = {size.width / 2, size.height / 2};
    return mask.Detach();
  }

  bool IsHardEdged() override {
    if (kind_ == kBrushTipLine || kind_ == kBrushTipRectangle) return true;
    if (kind_ != kBrushTipCircle) return false;
    // No profile counts as hard, and so does one without points; otherwise every y must be exactly
    // 1.
    if (!profile_) return true;
    return std::all_of(profile_->Points().begin(), profile_->Points().end(),
                       [](const CEnvelopePoint& p) { return p.y == 1.0f; });
  }

  std::int16_t GetKind() override { return kind_; }
  std::int32_t GetAngle() override { return kind_ == kBrushTipLine ? second_ : 0; }
  std::int32_t GetLength() override { return kind_ == kBrushTipLine ? first_ : 0; }
  StampCache* GetStampCache() override { return stamp_cache_; }

 private:
  static ComPtr<IPictAccess> OpenWrite(IPict& picture) {
    IPictAccess* raw = nullptr;
    ThrowIfFailed(picture.OpenAccess(kPictKindMatte, kPictAccessWrite, &raw));
    return ComPtr<IPictAccess>(raw);
  }

  // The segment moved into the positive quadrant, one pixel apart, doubled
  // one pixel across its shorter extent.
  ComPtr<IPict> RenderLine(BrushTipSize size, double scale) {
    const LineGeometry g = LineOf(first_ * scale, second_);
    const RealPoint shift{g.dx < 0 ? -g.dx : 0.0, g.dy < 0 ? -g.dy : 0.0};
    CPointListPtr segment(CreatePointList());
    segment->Append(shift, 0.0, 1.0);
    segment->Append(RealPoint{g.dx, g.dy} + shift, 0.0, 1.0);
    const CPointListPtr positions = segment->Rasterize(0, -1, 1);

    ComPtr<IPict> mask = NewMask(size);
    ComPtr<IPictAccess> access = OpenWrite(*mask);
    // The same rule as in GetSize, on the scaled extents: a line whose shorter extent rounds to 0
    // is not doubled.
    const IntPoint across = g.w < g.h ? IntPoint{g.w != 0 ? 1 : 0, 0} : IntPoint{0, g.h != 0 ? 1 : 0};
    const std::uint8_t covered = 255;
    // The size is rounded from the scaled base size but the points come from the scaled length, so
    // a pixel can fall outside. Length 10 at 90 degrees and scale 0.25 gives a width of 3, while
    // the segment's end at 2.5 rounds to column 3.
    auto set = [&](std::int32_t x, std::int32_t y) {
      if (x >= 0 && y >= 0 && x < size.width && y < size.height) access->WritePixel(&covered, x, y);
    };
    for (std::int32_t i = 0; i < positions->GetCount(); ++i) {
      const RealPoint p = positions->GetPoint(i);
      const std::int32_t x = RoundHalfUp(p.x);
      const std::int32_t y = RoundHalfUp(p.y);
      set(x, y);
      if (across.x != 0 || across.y != 0) set(x + across.x, y + across.y);
    }
    return mask;
  }

  std::int16_t kind_;
  std::int16_t first_;
  std::int16_t second_;
  const CEnvelopePointList* profile_;
  ComPtr<IPict> mask_;
  StampCache* stamp_cache_ = nullptr;
  IStampCacheMaker* maker_ = nullptr;
};

class CBrushTipUndoItem final : public CComObject<IUndoItem> {
 public:
  // Passing no step keeps an undo or redo from adding another undo item.
  void Apply() override { InvalidateBrushTipPicture(nullptr); }
  std::uint32_t GetMemorySize(int) override { return 1; }
  std::uint32_t GetDiskSize(int) override { return 0; }
};

BrushTipShape CurrentBrush() {
  if (g_brush_source) return g_brush_source();
  return BrushTipShape{};
}

}  // namespace

ComPtr<IBrushTip> CreateBrushTip(const BrushTipShape& shape) {
  return ComPtr<IBrushTip>(NewComObject<CBrushTipPicture>(shape, g_stamp_cache_maker));
}

ComPtr<IBrushTip> GetBrushTipPicture() {
  if (!g_current_tip) {
    InvalidateBrushTipPicture(nullptr);
    g_current_tip = CreateBrushTip(CurrentBrush());
  }
  return g_current_tip.Clone();
}

void InvalidateBrushTipPicture(IUndoStep* step) {
  g_current_tip = nullptr;
  if (step) {
    ComPtr<IUndoItem> item(NewComObject<CBrushTipUndoItem>());
    step->AddItem(item);
  }
}

void SyncBrushTipPictureCache(std::int16_t flag, IUndoStep* step) {
  if (flag == 0 && g_last_sync_flag != 0) InvalidateBrushTipPicture(step);
  g_last_sync_flag = flag;
}

void SetCurrentBrushSource(std::function<BrushTipShape()> source) {
  g_brush_source = std::move(source);
  InvalidateBrushTipPicture(nullptr);
}

IStampCacheMaker* SetStampCacheMaker(IStampCacheMaker* maker) {
  IStampCacheMaker* previous = g_stamp_cache_maker;
  g_stamp_cache_maker = maker;
  return previous;
}

}  // namespace mosaro
