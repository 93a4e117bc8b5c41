/*
 * Throws one droplet for a dab of a live stroke, a disc or a brush copy as the shaper's style
 * says, drawing from the program's shared generator, which BeginStroke reseeds.
 */
#include "strokes/splatter_editor.h"

#include <algorithm>
#include <cmath>

namespace mosaro {

IEditor* CreateSplatterEditor() {
  ComPtr<CSplatterEditor> editor(NewComObject<CSplatterEditor>());
  return static_cast<IEditor*>(editor.Detach());
}

IEditor* MakeSplatterEditor() { return CreateSplatterEditor(); }

void CSplatterEditor::BeginStroke() {
  CAirbrushEditor::BeginStroke();
  ProgramRandom().Seed(0);
}

void CSplatterEditor::StampDab(CoverageRows& target, IntPoint point, double level, double scale) {
  auto& kind = static_cast<CSplatterShaper&>(Kind());
  // Rounds half up within the 16-bit range: size 50 at scale 0.25 gives trunc(13.0) = 13.
  const auto d = static_cast<std::int32_t>(std::clamp(std::trunc(scale * kind.GetSize() + 0.5), -32768.0, 32767.0));
  if (kind.GetStyle() != 0) {
    const auto value = static_cast<std::uint8_t>(std::clamp(std::trunc(level * 255.0 + 0.5), 0.0, 255.0));
    SprayDroplet(target, point, d, value, true, ProgramRandom());
  } else {
    StampBrushDroplet(target, point, d, tip_, level, true, ProgramRandom());
  }
}

}  // namespace mosaro
