/*
 * Draws brush shapes and gradient bands into memory pictures, in single pixels or filled strips.
 * RenderBrushImage and MakeGradientBitmap use just the size of the caller's rectangle: each opens
 * a MemoryDC of that size, draws in a rectangle at 0, 0 and returns the image, or a null one for
 * an empty size. The brush kind picks the shape helper; mode and then interpolation pick the band.
 * The background is filled before the shape, since a shape covers no more than its own pixels.
 */
#include "palettes/brush_pictures.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "core/color.h"
#include "core/exceptions.h"
#include "platform/picture/picture.h"
#include "platform/ui/device_context.h"
#include "strokes/stamp_cache.h"
#include "views/drawing_utilities.h"

namespace mosaro::palettes {
namespace {

using ui::ColorRef;
using ui::DeviceContext;

constexpr ColorRef kBlack = ui::Rgb(0, 0, 0);

// Adds left and width instead of using right(), because QRect::right() is the last column inside:
// 32 columns from 0 give 16 here, where QRect::center() gives 15.
QPoint Centre(const QRect& r) {
  return {(r.left() + r.left() + r.width()) / 2, (r.top() + r.top() + r.height()) / 2};
}

// Both ends included, one pixel per step along the longer side.
void DrawLine(DeviceContext& dc, QPoint a, QPoint b) {
  const int n = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
  for (int i = 0; i <= n; ++i) {
    // Equal ends make n 0; t is then 0 without a division, and the single pass draws one pixel.
    const double t = n ? static_cast<double>(i) / n : 0.0;
    dc.SetPixel({static_cast<int>(std::lround(a.x() + t * (b.x() - a.x()))),
                 static_cast<int>(std::lround(a.y() + t * (b.y() - a.y())))},
                kBlack);
  }
}

void DrawLineShape(DeviceContext& dc, const QRect& r, int length, int angle) {
  const QPoint c = Centre(r);
  const double a = angle * (1.0 / 360.0) * 2.0 * std::numbers::pi;
  // The casts cut toward zero, so the pixel count depends on the angle: length 10 at angle 0 gives
  // dy = trunc(-4.5) = -4 and 9 pixels, at angle 90 dx = trunc(5.5) = 5 and 11 pixels.
  const int dx = static_cast<int>((std::sin(a) * length + 1.0) * 0.5);
  const int dy = static_cast<int>(std::cos(a) * length * -0.5 + 0.5);
  DrawLine(dc, {c.x() + dx, c.y() + dy}, {c.x() - dx, c.y() - dy});
}

void DrawRectangleShape(DeviceContext& dc, const QRect& r, int width, int height) {
  const int w = std::min(r.width(), width), h = std::min(r.height(), height);
  if (w <= 0 || h <= 0) return;
  // The position leaves out r's left and top, so r has to start at 0, 0. A 10 x 40 brush in 32 x
  // 24 is cut to 10 x 24 and lands at 11, 0.
  dc.FillSolidRect(QRect((r.width() - w) / 2, (r.height() - h) / 2, w, h), kBlack);
}

void DrawCircleShape(DeviceContext& dc, const QRect& r, int size, const CEnvelopePointList& profile) {
  if (size <= 0) return;
  ComPtr<IPict> picture;
  ThrowIfFailed(CreatePicture(kPictKindMatte, size, size, picture.Out()));
  MaskPlane plane = OpenMaskPlane(*picture, kPictAccessWrite);
  RasterizeRoundTipToPicture(plane, 0, 0, size, &profile);
  const QPoint centre = Centre(r);
  // c and d are the shift from target to raster. Size 40 in 32 x 24 gives c = 4 and d = 8, so
  // raster columns 4..35 land on 0..31; size 10 gives c = -11, so columns 0..9 land on 11..20.
  const int c = size / 2 - centre.x(), d = size / 2 - centre.y();
  const int columns = std::min(r.width(), size), rows = std::min(r.height(), size);
  for (int y = std::max(d, 0); y < std::max(d, 0) + rows && y < size; ++y) {
    const std::uint8_t* row = plane.access->GetRunPointer(0, y, size);
    for (int x = std::max(c, 0); x < std::max(c, 0) + columns && x < size; ++x)
      if (row[x] != 0) dc.SetPixel({x - c, y - d}, ui::Rgb(255 - row[x], 255 - row[x], 255 - row[x]));
  }
}

ColorRef ToColorRef(RGBColor c) { return ui::Rgb(c.red, c.green, c.blue); }

void DrawHlsBand(DeviceContext& dc, const QRect& rect, const GradientRecord& g) {
  const int width = rect.width();
  if (width <= 0 || rect.height() <= 0) return;
  const HlsComponents a = RgbToHls(RgbComponents(g.start));
  const HlsComponents b = RgbToHls(RgbComponents(g.end));
  double h1 = a.h.ToFraction(), l = a.l.ToFraction(), s = a.s.ToFraction();
  double h2 = b.h.ToFraction();
  // Hues are fractions of a turn. From 0.9 to 0.1 going up, h2 becomes 1.1 and the band covers
  // 0.2; going down it stays 0.1 and covers 0.8. Equal hues stay put in both directions.
  if (g.direction == 1 && h2 > h1) h2 -= 1.0;
  if (g.direction != 1 && h2 < h1) h2 += 1.0;
  // Column i shows i / width of the way, so the first column has the start colour and the last
  // stops one step before the end colour.
  const double dh = (h2 - h1) / width, dl = (b.l.ToFraction() - l) / width, ds = (b.s.ToFraction() - s) / width;
  double h = h1;
  for (int i = 0; i < width; ++i) {
    const RgbComponents rgb = HlsToRgb(
        {ColorComponent::FromFraction(h), ColorComponent::FromFraction(l), ColorComponent::FromFraction(s)});
    const auto byte = [](ColorComponent c) { return static_cast<int>(c.ToFraction() * 255.0 + 0.5); };
    dc.FillSolidRect(QRect(rect.left() + i, rect.top(), 1, rect.height()), ui::Rgb(byte(rgb.r), byte(rgb.g), byte(rgb.b)));
    h += dh;
    if (h > 1.0)
      h -= 1.0;
    else if (h < 0.0)
      h += 1.0;
    l += dl;
    s += ds;
  }
}

}  // namespace

QImage RenderBrushImage(const BrushRecord& brush, ColorRef background, const QRect& rect) {
  if (rect.width() <= 0 || rect.height() <= 0) return {};
  ui::MemoryDC dc(rect.width(), rect.height());
  const QRect r(0, 0, rect.width(), rect.height());
  dc.FillSolidRect(r, background);
  switch (brush.kind) {
    case kBrushLine: DrawLineShape(dc, r, brush.first, brush.second); break;
    case kBrushRectangle: DrawRectangleShape(dc, r, brush.first, brush.second); break;
    case kBrushCircle: DrawCircleShape(dc, r, brush.first, brush.profile); break;
    default: break;
  }
  return dc.Image();
}

QImage MakeBrushPreview(const BrushRecord& brush) {
  const QColor menu = QGuiApplication::palette().color(QPalette::Window);
  return RenderBrushImage(brush, ui::Rgb(menu.red(), menu.green(), menu.blue()), QRect(0, 0, 32, 24));
}

void DrawGradientBand(DeviceContext& dc, const QRect& rect, int mode, const GradientRecord& g) {
  if (mode == 1) {
    // Levels are cut to their low byte, so 256 counts as 0.
    const int l1 = g.start_level & 0xFF, l2 = g.end_level & 0xFF;
    views::FillHorizontalGradient(dc, rect, ui::Rgb(l1, l1, l1), ui::Rgb(l2, l2, l2), false, true);
  } else if (g.interpolation == 1) {
    views::FillHorizontalGradient(dc, rect, ToColorRef(g.start), ToColorRef(g.end), false, false);
  } else {
    DrawHlsBand(dc, rect, g);
  }
}

QImage MakeGradientBitmap(const QRect& rect, int mode, const GradientRecord& g) {
  if (rect.width() <= 0 || rect.height() <= 0) return {};
  ui::MemoryDC dc(rect.width(), rect.height());
  DrawGradientBand(dc, QRect(0, 0, rect.width(), rect.height()), mode, g);
  return dc.Image();
}

}  // namespace mosaro::palettes
