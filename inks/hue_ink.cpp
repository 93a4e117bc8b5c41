/*
 * Recolours covered pixels by a round trip through HSL. The paint colour is converted once per
 * application, each pixel on its own, and only the hue is taken from the paint colour.
 */
#include "inks/hue_ink.h"

#include <algorithm>
#include <cmath>

#include "inks/coverage.h"

namespace mosaro::inks {
namespace {

struct Hsl {
  double h = 0;  // in turns, [0, 1)
  double s = 0;
  double l = 0;
};

Hsl ToHsl(double r, double g, double b) {
  double hi = std::max({r, g, b});
  double lo = std::min({r, g, b});
  Hsl out;
  out.l = (hi + lo) / 2;
  double d = hi - lo;
  // Equal channels leave h and s at 0; going on would divide by d = 0.
  if (d == 0) return out;
  out.s = out.l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
  // Adding 6 keeps reds that lean to blue from going negative: (1, 0, 0.5) gives -0.5 + 6 = 5.5,
  // so h is 0.917.
  double h = hi == r ? (g - b) / d + (g < b ? 6 : 0) : hi == g ? (b - r) / d + 2 : (r - g) / d + 4;
  out.h = h / 6;
  return out;
}

double HueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 1.0 / 2) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

int ToByte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

}  // namespace

void ApplyHueInk(const InkApplyArgs& args, const InkParameters& p) {
  Hsl colour = ToHsl(p.red / 255.0, p.green / 255.0, p.blue / 255.0);
  if (colour.s == 0) return;
  ForEachCovered(args, p.intensity, [&](std::uint8_t* px, int c) {
    int a = px[3];
    if (a == 0) return;
    double u[3];
    // The limit matters when a channel exceeds its alpha: 120 at alpha 100 gives 306, held to 255.
    for (int ch = 0; ch < 3; ++ch) u[ch] = std::min(255, (px[ch] * 255 + a / 2) / a) / 255.0;
    Hsl target = ToHsl(u[0], u[1], u[2]);
    if (target.s == 0) return;
    // q is the largest channel of the result and base the smallest: l 0.5 and s 1 give 1 and 0.
    double q = target.l < 0.5 ? target.l * (1 + target.s) : target.l + target.s - target.l * target.s;
    double base = 2 * target.l - q;
    const double offsets[3] = {1.0 / 3, 0, -1.0 / 3};
    for (int ch = 0; ch < 3; ++ch) {
      int wanted = Mul255(ToByte(HueToChannel(base, q, colour.h + offsets[ch])), a);
      px[ch] = Mix(px[ch], wanted, c);
    }
  });
}

const InkKind kHueInk = {
    "Hue Ink",
    "hue",
    Guid::FromText("6d6f7361-696e-4b00-8000-000000000014"),
    Guid::FromText("6d6f7361-696e-4b00-8000-000000000024"),
    "Gives the picture the hue of the current color.",
    true,
    255,
    &ApplyHueInk,
};

}  // namespace mosaro::inks
