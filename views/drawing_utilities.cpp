/*
 * Paints for the views: bitmaps with a see-through colour, gradients, frames and lines; it also
 * places windows, converts dialog units and builds file filters. The straight gradients and the
 * DIB carry a Channels value along, adding one fixed step per row or column, while the diagonal
 * gradient works out a pixel from its position alone. The functions that select pens, set colours
 * or narrow the clipping on a caller's context put the old state back before they return.
 */
#include "views/drawing_utilities.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dib/dib.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/resource_set.h"

namespace mosaro::views {
namespace {

using ui::Rgb;

// A colour as three doubles, so that steps smaller than 1 add up instead of being lost: from 0 to
// 10 over 40 rows the step is 0.25. StepTo divides by the number of steps, so callers rule out an
// empty size first.
struct Channels {
  double r, g, b;
  explicit Channels(ColorRef c) : r(ui::RedOf(c)), g(ui::GreenOf(c)), b(ui::BlueOf(c)) {}
  Channels(double r_, double g_, double b_) : r(r_), g(g_), b(b_) {}
  Channels StepTo(ColorRef to, int steps) const {
    const Channels t(to);
    return {(t.r - r) / steps, (t.g - g) / steps, (t.b - b) / steps};
  }
  void Add(const Channels& d) {
    r += d.r;
    g += d.g;
    b += d.b;
  }
  ColorRef Rounded() const {
    return Rgb(static_cast<int>(r + 0.5), static_cast<int>(g + 0.5), static_cast<int>(b + 0.5));
  }
  ColorRef Truncated() const { return Rgb(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)); }
};

// Writes the low byte first whatever the machine's byte order: 40 in 4 bytes becomes 40, 0, 0, 0.
// The vector must already reach at + bytes.
void PutLE(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// The whole block is copied to the target, with the see-through pixels painted in the target's
// background colour. What the target showed there is overwritten, whereas MaskedBlt lets it stand.
void DrawTransparentBitmap(DeviceContext& dc, int x, int y, const QImage& bitmap, ColorRef transparent) {
  const int w = bitmap.width(), h = bitmap.height();
  ui::MemoryDC source(bitmap);
  // Copying to a monochrome bitmap turns pixels of the source's background colour white and the
  // others black, so this colour must be set before the mask is made.
  source.SetBkColor(transparent);
  ui::MemoryDC mask(w, h, true);
  mask.BitBlt(QRect(0, 0, w, h), &source, {0, 0}, ui::kSrcCopy);
  // Where the mask is white the brush of the target's background colour is
  // taken, elsewhere the bitmap stays.
  ui::MemoryDC composed(bitmap);
  composed.SelectBrush(ui::Brush::Solid(dc.GetBkColor()));
  composed.BitBlt(QRect(0, 0, w, h), &mask, {0, 0}, 0x00E20746);
  dc.BitBlt(QRect(x, y, w, h), &composed, {0, 0}, ui::kSrcCopy);
}

// Leaves the target untouched where the source has the transparent colour, using XOR, AND with the
// mask, then XOR again. With target 0x0F and source 0x3C the first XOR gives 0x33. Under a white
// mask it stays 0x33 and the second XOR brings back 0x0F; under a black mask it becomes 0 and the
// second XOR leaves 0x3C, the source.
int MaskedBlt(DeviceContext& dc, int x, int y, int width, int height, DeviceContext& src, int src_x, int src_y,
              ColorRef transparent) {
  if (width <= 0 || height <= 0) return 0;
  ui::MemoryDC mask(width, height, true);
  const ColorRef src_bk = src.SetBkColor(transparent);
  mask.BitBlt(QRect(0, 0, width, height), &src, {src_x, src_y}, ui::kSrcCopy);
  src.SetBkColor(src_bk);
  // A monochrome source is drawn with its white in the background colour and its black in the text
  // colour, so only pure white and black make the AND keep or clear whole pixels.
  const ColorRef bk = dc.SetBkColor(Rgb(255, 255, 255));
  const ColorRef text = dc.SetTextColor(Rgb(0, 0, 0));
  const QRect dest(x, y, width, height);
  dc.BitBlt(dest, &src, {src_x, src_y}, ui::kSrcInvert);
  dc.BitBlt(dest, &mask, {0, 0}, ui::kSrcAnd);
  dc.BitBlt(dest, &src, {src_x, src_y}, ui::kSrcInvert);
  dc.SetBkColor(bk);
  dc.SetTextColor(text);
  return 1;
}

// If either side of the size is not positive, the bitmap's own size replaces both. The raster
// operation counts only without a transparent colour, as MaskedBlt uses its own sequence.
int DrawBitmap(DeviceContext& dc, const QImage* bitmap, QPoint at, QSize size, ui::Rop3 rop, ColorRef transparent) {
  if (!bitmap || bitmap->isNull()) return 0;
  if (size.width() <= 0 || size.height() <= 0) size = bitmap->size();
  ui::MemoryDC source(*bitmap);
  if (transparent == ui::kNoColor) return dc.BitBlt(QRect(at, size), &source, {0, 0}, rop) ? 1 : 0;
  return MaskedBlt(dc, at.x(), at.y(), size.width(), size.height(), source, 0, 0, transparent);
}

std::unique_ptr<ui::MemoryDC> PrepareMemoryDC(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto dc = std::make_unique<ui::MemoryDC>(width, height);
  // A failed image allocation also gives null, so callers need to test only the pointer.
  if (dc->Image().isNull()) return nullptr;
  return dc;
}

// Row i gets top plus i steps, so the last row stays one step short of bottom: 0 to 100 over 4
// rows gives 0, 25, 50, 75.
void FillVerticalGradient(DeviceContext& dc, const QRect& rect, ColorRef top, ColorRef bottom, bool nearest) {
  if (rect.isEmpty()) return;
  Channels c(top);
  const Channels step = c.StepTo(bottom, rect.height());
  for (int i = 0; i < rect.height(); ++i) {
    const ColorRef row = nearest ? dc.GetNearestColor(c.Rounded()) : c.Rounded();
    dc.FillSolidRect(QRect(rect.left(), rect.top() + i, rect.width(), 1), row);
    c.Add(step);
  }
}

void FillHorizontalGradient(DeviceContext& dc, const QRect& rect, ColorRef left, ColorRef right, bool nearest,
                            bool checker) {
  if (rect.isEmpty()) return;
  const int h = rect.height(), top = rect.top();
  // Cuts the height into four pieces that add up to h even when it does not divide by 4: height 10
  // gives cuts at 3, 5 and 8, so pieces of 3, 2, 3 and 2.
  const int q1 = (h + 2) >> 2, q2 = (h + 1) >> 1, q3 = q2 + q1;
  const int cuts[5] = {top, top + q1, top + q2, top + q3, top + h};
  Channels c(left);
  const Channels step = c.StepTo(right, rect.width());
  for (int i = 0; i < rect.width(); ++i) {
    const ColorRef column = nearest ? dc.GetNearestColor(c.Rounded()) : c.Rounded();
    const int x = rect.left() + i;
    if (!checker) {
      dc.FillSolidRect(QRect(x, top, 1, h), column);
    } else {
      // The pattern swaps every four columns: columns 0 to 3 start with white at the top, columns
      // 4 to 7 with the gradient colour.
      const bool gradient_first = (i & 4) != 0;
      for (int piece = 0; piece < 4; ++piece) {
        const bool gradient = (piece % 2 == 0) == gradient_first;
        dc.FillSolidRect(QRect(x, cuts[piece], 1, cuts[piece + 1] - cuts[piece]),
                         gradient ? column : Rgb(255, 255, 255));
      }
    }
    c.Add(step);
  }
}

// Blends from the first colour along the left and top edges towards the second at the right and
// bottom. In a 10 by 10 rectangle at the origin, pixel (2, 6) lies left of the diagonal, so t is 2
// / (2 + 4), a third of the way.
void FillDiagonalGradient(DeviceContext& dc, const QRect& rect, ColorRef first, ColorRef second) {
  if (first == second) {
    dc.FillSolidRect(rect, first);
    return;
  }
  if (rect.isEmpty()) return;
  const int w = rect.width(), h = rect.height();
  const int left = rect.left(), top = rect.top(), right = left + w, bottom = top + h;
  const double d = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
  const double a = h / d, b = w / d;
  const Channels f(first), s(second);
  const Channels delta(s.r - f.r, s.g - f.g, s.b - f.b);
  for (int y = top; y < bottom; ++y) {
    // Column where the diagonal from top left to bottom right crosses this row; it decides which
    // edges t is measured from. Both formulas give the same t on the diagonal itself, so no seam
    // shows.
    const int xs = static_cast<int>(static_cast<double>(y - top) * w / h + left + 0.5);
    for (int x = left; x < right; ++x) {
      // Neither divisor can be zero, because bottom and right are exclusive and so bottom - y and
      // right - x are at least 1.
      const double t = x < xs ? (x - left) * a / ((x - left) * a + (bottom - y) * b)
                              : (y - top) * b / ((y - top) * b + (right - x) * a);
      dc.SetPixel({x, y}, Channels(f.r + t * delta.r, f.g + t * delta.g, f.b + t * delta.b).Truncated());
    }
  }
}

QImage CreateGradientBitmap(int width, int height, ColorRef first, ColorRef second) {
  std::unique_ptr<ui::MemoryDC> dc = PrepareMemoryDC(width, height);
  if (!dc) return QImage();
  FillDiagonalGradient(*dc, QRect(0, 0, width, height), first, second);
  return dc->Image();
}

std::optional<std::vector<std::uint8_t>> CreateGradientDib(int width, int height, ColorRef first, ColorRef second,
                                                           bool vertical) {
  // DIB rows must fill whole groups of 4 bytes. At 3 bytes a pixel, a width divisible by 4 does so
  // without padding: 8 pixels take 24 bytes.
  if (width <= 0 || height <= 0 || width % 4 != 0) return std::nullopt;
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> dib;
  try {
    dib.assign(40 + row * static_cast<std::size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  PutLE(dib, 0, 40, 4);
  PutLE(dib, 4, static_cast<std::uint32_t>(width), 4);
  // A positive height means the rows are stored bottom up, so row 0, and with it the first colour
  // of a vertical gradient, is at the bottom of the picture.
  PutLE(dib, 8, static_cast<std::uint32_t>(height), 4);
  PutLE(dib, 12, 1, 2);
  PutLE(dib, 14, 24, 2);
  auto put = [&](int x, int y, ColorRef c) {
    std::uint8_t* p = dib.data() + 40 + row * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 3;
    // 24-bit DIB pixels are stored blue, green, red.
    p[0] = static_cast<std::uint8_t>(ui::BlueOf(c));
    p[1] = static_cast<std::uint8_t>(ui::GreenOf(c));
    p[2] = static_cast<std::uint8_t>(ui::RedOf(c));
  };
  Channels c(first);
  const Channels step = c.StepTo(second, vertical ? height : width);
  const int steps = vertical ? height : width;
  for (int i = 0; i < steps; ++i) {
    const ColorRef colour = c.Truncated();
    if (vertical) {
      for (int x = 0; x < width; ++x) put(x, i, colour);
    } else {
      for (int y = 0; y < height; ++y) put(i, y, colour);
    }
    c.Add(step);
  }
  return dib;
}

bool DrawDibClipped(DeviceContext& dc, int x, int y, int width, int height, const Dib& dib, int src_x, int src_y,
                    int src_width, int src_height, unsigned) {
  const QRect dest(x, y, width, height);
  ui::MemoryDC source(ui::DibToImage(dib));
  // The saved state bounds the clipping to this one blit; without the restore, later drawing would
  // stay cut to dest.
  dc.SaveDC();
  dc.IntersectClipRect(dest);
  const bool drawn = dc.StretchBlt(dest, &source, QRect(src_x, src_y, src_width, src_height), ui::kSrcCopy);
  dc.RestoreDC(-1);
  return drawn;
}

// Lines leave out their end point, so the parts share the corners without overlap. For a 10 by 10
// frame at the origin, the outer top-left part runs from (0, 8) up to (0, 0) and right to (8, 0);
// the outer bottom-right part takes (9, 0), (9, 9) and (0, 9).
void Draw3DFrame(DeviceContext& dc, const QRect& rect, ColorRef outer_top_left, ColorRef inner_top_left,
                 ColorRef outer_bottom_right, ColorRef inner_bottom_right) {
  const int l = rect.left(), t = rect.top(), r = l + rect.width(), b = t + rect.height();
  const ui::Pen first = dc.GetPen();
  // Draws the two lines of a part, or only moves the pen when it has no colour.
  auto part = [&](ColorRef colour, QPoint mid, QPoint end) {
    // The next part starts where this one ends, so the position must advance even when nothing is
    // drawn.
    if (colour == ui::kNoColor) {
      dc.MoveTo(end);
      return;
    }
    dc.SelectPen({ui::Pen::kSolid, 1, colour});
    dc.LineTo(mid);
    dc.LineTo(end);
  };
  dc.MoveTo({l, b - 2});
  part(outer_top_left, {l, t}, {r - 1, t});
  part(outer_bottom_right, {r - 1, b - 1}, {l - 1, b - 1});
  dc.MoveTo({l + 1, b - 3});
  part(inner_top_left, {l + 1, t + 1}, {r - 2, t + 1});
  part(inner_bottom_right, {r - 2, b - 2}, {l, b - 2});
  dc.SelectPen(first);
}

void DrawCrossOut(DeviceContext& dc, const QRect& rect, ColorRef line, ColorRef outline) {
  const int l = rect.left(), t = rect.top(), r = l + rect.width(), b = t + rect.height();
  const ui::Pen first = dc.SelectPen({ui::Pen::kSolid, 3, outline});
  for (int pass = 0; pass < 2; ++pass) {
    dc.MoveTo({l + 2, t + 2});
    dc.LineTo({r - 3, b - 3});
    dc.MoveTo({r - 3, t + 2});
    dc.LineTo({l + 2, b - 3});
    // The first pass draws the cross 3 pixels wide in the outline colour; this pen makes the
    // second pass lay the thin line on top.
    dc.SelectPen({ui::Pen::kSolid, 1, line});
  }
  dc.SelectPen(first);
}

void DrawInterpolatedLine(DeviceContext& dc, int y, int x, int count, const std::array<double, 3>& first,
                          const std::array<double, 3>& second) {
  // Guards the division by count - 1. Both end colours are reached exactly: for 5 pixels t is 0,
  // 0.25, 0.5, 0.75 and 1.
  if (count < 2) return;
  for (int i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / (count - 1);
    auto channel = [&](int k) { return static_cast<int>(0.5 + first[k] * (1 - t) + second[k] * t); };
    dc.SetPixel({x + i, y}, Rgb(channel(0), channel(1), channel(2)));
  }
}

// Centres on the parent's top-level window, or on the screen when there is no parent, then shifts
// the window if it crosses a screen edge. With an owner at left 100 and 400 wide, a window 200
// wide goes to (100 + 100 + 400) / 2 - 100 = 200.
void CenterWindowOnOwner(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  const QRect screen_rect(0, 0, screen->geometry().width(), screen->geometry().height());
  const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
  const QRect ref = owner ? owner->frameGeometry() : screen_rect;
  const int width = window->frameGeometry().width(), height = window->frameGeometry().height();
  // Platform rectangles: right and bottom exclusive.
  int x = (ref.left() + ref.left() + ref.width()) / 2 - width / 2;
  int y = (ref.top() + ref.top() + ref.height()) / 2 - height / 2;
  if (x < 0) {
    x = 0;
  } else if (x + width > screen_rect.width()) {
    x = screen_rect.width() - width;
  }
  if (y < 0) {
    y = 0;
  } else if (y + height > screen_rect.height()) {
    y = screen_rect.height() - height;
  }
  window->move(x, y);
}

void KeepOnScreen(QWidget* window) {
  if (!window) return;
  const QRect frame = window->frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  // The centre may lie on no screen, for example after a monitor was removed; the window's own
  // screen or the primary one then serves.
  if (!screen) screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // What the frame adds around the window's own rectangle.
  const QMargins margins(window->geometry().left() - frame.left(), window->geometry().top() - frame.top(),
                         frame.right() - window->geometry().right(), frame.bottom() - window->geometry().bottom());
  QRect placed = frame;
  // Shrinking comes before moving, so that the range of positions below is never empty. QRect's
  // right() is the last pixel inside, hence the + 1: on an area from 0 to 1919, a frame 400 wide
  // at 1800 moves to 1520.
  placed.setSize(placed.size().boundedTo(area.size()));
  placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
  placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
  if (placed == frame) return;
  // resize takes the size without the frame, while move takes the frame's corner, so the margins
  // come off here only.
  if (placed.size() != frame.size()) window->resize(placed.marginsRemoved(margins).size());
  window->move(placed.topLeft());
}

// A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the base
// height: with base width 8, 10 units make 20 pixels.
int DialogUnitsToPixelsX(double x) { return static_cast<int>(x * ui::DialogBaseUnits().x * 0.25); }
int DialogUnitsToPixelsY(double y) { return static_cast<int>(y * ui::DialogBaseUnits().y * 0.125); }

void DialogUnitsToPixels(std::uint16_t& width, std::uint16_t& height) {
  const ui::BaseUnits base = ui::DialogBaseUnits();
  // The product is cut to 16 bits before the shift, so it must stay below 65536; with base width 8
  // that holds up to 8191 units.
  width = static_cast<std::uint16_t>(static_cast<std::uint16_t>(width * base.x) >> 2);
  height = static_cast<std::uint16_t>(static_cast<std::uint16_t>(height * base.y) >> 3);
}

// Takes the pattern from the description's last dot and the three characters after it: "Pictures
// (*.bmp)" gives "*.bmp", and a text without a dot gives "*". A missing string returns false and
// leaves the filters as they were.
bool AddFileFilter(FileFilters& filters, const ui::StringTable& strings, int id, std::string_view default_extension,
                   int index) {
  std::optional<std::string> description = strings.Find(id);
  if (!description) return false;
  const std::size_t dot = description->rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : description->substr(dot, 4);
  if (!default_extension.empty() && extension.find(default_extension) != std::string::npos)
    filters.default_index = index;
  filters.entries.emplace_back(*description, "*" + extension);
  ++filters.count;
  return true;
}

// The two ranges may overlap, as memmove allows.
void HugeMemMove(void* dest, const void* src, std::uint32_t count) { std::memmove(dest, src, count); }
void HugeMemSet(void* dest, std::uint32_t count, std::uint8_t value) { std::memset(dest, value, count); }
int StringsDiffer(const char* a, const char* b) { return std::strcmp(a, b) != 0 ? 1 : 0; }

}  // namespace mosaro::views
