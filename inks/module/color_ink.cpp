// The ink of the "Color Ink" library.
#include "inks/color_ink.h"

namespace mosaro::inks {
const InkKind& ModuleInk() { return kColorInk; }
}  // namespace mosaro::inks
