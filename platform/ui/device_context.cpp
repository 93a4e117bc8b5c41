/*
 * Draws in the manner of a Windows GDI device context into a QImage of 32-bit words or of one bit
 * a pixel. Drawing calls take logical points, add state_.origin and stay inside state_.clip, which
 * is in device coordinates. Shapes are first rasterised into a coverage mask and coloured through
 * it by ApplyMask, while plain fills, single thin lines and pixel blocks have direct loops. The
 * changed area gathers in touched_rect_ until Flush reports it. Bands drawn through
 * BeginUnscaledRows are added to it only by FinishRows.
 */
#include "platform/ui/device_context.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/dib/dib.h"
#include "platform/imaging/filter.h"
#include "platform/imaging/filters.h"
#include "platform/imaging/over_wide.h"

namespace mosaro::ui {
namespace {

// A premultiplied RGBA pixel (bytes red, green, blue, alpha) over a target
// word 0xFFRRGGBB.
std::uint32_t BlendOver(const std::uint8_t* p, std::uint32_t dst) {
  // The colours are already multiplied by alpha, so only the target is scaled, with rounding.
  // Value 64 with alpha 128 over 200: keep is 127, (200 * 127 + 127) / 255 is 100, the result 164.
  // The min catches colours larger than their alpha, which would run into the next channel.
  const int keep = 255 - p[3];
  auto blend = [keep](int value, std::uint32_t under) {
    return static_cast<std::uint32_t>(std::min(255, value + (static_cast<int>(under) * keep + 127) / 255));
  };
  return 0xFF000000u | blend(p[0], dst >> 16 & 0xFF) << 16 | blend(p[1], dst >> 8 & 0xFF) << 8 |
         blend(p[2], dst & 0xFF);
}

// An opaque pixel read as one little-endian word (alpha highest, red
// lowest) as a target word: red and blue change places.
std::uint32_t OpaqueToTarget(std::uint32_t word) {
  // 0xFF332211 (red 0x11, green 0x22, blue 0x33) becomes 0xFF112233; alpha and green stay in
  // place.
  return (word & 0xFF00FF00u) | (word >> 16 & 0xFFu) | (word & 0xFFu) << 16;
}

// One row of premultiplied RGBA pixels over target words.
void RowOver(const std::uint8_t* p, std::uint32_t* out, int width) {
  for (int x = 0; x < width; ++x, p += 4) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    // Alpha is the top byte of the word, so a word of 0xFF000000 or more has alpha 255, whatever
    // its colours.
    out[x] = word >= 0xFF000000u ? OpaqueToTarget(word) : BlendOver(p, out[x]);
  }
}

#if defined(__x86_64__)
// Eight pixels: all opaque, red and blue change places; else pixel by pixel.
__attribute__((target("avx2"))) inline void RowOverStep(const std::uint8_t* p, std::uint32_t* out, __m256i v,
                                                        __m256i swap, __m256i alpha) {
  // testc answers 1 only when v has all the bits of alpha set, that is, when all eight pixels have
  // alpha 255.
  if (_mm256_testc_si256(v, alpha)) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_shuffle_epi8(v, swap));
  } else {
    RowOver(p, out, 8);
  }
}

// The same sixteen pixels a step where all are opaque, eight otherwise.
__attribute__((target("avx2"))) void RowOverWide(const std::uint8_t* p, std::uint32_t* out, int width) {
  // The byte shuffle works inside each 128-bit half on its own, so the order for four pixels is
  // given twice.
  const __m256i swap = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7,
                                        10, 9, 8, 11, 14, 13, 12, 15);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * x));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * x + 32));
    // A bit survives the AND only if both halves have it, so one test covers sixteen pixels.
    if (_mm256_testc_si256(_mm256_and_si256(v0, v1), alpha)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_shuffle_epi8(v0, swap));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8), _mm256_shuffle_epi8(v1, swap));
    } else {
      RowOverStep(p + 4 * x, out + x, v0, swap, alpha);
      RowOverStep(p + 4 * x + 32, out + x + 8, v1, swap, alpha);
    }
  }
  // A width of 29 takes one step of sixteen, one of eight here, and leaves five pixels to RowOver.
  for (; x + 8 <= width; x += 8) {
    RowOverStep(p + 4 * x, out + x, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * x)), swap, alpha);
  }
  RowOver(p + 4 * x, out + x, width - x);
}
#endif

// Source pixels drawn twice each over target words (out[2i] and out[2i + 1]
// from p's pixel i); false when any of them is not opaque.
bool RowDoubled(const std::uint8_t* p, std::uint32_t* out, int count) {
  bool opaque = true;
  for (int i = 0; i < count; ++i, p += 4) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    if (word >= 0xFF000000u) {
      out[2 * i] = out[2 * i + 1] = OpaqueToTarget(word);
    } else {
      out[2 * i] = BlendOver(p, out[2 * i]);
      out[2 * i + 1] = BlendOver(p, out[2 * i + 1]);
      // A blended word depends on what lay under it, so the caller may not reuse this row for the
      // next one.
      opaque = false;
    }
  }
  return opaque;
}

#if defined(__x86_64__)
// Eight source pixels a step: all opaque, red and blue change places and
// each word is stored twice; else pixel by pixel.
__attribute__((target("avx2"))) bool RowDoubledWide(const std::uint8_t* p, std::uint32_t* out, int count) {
  const __m256i swap = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7,
                                        10, 9, 8, 11, 14, 13, 12, 15);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  bool opaque = true;
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * i));
    if (!_mm256_testc_si256(v, alpha)) {
      // The call stands left of the && so that the pixels are drawn even when opaque is already
      // false. The same holds for the rest of the row at the end.
      opaque = RowDoubled(p + 4 * i, out + 2 * i, 8) && opaque;
      continue;
    }
    const __m256i t = _mm256_shuffle_epi8(v, swap);
    const __m256i lo = _mm256_unpacklo_epi32(t, t);  // 0 0 1 1 | 4 4 5 5
    const __m256i hi = _mm256_unpackhi_epi32(t, t);  // 2 2 3 3 | 6 6 7 7
    // The unpacks leave the pixels split by halves. 0x20 joins the two low halves to 0 0 1 1 2 2 3
    // 3, and 0x31 the two high ones to 4 4 5 5 6 6 7 7, which is the order of the target.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return RowDoubled(p + 4 * i, out + 2 * i, count - i) && opaque;
}
#endif

bool DrawRowDoubled(const std::uint8_t* p, std::uint32_t* out, int count) {
#if defined(__x86_64__)
  // The processor is asked once, at the first call. Initialising a local static is thread-safe,
  // which matters because bands of rows may come here from several threads.
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return RowDoubledWide(p, out, count);
#endif
  return RowDoubled(p, out, count);
}

void DrawRowOver(const std::uint8_t* p, std::uint32_t* out, int width) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return RowOverWide(p, out, width);
#endif
  RowOver(p, out, width);
}

#if defined(__x86_64__)
// Eight pixels a step laid over their under pixels (as VxOverRow lays them)
// and drawn as RowOverWide draws them: opaque results have red and blue
// change places, others are blended pixel by pixel.
__attribute__((target("avx2"))) void RowOverUnderWide(const std::uint8_t* p, const std::uint8_t* under,
                                                      std::uint32_t* out, int width) {
  const __m256i swap = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7,
                                        10, 9, 8, 11, 14, 13, 12, 15);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i v = VxOverEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * x)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + 4 * x)));
    if (_mm256_testc_si256(v, alpha)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_shuffle_epi8(v, swap));
      continue;
    }
    // Some result is still see-through and has to be blended with the target, so the eight laid
    // pixels go through memory; the aligned store needs the 32-byte alignment.
    alignas(32) std::uint8_t step[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(step), v);
    RowOver(step, out + x, 8);
  }
  if (x < width) {
    // At most seven pixels are left, 28 bytes, so they fit.
    alignas(32) std::uint8_t rest[32];
    VxOverRow(p + 4 * x, under + 4 * x, rest, 4 * (width - x));
    RowOver(rest, out + x, width - x);
  }
}
#endif

// The row laid over its under pixels, then drawn over the target words;
// scratch holds a row where the processor has no wide loop.
void DrawRowOverUnder(const std::uint8_t* p, const std::uint8_t* under, std::uint32_t* out, int width,
                      std::vector<std::uint8_t>& scratch) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return RowOverUnderWide(p, under, out, width);
#endif
  // The buffer belongs to the caller, so later rows of the same width reuse its memory.
  scratch.resize(4 * static_cast<std::size_t>(width));
  VxOverRow(p, under, scratch.data(), 4 * width);
  DrawRowOver(scratch.data(), out, width);
}

constexpr std::uint32_t ToRgb(ColorRef c) {
  // A ColorRef has red lowest, a target word has blue lowest: 0x332211 becomes 0x112233. kNoColor
  // has no special meaning here and comes out as white.
  return static_cast<std::uint32_t>(RedOf(c) << 16 | GreenOf(c) << 8 | BlueOf(c));
}
// Rgb masks each argument to 8 bits, so the higher bits left by the shifts fall away.
constexpr ColorRef ToColorRef(std::uint32_t rgb) { return Rgb(rgb >> 16, rgb >> 8, rgb); }

bool IsMono(const QImage& image) {
  return image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
}

// The steps of a one-pixel line from a to b, leaving out b.
template <class Plot>
void Bresenham(QPoint a, QPoint b, Plot plot) {
  // err weighs the two axes against each other, and a step may move along x, y or both. From (0,0)
  // to (3,1) err starts at 2 and the plotted points are (0,0), (1,0) and (2,1). Equal ends plot
  // nothing. Leaving out b lets a following line start there without touching the pixel twice,
  // which an inverting raster operation would show.
  int x = a.x(), y = a.y();
  const int dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
  const int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
  int err = dx + dy;
  while (x != b.x() || y != b.y()) {
    plot(x, y);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

QImage NewMask(const QRect& bounds) {
  // One byte a pixel, where zero means not covered. A new QImage holds undefined pixels, so the
  // fill is needed.
  QImage mask(bounds.size(), QImage::Format_Grayscale8);
  mask.fill(0);
  return mask;
}

}  // namespace

DeviceContext::DeviceContext(QImage* target, Touched touched) : target_(target), touched_(std::move(touched)) {
  // The clip starts as the whole target, and the other clip calls only shrink it, reset it or
  // bring back a saved one. It therefore stays inside the image, and the loops that follow it can
  // read and write without checking bounds.
  state_.clip = QRegion(target_->rect());
}

// Reports what is still pending, so whatever the callback refers to must live at least as long as
// this object.
DeviceContext::~DeviceContext() { Flush(); }

bool DeviceContext::IsMonochrome() const { return IsMono(*target_); }

// The setters in this group answer the previous value, so a caller can put it back afterwards.
Pen DeviceContext::SelectPen(const Pen& pen) { return std::exchange(state_.pen, pen); }
Brush DeviceContext::SelectBrush(const Brush& brush) { return std::exchange(state_.brush, brush); }
QFont DeviceContext::SelectFont(const QFont& font) { return std::exchange(state_.font, font); }
int DeviceContext::SetRop2(int rop) { return std::exchange(state_.rop2, rop); }
ColorRef DeviceContext::SetTextColor(ColorRef c) { return std::exchange(state_.text_color, c); }
ColorRef DeviceContext::SetBkColor(ColorRef c) { return std::exchange(state_.bk_color, c); }
BkMode DeviceContext::SetBkMode(BkMode mode) { return std::exchange(state_.bk_mode, mode); }
// Only later calls see the new origin. The clip is in device coordinates and stays where it is,
// while the current position is logical and so moves with the origin.
QPoint DeviceContext::SetViewportOrg(QPoint origin) { return std::exchange(state_.origin, origin); }

// Takes device coordinates inside the target, unchecked. A mono pixel reads as white for index 1
// and black for 0, so raster operations work on the same kind of value for both targets.
std::uint32_t DeviceContext::Read(int x, int y) const {
  if (IsMono(*target_)) return target_->pixelIndex(x, y) ? 0xFFFFFF : 0;
  return reinterpret_cast<const std::uint32_t*>(target_->constScanLine(y))[x] & 0xFFFFFF;
}

void DeviceContext::Write(int x, int y, std::uint32_t rgb) {
  if (IsMono(*target_)) {
    // Weighted brightness decides the bit: pure green gives 150 and sets it, pure red gives 76 and
    // clears it.
    const int lum = ((rgb >> 16 & 0xFF) * 30 + (rgb >> 8 & 0xFF) * 59 + (rgb & 0xFF) * 11) / 100;
    target_->setPixel(x, y, lum >= 128 ? 1 : 0);
    return;
  }
  // The top byte is kept at 0xFF, as QImage expects of its RGB32 format.
  reinterpret_cast<std::uint32_t*>(target_->scanLine(y))[x] = 0xFF000000u | rgb;
}

std::uint32_t DeviceContext::BrushAt(const Brush& b, int x, int y) const {
  if (!b.pattern) return ToRgb(b.color);
  // The 8 by 8 pattern is anchored at device (0,0), so neighbouring fills join without a seam. The
  // highest bit is the leftmost pixel: x = 10 gives column 2 and a shift of 5. Clear bits take the
  // background colour, whatever the background mode.
  const bool set = ((*b.pattern)[y & 7] >> (7 - (x & 7))) & 1;
  return ToRgb(set ? b.color : state_.bk_color);
}

void DeviceContext::Touch(const QRect& device_rect) {
  const QRect r = device_rect & target_->rect();
  // The union is one bounding rectangle, so two small drawings far apart report the whole span
  // between them. Empty areas are left out.
  if (!r.isEmpty()) touched_rect_ |= r;
}

void DeviceContext::Flush() {
  if (touched_ && !touched_rect_.isEmpty()) touched_(touched_rect_);
  touched_rect_ = QRect();
}

void DeviceContext::FillWith(const QRect& device_rect,
                             const std::function<std::uint32_t(int, int, std::uint32_t)>& op) {
  // op gets device coordinates and the present colour and answers the new colour without alpha.
  // The rectangles of a QRegion do not overlap, so a pixel is passed to op once, which inverting
  // operations rely on.
  const QRegion area = state_.clip.intersected(device_rect);
  for (const QRect& r : area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) Write(x, y, op(x, y, Read(x, y)));
    }
  }
  Touch(area.boundingRect());
}

bool DeviceContext::FillSolid(const QRect& device_rect, std::uint32_t rgb) {
  // False sends the caller to FillWith, whose Write turns the colour into a bit. An area clipped
  // away entirely still answers true, as nothing is left to draw.
  if (IsMono(*target_)) return false;
  const std::uint32_t pixel = 0xFF000000u | rgb;
  const QRegion area = state_.clip.intersected(device_rect);
  for (const QRect& r : area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      std::uint32_t* row = reinterpret_cast<std::uint32_t*>(target_->scanLine(y));
      std::fill(row + r.left(), row + r.left() + r.width(), pixel);
    }
  }
  Touch(area.boundingRect());
  return true;
}

void DeviceContext::ApplyMask(const QImage& mask, QPoint at,
                              const std::function<std::uint32_t(int, int)>& color) {
  const int rop = state_.rop2;
  // "at" is the device position of the mask's top left corner. Any nonzero mask byte counts as
  // covered, and a covered pixel meets the raster operation once, however many strokes crossed it
  // in the mask.
  const QRegion area = state_.clip.intersected(QRect(at, mask.size()));
  for (const QRect& r : area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const std::uint8_t* m = mask.constScanLine(y - at.y());
      for (int x = r.left(); x <= r.right(); ++x) {
        if (m[x - at.x()]) Write(x, y, ApplyRop2(rop, color(x, y), Read(x, y)));
      }
    }
  }
  Touch(area.boundingRect());
}

void DeviceContext::StrokeMask(QImage& mask, QPoint at, std::span<const QPoint> pts, bool closed) const {
  const Pen& pen = state_.pen;
  if (pen.width <= 1) {
    auto plot = [&](int x, int y) {
      // Points may lie outside the mask, which was cut to the target, so plotting checks its
      // bounds.
      const int mx = x - at.x(), my = y - at.y();
      if (mx >= 0 && my >= 0 && mx < mask.width() && my < mask.height()) mask.scanLine(my)[mx] = 0xFF;
    };
    // A segment leaves out its end, which the next segment plots as its start. Closing the path
    // plots the last corner and returns to the first, while an open thin path stays without its
    // final pixel.
    for (std::size_t i = 1; i < pts.size(); ++i) Bresenham(pts[i - 1], pts[i], plot);
    if (closed && pts.size() > 2) Bresenham(pts.back(), pts.front(), plot);
    return;
  }
  QPainter painter(&mask);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The points are in device coordinates; the shift brings the mask's corner to (0,0).
  painter.translate(-at);
  painter.setPen(QPen(Qt::white, pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPolygon poly;
  for (QPoint p : pts) poly << p;
  if (closed) {
    painter.drawPolygon(poly);
  } else {
    painter.drawPolyline(poly);
  }
}

void DeviceContext::StrokePath(std::span<const QPoint> logical, bool closed) {
  if (state_.pen.style == Pen::kNull || logical.size() < 2) return;
  // A line's two points stay on the stack.
  QPoint two[2];
  // Allocated only for more than two points.
  std::vector<QPoint> many;
  if (logical.size() > 2) many.resize(logical.size());
  const std::span<QPoint> pts = logical.size() > 2 ? std::span<QPoint>(many) : std::span<QPoint>(two, 2);
  for (std::size_t i = 0; i < logical.size(); ++i) pts[i] = logical[i] + state_.origin;
  // Each point counts as a 1 by 1 rectangle, so a level or upright line still has an area. The
  // margin holds the pen's half width and one pixel more: a width of 5 grows the box by 3. Cutting
  // to the target keeps the mask no larger than the image.
  QRect bounds;
  for (QPoint p : pts) bounds |= QRect(p, QSize(1, 1));
  const int grow = state_.pen.width / 2 + 1;
  bounds = bounds.adjusted(-grow, -grow, grow, grow) & target_->rect();
  if (bounds.isEmpty()) return;
  if (state_.pen.width <= 1 && pts.size() == 2 && !closed) {
    // One thin line never steps on a pixel twice: it is plotted straight,
    // without a coverage mask (an outline drawn with LineTo is thousands of
    // these).
    const std::uint32_t color = ToRgb(state_.pen.color);
    const int rop = state_.rop2;
    // QRect::contains is cheaper for each pixel than a search in the region, and one rectangle is
    // the whole clip when nothing has cut it into parts.
    const bool one_rect = state_.clip.rectCount() == 1;
    const QRect clip_box = state_.clip.boundingRect();
    const auto inside = [&](int x, int y) {
      return one_rect ? clip_box.contains(x, y) : state_.clip.contains(QPoint(x, y));
    };
    if (IsMono(*target_)) {
      Bresenham(pts[0], pts[1], [&](int x, int y) {
        if (inside(x, y)) Write(x, y, ApplyRop2(rop, color, Read(x, y)));
      });
    } else {
      // The words of the rows, as Read and Write see them.
      std::uint8_t* bits = target_->bits();
      const qsizetype line = target_->bytesPerLine();
      Bresenham(pts[0], pts[1], [&](int x, int y) {
        if (!inside(x, y)) return;
        std::uint32_t& word = reinterpret_cast<std::uint32_t*>(bits + y * line)[x];
        word = 0xFF000000u | ApplyRop2(rop, color, word & 0xFFFFFF);
      });
    }
    // Reports the clipped bounding box of the line rather than the pixels it changed.
    Touch(one_rect ? clip_box & bounds : state_.clip.intersected(bounds).boundingRect());
    return;
  }
  // Longer paths can cross or meet themselves, and wide pens overlap at the joints. The mask
  // merges this first, so an inverting operation does not undo itself there.
  QImage mask = NewMask(bounds);
  StrokeMask(mask, bounds.topLeft(), pts, closed);
  const std::uint32_t color = ToRgb(state_.pen.color);
  ApplyMask(mask, bounds.topLeft(), [color](int, int) { return color; });
}

QPoint DeviceContext::MoveTo(QPoint p) { return std::exchange(state_.position, p); }

void DeviceContext::LineTo(QPoint p) {
  const QPoint pts[2] = {state_.position, p};
  StrokePath(pts, false);
  // The position moves even when a null pen or the clip leaves nothing drawn.
  state_.position = p;
}

void DeviceContext::Polyline(std::span<const QPoint> points) { StrokePath(points, false); }

void DeviceContext::Polygon(std::span<const QPoint> points) {
  if (points.size() < 2) return;
  // The inside is painted first and the outline over it.
  if (!state_.brush.null) {
    QPolygon poly;
    for (QPoint p : points) poly << p + state_.origin;
    const QRect bounds = poly.boundingRect().adjusted(0, 0, 1, 1) & target_->rect();
    if (!bounds.isEmpty()) {
      QImage mask = NewMask(bounds);
      QPainter painter(&mask);
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.translate(-bounds.topLeft());
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::white);
      // The odd-even rule leaves areas enclosed twice unfilled, such as the middle of a
      // five-pointed star drawn in one stroke.
      painter.drawPolygon(poly, Qt::OddEvenFill);
      painter.end();
      const Brush brush = state_.brush;
      ApplyMask(mask, bounds.topLeft(), [this, brush](int x, int y) { return BrushAt(brush, x, y); });
    }
  }
  StrokePath(points, true);
}

void DeviceContext::Rectangle(const QRect& r) {
  const QRect n = r.normalized();
  const int right = n.left() + n.width() - 1, bottom = n.top() + n.height() - 1;  // inclusive
  const bool pen = state_.pen.style != Pen::kNull;
  if (!state_.brush.null) {
    // For a rectangle at (0,0) of 10 by 10, right and bottom are 9. With a pen the outline runs
    // through 0 and 9 and the fill covers 1 to 8. Without one the fill covers 0 to 8, one pixel
    // short at the right and bottom.
    const QRect inner = pen ? QRect(QPoint(n.left() + 1, n.top() + 1), QPoint(right - 1, bottom - 1))
                            : QRect(n.topLeft(), QPoint(right - 1, bottom - 1));
    if (inner.isValid()) {
      const Brush brush = state_.brush;
      const int rop = state_.rop2;
      const QRect device = inner.translated(state_.origin);
      // The fast fill only overwrites, so it serves solid brushes under kR2CopyPen. It is tried
      // last in the condition, and its false for a mono target also leads to the slower loop.
      if (rop != kR2CopyPen || brush.pattern || !FillSolid(device, ToRgb(brush.color))) {
        FillWith(device, [this, brush, rop](int x, int y, std::uint32_t d) {
          return ApplyRop2(rop, BrushAt(brush, x, y), d);
        });
      }
    }
  }
  if (!pen || n.width() <= 0 || n.height() <= 0) return;
  // With a size of 1 by 1 all four corners are the same point, and a thin line walk between them
  // would plot nothing.
  if (n.width() == 1 || n.height() == 1) {  // the outline covers every pixel
    const std::uint32_t color = ToRgb(state_.pen.color);
    const int rop = state_.rop2;
    FillWith(n.translated(state_.origin), [color, rop](int, int, std::uint32_t d) { return ApplyRop2(rop, color, d); });
    return;
  }
  const QPoint pts[4] = {n.topLeft(), QPoint(right, n.top()), QPoint(right, bottom), QPoint(n.left(), bottom)};
  StrokePath(pts, true);
}

void DeviceContext::Ellipse(const QRect& r) {
  const QRect n = r.normalized().translated(state_.origin);
  const QRect bounds = n & target_->rect();
  if (bounds.isEmpty()) return;
  const bool pen = state_.pen.style != Pen::kNull;
  // Makes a fresh mask for the fill or the outline. They are applied one after the other because
  // they differ in colour.
  auto draw = [&](bool outline) {
    QImage mask = NewMask(bounds);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(-bounds.topLeft());
    if (outline) {
      // Width 0 is Qt's cosmetic pen, one pixel wide under any transform.
      painter.setPen(QPen(Qt::white, state_.pen.width <= 1 ? 0 : state_.pen.width));
      painter.setBrush(Qt::NoBrush);
      // The half-pixel shift runs the path through pixel centres: a box 10 wide at 0 gives a path
      // from 0.5 to 9.5.
      painter.drawEllipse(QRectF(n.left() + 0.5, n.top() + 0.5, n.width() - 1.0, n.height() - 1.0));
    } else {
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::white);
      // Without a pen the filled ellipse is one pixel narrower and lower, as Rectangle does with
      // its fill.
      painter.drawEllipse(QRectF(n.left() + 0.5, n.top() + 0.5, n.width() - (pen ? 1.0 : 2.0),
                                 n.height() - (pen ? 1.0 : 2.0)));
    }
    painter.end();
    return mask;
  };
  if (!state_.brush.null) {
    const Brush brush = state_.brush;
    ApplyMask(draw(false), bounds.topLeft(), [this, brush](int x, int y) { return BrushAt(brush, x, y); });
  }
  if (pen) {
    const std::uint32_t color = ToRgb(state_.pen.color);
    ApplyMask(draw(true), bounds.topLeft(), [color](int, int) { return color; });
  }
}

// Overwrites the target: unlike Rectangle, this pays no heed to the raster operation set with
// SetRop2.
void DeviceContext::FillRect(const QRect& r, const Brush& brush) {
  if (brush.null) return;
  const QRect device = r.normalized().translated(state_.origin);
  if (!brush.pattern && FillSolid(device, ToRgb(brush.color))) return;
  FillWith(device, [this, &brush](int x, int y, std::uint32_t) { return BrushAt(brush, x, y); });
}

void DeviceContext::FillSolidRect(const QRect& r, ColorRef c) { FillRect(r, Brush::Solid(c)); }

void DeviceContext::SetPixel(QPoint p, ColorRef c) {
  const QPoint d = p + state_.origin;
  // The clip lies inside the target, so this also refuses points outside the image. The colour is
  // written as it is, without the raster operation.
  if (!state_.clip.contains(d)) return;
  Write(d.x(), d.y(), ToRgb(c));
  Touch(QRect(d, QSize(1, 1)));
}

ColorRef DeviceContext::GetPixel(QPoint p) const {
  const QPoint d = p + state_.origin;
  // Reading is limited by the image and not by the clip, so pixels that are clipped for drawing
  // can still be read.
  if (!target_->rect().contains(d)) return kNoColor;
  return ToColorRef(Read(d.x(), d.y()));
}

QSize DeviceContext::GetTextExtent(const std::string& text) const {
  QFontMetrics m(state_.font);
  // The width is the pen's advance and the height that of a full line, so an empty string measures
  // 0 wide but a line high.
  return QSize(m.horizontalAdvance(QString::fromStdString(text)), m.height());
}

void DeviceContext::TextOut(QPoint p, const std::string& text) {
  const QRect cell(p, GetTextExtent(text));
  // p is the top left corner of the text cell; in opaque mode the whole cell is filled behind the
  // text.
  ExtTextOut(p, state_.bk_mode == BkMode::kOpaque ? unsigned{kEtoOpaque} : 0u, cell, text);
}

void DeviceContext::ExtTextOut(QPoint p, unsigned options, const QRect& rect, const std::string& text) {
  // The fill comes before the test for empty text, so a call without text still paints its
  // rectangle. FillSolidRect adds the origin itself and therefore gets the logical rect.
  if (options & kEtoOpaque) FillSolidRect(rect, state_.bk_color);
  if (text.empty() || IsMono(*target_)) return;
  QRegion clip = state_.clip;
  if (options & kEtoClipped) clip &= rect.normalized().translated(state_.origin);
  if (clip.isEmpty()) return;
  QPainter painter(target_);
  painter.setClipRegion(clip);
  painter.setFont(state_.font);
  painter.setPen(QColor(RedOf(state_.text_color), GreenOf(state_.text_color), BlueOf(state_.text_color)));
  const QPoint d = p + state_.origin;
  // Qt places text by its baseline, so the ascent is added to get from the top of the cell to it.
  painter.drawText(d + QPoint(0, QFontMetrics(state_.font).ascent()), QString::fromStdString(text));
  painter.end();
  // Glyphs can reach a little outside their measured cell, hence the two extra pixels on each
  // side.
  Touch((QRect(d, GetTextExtent(text)).adjusted(-2, -2, 2, 2)) & clip.boundingRect());
}

// A raster operation that uses the source is refused here, since none is given.
bool DeviceContext::PatBlt(const QRect& r, Rop3 rop) { return BitBlt(r, nullptr, QPoint(), rop); }

bool DeviceContext::BitBlt(const QRect& dest, const DeviceContext* src, QPoint src_pos, Rop3 rop) {
  return StretchBlt(dest, src, QRect(src_pos, dest.size()), rop);
}

bool DeviceContext::StretchBlt(const QRect& dest, const DeviceContext* src, const QRect& src_rect, Rop3 rop) {
  const bool needs_src = Rop3UsesSource(rop);
  if (needs_src && !src) return false;
  const QRect d = dest.normalized().translated(state_.origin);
  // An empty area is a success with nothing to do; false is kept for an operation that lacks its
  // source.
  if (d.isEmpty() || (needs_src && src_rect.isEmpty())) return true;
  const Brush brush = state_.brush;
  const bool use_pattern = Rop3UsesPattern(rop);
  // The source rectangle is logical in the source's own context, so it is moved by that context's
  // origin.
  const QPoint s0 = needs_src ? src_rect.topLeft() + src->state_.origin : QPoint();
  const bool src_mono = needs_src && src->IsMonochrome();
  const bool dst_mono = IsMonochrome();
  const std::uint32_t src_bk = needs_src ? ToRgb(src->state_.bk_color) : 0;
  const std::uint32_t text = ToRgb(state_.text_color), bk = ToRgb(state_.bk_color);
  FillWith(d, [&](int x, int y, std::uint32_t dst) {
    std::uint32_t s = 0;
    if (needs_src) {
      // Picks the nearest source pixel by scaling the offset down: 3 pixels drawn 6 wide are taken
      // as 0 0 1 1 2 2. The product is formed in 64 bits so that large sizes do not overflow.
      const int sx = s0.x() + static_cast<int>(static_cast<long long>(x - d.left()) * src_rect.width() / d.width());
      const int sy = s0.y() + static_cast<int>(static_cast<long long>(y - d.top()) * src_rect.height() / d.height());
      // Target pixels whose source falls outside the source image keep their colour.
      if (!src->target_->rect().contains(sx, sy)) return dst;
      s = src->Read(sx, sy);
      if (dst_mono && !src_mono) {
        // From colour to mono, pixels in the source's background colour become white and all
        // others black.
        s = s == src_bk ? 0xFFFFFF : 0;
      } else if (src_mono && !dst_mono) {
        // From mono to colour, set bits take this context's background colour and clear bits its
        // text colour.
        s = s ? bk : text;
      }
    }
    const std::uint32_t p = use_pattern && !brush.null ? BrushAt(brush, x, y) : 0;
    return ApplyRop3(rop, p, s, dst);
  });
  return true;
}

// Blends premultiplied RGBA pixels over the target, stretched to dest by nearest pixel. A colour
// target is handled row by row, with separate loops for equal size, double width and other scales;
// a mono target goes through FillWith at the end.
void DeviceContext::DrawPixels(const PixelsView& pixels, const DrawRect& dest) {
  if (!pixels.data || pixels.width <= 0 || pixels.height <= 0 || dest.width <= 0 || dest.height <= 0) return;
  const QRect d = QRect(dest.x, dest.y, dest.width, dest.height).translated(state_.origin);
  if (!IsMono(*target_)) {
    // Row by row straight into the target (the same arithmetic as below).
    const QRegion area = state_.clip.intersected(d);
    std::vector<int> columns;
    const bool unscaled = pixels.width == d.width() && pixels.height == d.height();
    for (const QRect& r : area) {
      if (unscaled) {
        // One source pixel a target pixel: rows are read straight. Areas of
        // a megabyte or more are drawn in bands of rows on the image
        // engine's threads; for less, waking the threads costs more than
        // they save.
        const QRect part = r.translated(-d.topLeft());
        // These rows count from the top left of this clip rectangle and not of d, so the source
        // pointer below is moved by part's offset to match.
        const UnscaledRows rows(r, QRegion(r), target_->bits(), target_->bytesPerLine());
        const std::int64_t row_bytes = 4 * static_cast<std::int64_t>(r.width());
        const bool large = row_bytes * r.height() >= 1024 * 1024;
        VxForBands(r.height(), row_bytes, large, [&](std::int32_t band, std::int32_t n) {
          rows.Draw({pixels.data + (part.top() + band) * pixels.stride + 4 * part.left(), r.width(), n, pixels.stride},
                    band);
        });
        continue;
      }
      // Twice as wide (as at 2x): each source pixel gives two target words.
      const bool doubled = d.width() == 2 * pixels.width;
      // Holds the byte offset of the source pixel for each target column, worked out once for all
      // rows. Doubled rows find theirs by halving and leave it empty.
      columns.resize(doubled ? 0 : static_cast<std::size_t>(r.width()));
      for (int x = r.left(); !doubled && x <= r.right(); ++x) {
        columns[static_cast<std::size_t>(x - r.left())] =
            4 * static_cast<int>(static_cast<long long>(x - d.left()) * pixels.width / d.width());
      }
      // A row drawn from the same source row as the one above, which was
      // opaque throughout, is a copy of it (every row twice at 2x). Large
      // areas are drawn in bands of rows on the image engine's threads.
      std::uint8_t* bits = target_->bits();
      const qsizetype line = target_->bytesPerLine();
      VxForBands(r.height(), 4 * static_cast<std::int64_t>(r.width()), true, [&](std::int32_t band, std::int32_t rows) {
        // Starts afresh in each band, so a band's first row is drawn in full and never copied from
        // the row above, which another thread may still be writing.
        int previous_sy = -1;
        bool previous_opaque = false;
        for (int y = r.top() + band; y < r.top() + band + rows; ++y) {
          const int sy = static_cast<int>(static_cast<long long>(y - d.top()) * pixels.height / d.height());
          auto* out = reinterpret_cast<std::uint32_t*>(bits + y * line);
          if (sy == previous_sy && previous_opaque) {
            // The row above was made from the same source row and columns, and with no see-through
            // pixel the old target had no part in it, so the copy equals a fresh drawing.
            std::memcpy(out + r.left(), reinterpret_cast<const std::uint32_t*>(bits + (y - 1) * line) + r.left(),
                        4 * static_cast<std::size_t>(r.width()));
            continue;
          }
          const std::uint8_t* src = pixels.data + sy * pixels.stride;
          bool opaque = true;
          if (doubled) {
            // Twice as wide: a pixel at an odd start or end is the one half
            // of its pair, the pairs between are drawn two words a pixel.
            int x = r.left();
            const auto one = [&](int at) {
              const std::uint8_t* p = src + 4 * ((at - d.left()) / 2);
              if (p[3] == 255) {
                out[at] = 0xFF000000u | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
              } else {
                out[at] = BlendOver(p, out[at]);
                opaque = false;
              }
            };
            // With d starting at 0 and a clip from 3 to 8, word 3 is the second half of pixel 1
            // and drawn alone. Words 4 to 7 are then the pairs of pixels 2 and 3, and word 8 is
            // the first half of pixel 4, again alone.
            if ((x - d.left()) % 2 != 0) one(x++);
            const int pairs = (r.right() + 1 - x) / 2;
            opaque = DrawRowDoubled(src + 4 * ((x - d.left()) / 2), out + x, pairs) && opaque;
            x += 2 * pairs;
            if (x <= r.right()) one(x);
            previous_sy = sy;
            previous_opaque = opaque;
            continue;
          }
          for (int x = r.left(); x <= r.right(); ++x) {
            const std::uint8_t* p = src + columns[static_cast<std::size_t>(x - r.left())];
            if (p[3] == 255) {
              out[x] = 0xFF000000u | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
            } else {
              out[x] = BlendOver(p, out[x]);
              opaque = false;
            }
          }
          previous_sy = sy;
          previous_opaque = opaque;
        }
      });
    }
    Touch(area.boundingRect());
    return;
  }
  // The blend is made in full colour and Write then decides the bit: black with alpha 128 over
  // white gives 127, just under the limit of 128, and clears it.
  FillWith(d, [&](int x, int y, std::uint32_t dst) {
    const int sx = static_cast<int>(static_cast<long long>(x - d.left()) * pixels.width / d.width());
    const int sy = static_cast<int>(static_cast<long long>(y - d.top()) * pixels.height / d.height());
    const std::uint8_t* p = pixels.data + sy * pixels.stride + sx * 4;
    const int keep = 255 - p[3];
    auto blend = [keep](int src, std::uint32_t under) {
      return static_cast<std::uint32_t>(std::min(255, src + (static_cast<int>(under) * keep + 127) / 255));
    };
    return blend(p[0], dst >> 16 & 0xFF) << 16 | blend(p[1], dst >> 8 & 0xFF) << 8 | blend(p[2], dst & 0xFF);
  });
}

// Lays pixels over under and draws the result. under is read with the width and height of pixels,
// so it must be at least that large; its stride may differ.
void DeviceContext::DrawPixelsOver(const PixelsView& pixels, const PixelsView& under, const DrawRect& dest) {
  if (!pixels.data || !under.data || pixels.width <= 0 || pixels.height <= 0 || dest.width <= 0 || dest.height <= 0)
    return;
  const QRect d = QRect(dest.x, dest.y, dest.width, dest.height).translated(state_.origin);
  const bool unscaled = pixels.width == d.width() && pixels.height == d.height();
  if (IsMono(*target_) || !unscaled) {
    // The laid rows made first, then drawn.
    std::vector<std::uint8_t> laid(4 * static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height));
    const std::ptrdiff_t stride = 4 * static_cast<std::ptrdiff_t>(pixels.width);
    for (std::int32_t y = 0; y < pixels.height; ++y)
      VxOverRow(pixels.data + y * pixels.stride, under.data + y * under.stride, &laid[y * stride], 4 * pixels.width);
    // Both layers are joined at source size before any scaling, so one pass of DrawPixels handles
    // the stretch or the mono target.
    DrawPixels({laid.data(), pixels.width, pixels.height, stride}, dest);
    return;
  }
  // At equal size no joined picture is stored: each band lays and draws its rows in one go. Rows
  // count from the top of d, and clipped parts are skipped later in EachRun.
  const UnscaledRows rows(d, state_.clip.intersected(d), target_->bits(), target_->bytesPerLine());
  const std::int64_t row_bytes = 4 * static_cast<std::int64_t>(d.width());
  const bool large = row_bytes * d.height() >= 1024 * 1024;
  VxForBands(d.height(), row_bytes, large, [&](std::int32_t band, std::int32_t n) {
    rows.DrawOver({pixels.data + band * pixels.stride, pixels.width, n, pixels.stride},
                  {under.data + band * under.stride, under.width, n, under.stride}, band);
  });
  // Runs after the bands are done, on the calling thread, because it changes the context's touched
  // area.
  FinishRows(rows);
}

DeviceContext::UnscaledRows::UnscaledRows(QRect d, const QRegion& area, std::uint8_t* bits, qsizetype line)
    : d_(d), rects_(area.begin(), area.end()), bits_(bits), line_(line) {}

// row(j, at, out, width) for each run of the band's rows inside the clip: row
// j of the band, from byte at of it, into out, width pixels.
template <class Row>
void DeviceContext::UnscaledRows::EachRun(int first, int height, const Row& row) const {
  // Cuts the band and each clip rectangle to their common rows. With d_ starting at 10, first 4
  // and height 4 the band is rows 14 to 17; a rectangle over rows 12 to 15 then gives rows 14 and
  // 15, passed as j = 0 and 1.
  const int top = d_.top() + first, bottom = top + height;
  for (const QRect& r : rects_) {
    const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(r.left() - d_.left());
    for (int y = std::max(top, r.top()); y < std::min(bottom, r.bottom() + 1); ++y)
      row(y - top, at, reinterpret_cast<std::uint32_t*>(bits_ + y * line_) + r.left(), r.width());
  }
}

void DeviceContext::UnscaledRows::Draw(const PixelsView& rows, int first) const {
  // Writes only rows of its own band and changes no member, so bands that do not overlap can be
  // drawn at the same time.
  EachRun(first, rows.height, [&](int j, std::ptrdiff_t at, std::uint32_t* out, int width) {
    DrawRowOver(rows.data + j * rows.stride + at, out, width);
  });
}

void DeviceContext::UnscaledRows::DrawOver(const PixelsView& rows, const PixelsView& under, int first) const {
  // Local to the call, so bands on different threads do not share it.
  std::vector<std::uint8_t> scratch;
  EachRun(first, rows.height, [&](int j, std::ptrdiff_t at, std::uint32_t* out, int width) {
    DrawRowOverUnder(rows.data + j * rows.stride + at, under.data + j * under.stride + at, out, width, scratch);
  });
}

std::optional<DeviceContext::UnscaledRows> DeviceContext::BeginUnscaledRows(const DrawRect& dest) {
  // The row loops store 32-bit words, which a one-bit image cannot take; the caller needs another
  // way then.
  if (IsMono(*target_)) return std::nullopt;
  const QRect d = QRect(dest.x, dest.y, dest.width, dest.height).translated(state_.origin);
  // bits() here, once: on a shared image it detaches, which no band may do.
  return UnscaledRows(d, state_.clip.intersected(d), target_->bits(), target_->bytesPerLine());
}

void DeviceContext::FinishRows(const UnscaledRows& rows) {
  QRect touched;
  // Covers the whole clipped destination, whichever bands were drawn.
  for (const QRect& r : rows.rects_) touched |= r;
  Touch(touched);
}

void DeviceContext::IntersectClipRect(const QRect& r) {
  // The rectangle is logical at the time of the call; a later change of origin does not move the
  // clip.
  state_.clip &= r.normalized().translated(state_.origin);
}

void DeviceContext::ExcludeClipRect(const QRect& r) {
  state_.clip -= r.normalized().translated(state_.origin);
}

// Drops the cuts made so far; levels kept by SaveDC hold their own clip and are not changed.
void DeviceContext::ResetClip() { state_.clip = QRegion(target_->rect()); }

// Shifted back by the origin, so the answer is in the logical coordinates the drawing calls take.
QRect DeviceContext::GetClipBox() const { return state_.clip.boundingRect().translated(-state_.origin); }

int DeviceContext::SaveDC() {
  // The copy includes the clip, origin and current position as well as the tools and colours. The
  // answer is the level to give RestoreDC, counted from 1.
  saved_.push_back(state_);
  return static_cast<int>(saved_.size());
}

bool DeviceContext::RestoreDC(int level) {
  const int depth = static_cast<int>(saved_.size());
  // Negative levels count back from the newest: with three saved, -1 means 3 and -3 means 1. Level
  // 0 is refused.
  if (level < 0) level = depth + 1 + level;
  if (level < 1 || level > depth) return false;
  // The state is copied out before its entry is dropped. Restoring level 2 of three leaves one
  // saved, as that level and those above it are gone.
  state_ = saved_[level - 1];
  saved_.resize(level - 1);
  return true;
}

MemoryDC::MemoryDC(int width, int height, bool monochrome)
    : ImageHolder{monochrome ? QImage(width, height, QImage::Format_Mono)
                             : QImage(width, height, QImage::Format_RGB32)},
      DeviceContext(&image) {
  // DeviceContext's constructor already reads the image's rectangle, so the base holding the image
  // has to be built first.
  if (monochrome) {
    // Index 1 is white, as Read takes it, so filling with 1 gives a white start like that of the
    // colour image.
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
  } else {
    image.fill(Qt::white);
  }
}

// Both conversions bring the image to a layout that Read and Write handle: one bit with black as 0
// and white as 1, or 32-bit words.
MemoryDC::MemoryDC(QImage source)
    : ImageHolder{IsMono(source) ? source.convertToFormat(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)})
                                 : source.convertToFormat(QImage::Format_RGB32)},
      DeviceContext(&image) {}

QImage DibToImage(const Dib& dib) {
  const int width = dib.Width(), height = dib.Height(), bits = dib.BitCount();
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = dib.Row(y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      if (bits == 24) {
        // The bytes of a 24-bit pixel are in the order blue, green, red.
        out[x] = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
        continue;
      }
      // Palette depths must divide 8. The leftmost pixel is in the highest bits: at 4 bits, x = 1
      // gives 2 pixels a byte and a shift of 0, the low half.
      const int per_byte = 8 / bits;
      const int shift = (per_byte - 1 - x % per_byte) * bits;
      const std::size_t index = (row[x / per_byte] >> shift) & ((1u << bits) - 1);
      // An index past the end of the palette takes a default RgbQuad instead of reading beyond it.
      const RgbQuad q = index < dib.palette.size() ? dib.palette[index] : RgbQuad{};
      out[x] = qRgb(q.red, q.green, q.blue);
    }
  }
  return image;
}

}  // namespace mosaro::ui
