#pragma once
// "Darken Ink": moves the target's colour toward black by the coverage c
// (coverage.h): red' = Mix(red, 0, c), likewise green and blue; alpha stays.
// The current colour is not used. Default intensity 64.

#include "inks/ink_kind.h"

namespace mosaro::inks {

void ApplyDarkenInk(const InkApplyArgs& args, const InkParameters& parameters);
extern const InkKind kDarkenInk;

}  // namespace mosaro::inks
