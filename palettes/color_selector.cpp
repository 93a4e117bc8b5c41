/*
 * Lets the user pick a colour by hue on a bar and by lightness and saturation in a triangle.
 * CreateChildren must run first, since it sets the geometry and the cached background that
 * painting and hit testing use. A press starts one of two drags, moves shift only the marker and
 * the previewed hue, and the release passes a colour to Execute. The release leaves current_
 * alone; UpdateFromSettings replaces it when the settings report a colour. Painting recomputes the
 * markers from current_ outside a drag, and HitTest reads the markers stored last.
 */
#include "palettes/color_selector.h"

#include <QMouseEvent>
#include <cmath>
#include <cstdlib>

#include "actions/setting_commands.h"
#include "core/color_component.h"
#include "palettes/environment_palette.h"
#include "views/drawing_utilities.h"

namespace mosaro::palettes {
namespace {

// Fractions closer than this count as equal, so rounding noise in the conversions is not taken for
// a change.
constexpr double kSame = 1e-10;

bool Same(double a, double b) { return std::fabs(a - b) <= kSame; }

// Cuts toward zero; callers add 0.5 first, which rounds non-negative values to the nearest
// integer.
int Trunc(double x) { return static_cast<int>(x); }

}  // namespace

// Arithmetic.

double SelectorGeometry::HueOfBarY(int y) const {
  // The two edge tests also cover every y when the bar has no height, so the division below never
  // sees zero.
  if (y <= bar_top) return 1.0;
  if (y >= bar_bottom) return 0.0;
  return 1.0 - static_cast<double>(y - bar_top) / BarHeight();
}

// With bar_top 10 and bar_bottom 111, hue 0.75 gives 111 - trunc(76.25) = 35, and row 35 reads
// back as 1 - 25/101, about 0.752. Hue 0 gives bar_bottom itself, one row below the last drawn
// one.
int SelectorGeometry::BarYOfHue(double hue) const { return bar_bottom - Trunc(BarHeight() * hue + 0.5); }

double SelectorGeometry::LightnessOfY(int y) const {
  if (y <= top) return 1.0;
  if (y >= bottom) return 0.0;
  return 1.0 - static_cast<double>(y - top) / Height();
}

int SelectorGeometry::YOfLightness(double lightness) const { return bottom - Trunc(Height() * lightness + 0.5); }

int SelectorGeometry::LeftBoundary(int y) const {
  const int h = Height();
  if (h <= 0) return left;
  // Multiplying before dividing keeps the precision. With left 20, right 60, top 0 and height 101,
  // row 51 gives 20, the apex, while row 0 gives 20 + 51 * 80 / 101 = 60, the right edge.
  return left + std::abs(y - top - h / 2 - 1) * 2 * Width() / h;
}

double SelectorGeometry::SaturationAt(int x, int y) const {
  if (x <= left) return 1.0;
  if (x >= right) return 0.0;
  const int span = right - LeftBoundary(y);
  // Rows near the top can have their boundary at the right edge, which leaves no width to divide
  // by.
  if (span <= 0) return 0.0;
  // A point left of the slanted edge would exceed 1, so it counts as fully saturated.
  return std::min(1.0, static_cast<double>(right - x) / span);
}

int SelectorGeometry::XOfSaturation(double saturation, int y) const {
  return right - Trunc((right - LeftBoundary(y)) * saturation + 0.5);
}

std::pair<int, int> SelectorGeometry::VerticalExtent(int x) const {
  const int w = Width();
  const int h = Height();
  // An empty range for columns left of the triangle; the width test also keeps w - 1 from being
  // zero below.
  if (x < left || w <= 1) return {1, 0};
  if (x >= right) return {top, bottom - 1};
  // Half the column's height, rounded to nearest by the w / 2 term. With width 40 and height 101
  // the last column has k = 1970 / 39 = 50, rows top + 1 to top + 99. The first has k = 20 / 39 =
  // 0, so first exceeds last and even the apex column is empty.
  const int k = ((h / 2) * (x - left) + w / 2) / (w - 1);
  return {top + h / 2 - k + 1, top + h / 2 + k - 1};
}

HlsFractions ToHls(RGBColor c) {
  const HlsComponents hls = RgbToHls(RgbComponents(c));
  return {hls.h.ToFraction(), hls.l.ToFraction(), hls.s.ToFraction()};
}

// Each channel ends as 8 bits, so converting the result back with ToHls can give slightly
// different fractions.
RGBColor FromHls(const HlsFractions& f) {
  const RgbComponents rgb = HlsToRgb(HlsComponents(ColorComponent::FromFraction(f.h), ColorComponent::FromFraction(f.l),
                                                   ColorComponent::FromFraction(f.s)));
  return RGBColor(static_cast<std::uint8_t>(rgb.r.ToChannel()), static_cast<std::uint8_t>(rgb.g.ToChannel()),
                  static_cast<std::uint8_t>(rgb.b.ToChannel()));
}

// The selector.

CWispColorSelector::CWispColorSelector(QWidget* owner, PaletteContext& context)
    : CWispPalette(owner), context_(context) {
  setObjectName("ColorSelector");
  setWindowTitle("Color Selector");
}

bool CWispColorSelector::CreateChildren(int side, int min_width) {
  margin_ = views::DialogUnitsToPixelsX(12.0);
  int w = views::DialogUnitsToPixelsX(52.0);
  const int h = views::DialogUnitsToPixelsY(60.0);
  if (min_width > w) w = min_width;
  geometry_.side = side;
  geometry_.columns = 1;
  geometry_.cell_width = w - 3;
  geometry_.cell_height = h - 1;
  square_ = views::DialogUnitsToPixelsX(4.0);
  // An odd side gives the square a centre pixel: 4 becomes 5, two pixels each way around the
  // marker point.
  if (square_ % 2 == 0) ++square_;
  const QRect grid = GetGridRect();
  parts_.bar_left = grid.left() + 4;
  parts_.bar_top = grid.top() + 5;
  parts_.bar_bottom = grid.top() + grid.height() - 5;
  // Keeps the height odd so that one middle row has equally many rows above and below it: 100
  // becomes 99.
  if ((parts_.bar_bottom - parts_.bar_top) % 2 == 0) --parts_.bar_bottom;
  parts_.bar_right = parts_.bar_left + views::DialogUnitsToPixelsX(8.0);
  parts_.left = parts_.bar_right + 2;
  // The triangle takes the bar's rows, so both parts have the same height.
  parts_.top = parts_.bar_top;
  parts_.bottom = parts_.bar_bottom;
  parts_.right = grid.left() + grid.width() - 4;
  // Needs the finished parts_, because the bar is painted into the bitmap. If no bitmap can be
  // made, the function returns before the window gets its size.
  RenderBackground();
  if (background_.isNull()) return false;
  setFixedSize(w, h + geometry_.caption + 1);
  Invalidate();
  return true;
}

// The hue bar does not depend on the chosen colour, so it is drawn once into the background. The
// triangle is added at each paint.
void CWispColorSelector::RenderBackground() {
  const QRect grid = GetGridRect();
  background_ = views::CreateGradientBitmap(grid.width(), grid.height(), kFaceColor, kHighlightColor);
  if (background_.isNull()) return;
  const int b = parts_.BarHeight();
  for (int d = 0; d < b; ++d) {
    // The same formula as HueOfBarY, so the hue picked on a row is the hue drawn there.
    const RGBColor c = FromHls({1.0 - static_cast<double>(d) / b, 0.5, 1.0});
    // Image coordinates start at the grid's corner, so the grid offset is taken off the window
    // positions.
    const int y = parts_.bar_top - grid.top() + d;
    for (int x = parts_.bar_left - grid.left(); x < parts_.bar_right - grid.left(); ++x)
      background_.setPixel(x, y, qRgb(c.red, c.green, c.blue));
  }
}

// Fills the triangle column by column from the apex. Each column blends downward from a tint of
// the pure hue to a shade of it; at the right edge these have become white and black.
void CWispColorSelector::RenderTriangle(QImage& image, double hue) const {
  const QRect grid = GetGridRect();
  const RGBColor p = FromHls({hue, 0.5, 1.0});
  const int w = parts_.Width();
  const int h = parts_.Height();
  // A narrower triangle would divide by zero in w - 1.
  if (w <= 1) return;
  const int left = parts_.left - grid.left();
  const int top = parts_.top - grid.top();
  for (int i = 0; i < w; ++i) {
    const double f = static_cast<double>(i) / (w - 1);
    // Half the column's extent, growing from the apex. For width 40 and height 101, column 0 has e
    // = 0 and two rows, and column 39 has e = 1931 / 39 = 49 and 100 rows starting at top.
    const int e = (w / 2 + i * (h / 2 - 1)) / (w - 1);
    const int n = 2 * e + 2;
    const int start = top + h / 2 - 1 - e;
    // Halfway across, pure red (255, 0, 0) gives a top of (255, 127.5, 127.5) and a bottom of
    // (127.5, 0, 0).
    const double top_rgb[3] = {p.red * (1 - f) + 255 * f, p.green * (1 - f) + 255 * f, p.blue * (1 - f) + 255 * f};
    const double bottom_rgb[3] = {p.red * (1 - f), p.green * (1 - f), p.blue * (1 - f)};
    for (int j = 0; j < n; ++j) {
      const int y = start + j;
      if (y < 0 || y >= image.height() || left + i >= image.width()) continue;
      const double t = n > 1 ? static_cast<double>(j) / (n - 1) : 0.0;
      const auto channel = [&](int k) { return Trunc(top_rgb[k] + (bottom_rgb[k] - top_rgb[k]) * t + 0.5); };
      image.setPixel(left + i, y, qRgb(channel(0), channel(1), channel(2)));
    }
  }
}

// Loads the starting colour on first need, by paint or press, with green when the settings have
// none. Later calls do nothing, so changes to the settings must come through UpdateFromSettings.
void CWispColorSelector::EnsureColor() {
  if (initialised_) return;
  RGBColor color(0, 255, 0);
  if (context_.HasSetting("color")) color = context_.GetRGB("color");
  current_ = ToHls(color);
  initialised_ = true;
}

QPoint CWispColorSelector::TriangleMarkerFor(const HlsFractions& hls) const {
  // The row comes first because the x of a saturation depends on how wide the triangle is in that
  // row.
  const int y = parts_.YOfLightness(hls.l);
  return {parts_.XOfSaturation(hls.s, y), y};
}

QRect CWispColorSelector::SquareMarkerRect(QPoint at) const {
  const int half = square_ / 2;
  return QRect(at.x() - half, at.y() - half, 2 * half + 1, 2 * half + 1);
}

QRect CWispColorSelector::BarMarkerRect(QPoint at) const { return QRect(at.x() - 3, at.y() - 5, 6, 11); }

void CWispColorSelector::OnDraw(ui::DeviceContext& dc) {
  EnsureColor();
  PaintFrame(dc);
  const QRect client = rect();
  dc.FillSolidRect(QRect(client.right() - 2, 0, 1, client.height()), kDarkColor);
  dc.FillSolidRect(QRect(0, client.bottom() - 2, client.width(), 1), kDarkColor);
  if (background_.isNull()) return;
  // Drawing into the copy detaches it from background_, which therefore stays free of any
  // triangle.
  QImage picture = background_;
  // During a bar drag the triangle previews the dragged hue while current_ keeps the old one.
  const double hue = tracking_bar_ ? drag_hue_ : current_.h;
  RenderTriangle(picture, hue);
  ui::MemoryDC source(picture);
  dc.BitBlt(QRect(GetGridRect().topLeft(), picture.size()), &source, QPoint(0, 0), ui::kSrcCopy);
  // The bar marker: a black notch over the bar with a white rim.
  if (!tracking_bar_) bar_marker_ = QPoint(parts_.bar_left, parts_.BarYOfHue(current_.h));
  const QRect bar = BarMarkerRect(QPoint(parts_.bar_left + (parts_.bar_right - parts_.bar_left) / 2, bar_marker_.y()));
  dc.FillSolidRect(QRect(bar.left(), bar_marker_.y() - 1, bar.width(), 3), kHighlightColor);
  dc.FillSolidRect(QRect(bar.left() + 1, bar_marker_.y(), bar.width() - 2, 1), kDarkColor);
  // The triangle marker is hidden during a bar drag. During a triangle drag it stays where the
  // mouse handlers put it.
  if (!tracking_bar_) {
    if (!tracking_triangle_) triangle_marker_ = TriangleMarkerFor(current_);
    const QRect square = SquareMarkerRect(triangle_marker_);
    dc.SelectBrush(ui::Brush::Null());
    dc.SelectPen(ui::Pen{ui::Pen::kSolid, 1, kDarkColor});
    // A dark outline with a light one inside it shows up against both bright and dark colours.
    dc.Rectangle(square);
    dc.SelectPen(ui::Pen{ui::Pen::kSolid, 1, kHighlightColor});
    dc.Rectangle(square.adjusted(1, 1, -1, -1));
  }
}

int CWispColorSelector::HitTest(QPoint p) const {
  const int base = CWispPalette::HitTest(p);
  if (base == kHitCloseBox || base == kHitCaption) return base;
  // A QRect built from two points includes both of them, hence the -1 on the exclusive edges.
  const QRect bar(QPoint(parts_.bar_left, parts_.bar_top), QPoint(parts_.bar_right - 1, parts_.bar_bottom - 1));
  // The markers are tested as well as the areas because they reach past the edges: the bar marker
  // extends five rows above and below its point.
  if (bar.contains(p) || BarMarkerRect(QPoint(parts_.bar_left + 3, bar_marker_.y())).contains(p)) return kHitBar;
  if (SquareMarkerRect(triangle_marker_).contains(p)) return kHitTriangle;
  const QRect triangle(QPoint(parts_.left, parts_.top), QPoint(parts_.right - 1, parts_.bottom - 1));
  if (triangle.contains(p)) {
    const auto [first, last] = parts_.VerticalExtent(p.x());
    if (p.y() >= first && p.y() <= last) return kHitTriangle;
  }
  return kHitNothing;
}

void CWispColorSelector::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() != Qt::LeftButton) {
    CWispPalette::mousePressEvent(event);
    return;
  }
  raise();
  // The drag saves values from current_, so these must be loaded first.
  EnsureColor();
  const int hit = HitTest(p);
  if (hit == kHitBar) {
    tracking_bar_ = true;
    // Set by the first move; a release that finds it still false changes nothing.
    bar_moved_ = false;
    saved_ = {current_.h, 0.5, 1.0};
    saved_marker_ = bar_marker_;
    bar_marker_ = QPoint(parts_.bar_left, std::clamp(p.y(), parts_.bar_top, parts_.bar_bottom - 1));
    drag_hue_ = parts_.HueOfBarY(bar_marker_.y());
    Invalidate(GetGridRect(), false);
    return;
  }
  if (hit == kHitTriangle) {
    tracking_triangle_ = true;
    saved_ = current_;
    saved_marker_ = triangle_marker_;
    // The point may lie just outside the triangle when the marker's rim was grabbed. LightnessOfY
    // and SaturationAt limit such positions. Unlike the bar, a click here counts without a move.
    triangle_marker_ = p;
    Invalidate(GetGridRect(), false);
    return;
  }
  CWispPalette::mousePressEvent(event);
}

void CWispColorSelector::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  ShowStatus(p);
  if (tracking_bar_) {
    bar_moved_ = true;
    const QRect zone = QRect(QPoint(parts_.bar_left, parts_.bar_top), QPoint(parts_.bar_right - 1, parts_.bar_bottom - 1))
                           .adjusted(-margin_, -margin_, margin_, margin_);
    // Outside the margin the marker returns to where it was before the press, so a release there
    // is seen as no change. Coming back resumes the drag.
    const QPoint at = zone.contains(p) ? QPoint(parts_.bar_left, std::clamp(p.y(), parts_.bar_top, parts_.bar_bottom - 1))
                                       : saved_marker_;
    if (at != bar_marker_) {
      bar_marker_ = at;
      drag_hue_ = zone.contains(p) ? parts_.HueOfBarY(at.y()) : saved_.h;
      Invalidate(GetGridRect(), false);
    }
    return;
  }
  if (tracking_triangle_) {
    const QRect zone = QRect(QPoint(parts_.left, parts_.top), QPoint(parts_.right - 1, parts_.bottom - 1))
                           .adjusted(-margin_, -margin_, margin_, margin_);
    QPoint at = saved_marker_;
    if (zone.contains(p)) {
      const int x = std::clamp(p.x(), parts_.left, parts_.right - 1);
      const auto [first, last] = parts_.VerticalExtent(x);
      // At the apex, where VerticalExtent gives an empty range, the middle row is used; clamping
      // to a reversed range is undefined.
      at = QPoint(x, first <= last ? std::clamp(p.y(), first, last) : parts_.top + parts_.Height() / 2);
    }
    if (at != triangle_marker_) {
      triangle_marker_ = at;
      Invalidate(GetGridRect(), false);
    }
    return;
  }
  CWispPalette::mouseMoveEvent(event);
}

void CWispColorSelector::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (tracking_bar_) {
    tracking_bar_ = false;
    // Copied because a paint after the flag is cleared recomputes the marker from current_.
    const QPoint at = bar_marker_;
    Invalidate(GetGridRect(), false);
    if (at == saved_marker_ || !bar_moved_) {
      bar_marker_ = saved_marker_;
      return;
    }
    Execute(FromHls({parts_.HueOfBarY(at.y()), current_.l, current_.s}));
    return;
  }
  if (tracking_triangle_) {
    tracking_triangle_ = false;
    const QPoint at = triangle_marker_;
    Invalidate(GetGridRect(), false);
    if (at == saved_marker_) return;
    // With left 20, right 60, top 0 and height 101, a release at (40, 51) gives lightness 1 -
    // 51/101, about 0.495, and saturation 20 / 40 = 0.5.
    Execute(FromHls({current_.h, parts_.LightnessOfY(at.y()), parts_.SaturationAt(at.x(), at.y())}));
    return;
  }
  CWispPalette::mouseReleaseEvent(event);
}

void CWispColorSelector::Execute(RGBColor color) {
  // Set before the change so that an update arriving during the call already finds it, and cleared
  // on failure so that it cannot match a later colour from elsewhere.
  own_change_ = color;
  if (ChangeColor(context_.host, color) != kActionDone) own_change_.reset();
}

// Shows the colour in the settings as the second value and, as the first, the one the pointer's
// position stands for. Outside both parts the first value is cleared.
void CWispColorSelector::ShowStatus(QPoint p) {
  const RGBColor current = context_.GetRGB("color");
  ShowSecondColor(current.red, current.green, current.blue);
  const int hit = HitTest(p);
  if (hit == kHitTriangle) {
    ShowPrompt(kTrianglePrompt, false);
    const RGBColor c = FromHls({current_.h, parts_.LightnessOfY(p.y()), parts_.SaturationAt(p.x(), p.y())});
    ShowFirstColor(c.red, c.green, c.blue);
  } else if (hit == kHitBar) {
    ShowPrompt(kBarPrompt, false);
    const RGBColor c = FromHls({parts_.HueOfBarY(p.y()), current_.l, current_.s});
    ShowFirstColor(c.red, c.green, c.blue);
  } else {
    ShowPrompt(kIdlePrompt, false);
    ClearFirstValue();
  }
}

void CWispColorSelector::UpdateFromSettings() {
  if (!context_.HasSetting("color")) return;
  const RGBColor color = context_.GetRGB("color");
  HlsFractions next = ToHls(color);
  if (!initialised_) {
    current_ = next;
    initialised_ = true;
    Invalidate();
    return;
  }
  const bool own = own_change_ && *own_change_ == color;
  own_change_.reset();
  if (!Same(next.h, current_.h) && own) next.h = current_.h;
  if (Same(next.h, current_.h) && Same(next.l, current_.l) && Same(next.s, current_.s)) return;
  // The old positions must be taken before current_ is replaced. A change too small to move either
  // marker by a pixel is stored without a repaint.
  const int old_bar = parts_.BarYOfHue(current_.h);
  const QPoint old_marker = TriangleMarkerFor(current_);
  current_ = next;
  if (parts_.BarYOfHue(current_.h) != old_bar || TriangleMarkerFor(current_) != old_marker)
    Invalidate(GetGridRect(), false);
}

}  // namespace mosaro::palettes
