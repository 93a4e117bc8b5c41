// The fuzz build has no windows: the paintbrush tool is left out of it, and
// a paintbrush object there gets no editor.
#include "strokes/paintbrush_shaper.h"

namespace mosaro {

IEditor* MakePaintbrushEditor() { return nullptr; }

}  // namespace mosaro
