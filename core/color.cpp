#include "core/color.h"

#include <algorithm>

namespace mosaro {

// R is tested before G, and in each row the "other channel is the minimum"
// case first: pure red gives five + one = six sixths, that is hue 4080; a red
// with a little blue lies just below 4080 and one with a little green just
// above 0.
HlsComponents RgbToHls(const RgbComponents& rgb) {
  const ColorComponent R = rgb.r, G = rgb.g, B = rgb.b;
  const ColorComponent max = std::max({R, G, B});
  const ColorComponent min = std::min({R, G, B});
  const ColorComponent L = (max + min) / kComponentTwo;
  HlsComponents out;
  out.l.AssignClamped(L);
  if (L <= kComponentZero) return out;
  const ColorComponent delta = max - min;
  if (delta <= kComponentZero) return out;

  const ColorComponent S = L < kComponentHalf ? delta / (max + min) : delta / (kComponentTwo - max - min);
  const ColorComponent rc = (max - R) / delta;
  const ColorComponent gc = (max - G) / delta;
  const ColorComponent bc = (max - B) / delta;
  ColorComponent h6;
  if (R == max) {
    h6 = G == min ? kComponentFive + bc : kComponentOne - gc;
  } else if (G == max) {
    h6 = B == min ? kComponentOne + rc : kComponentThree - bc;
  } else {
    h6 = R == min ? kComponentThree + gc : kComponentFive - rc;
  }
  out.h.AssignClamped(h6 / kComponentSix);
  out.s.AssignClamped(S);
  return out;
}

RgbComponents HlsToRgb(const HlsComponents& hls) {
  const ColorComponent H = hls.h, L = hls.l, S = hls.s;
  const ColorComponent m2 = L <= kComponentHalf ? L * (kComponentOne + S) : (L + S) - L * S;
  if (m2 <= kComponentZero) return {};
  const ColorComponent m1 = (L + L) - m2;
  const ColorComponent sv = (m2 - m1) / m2;
  const std::int16_t h6 = MulDiv(H.raw(), kComponentSix.raw(), ColorComponent::kOneRaw);
  const int sextant = h6 / ColorComponent::kOneRaw;
  const ColorComponent f = ColorComponent::FromRaw(static_cast<std::int16_t>(h6 - sextant * ColorComponent::kOneRaw));
  const ColorComponent v = (m2 * sv) * f;
  const ColorComponent up = m1 + v;
  const ColorComponent down = m2 - v;
  RgbComponents out;
  auto store = [&out](ColorComponent r, ColorComponent g, ColorComponent b) {
    out.r.AssignClamped(r);
    out.g.AssignClamped(g);
    out.b.AssignClamped(b);
  };
  switch (sextant) {
    case 1: store(down, m2, m1); break;
    case 2: store(m1, m2, up); break;
    case 3: store(m1, down, m2); break;
    case 4: store(up, m1, m2); break;
    case 5: store(m2, m1, down); break;
    default: store(m2, up, m1); break;  // 0, and 6 for hue 4080
  }
  return out;
}

}  // namespace mosaro
