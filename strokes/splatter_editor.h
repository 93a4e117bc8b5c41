#pragma once
// CSplatterEditor: the splatter tool, the airbrush tool (airbrush_editor.h)
// whose samples each throw one droplet (splatter_shaper.h) of the spray
// diameter scaled by pressure: the generator is seeded with 0 at every
// press, so the live spray of a stroke's first part is the one its render
// throws.

#include "strokes/airbrush_editor.h"
#include "strokes/splatter_shaper.h"

namespace mosaro {

class CSplatterEditor : public CAirbrushEditor {
 public:
  IUnknown* MakeShaper() const override { return CreateSplatterShaper(); }
  const StrokeKeys& Keys() const override { return SplatterKeys(); }
  int IdlePrompt() const override { return 58113; }
  int BusyPrompt() const override { return 58114; }
  void BeginStroke() override;

 protected:
  void StampDab(CoverageRows& target, IntPoint point, double level, double scale) override;
};

// A new splatter editor as its IEditor (one reference).
IEditor* CreateSplatterEditor();

}  // namespace mosaro
