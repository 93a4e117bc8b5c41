// The ink of the "Brighten Ink" library.
#include "inks/brighten_ink.h"

namespace mosaro::inks {
const InkKind& ModuleInk() { return kBrightenInk; }
}  // namespace mosaro::inks
