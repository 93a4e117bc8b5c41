// The fuzz build has no windows: a text object there gets no tool.
#include "sprite_text/text_shaper.h"

namespace mosaro {

IEditor* CreateTextEditor() { return nullptr; }

}  // namespace mosaro
