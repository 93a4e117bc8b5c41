// The movie view's display: the frame at the view's time composed with the
// onion skin, the mask tint and the alpha pattern, zoomed into the canvas,
// then the grid, the border and the editor's feedback.
//
// Crops start on a multiple of 4 pixels with a width that is a multiple of 4
// (as far as the pictures reach); the part drawn starts where the area does.
// The onion cache holds the composite of the onion frames at frame size and
// is rebuilt only where it is stale (GetOnionDirty). Onion frames are keyed
// on "backgroundColor": at level 150 / m for m onion frames shown (150, 75,
// 50, 37), so that the current frame's background lets them show through.

#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>
#include <cmath>

#include "core/exception_reporter.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/time_edit.h"
#include "core/optional_module.h"
#include "core/ui_services.h"
#include "core/real_math.h"
#include "platform/imaging/filters.h"
#include "platform/picture/picture.h"
#include "platform/picture/picture_ops.h"
#include "platform/ui/device_context.h"
#include "views/frame_view.h"
#include "views/print_module.h"

namespace mosaro::views {
namespace {

constexpr int kBorder = 2;
constexpr std::uint16_t kOnionLevel = 150;
constexpr std::uint32_t kPatternCell = 4 | (4u << 16);
constexpr PictColor kMaskTint{170, 0, 0, 170};

// A filter that could not be made means memory ran out.
VXFilterPtr Made(VXFilterPtr filter) {
  if (!filter) throw CMemoryException();
  return filter;
}

VXFilterPtr ReadOf(IPict* picture, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  std::unique_ptr<VXFILTER> filter;
  ThrowIfFailed(picture->CreateReadFilter(x, y, width, height, 0, &filter));
  return Made(std::move(filter));
}

VXFilterPtr ReadAll(IPict* picture) { return ReadOf(picture, 0, 0, picture->GetWidth(), picture->GetHeight()); }

// The part of the rectangle that lies inside the picture (as a crop of it).
VXFilterPtr ReadInside(IPict* picture, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  x = std::clamp(x, 0, picture->GetWidth());
  y = std::clamp(y, 0, picture->GetHeight());
  width = std::clamp(width, 0, picture->GetWidth() - x);
  height = std::clamp(height, 0, picture->GetHeight() - y);
  return ReadOf(picture, x, y, width, height);
}

// The display's chains are pixel by pixel: on one thread they are made a
// band of rows of this size at a time, so that each band stays in the cache
// from the first filter to the last and the filters' scratch rows stay small.
constexpr std::int32_t kBandBytes = 64 * 1024;

bool InBandsHere(const VXFILTER& filter) { return filter.ConcurrentRows() && VxThreadCount() == 1; }

std::int32_t BandRows(const VXFILTER& filter) {
  return std::max<std::int32_t>(8, kBandBytes / std::max<std::int32_t>(1, filter.BYTESPERROW()));
}

// The rows of a band of the display's renders: on the pool, smaller where
// the area is large enough for a few bands a thread (as VxForBands cuts its
// bands), so that a thread the system holds up delays only a small band.
std::int32_t ShownBandRows(const VXFILTER& filter, std::int32_t rows) {
  const std::int32_t step = BandRows(filter), bands = VxBandCount(rows, filter.BYTESPERROW());
  return bands <= 1 ? step : std::min(step, (rows + bands - 1) / bands);
}

// The filter's rows into dest: in bands on the pool where it has threads.
void RenderRows(VXFILTER& filter, std::uint8_t* dest, std::ptrdiff_t stride) {
  filter.RESTORE();
  if (!InBandsHere(filter)) {
    VxRender(filter, dest, stride);
    return;
  }
  const std::int32_t rows = filter.SIZE().y, step = BandRows(filter);
  for (std::int32_t y = 0; y < rows; y += step) filter.ReadRows(y, std::min(step, rows - y), dest + y * stride, stride);
}

// The colour filter's rows into the colour picture at (x, y), as far as it
// reaches: in place, a band at a time, on the pool where it has threads.
void RenderInto(IPict* picture, VXFilterPtr filter, std::int32_t x, std::int32_t y) {
  filter = Made(NEWVXFCONVERT(std::move(filter), CSRGB, kVxRgba));
  if (!filter->ConcurrentRows() || x < 0 || y < 0) {
    ThrowIfFailed(picture->RenderFilter(std::move(filter), x, y, 0));
    return;
  }
  const VXSIZE size = filter->SIZE();
  const std::int32_t width = std::min(size.x, picture->GetWidth() - x);
  const std::int32_t height = std::min(size.y, picture->GetHeight() - y);
  if (width <= 0 || height <= 0) return;
  ComPtr<IPictAccess> access;
  ThrowIfFailed(picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()));
  // The rows' places are found here, once: the bands, made on the pool's
  // threads, write through them and touch nothing else of the picture.
  std::vector<std::uint8_t*> places(static_cast<std::size_t>(height));
  for (std::int32_t j = 0; j < height; ++j)
    if (!(places[static_cast<std::size_t>(j)] = access->GetRunPointerForWrite(x, y + j, width)))
      ThrowIfFailed(E_OUTOFMEMORY);
  const std::int32_t step = ShownBandRows(*filter, height);
  const std::ptrdiff_t stride = 4 * static_cast<std::ptrdiff_t>(size.x);
  filter->RESTORE();
  const auto band = [&](std::int32_t k) {
    const std::int32_t top = k * step, rows = std::min(step, height - top);
    const auto place = [&](std::int32_t j) { return places[static_cast<std::size_t>(top + j)]; };
    // A band whose rows lie evenly apart in the picture is made in place;
    // else through a buffer, row by row.
    const std::ptrdiff_t apart = rows > 1 ? place(1) - place(0) : stride;
    bool even = width == size.x && apart >= stride;
    for (std::int32_t j = 2; j < rows && even; ++j) even = place(j) == place(0) + j * apart;
    if (even) {
      filter->ReadRows(top, rows, place(0), apart);
      return;
    }
    thread_local VxScratch made;
    made.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows));
    filter->ReadRows(top, rows, made.data(), stride);
    for (std::int32_t j = 0; j < rows; ++j) std::memcpy(place(j), &made[j * stride], 4 * static_cast<std::size_t>(width));
  };
  VxForTasks((height + step - 1) / step, band);
}

ComPtr<IPict> CropOf(IPict* picture, const IntRect& r) {
  ComPtr<IPict> part;
  ThrowIfFailed(picture->Crop(r.left, r.top, r.Width(), r.Height(), part.Out()));
  return part;
}

ComPtr<IPict> FrameOfLayer(IAviLayer* layer, double time) {
  if (!layer) return {};
  ITimeEdit* reader = layer->GetFrameReader();
  return reader ? ComPtr<IPict>(reader->GetFrameAt(time)) : ComPtr<IPict>();
}

}  // namespace

DisplayChoice ChooseDisplayPictures(bool mask_painted, bool show_mask, bool editing_mask) {
  if (mask_painted) {
    return {DisplaySource::kImageFrame,
            editing_mask || show_mask ? DisplaySource::kEditedPicture : DisplaySource::kNone};
  }
  return {DisplaySource::kEditedPicture, show_mask ? DisplaySource::kMaskFrame : DisplaySource::kNone};
}

KeyColour CFrameView::BackgroundKey() const {
  IMovieDocument* document = GetMovieDocument();
  IAppHost* host = document ? document->GetHost() : nullptr;
  ComPtr<ISettingValue> background(host ? host->GetSettingValue("backgroundColor") : nullptr);
  if (background && background->GetType() == SettingType::kRgba) {
    const RGBAColor c = background->GetRGBA();
    return {c.red, c.green, c.blue};
  }
  if (background && background->GetType() == SettingType::kRgb) {
    const RGBColor c = background->GetRGB();
    return {c.red, c.green, c.blue};
  }
  return {255, 255, 255};
}

ComPtr<IPict> CFrameView::DisplayPicture(DisplaySource source, IEditEngine& engine) {
  switch (source) {
    case DisplaySource::kImageFrame:
      return FrameOfLayer(engine.GetImageLayer(), time_);
    case DisplaySource::kMaskFrame:
      return FrameOfLayer(engine.GetMaskLayer(), time_);
    case DisplaySource::kEditedPicture:
      if (ITimeEdit* frames = engine.GetTimeEdit()) return ComPtr<IPict>(frames->GetFrameInto(time_, nullptr));
      return {};
    case DisplaySource::kNone:
      break;
  }
  return {};
}

void CFrameView::DrawDisplay(ui::DeviceContext& dc) {
  IEditEngine* engine = GetEngine();
  if (!engine) return;
  ComPtr<IPict> main;
  ComPtr<IPict> second;
  bool damaged = false;
  try {
    IAviLayer* mask = engine->GetMaskLayer();
    const bool mask_painted = mask && engine->ChooseInkTargetLayer() == mask;
    const DisplayChoice choice = ChooseDisplayPictures(mask_painted, show_mask_, editing_mask_);
    main = DisplayPicture(choice.main, *engine);
    second = DisplayPicture(choice.second, *engine);
    failed_time_ = std::numeric_limits<double>::quiet_NaN();
  } catch (...) {
    // A frame that cannot be read shows grey; it is reported once per time,
    // not at every repaint.
    damaged = true;
    main.Release();
    second.Release();
    if (!NearlyEqual(failed_time_, time_, kRealTolerance)) {
      failed_time_ = time_;
      ReportException(std::current_exception());
    }
  }
  if (!main && !damaged) return;
  try {
    OnPrepareDC(dc);
    const QRect paint = dc.GetClipBox();
    const QRect image(image_origin_, zoomed_size_);
    const QRect area = paint.intersected(image);
    if (!area.isEmpty()) {
      const int level = dc.SaveDC();
      if (damaged) {
        dc.FillSolidRect(area, BackgroundColor());
      } else {
        DrawArea({area.left(), area.top(), area.right() + 1, area.bottom() + 1}, dc, main.get(), second.get());
      }
      dc.RestoreDC(level);
    }
    const KeyColour key = BackgroundKey();
    const QRect outer = image.adjusted(-kBorder, -kBorder, kBorder, kBorder);
    const int level = dc.SaveDC();
    dc.ExcludeClipRect(image);
    dc.FillSolidRect(outer, ui::Rgb(255 - key.red, 255 - key.green, 255 - key.blue));
    dc.ExcludeClipRect(outer);
    dc.FillSolidRect(paint, BackgroundColor());
    dc.RestoreDC(level);
    if (editor_) editor_->Draw(dc);
  } catch (...) {
    ReportException(std::current_exception());
  }
}

void CFrameView::DrawArea(const IntRect& r, ui::DeviceContext& dc, IPict* main, IPict* second) {
  const auto floor_of = [](double v) { return static_cast<std::int32_t>(std::floor(v + kRealTolerance)); };
  const RealPoint top_left = ClientToImage({r.left, r.top});
  const std::int32_t n = zoom_ >= 0 ? ZoomLength(1) : 1;
  const RealPoint bottom_right = ClientToImage({r.right + n - 1, r.bottom + n - 1});
  const IntRect a{floor_of(top_left.x), floor_of(top_left.y), floor_of(bottom_right.x), floor_of(bottom_right.y)};
  ComposeAndDraw(a, main, a.left, a.top, second, a.left, a.top, dc);
}

void CFrameView::DrawPictureAsDisplayed(ui::DeviceContext& dc, IPict* picture, const IntRect& area, std::int32_t px,
                                        std::int32_t py) {
  IEditEngine* engine = GetEngine();
  if (!picture || !engine) return;
  IAviLayer* mask = engine->GetMaskLayer();
  if (mask && engine->ChooseInkTargetLayer() == mask) {
    // The picture is the mask in progress, shown over the image frame.
    if (!editing_mask_ && !show_mask_) return;
    ComPtr<IPict> frame = FrameOfLayer(engine->GetImageLayer(), time_);
    if (frame) ComposeAndDraw(area, frame.get(), area.left, area.top, picture, px, py, dc);
    return;
  }
  ComPtr<IPict> mask_frame = show_mask_ ? FrameOfLayer(mask, time_) : ComPtr<IPict>();
  ComposeAndDraw(area, picture, px, py, mask_frame.get(), area.left, area.top, dc);
}

void CFrameView::ComposeAndDraw(IntRect a, IPict* m, std::int32_t sx, std::int32_t sy, IPict* k, std::int32_t kx,
                                std::int32_t ky, ui::DeviceContext& dc) {
  if (a.IsEmpty() || !m) return;
  // Negative source positions move the area's edge along.
  const auto clamp_source = [&](std::int32_t& s, std::int32_t& other, std::int32_t& edge) {
    if (s >= 0) return;
    edge -= s;
    other -= s;
    s = 0;
  };
  clamp_source(sx, kx, a.left);
  clamp_source(sy, ky, a.top);
  if (k) {
    clamp_source(kx, sx, a.left);
    clamp_source(ky, sy, a.top);
  }
  if (sx < m->GetWidth()) a.right = std::min(a.right, a.left + m->GetWidth() - sx);
  if (sy < m->GetHeight()) a.bottom = std::min(a.bottom, a.top + m->GetHeight() - sy);
  if (a.IsEmpty()) return;
  const IntPoint c0 = ImageToCanvas(a.left, a.top);
  const IntPoint c1 = ImageToCanvas(a.right, a.bottom);

  bool onion = true;
  if (!onion_dirty_.IsEmpty() || (!onion_cache_ && show_onion_)) onion = RebuildOnionCache();

  // Rows start on a multiple of 4 pixels and are a multiple of 4 wide.
  std::int32_t v = ((a.left % 4) + 4) % 4;
  v = std::min(v, sx);
  if (k) v = std::min(v, kx);
  sx -= v;
  if (k) kx -= v;
  std::int32_t w = (a.Width() + v + 3) / 4 * 4;
  w = std::min(w, m->GetWidth() - sx);
  if (k) w = std::min(w, k->GetWidth() - kx);
  const std::int32_t h = a.Height();
  if (w <= 0 || h <= 0) return;
  const IntRect aligned{a.left - v, a.top, a.left - v + w, a.bottom};

  if (!(onion && show_onion_) && !k && !show_alpha_) {
    // Nothing to compose: the picture draws straight from its own rows.
    ThrowIfFailed(m->Draw(dc, c0.x, c0.y, c1.x - c0.x, c1.y - c0.y, sx + v, sy, a.Width(), h));
    if (show_grid_) DrawGrid(a, dc);
    return;
  }
  // The layers are chained and their rows made once, into one picture.
  VXFilterPtr layers = ReadInside(m, sx, sy, w, h);
  if (onion && show_onion_) layers = CompositeWithOnionSkin(aligned, std::move(layers));
  if (k) layers = CompositeMask(k, kx, ky, std::move(layers));
  layers = Made(NEWVXFCONVERT(std::move(layers), CSRGB, kVxRgba));
  // The rows are made into buffers kept from one display to the next, and
  // drawn from there: the part from v on, as far as they reach.
  const VXSIZE size = layers->SIZE();
  const std::ptrdiff_t stride = 4 * static_cast<std::ptrdiff_t>(size.x);
  const std::int32_t shown_width = std::min(a.Width(), size.x - v), shown_height = std::min(h, size.y);
  const DrawRect dest{c0.x, c0.y, c1.x - c0.x, c1.y - c0.y};
  std::optional<ui::DeviceContext::UnscaledRows> drawn;
  if (shown_width > 0 && shown_height > 0 && layers->ConcurrentRows() && dest.width == shown_width &&
      dest.height == shown_height)
    drawn = dc.BeginUnscaledRows(dest);
  if (drawn) {
    // Unscaled: each band is drawn by the thread that makes it, as soon as it
    // is made, laid over the alpha pattern as it is drawn.
    const std::int32_t step = ShownBandRows(*layers, shown_height);
    std::int32_t period = 0;
    if (show_alpha_) {
      // The pattern repeats every two cells down: its rows for a band start
      // top % period rows into rows made once for a band and a period.
      period = 2 * static_cast<std::int32_t>(kPatternCell >> 16);
      VXFilterPtr pattern;
      ThrowIfFailed(CreateCheckerFilter(&pattern, {aligned.left, aligned.top}, size.x, step + period, kPatternCell,
                                        {0, 0, 0, 255}, {255, 255, 255, 255}));
      pattern_rows_.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(step + period));
      Made(std::move(pattern))->ReadRows(0, step + period, pattern_rows_.data(), stride);
    }
    layers->RESTORE();
    const auto band = [&](std::int32_t k) {
      // A band's rows stay in the cache of the thread that makes and draws
      // them: each thread keeps its own band buffer.
      thread_local VxScratch rows_made;
      const std::int32_t top = k * step, rows = std::min(step, shown_height - top);
      rows_made.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows));
      layers->ReadRows(top, rows, rows_made.data(), stride);
      const PixelsView shown{rows_made.data() + 4 * v, shown_width, rows, stride};
      if (show_alpha_)
        drawn->DrawOver(shown, {pattern_rows_.data() + (top % period) * stride + 4 * v, shown_width, rows, stride}, top);
      else
        drawn->Draw(shown, top);
    };
    try {
      VxForTasks((shown_height + step - 1) / step, band);
    } catch (...) {
      dc.FinishRows(*drawn);  // the bands drawn before the failure
      throw;
    }
    dc.FinishRows(*drawn);
  } else if (shown_width > 0 && shown_height > 0) {
    if (show_alpha_) layers = CompositeAlphaPattern(aligned, std::move(layers));
    composed_rows_.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(size.y));
    RenderRows(*layers, composed_rows_.data(), stride);
    dc.DrawPixels({composed_rows_.data() + 4 * v, shown_width, shown_height, stride}, dest);
  }
  if (show_grid_) DrawGrid(a, dc);
}

std::int16_t CFrameView::OnionSkinRequested() const {
  if (onion_settings_.specific) return onion_settings_.before_enabled || onion_settings_.after_enabled ? 1 : 0;
  return static_cast<std::int16_t>(onion_before_frames_);
}

namespace {

// The before and after frames of the specific-frames onion skin for frame f,
// the lock flags followed; -1 where there is none.
struct SpecificFrames {
  std::int32_t before = -1;
  std::int32_t after = -1;
};

SpecificFrames SpecificOnionFrames(const OnionSkinSettings& s, IEditEngine& engine, std::int32_t f) {
  SpecificFrames out;
  if (s.before_enabled) {
    const std::int32_t before = s.lock_previous ? f - 1 : s.before_frame;
    if (before >= 0 && before < f) out.before = before;
  }
  if (s.after_enabled) {
    const std::int32_t after = s.lock_next ? f + 1 : s.after_frame;
    if (after > f && ExceedsBy(engine.FrameToTime(after), engine.GetMovieLength(), kRealTolerance)) out.after = after;
  }
  return out;
}

}  // namespace

bool CFrameView::RebuildOnionCache() {
  if (OnionSkinRequested() <= 0) show_onion_ = false;
  IEditEngine* engine = GetEngine();
  if (!show_onion_ || !engine) {
    onion_cache_.Release();
    onion_dirty_ = {};
    return false;
  }
  if (!onion_cache_) {
    onion_dirty_ = {0, 0, engine->GetFrameWidth(), engine->GetFrameHeight()};
    ThrowIfFailed(CreatePicture(kPictKindColor, engine->GetFrameWidth(), engine->GetFrameHeight(), onion_cache_.Out()));
  }
  const IntRect d = onion_dirty_;
  const std::int32_t f = engine->TimeToFrame(time_);
  const KeyColour key = BackgroundKey();
  IAviLayer* image = engine->GetImageLayer();
  bool shown = false;
  if (onion_settings_.specific) {
    const SpecificFrames frames = SpecificOnionFrames(onion_settings_, *engine, f);
    ComPtr<IPict> before, after;
    if (frames.before >= 0) {
      onion_first_time_ = engine->FrameToTime(frames.before);
      if (ComPtr<IPict> b = FrameOfLayer(image, onion_first_time_)) before = CropOf(b.get(), d);
    }
    if (frames.after >= 0) {
      onion_last_time_ = engine->FrameToTime(frames.after);
      if (ComPtr<IPict> z = FrameOfLayer(image, onion_last_time_)) after = CropOf(z.get(), d);
    }
    if (before && after) {
      RenderInto(onion_cache_.get(), Made(NewKeyedOverFilter(ReadAll(after.get()), ReadAll(before.get()), key, 0)),
                 d.left, d.top);
    } else if (IPict* one = before ? before.get() : after.get()) {
      ThrowIfFailed(onion_cache_->CopyFrom(d.left, d.top, one->GetWidth(), one->GetHeight(), one, 0, 0));
    }
    shown = before || after;
  } else {
    const std::int32_t n = std::min(onion_before_frames_, f);
    onion_first_time_ = engine->OffsetTimeByFrames(time_, -n);
    onion_last_time_ = engine->OffsetTimeByFrames(time_, -1);
    // The frames are chained, each later one keyed over the ones before,
    // and the cache's rows made once.
    VXFilterPtr layers;
    for (std::int32_t k = n, pass = 0; k >= 1; --k, ++pass) {
      ComPtr<IPict> frame = FrameOfLayer(image, engine->OffsetTimeByFrames(time_, -k));
      if (!frame) continue;
      ComPtr<IPict> part = CropOf(frame.get(), d);
      if (pass == 0) {
        layers = ReadAll(part.get());
        continue;
      }
      VXFilterPtr under = layers ? std::move(layers) : ReadInside(onion_cache_.get(), d.left, d.top, d.Width(), d.Height());
      layers = Made(NewKeyedOverFilter(ReadAll(part.get()), std::move(under), key,
                                       static_cast<std::uint16_t>(kOnionLevel / (pass + 1))));
    }
    if (layers) RenderInto(onion_cache_.get(), std::move(layers), d.left, d.top);
    shown = n >= 1;
  }
  onion_dirty_ = {};
  return shown;
}

VXFilterPtr CFrameView::CompositeWithOnionSkin(const IntRect& area, VXFilterPtr p) {
  IEditEngine* engine = GetEngine();
  if (!engine || !onion_cache_) return p;
  const std::int32_t f = engine->TimeToFrame(time_);
  std::int32_t m = 0;
  if (onion_settings_.specific) {
    // The frames the cache was built from decide, lock flags included.
    const SpecificFrames frames = SpecificOnionFrames(onion_settings_, *engine, f);
    m = frames.before >= 0 || frames.after >= 0 ? 1 : 0;
  } else {
    m = std::min(onion_before_frames_, f);
  }
  if (m <= 0) return p;
  const VXSIZE size = p->SIZE();
  VXFilterPtr under = ReadOf(onion_cache_.get(), area.left, area.top, size.x, size.y);
  return Made(
      NewKeyedOverFilter(std::move(p), std::move(under), BackgroundKey(), static_cast<std::uint16_t>(kOnionLevel / m)));
}

VXFilterPtr CFrameView::CompositeMask(IPict* mask, std::int32_t kx, std::int32_t ky, VXFilterPtr p) {
  const VXPIXEL tint(kMaskTint.red, kMaskTint.green, kMaskTint.blue, kMaskTint.alpha);
  const VXSIZE size = p->SIZE();
  VXFilterPtr solid = Made(NEWVXFCONST(size, kVxRgba, CSRGB, tint));
  return Made(NEWVXFALPHACOMPOSITE(5, std::move(solid), std::move(p), ReadInside(mask, kx, ky, size.x, size.y)));
}

VXFilterPtr CFrameView::CompositeAlphaPattern(const IntRect& area, VXFilterPtr p) {
  VXFilterPtr shown;
  ThrowIfFailed(CreateOverCheckerFilter(&shown, std::move(p), {area.left, area.top}, kPatternCell, {0, 0, 0, 255},
                                        {255, 255, 255, 255}));
  return Made(std::move(shown));
}

void CFrameView::DrawGrid(const IntRect& a, ui::DeviceContext& dc) {
  const int level = dc.SaveDC();
  try {
    dc.SelectPen({ui::Pen::kSolid, 1, ui::Rgb(0, 0, 255)});
    dc.SetRop2(ui::kR2XorPen);
    // The first line at or after an edge: origin + k x cell, k the smallest.
    const auto first = [](std::int32_t edge, std::int32_t origin, std::int32_t cell) {
      const std::int32_t k = static_cast<std::int32_t>(std::ceil(static_cast<double>(edge - origin) / cell));
      return origin + k * cell;
    };
    for (std::int32_t x = first(a.left, grid_x_, grid_width_); x < a.right; x += grid_width_) {
      const IntPoint p0 = ImageToCanvas(x, a.top);
      const IntPoint p1 = ImageToCanvas(x, a.bottom);
      dc.MoveTo({p0.x, p0.y});
      dc.LineTo({p1.x, p1.y});
    }
    for (std::int32_t y = first(a.top, grid_y_, grid_height_); y < a.bottom; y += grid_height_) {
      const IntPoint p0 = ImageToCanvas(a.left, y);
      const IntPoint p1 = ImageToCanvas(a.right, y);
      dc.MoveTo({p0.x, p0.y});
      dc.LineTo({p1.x, p1.y});
    }
  } catch (...) {
    dc.RestoreDC(level);
    throw;
  }
  dc.RestoreDC(level);
}

namespace {

std::filesystem::path print_module_folder;

PrintServices& Printing() {
  static PrintServices services;
  return services;
}

// The printing module, opened at the first print, preview or page set-up.
// Null when it cannot be opened: the user is told why (and the next try
// opens it again, so that a module put back is found).
const PrintModule* Module() {
  static const PrintModule* module = nullptr;
  if (module) return module;
  std::string error;
  const auto entry = OpenModule<PrintModuleEntry>(print_module_folder, kPrintModuleFile, kPrintModuleEntry,
                                                  "printing is not available", &error);
  module = entry ? entry() : nullptr;
  if (!module) Ui().MessageBox("Printing is not available: " + error + ".", {}, kMbOk | kMbIconExclamation);
  return module;
}

bool ChoosePrinter(QPrinter& printer, QWidget* parent) {
  if (Printing().choose) return Printing().choose(printer, parent);
  return Module()->choose(&printer, parent);
}

void PreviewPages(QPrinter& printer, QWidget* parent, const std::function<void(QPrinter&)>& paint) {
  if (Printing().preview) return Printing().preview(printer, parent, paint);
  Module()->preview(&printer, parent, paint);
}

}  // namespace

PrintServices SetPrintServices(PrintServices services) { return std::exchange(Printing(), std::move(services)); }

std::filesystem::path SetPrintModuleFolder(const std::filesystem::path& folder) {
  return std::exchange(print_module_folder, folder);
}

QPrinter* SessionPrinter() {
  // Made on first use and kept to the end of the program.
  static QPrinter* printer = nullptr;
  if (!printer) {
    if (const PrintModule* module = Module()) printer = module->new_printer();
  }
  return printer;
}

void RunPrintSetup(QWidget* parent) {
  QPrinter* printer = SessionPrinter();
  if (!printer) return;
  if (Printing().setup) {
    Printing().setup(*printer, parent);
    return;
  }
  Module()->setup(printer, parent);
}

void CFrameView::AddPrintCommands() {
  Commands().On(kFilePrint, [this](CommandId) {
    QPrinter* printer = SessionPrinter();
    if (!printer || !ChoosePrinter(*printer, window())) return;
    PrintView(*Module()->device(printer));
  });
  Commands().On(kFilePrintPreview, [this](CommandId) {
    QPrinter* printer = SessionPrinter();
    if (!printer) return;
    PreviewPages(*printer, window(), [this](QPrinter& p) { PrintView(*Module()->device(&p)); });
  });
}

QImage CFrameView::RenderShown() {
  QImage shown(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  shown.fill(Qt::white);
  ui::DeviceContext dc(&shown);
  OnDraw(dc);
  return shown;
}

void CFrameView::PrintView(QPagedPaintDevice& device) {
  const QImage shown = RenderShown();
  QPainter painter(&device);
  const QRect page = painter.viewport();
  const QSize fitted = shown.size().scaled(page.size(), Qt::KeepAspectRatio);
  painter.drawImage(QRect(page.topLeft(), fitted), shown);
}

}  // namespace mosaro::views
