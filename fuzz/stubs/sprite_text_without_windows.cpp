// The fuzz build has no windows: a sprite or text object there gets no tool.
#include "sprite_text/sprite_shaper.h"
#include "sprite_text/text_shaper.h"

namespace mosaro {

IEditor* CreateTextEditor() { return nullptr; }
IEditor* MakeSpriteTool(IShaper*) { return nullptr; }

}  // namespace mosaro
