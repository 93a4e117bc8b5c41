// The ink of the "Sharpen Ink" library.
#include "inks/sharpen_ink.h"

namespace mosaro::inks {
const InkKind& ModuleInk() { return kSharpenInk; }
}  // namespace mosaro::inks
