// Building selection masks (selection_builder.h): the tool's settings, the
// seeds, the polygon and region masks, the soft edge, and each frame's mask
// combined and written. The frames in flight over a segment are in
// selection_build_frames.cpp.
#include "shapes/selection_builder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "actions/action.h"
#include "core/exceptions.h"
#include "core/extent.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/brush_tip.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/time_edit.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "model/channel_extent.h"
#include "model/channel_frames.h"
#include "model/channel_operations.h"
#include "model/key_track.h"
#include "model/matte_filters.h"
#include "platform/imaging/filters.h"
#include "platform/imaging/seed_fill.h"
#include "platform/picture/picture.h"
#include "platform/picture/picture_ops.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/object_keys.h"
#include "shapes/selection_build.h"
#include "shapes/selection_outline.h"

namespace mosaro {
namespace selection_build {
namespace {

constexpr unsigned kCreatingSelections = 61354;
constexpr unsigned kCreatingSelectionsLine = 61355;

std::int16_t ShortSetting(IAppHost* host, const std::string& key, std::int16_t neutral) {
  ComPtr<ISettingValue> value(host->GetSettingValue(key));
  if (!value) return neutral;
  if (value->GetType() == SettingType::kShort) return value->GetShort();
  if (value->GetType() == SettingType::kDouble && std::isfinite(value->GetDouble()))
    return static_cast<std::int16_t>(std::clamp(value->GetDouble(), -32768.0, 32767.0));
  return neutral;
}

double DoubleSetting(IAppHost* host, const std::string& key) {
  ComPtr<ISettingValue> value(host->GetSettingValue(key));
  if (!value) return 0.0;
  if (value->GetType() == SettingType::kDouble) return std::isfinite(value->GetDouble()) ? value->GetDouble() : 0.0;
  if (value->GetType() == SettingType::kShort) return value->GetShort();
  return 0.0;
}

bool IsRegionKind(const std::string& prefix) {
  return prefix == "wand" || prefix == "separator" || prefix == "floodFill" || prefix == "edgeFill";
}

ToolSettings ReadSettings(IAppHost* host, const std::string& prefix, FrameSize frame) {
  ToolSettings s;
  s.slip = ShortSetting(host, prefix + "Slip", 0);
  if (s.slip < 0 || s.slip > 2) s.slip = 0;
  // The region kinds have no "off": their seed colour would be undefined.
  if (s.slip == 0 && IsRegionKind(prefix)) s.slip = 1;
  s.jump = ShortSetting(host, prefix + "Jump", 0) != 0;
  s.tolerance = std::clamp(DoubleSetting(host, prefix + "SlipTolerance"), 0.0, 100.0) / 100.0;
  switch (ShortSetting(host, prefix + "HueAlphaRGB", 0)) {
    case 1: s.compare = Compare::kHue; break;
    case 2: s.compare = Compare::kAlpha; break;
    default: s.compare = Compare::kRgb; break;
  }
  s.feather = std::clamp(DoubleSetting(host, prefix + "FeatherEdgeAmount"), 0.0,
                         static_cast<double>(std::max(frame.width, frame.height)));
  ComPtr<ISettingValue> background(host->GetSettingValue("backgroundColor"));
  if (background && (background->GetType() == SettingType::kRgba || background->GetType() == SettingType::kRgb))
    s.background = background->GetRGBA();
  return s;
}

Combine ReadCombine(ISettingsTable* parameters) {
  switch (ShortIn(parameters, "addSubRep", 0)) {
    case 1: return Combine::kAdd;
    case 2: return Combine::kSubtract;
    default: return Combine::kReplace;
  }
}

std::uint32_t Pack(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return r | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b) << 16;
}

VXFilterPtr Read(const VXIMG& image, VXSIZE offset = VXOFFSETORIGIN, VXSIZE size = VXSIZEFULL) {
  VXFilterPtr filter = NEWVXFREAD(image, offset, size);
  if (!filter) throw CMemoryException();
  return filter;
}

VXIMG Rendered(VXFilterPtr filter) {
  if (!filter) throw CMemoryException();
  return VXIMG(std::move(filter));
}

// A one-bit image as a grey one (0 or 255).
VXIMG GreyOf(const VXIMG& bits) { return Rendered(NEWVXFCONVERT(Read(bits), CSGRAY, kVxGray)); }

bool AnySet(const VXIMG& grey) {
  const VXSIZE size = grey.GetSize();
  for (std::int32_t y = 0; y < size.y; ++y) {
    const std::uint8_t* row = grey.Row(y);
    if (std::any_of(row, row + size.x, [](std::uint8_t v) { return v != 0; })) return true;
  }
  return false;
}

ComPtr<IPict> PictureOf(const VXIMG& grey) {
  ComPtr<IPict> picture;
  ThrowIfFailed(CreatePictureFromImage(kPictKindMatte, grey, picture.Out()));
  return picture;
}

// The first non-zero byte of [p, end), or end.
const std::uint8_t* FirstSet(const std::uint8_t* p, const std::uint8_t* end) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; end - p >= 16; p += 16) {
    const unsigned set =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero))) &
        0xFFFFu;
    if (set != 0) return p + std::countr_zero(set);
  }
#endif
  while (p < end && *p == 0) ++p;
  return p;
}

// Just past the last non-zero byte of [begin, p), or begin.
const std::uint8_t* LastSetEnd(const std::uint8_t* begin, const std::uint8_t* p) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; p - begin >= 16; p -= 16) {
    const unsigned set = ~static_cast<unsigned>(_mm_movemask_epi8(
                             _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16)), zero))) &
                         0xFFFFu;
    if (set != 0) return p - 16 + (32 - std::countl_zero(set));
  }
#endif
  while (p > begin && p[-1] == 0) --p;
  return p;
}

// What ChannelExtent answers for the grey image when every non-zero byte
// lies within the rectangle: the rectangle of its non-zero bytes, (W, H, 0, 0)
// for none. Only the rectangle is read.
IntRect ExtentOf(const VXIMG& grey, const IntRect& within) {
  const VXSIZE size = grey.GetSize();
  const IntRect area = IntersectRect(within, IntRect{0, 0, size.x, size.y});
  IntRect extent{size.x, size.y, 0, 0};
  for (std::int32_t y = area.top; y < area.bottom; ++y) {
    const std::uint8_t* row = grey.Row(y);
    const std::int32_t first = static_cast<std::int32_t>(FirstSet(row + area.left, row + area.right) - row);
    if (first == area.right) continue;
    // Only bytes right of the extent found so far can move its right side.
    const std::int32_t from = std::max(first + 1, extent.right);
    const std::int32_t last = static_cast<std::int32_t>(LastSetEnd(row + from, row + area.right) - row);
    extent.left = std::min(extent.left, first);
    extent.right = std::max(extent.right, std::max(from, last));
    extent.top = std::min(extent.top, y);
    extent.bottom = y + 1;
  }
  return extent;
}

// Whether every pixel of inner lies in outer (an empty inner does).
bool Holds(const IntRect& outer, const IntRect& inner) {
  return inner.IsEmpty() || (inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
                             inner.bottom <= outer.bottom);
}

// The colour of the working image (type 4, or type 2 in alpha mode) at a pixel.
std::uint32_t ColourAt(const VXIMG& working, std::int32_t x, std::int32_t y) {
  const std::uint8_t* p = working.Row(y) + static_cast<std::ptrdiff_t>(x) * 4;
  return Pack(p[0], p[1], p[2]);
}

// Every distinct colour (or grey value) of the working image under the mask.
void CollectColours(const VXIMG& working, const VXIMG& mask, Compare compare, Seeds& seeds) {
  const VXSIZE size = working.GetSize();
  seeds.colours.clear();
  seeds.greys.clear();
  if (compare == Compare::kAlpha) {
    std::array<bool, 256> present{};
    for (std::int32_t y = 0; y < size.y; ++y) {
      const std::uint8_t* m = mask.Row(y);
      const std::uint8_t* v = working.Row(y);
      for (std::int32_t x = 0; x < size.x; ++x)
        if (m[x]) present[v[x]] = true;
    }
    for (int v = 0; v < 256; ++v)
      if (present[static_cast<std::size_t>(v)]) seeds.greys.push_back(static_cast<std::uint8_t>(v));
    return;
  }
  // One bit for each 24-bit colour (2 MB).
  std::vector<std::uint64_t> present(std::size_t{1} << 18, 0);
  for (std::int32_t y = 0; y < size.y; ++y) {
    const std::uint8_t* m = mask.Row(y);
    for (std::int32_t x = 0; x < size.x; ++x) {
      if (!m[x]) continue;
      const std::uint32_t c = ColourAt(working, x, y);
      std::uint64_t& word = present[c >> 6];
      const std::uint64_t bit = std::uint64_t{1} << (c & 63);
      if (word & bit) continue;
      word |= bit;
      seeds.colours.push_back(c);
    }
  }
}

VXFilterPtr PixelSelection(VXFilterPtr input, const Seeds& seeds, Compare compare, double tolerance, int sense) {
  if (!input) throw CMemoryException();
  VXFilterPtr selection;
  switch (compare) {
    case Compare::kAlpha:
      selection = NEWVXPIXSELGRAY(std::move(input), seeds.greys.data(), seeds.Count(compare), tolerance, sense);
      break;
    case Compare::kHue:
      selection = NEWVXPIXSELHUE(std::move(input), seeds.colours.data(), seeds.Count(compare), tolerance, sense);
      break;
    case Compare::kRgb:
      selection = NEWVXPIXSELRGB(std::move(input), seeds.colours.data(), seeds.Count(compare), tolerance, sense);
      break;
  }
  if (!selection) throw CMemoryException();
  return selection;
}
VXFilterPtr PixelSelection(const VXIMG& working, const Seeds& seeds, Compare compare, double tolerance,
                           int sense) {
  return PixelSelection(Read(working), seeds, compare, tolerance, sense);
}

// The grey image with everything outside the rectangle cleared.
void ClearOutside(VXIMG& grey, const IntRect& keep) {
  const VXSIZE size = grey.GetSize();
  grey.Detach();
  for (std::int32_t y = 0; y < size.y; ++y) {
    std::uint8_t* row = grey.MutableRow(y);
    if (y < keep.top || y >= keep.bottom || keep.IsEmpty()) {
      std::memset(row, 0, static_cast<std::size_t>(size.x));
      continue;
    }
    std::memset(row, 0, static_cast<std::size_t>(keep.left));
    std::memset(row + keep.right, 0, static_cast<std::size_t>(size.x - keep.right));
  }
}

// mask := mask AND NOT cut, within the rectangle.
void CutOut(VXIMG& mask, const VXIMG& cut, const IntRect& within) {
  mask.Detach();
  for (std::int32_t y = within.top; y < within.bottom; ++y) {
    std::uint8_t* m = mask.MutableRow(y);
    const std::uint8_t* c = cut.Row(y);
    for (std::int32_t x = within.left; x < within.right; ++x)
      if (c[x]) m[x] = 0;
  }
}

VXLUT ThresholdTable() {
  VXLUT table;
  for (int v = 128; v < 256; ++v) table.entries[static_cast<std::size_t>(v)] = 255;
  return table;
}

// out[x] = soft[x] where hard[x] is set, else 0, for n bytes. Each block is
// read before it is written, so hard may be out.
void KeepWhereSet(const std::uint8_t* soft, const std::uint8_t* hard, std::uint8_t* out, std::size_t n) {
  std::size_t x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 <= n; x += 16) {
    const __m128i unset = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hard + x)), zero);
    const __m128i soft_bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(soft + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_andnot_si128(unset, soft_bytes));
  }
#endif
  for (; x < n; ++x) out[x] = hard[x] ? soft[x] : 0;
}

// The soft edge of the grey mask within the box, kept where the hard mask is
// set: the box padded by F / 2 on each side, blurred and mapped inward. The
// result replaces grey's pixels, 0 outside the box; hard null means grey is
// the hard mask itself. known holds every set pixel of grey.
//
// The blur reads the padded box straight from grey (0 outside the box) and
// its result goes back into grey, band by band: a band's rows are computed
// into scratch rows and written at once, except the F rows at either end,
// which the neighbouring bands read; those are written once every band is
// computed.
void SoftEdge(VXIMG& grey, const VXIMG* hard, const IntRect& box, const IntRect& known, std::int32_t f) {
  if (!Holds(box, known)) ClearOutside(grey, box);
  if (box.IsEmpty()) return;
  const std::int32_t pad = f / 2;
  const std::int32_t rows = box.Height();
  const std::size_t width = static_cast<std::size_t>(box.Width());
  grey.Detach();
  std::uint8_t* const out = grey.MutableRow(0);
  const std::ptrdiff_t out_stride = grey.Stride();
  const std::uint8_t* const set = hard ? hard->Row(0) : out;
  const std::ptrdiff_t set_stride = hard ? hard->Stride() : out_stride;
  VXFilterPtr soft = SoftMatteFilter(Read(grey, VXSIZE{box.left - pad, box.top - pad}, VXSIZE{box.Width() + f, rows + f}),
                                     static_cast<std::int16_t>(f), kVxLowPassBox << 16 | kSoftMatteInward);
  if (!soft) throw CMemoryException();
  // Each band of the blur first sums the 2 F + 1 rows around its first one,
  // so the bands are few and tall: one a thread.
  const std::int32_t bands = soft->ConcurrentRows() ? std::clamp(rows / std::max(f, 8), 1, VxThreadCount()) : 1;
  const std::ptrdiff_t soft_stride = soft->BYTESPERROW();
  std::vector<VxScratch> computed(static_cast<std::size_t>(bands));
  auto band_rows = [&](std::int32_t band) { return static_cast<std::int32_t>(std::int64_t{rows} * band / bands); };
  // Rows [from, to) of the band into grey, from its scratch rows.
  auto write = [&](std::int32_t band, std::int32_t from, std::int32_t to) {
    const std::int32_t first = band_rows(band);
    const std::uint8_t* soft_rows = computed[static_cast<std::size_t>(band)].data();
    for (std::int32_t j = from; j < to; ++j) {
      const std::ptrdiff_t y = box.top + j;
      KeepWhereSet(soft_rows + (j - first) * soft_stride + pad, set + y * set_stride + box.left,
                   out + y * out_stride + box.left, width);
    }
  };
  // The band's rows [from, to) that no other band reads.
  auto own_rows = [&](std::int32_t band) {
    const std::int32_t first = band_rows(band), last = band_rows(band + 1);
    return std::pair{band == 0 ? first : first + f, band == bands - 1 ? last : last - f};
  };
  VxForTasks(bands, [&](std::int32_t band) {
    const std::int32_t first = band_rows(band), last = band_rows(band + 1);
    VxScratch& scratch = computed[static_cast<std::size_t>(band)];
    scratch.resize(static_cast<std::size_t>(soft_stride) * static_cast<std::size_t>(last - first));
    soft->ReadRows(first + pad, last - first, scratch.data(), soft_stride);
    const auto [from, to] = own_rows(band);
    write(band, from, std::max(from, to));
  });
  VxForTasks(bands, [&](std::int32_t band) {
    const std::int32_t first = band_rows(band), last = band_rows(band + 1);
    const auto [from, to] = own_rows(band);
    if (from >= to) return write(band, first, last);
    write(band, first, from);
    write(band, to, last);
  });
}

ComPtr<IPict> FrameOf(IAviLayer* layer, double time) {
  ITimeEdit* reader = layer ? layer->GetFrameReader() : nullptr;
  return ComPtr<IPict>(reader ? reader->GetFrameAt(time) : nullptr);
}

// Cuts the fill down to the outline of its region stroked with the brush tip;
// answers the rectangle that holds the stroke.
IntRect StrokeOutline(IPict* picture, const IntRect& rect, FrameSize frame) {
  CSelectionOutlinePtr outline = CreateSelectionOutline();
  outline->Build(picture);
  CPointListPtr path = outline->GetOutlinePath();
  ComPtr<IPictAccess> access;
  ThrowIfFailed(picture->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out()));
  ThrowIfFailed(access->FillRect(rect.left, rect.top, rect.Width(), rect.Height(), 0, 0, 0, 0));
  access.Reset();
  ComPtr<IBrushTip> tip = GetBrushTipPicture();
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  if (!tip || !renderer) return IntRect{};
  const BrushTipSize size = tip->GetSize();
  renderer->StampAlongPath(picture, IntRect{0, 0, frame.width, frame.height}, *path, tip.get());
  const IntRect grown{rect.left - size.width / 2 - 1, rect.top - size.height / 2 - 1,
                      rect.right + size.width / 2 + 1, rect.bottom + size.height / 2 + 1};
  return IntersectRect(grown, IntRect{0, 0, frame.width, frame.height});
}

}  // namespace

ActionStatus SelectionBuild::Run() {
  if (!engine_) return kActionNotHandled;
  ISettingsTable* parameters = action_->GetParameters();
  frame_ = engine_->GetFrameSize();
  if (frame_.width <= 0 || frame_.height <= 0) return kActionNotHandled;
  const bool own_layer = target_ != nullptr;
  if (!target_) target_ = engine_->GetSelectionLayer();
  if (!target_) return kActionNotHandled;

  IKeyTrack* current = own_layer ? (extent_track_ ? extent_track_->get() : nullptr) : engine_->GetSelectionExtents();
  track_.Reset(current ? current->Clone() : CreateKeyTrack());
  if (own_layer && current && current->GetKeyCount() > 0) offset_ = current->GetFirstKeyTime();
  full_frame_.Reset(CreateExtent(IntRect{0, 0, frame_.width, frame_.height}));

  const bool time_mode = engine_->GetTimeMode() == kTimeMode;
  const double start = time_mode ? engine_->GetSegmentStart() : engine_->GetCurrentTime();
  const double end = time_mode ? engine_->GetSegmentEnd() : start;
  const ChannelFrames frames = FramesOfRange(*engine_, start, end);
  multi_frame_ = frames.Count() > 1;
  options_ = multi_frame_ ? GetTimeModeSelectionOptions() : TimeModeSelectionOptions{};

  int caption = -1, message = -1;
  if (!host_->GetPendingProgressText(caption, message) || caption < 0 || message < 0) {
    caption = kCreatingSelections;
    message = kCreatingSelectionsLine;
  }
  ChannelProgress progress(time_mode, frames.Count(), static_cast<unsigned>(caption), static_cast<unsigned>(message));

  single_frame_ = own_layer && frames.Count() == 1;
  CLayerEditSessionPtr session;
  if (!single_frame_) {
    session.Reset(target_->GetEditSession());
    if (!session) throw CNotSupportedException();
  }

  combine_ = own_layer ? Combine::kReplace : ReadCombine(parameters);
  settings_ = ReadSettings(host_->GetHost(), prefix_, frame_);
  polygon_ = !IsRegionKind(prefix_);

  IPointList* points = PointListIn(parameters, "points");
  raster_ = points ? points->Rasterize(0, -1, 1) : CPointListPtr(CreatePointList());
  n_ = std::min(raster_->GetCount(), kMaxSelectionSeeds);
  const IntRect b = raster_->GetBounds(0, n_, nullptr);
  // The box of the gesture's pixels, the last row and column included.
  gesture_box_ = n_ > 0 ? IntersectRect(IntRect{b.left, b.top, b.right + 1, b.bottom + 1},
                                        IntRect{0, 0, frame_.width, frame_.height})
                        : IntRect{};
  seeds_.positions.resize(static_cast<std::size_t>(SeedsUsed() ? n_ : 0));
  for (std::int32_t k = 0; k < static_cast<std::int32_t>(seeds_.positions.size()); ++k) {
    const IntPoint p = raster_->GetPoint(k).FloorToPoint();
    seeds_.positions[static_cast<std::size_t>(k)] = {std::clamp(p.x, 0, frame_.width - 1),
                                                     std::clamp(p.y, 0, frame_.height - 1)};
  }

  const double first = engine_->FrameToTime(frames.first);
  const double last = engine_->FrameToTime(frames.last);
  // Frames written before a cancel or a failure go back with the abandoned
  // edit; the layer's reader must not keep showing them.
  auto abandon = [&] {
    session.Reset();
    if (!own_layer) NotifyFramesChanged(engine_, target_, first, last, nullptr);
  };
  try {
    std::int32_t frame = frames.first;
    if (FramesIndependent()) {
      if (const ActionStatus status = OverlappedFrames(frames, progress); status != kActionDone) {
        abandon();
        return status;
      }
      frame = frames.last + 1;
    }
    for (; frame <= frames.last; ++frame) {
      const std::int32_t i = frame - frames.first;
      progress.Step(i);
      const ActionStatus status = Frame(engine_->FrameToTime(frame), i);
      if (status != kActionDone) {
        abandon();
        return status;
      }
    }
  } catch (...) {
    abandon();
    throw;
  }
  if (own_layer) {
    if (extent_track_) *extent_track_ = CKeyTrackPtr::Share(track_.get());
  } else {
    NotifyFramesChanged(engine_, target_, first, last, call_list_);
    engine_->SetSelectionExtents(track_.get(), recorder_);
  }
  if (session) session->Commit(recorder_);
  return kActionDone;
}

void SelectionBuild::GestureSeeds(const VXIMG& working) {
  seeds_.colours.clear();
  seeds_.greys.clear();
  if (settings_.slip == 2) {
    if (settings_.compare == Compare::kAlpha)
      seeds_.greys.push_back(0);
    else
      seeds_.colours.push_back(Pack(settings_.background.red, settings_.background.green, settings_.background.blue));
    return;
  }
  for (std::int32_t k = 0; k < n_; ++k) {
    const IntPoint p = raster_->GetPoint(k).FloorToPoint();
    if (p.x < 0 || p.y < 0 || p.x >= frame_.width || p.y >= frame_.height) continue;
    if (settings_.compare == Compare::kAlpha)
      seeds_.greys.push_back(working.Row(p.y)[p.x]);
    else
      seeds_.colours.push_back(ColourAt(working, p.x, p.y));
  }
}

VXIMG SelectionBuild::PolygonMask(const VXIMG& working) {
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  if (!renderer) throw CNotSupportedException();
  // The gesture's first points only, when it has more.
  CPointListPtr corners = n_ < raster_->GetCount() ? raster_->CopyRange(0, n_) : CPointListPtr::Share(raster_.get());
  ComPtr<IPict> polygon = renderer->RenderSelectionPolygon(*corners, frame_.width, frame_.height);
  if (!polygon) throw CMemoryException();
  VXIMG mask;
  ThrowIfFailed(polygon->GetImage(0, 0, frame_.width, frame_.height, 0, &mask));
  if (settings_.slip == 0 || gesture_box_.IsEmpty()) return mask;

  // The key colours come out of the polygon within the gesture's box.
  VXIMG matching = Rendered(PixelSelection(working, seeds_, settings_.compare, settings_.tolerance, 1));
  if (!settings_.jump) {
    ClearOutside(matching, gesture_box_);
    matching = GreyOf(VXSEEDFILL(Read(matching), seeds_.positions.data(), n_));
  }
  CutOut(mask, matching, gesture_box_);
  return mask;
}

VXIMG SelectionBuild::RegionMask(const FrameWork& work, std::optional<IntRect>& extent) {
  const int sense = settings_.slip == 2 ? 0 : 1;
  // The frame's colour bytes are tested where the movie holds them when they
  // were taken so.
  const StoredColourRows& stored = work.stored;
  VXFilterPtr input = stored.top ? NEWVXREADBGR(stored.top, stored.stride, {stored.width, stored.height}, stored.hold)
                                 : Read(work.working);
  VXFilterPtr selection = PixelSelection(std::move(input), seeds_, settings_.compare, settings_.tolerance, sense);
  if (settings_.jump) return Rendered(std::move(selection));
  IntRect bounds;
  VXIMG region = VXSEEDFILLGREY(std::move(selection), seeds_.positions.data(), n_, &bounds);
  extent = bounds;
  return region;
}

ActionStatus SelectionBuild::Frame(double t, std::int32_t i) {
  const bool overlap = options_.tracking == 1;
  // Colours under the previous mask, collected before this frame is read.
  if (overlap && settings_.slip == 1 && previous_mask_ &&
      ((options_.region_colours == 0 && i == 1) || (options_.region_colours == 1 && i >= 1))) {
    CollectColours(*previous_working_, *previous_mask_, settings_.compare, seeds_);
  }
  FrameWork work;
  work.t = t;
  work.i = i;
  if (const ActionStatus status = ReadFrame(work); status != kActionDone) return status;
  ComputeMask(work);
  if (overlap && AnySet(work.hard)) {
    previous_mask_ = work.hard;
    previous_working_ = work.working;
  }
  return WriteFrame(work);
}

ActionStatus SelectionBuild::ReadFrame(FrameWork& work) {
  work.image = FrameOf(engine_->GetImageLayer(), work.t);
  if (!TakeWorkingImage(work.image.get(), work)) {
    SetActionErrorId(kActionInternalError);
    return ActionFailed();
  }
  if ((work.i == 0 || options_.key_colours == 1) && SeedsUsed()) GestureSeeds(work.working);
  return kActionDone;
}

void SelectionBuild::ComputeMask(FrameWork& work) {
  const VXIMG& working = work.working;
  std::optional<IntRect> known_extent;
  const bool tracked = options_.tracking == 1 && work.i > 0 && previous_mask_;
  if (tracked) {
    const int sense = IsRegionKind(prefix_) && settings_.slip == 2 ? 0 : 1;
    work.hard = GreyOf(VXSEEDFILLMASK(PixelSelection(working, seeds_, settings_.compare, settings_.tolerance, sense),
                                      *previous_mask_));
  } else if (polygon_) {
    work.hard = PolygonMask(working);
  } else {
    work.hard = RegionMask(work, known_extent);
  }

  work.grey = work.hard;
  if (options_.despeckle != 0) {
    VXFilterPtr blurred = NEWVXFLOWPASS(Read(work.grey), kVxLowPassBox, 2 * options_.despeckle_radius);
    if (!blurred) throw CMemoryException();
    work.grey = Rendered(NEWVXFLUT(std::move(blurred), ThresholdTable()));
  }
  // A polygon's mask lies within the box of its corners: its pixels sample
  // the polygon a quarter pixel in, and its outline runs through the corners.
  const IntRect holds_mask = polygon_ && !tracked ? gesture_box_ : IntRect{0, 0, frame_.width, frame_.height};
  work.extent = known_extent ? *known_extent : ExtentOf(work.hard, holds_mask);
  if (settings_.feather > 0.0) {
    std::int32_t f = static_cast<std::int32_t>(std::trunc(settings_.feather));
    if (f % 2 != 0) ++f;
    f = std::min(f, 32766);
    const IntRect box = polygon_ ? gesture_box_ : work.extent;
    if (f > 0) {
      // Without overlap tracking nothing reads the hard mask again, so the
      // soft edge is made in its pixels when the grey mask is the hard one.
      const bool same = work.grey.Shares(work.hard);
      if (same && options_.tracking != 1) work.hard = VXIMG();
      SoftEdge(work.grey, work.hard.IsNull() ? nullptr : &work.hard, box, same ? work.extent : IntRect{0, 0, frame_.width, frame_.height}, f);
    }
  }
}

ActionStatus SelectionBuild::WriteFrame(FrameWork& work) {
  const double t = work.t;
  // The frame's selection is needed only to combine with.
  ComPtr<IPict> current = combine_ != Combine::kReplace ? FrameOf(target_, t - offset_) : ComPtr<IPict>();
  if (combine_ != Combine::kReplace && !QueryAs<IPictImage>(current.get())) {
    SetActionErrorId(kActionInternalError);
    return ActionFailed();
  }
  ComPtr<IPict> picture = PictureOf(work.grey);
  IntRect rect = work.extent;
  if (combine_ != Combine::kReplace) {
    ComPtr<IPict> combined;
    ThrowIfFailed(current->Clone(combined.Out()));
    ThrowIfFailed((combine_ == Combine::kAdd ? AddPicture : SubtractPicture)(
        combined.get(), 0, 0, frame_.width, frame_.height, picture.get(), 0, 0));
    picture = std::move(combined);
    rect = ChannelExtent(picture.get());
  }
  if (rect.IsEmpty()) rect = IntRect{};
  if (prefix_ == "edgeFill" && !rect.IsEmpty()) rect = StrokeOutline(picture.get(), rect, frame_);

  target_->PutFrame(picture.get(), full_frame_.get(), t - offset_, recorder_, single_frame_);
  track_->SetRectAt(cursor_, t, rect);
  return kActionDone;
}

}  // namespace selection_build

namespace {

TimeModeSelectionOptions& StoredOptions() {
  static TimeModeSelectionOptions options;
  return options;
}

}  // namespace

TimeModeSelectionOptions GetTimeModeSelectionOptions() { return StoredOptions(); }

void SetTimeModeSelectionOptions(const TimeModeSelectionOptions& options) {
  TimeModeSelectionOptions& stored = StoredOptions();
  stored.tracking = options.tracking == 1 ? 1 : 0;
  stored.key_colours = options.key_colours == 1 ? 1 : 0;
  stored.region_colours = options.region_colours >= 0 && options.region_colours <= 2 ? options.region_colours : 0;
  stored.despeckle = options.despeckle != 0 ? 1 : 0;
  stored.despeckle_radius = std::clamp<std::int16_t>(options.despeckle_radius, 0, 20);
}

ActionStatus BuildSelectionMask(IMovieDocument* host, IAction* action, IUndoStep* recorder,
                                IInterfaceList* call_list, std::string prefix, IAviLayer* target_layer,
                                CKeyTrackPtr* extent_track) {
  if (!host || !action) return kActionNotHandled;
  selection_build::SelectionBuild build(host, action, recorder, call_list, std::move(prefix), target_layer, extent_track);
  return build.Run();
}

}  // namespace mosaro
