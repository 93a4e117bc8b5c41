// The ink of the "Hue Ink" library.
#include "inks/hue_ink.h"

namespace mosaro::inks {
const InkKind& ModuleInk() { return kHueInk; }
}  // namespace mosaro::inks
