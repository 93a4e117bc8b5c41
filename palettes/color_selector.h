#pragma once
// CWispColorSelector: the "Color Selector" panel. A vertical hue bar (every
// hue at full saturation and half lightness, red 1.0 at the top down to 0 at
// the bottom) and a colour triangle for the selected hue: lightness from
// white (top) to black (bottom) along its right edge, saturation growing
// toward the left apex where the pure hue sits. Clicking or dragging in the
// bar changes the hue (the triangle follows live), in the triangle the
// lightness and saturation; the release makes the colour "color" through an
// undoable change. A release where the press started, or after leaving the
// tracking margin around the part, changes nothing; so does a bar click
// without a move between press and release.
//
// Arithmetic (edges l, t, r, b with right and bottom exclusive; bar height
// B, triangle width w and height h; integer divisions truncate):
//   hue of a bar y         1.0 at or above t, 0.0 at or below b, else
//                          1 - (y - t) / B; bar y of a hue: b - trunc(B hue + .5)
//   lightness of a y       likewise over the triangle's t, b, h
//   left boundary at y     l + |y - t - h/2 - 1| x 2w / h
//   saturation at (x, y)   1.0 at or left of l, 0.0 at or right of r, else
//                          (r - x) / (r - boundary(y)) when that span is
//                          positive (at most 1.0), else 0.0
//   x of a saturation      r - trunc((r - boundary(y)) s + .5)
//   vertical extent at x   rows t + h/2 - k + 1 .. t + h/2 + k - 1 with
//                          k = ((h/2)(x - l) + w/2) / (w - 1); none left of
//                          the triangle, the full height beyond its right
// A grey set through the triangle keeps the selector's hue: the colour the
// selector itself set is remembered, and when the settings come back with
// it the hue stays.

#include <QImage>
#include <optional>

#include "core/color.h"
#include "palettes/palette_context.h"
#include "palettes/palette_window.h"

namespace mosaro::palettes {

struct SelectorGeometry {
  // Platform edges, right and bottom exclusive.
  int bar_left = 0, bar_top = 0, bar_right = 0, bar_bottom = 0;
  int left = 0, top = 0, right = 0, bottom = 0;

  int BarHeight() const { return bar_bottom - bar_top; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }

  double HueOfBarY(int y) const;
  int BarYOfHue(double hue) const;
  double LightnessOfY(int y) const;
  int YOfLightness(double lightness) const;
  int LeftBoundary(int y) const;
  double SaturationAt(int x, int y) const;
  int XOfSaturation(double saturation, int y) const;
  // First and last row of the triangle at column x (first > last: none).
  std::pair<int, int> VerticalExtent(int x) const;
};

struct HlsFractions {
  double h = 0, l = 0, s = 0;
};
HlsFractions ToHls(RGBColor c);
RGBColor FromHls(const HlsFractions& hls);

class CWispColorSelector : public CWispPalette {
 public:
  static constexpr int kTrianglePrompt = 58100;
  static constexpr int kBarPrompt = 58101;
  static constexpr int kIdlePrompt = 58096;
  static constexpr int kHitTriangle = 1;
  static constexpr int kHitBar = 2;

  CWispColorSelector(QWidget* owner, PaletteContext& context);

  // Lays the selector out (52 x 60 dialog units, at least `min_width`
  // wide) with the caption on `side`.
  bool CreateChildren(int side, int min_width = 0);

  void UpdateFromSettings() override;
  int HitTest(QPoint p) const override;
  int GetPopupMenuIndex() const override { return 4; }

  const SelectorGeometry& Parts() const { return parts_; }
  const HlsFractions& Current() const { return current_; }
  QPoint BarMarker() const { return bar_marker_; }
  QPoint TriangleMarker() const { return triangle_marker_; }

 protected:
  void OnDraw(ui::DeviceContext& dc) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void EnsureColor();
  void RenderBackground();
  void RenderTriangle(QImage& image, double hue) const;
  QPoint TriangleMarkerFor(const HlsFractions& hls) const;
  QRect SquareMarkerRect(QPoint at) const;
  QRect BarMarkerRect(QPoint at) const;
  void ShowStatus(QPoint p);
  void Execute(RGBColor color);

  PaletteContext& context_;
  SelectorGeometry parts_;
  QImage background_;
  HlsFractions current_;
  HlsFractions saved_;
  bool initialised_ = false;
  bool tracking_bar_ = false;
  bool bar_moved_ = false;
  bool tracking_triangle_ = false;
  std::optional<RGBColor> own_change_;
  QPoint saved_marker_;
  QPoint bar_marker_;
  QPoint triangle_marker_;
  double drag_hue_ = 0;
  int margin_ = 0;
  int square_ = 5;
};

}  // namespace mosaro::palettes
