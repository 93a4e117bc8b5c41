#pragma once
// "Color Ink": lays the current colour over the target by the coverage c
// (coverage.h). The colour is opaque, so every channel, alpha included, moves
// toward the colour's premultiplied value: red' = Mix(red, R, c), likewise
// green and blue, alpha' = Mix(alpha, 255, c). Default intensity 255.

#include "inks/ink_kind.h"

namespace mosaro::inks {

void ApplyColorInk(const InkApplyArgs& args, const InkParameters& parameters);
extern const InkKind kColorInk;

}  // namespace mosaro::inks
