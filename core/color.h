#pragma once
// Colour records and the one RGB <-> HLS conversion of the program.
//
// Byte records carry colours (a setting's RGB value, the RGBA colour of inks
// and pictures, 24-bit frame pixels); colour maths is done on triples of
// ColorComponent. Hue is a fraction of the circle, 0..4080 for 0..360 degrees:
// yellow 680, green 1360, cyan 2040, blue 2720, magenta 3400, and pure red
// comes out as 4080, not 0. The conversion is fixed-point throughout, so its
// results are the same on every run; every component it writes is clamped to
// 0..4080.

#include <cstdint>

#include "core/color_component.h"

namespace mosaro {

struct RGBColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  constexpr RGBColor() = default;
  constexpr RGBColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) : red(r), green(g), blue(b) {}
  friend constexpr bool operator==(const RGBColor&, const RGBColor&) = default;
};

// alpha 255 is opaque, 0 fully transparent.
struct RGBAColor : RGBColor {
  std::uint8_t alpha = 0;

  constexpr RGBAColor() = default;
  constexpr RGBAColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) : RGBColor(r, g, b), alpha(a) {}
  friend constexpr bool operator==(const RGBAColor&, const RGBAColor&) = default;

  // Multiplies red, green and blue by alpha: c = ((c + 1) × a) >> 8, so alpha
  // 255 keeps every value and alpha 0 gives 0. Alpha is unchanged.
  constexpr void Premultiply() {
    auto times_alpha = [a = unsigned{alpha}](std::uint8_t c) {
      return static_cast<std::uint8_t>(((c + 1u) * a) >> 8);
    };
    red = times_alpha(red);
    green = times_alpha(green);
    blue = times_alpha(blue);
  }
};

// A 24-bit pixel in the device-independent bitmap order: blue, green, red.
struct DibTriple {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;

  constexpr DibTriple() = default;
  constexpr DibTriple(std::uint8_t r, std::uint8_t g, std::uint8_t b) : blue(b), green(g), red(r) {}
  friend constexpr bool operator==(const DibTriple&, const DibTriple&) = default;
};

struct RgbComponents {
  ColorComponent r;
  ColorComponent g;
  ColorComponent b;

  constexpr RgbComponents() = default;
  constexpr RgbComponents(ColorComponent pr, ColorComponent pg, ColorComponent pb) : r(pr), g(pg), b(pb) {}
  // Each byte through the clamped byte-to-component conversion.
  constexpr explicit RgbComponents(RGBColor c)
      : r(ColorComponent::FromChannel(c.red)),
        g(ColorComponent::FromChannel(c.green)),
        b(ColorComponent::FromChannel(c.blue)) {}
  friend constexpr bool operator==(const RgbComponents&, const RgbComponents&) = default;
};

struct HlsComponents;
HlsComponents RgbToHls(const RgbComponents& rgb);
RgbComponents HlsToRgb(const HlsComponents& hls);

struct HlsComponents {
  ColorComponent h;
  ColorComponent l;
  ColorComponent s;

  constexpr HlsComponents() = default;
  constexpr HlsComponents(ColorComponent ph, ColorComponent pl, ColorComponent ps) : h(ph), l(pl), s(ps) {}
  friend constexpr bool operator==(const HlsComponents&, const HlsComponents&) = default;

  void SetFromRgb(const RgbComponents& rgb) { *this = RgbToHls(rgb); }
  void GetRgb(RgbComponents& out) const { out = HlsToRgb(*this); }
};

}  // namespace mosaro
