#pragma once
// ColorComponent: the fixed-point colour fraction all colour maths is done in.
// The raw value c, a signed 16-bit integer, stands for c / 4080; 4080 = 16 × 255
// is full intensity and one step of an 8-bit channel is 16 units. A finished
// component lies in 0..4080; intermediate values may lie outside it (a hue in
// sixths reaches 24480, differences go negative) but stay within 16 bits.
//
// Products and quotients go through MulDiv (rounded, 16-bit result); sums and
// differences are taken in 16 bits.

#include <compare>
#include <cstdint>

#include "core/mul_div.h"
#include "core/real_math.h"

namespace mosaro {

class ColorComponent {
 public:
  static constexpr std::int16_t kOneRaw = 4080;

  constexpr ColorComponent() = default;
  static constexpr ColorComponent FromRaw(std::int16_t raw) { return ColorComponent(raw); }
  // x × 4080 + 0.5 truncated toward zero (saturating at the 16-bit bounds):
  // 1/3 gives 1360, -0.1 gives -407.
  static constexpr ColorComponent FromFractionUnclamped(double x) {
    return ColorComponent(TruncateTo<std::int16_t>(x * kOneRaw + 0.5));
  }
  // The same, then clamped to 0..4080.
  static constexpr ColorComponent FromFraction(double x) { return FromFractionUnclamped(x).Clamped(); }
  // An 8-bit channel value on the 0..255 scale: MulDiv(n, 4080, 255), clamped.
  // The byte form takes the byte as it is, the signed-character form
  // sign-extends it, the 16-bit form takes any value.
  static constexpr ColorComponent FromChannel(std::uint8_t n) { return FromChannelValue(n); }
  static constexpr ColorComponent FromChannel(std::int8_t n) { return FromChannelValue(n); }
  static constexpr ColorComponent FromChannel(std::int16_t n) { return FromChannelValue(n); }

  // Assignment of a double clamps.
  constexpr ColorComponent& operator=(double x) { return *this = FromFraction(x); }
  // Copies other's value, then clamps.
  constexpr void AssignClamped(ColorComponent other) { *this = other.Clamped(); }

  constexpr std::int16_t raw() const { return c_; }
  // MulDiv(c, 255, 4080), not clamped.
  constexpr std::int16_t ToChannel() const { return MulDiv(c_, 255, kOneRaw); }
  constexpr double ToFraction() const { return c_ * (1.0 / kOneRaw); }
  // c / 4080 truncated toward zero.
  constexpr std::int16_t IntegerPart() const { return static_cast<std::int16_t>(c_ / kOneRaw); }
  // c - n × 4080.
  constexpr ColorComponent MinusInteger(int n) const { return Wrap(c_ - n * kOneRaw); }
  // c != n × 4080, compared in 32 bits.
  constexpr bool DiffersFrom(int n) const { return static_cast<std::int32_t>(c_) != n * kOneRaw; }

  friend constexpr ColorComponent operator+(ColorComponent a, ColorComponent b) { return Wrap(a.c_ + b.c_); }
  friend constexpr ColorComponent operator-(ColorComponent a, ColorComponent b) { return Wrap(a.c_ - b.c_); }
  friend constexpr ColorComponent operator*(ColorComponent a, ColorComponent b) {
    return ColorComponent(MulDiv(a.c_, b.c_, kOneRaw));
  }
  // The caller never divides by a zero component.
  friend constexpr ColorComponent operator/(ColorComponent a, ColorComponent b) {
    return ColorComponent(MulDiv(a.c_, kOneRaw, b.c_));
  }
  // In place: c = MulDiv(c, k, 4080) and c = MulDiv(c, 4080, k).
  constexpr void ScaleBy(ColorComponent k) { c_ = MulDiv(c_, k.c_, kOneRaw); }
  constexpr void UnscaleBy(ColorComponent k) { c_ = MulDiv(c_, kOneRaw, k.c_); }

  friend constexpr auto operator<=>(ColorComponent, ColorComponent) = default;

  // Above one becomes one; otherwise below zero becomes zero.
  constexpr void Clamp() {
    if (c_ > kOneRaw) {
      c_ = kOneRaw;
    } else if (c_ < 0) {
      c_ = 0;
    }
  }
  constexpr ColorComponent Clamped() const {
    ColorComponent r = *this;
    r.Clamp();
    return r;
  }

 private:
  constexpr explicit ColorComponent(std::int16_t raw) : c_(raw) {}
  static constexpr ColorComponent Wrap(int value) { return ColorComponent(static_cast<std::int16_t>(value)); }
  static constexpr ColorComponent FromChannelValue(std::int32_t n) {
    return ColorComponent(MulDiv(n, kOneRaw, 255)).Clamped();
  }

  std::int16_t c_ = 0;
};

// The named constants: 0.0, 0.5, 1.0, 2.0, 3.0, 5.0 and 6.0.
inline constexpr ColorComponent kComponentZero = ColorComponent::FromFractionUnclamped(0.0);
inline constexpr ColorComponent kComponentHalf = ColorComponent::FromFractionUnclamped(0.5);
inline constexpr ColorComponent kComponentOne = ColorComponent::FromFractionUnclamped(1.0);
inline constexpr ColorComponent kComponentTwo = ColorComponent::FromFractionUnclamped(2.0);
inline constexpr ColorComponent kComponentThree = ColorComponent::FromFractionUnclamped(3.0);
inline constexpr ColorComponent kComponentFive = ColorComponent::FromFractionUnclamped(5.0);
inline constexpr ColorComponent kComponentSix = ColorComponent::FromFractionUnclamped(6.0);

// (77 r + 150 g + 29 b + 128) >> 8: the weights add up to 256, so white stays 255.
constexpr std::uint8_t Luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
}

}  // namespace mosaro
