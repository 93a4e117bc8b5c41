#pragma once
// "Brighten Ink": moves the target's colour toward white by the coverage c
// (coverage.h). White at the pixel's own alpha is (alpha, alpha, alpha) in
// premultiplied form, so red' = Mix(red, alpha, c), likewise green and blue;
// alpha stays, and a transparent pixel stays transparent. The current colour
// is not used. Default intensity 64.

#include "inks/ink_kind.h"

namespace mosaro::inks {

void ApplyBrightenInk(const InkApplyArgs& args, const InkParameters& parameters);
extern const InkKind kBrightenInk;

}  // namespace mosaro::inks
