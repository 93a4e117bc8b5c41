// The fuzz build has no windows: the paintbrush, airbrush and splatter tools
// are left out of it, and their objects there get no editor.
#include "strokes/airbrush_shaper.h"
#include "strokes/paintbrush_shaper.h"
#include "strokes/splatter_shaper.h"

namespace mosaro {

IEditor* MakePaintbrushEditor() { return nullptr; }
IEditor* MakeAirbrushEditor() { return nullptr; }
IEditor* MakeSplatterEditor() { return nullptr; }

}  // namespace mosaro
