#pragma once
// "Hue Ink": gives the target the current colour's hue and keeps its own
// lightness and saturation (HSL), by the coverage c (coverage.h).
//
// Per covered pixel of alpha a > 0: the colour is unpremultiplied,
// u = min(255, (t * 255 + a / 2) / a); its HSL lightness and saturation are
// computed from u / 255; the hue is replaced by the current colour's hue; the
// result is turned back into RGB, rounded to bytes, premultiplied again
// (Mul255(v, a)) and mixed in: t' = Mix(t, that, c). Alpha stays. A
// transparent pixel stays as it is; a grey current colour has no hue and
// leaves every pixel as it is; a grey pixel stays grey. Default intensity 255.

#include "inks/ink_kind.h"

namespace mosaro::inks {

void ApplyHueInk(const InkApplyArgs& args, const InkParameters& parameters);
extern const InkKind kHueInk;

}  // namespace mosaro::inks
