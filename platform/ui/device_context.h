#pragma once
// A device context that draws on an image: the backing image of a window
// (BackingWindow::GetDC) or an image of its own (MemoryDC).
//
// Coordinates are logical: device pixel = logical point + viewport origin.
// Rectangles are QRects: from left() to right() inclusive, as Qt counts, so
// a platform rectangle (l, t, r, b) is QRect(l, t, r - l, b - t). Every figure is
// drawn without anti-aliasing and combined with the target through the
// current binary raster operation, so a figure drawn twice with kR2Not or
// kR2XorPen leaves the target as it was. Text is the exception: it is drawn
// smoothed, in copy mode only.
//
// Targets are 32-bit images (the alpha byte is left at 0xFF) or monochrome
// images (colour table black, white). Blits convert as the platform does:
// colour to monochrome gives white where the source has the source context's
// background colour and black elsewhere; monochrome to colour gives the
// target's text colour for black and its background colour for white.
//
// Figures follow the platform's pixel rules: LineTo leaves out the end
// point; Rectangle and Ellipse stay inside their rectangle, and without a pen
// their fill leaves out its right column and bottom row. A pen wider than
// one pixel has round ends and joins. A pattern brush repeats an 8 x 8 bit
// pattern from the device origin: set bits show the brush colour, clear bits
// the background colour.
//
// It is the picture library's drawing target: DrawPixels scales the lent
// pixels into a logical rectangle (nearest pixel) and blends them over the
// target by their premultiplied alpha, inside the clip.
//
// Every drawing call adds the device rectangle it may have changed to the
// touched rectangle; the destructor (or Flush) hands it to the callback given
// at construction, which repaints that part of the window.

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/picture/draw_target.h"
#include "platform/ui/colorref.h"
#include "platform/ui/raster_ops.h"

namespace mosaro {
struct Dib;
}

namespace mosaro::ui {

struct Pen {
  enum Style { kSolid, kNull } style = kSolid;
  int width = 1;
  ColorRef color = 0;
};

struct Brush {
  bool null = false;
  ColorRef color = 0;
  std::optional<std::array<std::uint8_t, 8>> pattern;  // rows from the top, bit 7 leftmost

  static Brush Solid(ColorRef c) { return {false, c, std::nullopt}; }
  static Brush Null() { return {true, 0, std::nullopt}; }
};

enum class BkMode { kTransparent = 1, kOpaque = 2 };

// ExtTextOut options.
enum TextOutOptions : unsigned { kEtoOpaque = 2, kEtoClipped = 4 };

class DeviceContext : public DrawTarget {
 public:
  using Touched = std::function<void(const QRect& device_rect)>;

  explicit DeviceContext(QImage* target, Touched touched = {});
  ~DeviceContext() override;
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  QImage* Target() const { return target_; }
  bool IsMonochrome() const;

  // Current objects and modes; each setter answers the previous value.
  Pen SelectPen(const Pen& pen);
  const Pen& GetPen() const { return state_.pen; }
  Brush SelectBrush(const Brush& brush);
  QFont SelectFont(const QFont& font);
  int SetRop2(int rop);
  int GetRop2() const { return state_.rop2; }
  ColorRef SetTextColor(ColorRef c);
  ColorRef SetBkColor(ColorRef c);
  ColorRef GetTextColor() const { return state_.text_color; }
  ColorRef GetBkColor() const { return state_.bk_color; }
  BkMode SetBkMode(BkMode mode);
  QPoint SetViewportOrg(QPoint origin);
  QPoint GetViewportOrg() const { return state_.origin; }
  // A true-colour target shows every colour as it is.
  ColorRef GetNearestColor(ColorRef c) const { return c; }

  // Lines with the pen; Polygon, Rectangle and Ellipse fill with the brush
  // first and then outline with the pen.
  QPoint MoveTo(QPoint p);
  void LineTo(QPoint p);
  void Polyline(std::span<const QPoint> points);
  void Polygon(std::span<const QPoint> points);
  void Rectangle(const QRect& r);
  void Ellipse(const QRect& r);
  void FillRect(const QRect& r, const Brush& brush);
  void FillSolidRect(const QRect& r, ColorRef c);
  void InvertRect(const QRect& r) { PatBlt(r, kDstInvert); }
  void SetPixel(QPoint p, ColorRef c);
  ColorRef GetPixel(QPoint p) const;

  // Text at (x, y) (top-left of the text cell) in the text colour; an opaque
  // background mode fills the text cell with the background colour first.
  void TextOut(QPoint p, const std::string& text);
  // kEtoOpaque fills `rect` with the background colour, kEtoClipped keeps
  // the text inside `rect`.
  void ExtTextOut(QPoint p, unsigned options, const QRect& rect, const std::string& text);
  QSize GetTextExtent(const std::string& text) const;

  // Blits with a ternary raster operation; the source may be null for codes
  // that do not read it. Stretching samples the nearest source pixel. False
  // when the source is missing but needed.
  bool PatBlt(const QRect& r, Rop3 rop);
  bool BitBlt(const QRect& dest, const DeviceContext* src, QPoint src_pos, Rop3 rop);
  bool StretchBlt(const QRect& dest, const DeviceContext* src, const QRect& src_rect, Rop3 rop);
  void DrawPixels(const PixelsView& pixels, const DrawRect& dest) override;
  // DrawPixels of pixels laid over under (premultiplied, the same size) first,
  // in one pass where both are drawn unscaled onto a colour target: each pixel
  // is laid over its under pixel and the result drawn as DrawPixels draws it.
  void DrawPixelsOver(const PixelsView& pixels, const PixelsView& under, const DrawRect& dest);

  // Unscaled drawing of a rectangle's rows in bands from several threads at
  // once. Made on the context's thread, it notes the target's bits and the
  // clip; Draw then draws a band of rows as DrawPixels draws them, writing
  // nothing but those rows of the target, so bands that do not share rows
  // may be drawn at the same time while nothing else uses the context.
  // FinishRows marks what they may have changed as touched.
  class UnscaledRows {
   public:
    // Rows [first, first + rows.height) of the rectangle, counted from its
    // top, from rows (as wide as the rectangle).
    void Draw(const PixelsView& rows, int first) const;
    // The same with the rows laid over under's rows first, as DrawPixelsOver
    // lays them.
    void DrawOver(const PixelsView& rows, const PixelsView& under, int first) const;
    // The rectangle's height.
    int Height() const { return d_.height(); }

   private:
    friend class DeviceContext;
    UnscaledRows(QRect d, const QRegion& area, std::uint8_t* bits, qsizetype line);
    template <class Row>
    void EachRun(int first, int height, const Row& row) const;
    QRect d_;
    std::vector<QRect> rects_;
    std::uint8_t* bits_;
    qsizetype line_;
  };
  // Null for a monochrome target, which only DrawPixels draws.
  std::optional<UnscaledRows> BeginUnscaledRows(const DrawRect& dest);
  void FinishRows(const UnscaledRows& rows);

  // Clipping, in logical coordinates; the clip box is the bounding rectangle
  // of what may be drawn.
  void IntersectClipRect(const QRect& r);
  void ExcludeClipRect(const QRect& r);
  void ResetClip();
  QRect GetClipBox() const;

  // Pushes the whole state (objects, modes, clip, origin, position); answers
  // its level. RestoreDC(-1) pops one level, RestoreDC(n) back to level n.
  int SaveDC();
  bool RestoreDC(int level);

  QRect TouchedRect() const { return touched_rect_; }
  // Reports the touched rectangle now and starts a new one.
  void Flush();

 private:
  struct State {
    Pen pen;
    Brush brush = Brush::Solid(0xFFFFFF);
    QFont font;
    int rop2 = kR2CopyPen;
    ColorRef text_color = 0;
    ColorRef bk_color = 0xFFFFFF;
    BkMode bk_mode = BkMode::kOpaque;
    QRegion clip;  // device coordinates, always inside the target
    QPoint origin;
    QPoint position;  // logical
  };

  std::uint32_t Read(int x, int y) const;  // 0x00RRGGBB
  void Write(int x, int y, std::uint32_t rgb);
  std::uint32_t BrushAt(const Brush& b, int x, int y) const;
  // Applies the binary operation with `color(x, y)` wherever `mask` (an
  // 8-bit coverage image whose top-left is device point `at`) is set.
  void ApplyMask(const QImage& mask, QPoint at, const std::function<std::uint32_t(int, int)>& color);
  void StrokeMask(QImage& mask, QPoint at, std::span<const QPoint> device_points, bool closed) const;
  void StrokePath(std::span<const QPoint> logical_points, bool closed);
  void FillWith(const QRect& device_rect, const std::function<std::uint32_t(int, int, std::uint32_t)>& op);
  // Fills with one colour, whole rows at a time; false for a target it
  // cannot fill that way (a monochrome one), which FillWith then serves.
  bool FillSolid(const QRect& device_rect, std::uint32_t rgb);
  void Touch(const QRect& device_rect);

  QImage* target_;
  Touched touched_;
  State state_;
  std::vector<State> saved_;
  QRect touched_rect_;
};

namespace dc_detail {
// Holds the image before the context that draws on it is built.
struct ImageHolder {
  QImage image;
};
}  // namespace dc_detail

// A context over an image of its own, as a memory DC with a bitmap selected.
class MemoryDC : private dc_detail::ImageHolder, public DeviceContext {
 public:
  // A 32-bit image, or a monochrome one, of the given size, filled white.
  MemoryDC(int width, int height, bool monochrome = false);
  explicit MemoryDC(QImage image);
  const QImage& Image() const { return image; }
};

// The DIB's pixels as a 32-bit image, top row first.
QImage DibToImage(const Dib& dib);

}  // namespace mosaro::ui
