#pragma once
// "Sharpen Ink": sharpens the target with an unsharp mask, by the coverage c
// (coverage.h).
//
// The picture sharpened is the source view when there is one (the frame as it
// was before the stroke, so that the dabs of one stroke do not sharpen again
// what they sharpened), else the target as it was when the call began. Per
// pixel and colour channel o, with m the rounded mean of the 3 x 3
// neighbourhood of the same channel ((sum + 4) / 9; neighbours outside the
// applied area repeat its edge pixels): sharp = clamp(2 * o - m, 0, alpha),
// with alpha the target pixel's (so premultiplied colour stays within alpha);
// then t' = Mix(t, sharp, c). Alpha stays. The current colour is not used.
// Default intensity 128.

#include "inks/ink_kind.h"

namespace mosaro::inks {

void ApplySharpenInk(const InkApplyArgs& args, const InkParameters& parameters);
extern const InkKind kSharpenInk;

}  // namespace mosaro::inks
