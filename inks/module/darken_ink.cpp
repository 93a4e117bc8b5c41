// The ink of the "Darken Ink" library.
#include "inks/darken_ink.h"

namespace mosaro::inks {
const InkKind& ModuleInk() { return kDarkenInk; }
}  // namespace mosaro::inks
