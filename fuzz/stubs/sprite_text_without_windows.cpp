// The fuzz build has no windows: the sprite tool is left out of it, and a
// sprite object there gets no editor.
#include "sprite_text/sprite_shaper.h"

namespace mosaro {

IEditor* MakeSpriteTool(IShaper*) { return nullptr; }

}  // namespace mosaro
