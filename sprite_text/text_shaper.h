#pragma once
// "Text": a styled story set inside a rectangle of the frame and painted
// through the current ink, filled or (with "textOutlineMode") stroked with the
// brush, with the titling effects type-on, scroll up and scroll across over
// the object's segment.
//
// "points" are the rectangle's four corners relative to the object's centre
// (top-left, top-right, bottom-right, bottom-left); "text" is the story's
// stored form (platform/text/story.h). A render formats the story in a text
// engine framed by the settings at its time (text_setup.h), turns every glyph
// into contours (lines and quadratic pieces), places them (the first line's
// top-left at the first corner, moved by the scroll), runs them through the
// object's transform and fills them with the winding rule (overlapping
// contours of a glyph stay filled) into a text mask, which the transformed
// rectangle limits before the ink paints it.
//
// The shaper keeps the last layout it formatted while the story and the
// settings it was formatted from stay the same. When the object's transform
// only moves it (no scale, no rotation) and the glyphs are filled, each glyph
// is drawn from its mask at its sub-pixel phase in the program's glyph cache
// (glyph_masks.h), the same pixels as filling it there.
//
// The mask covers the extent clipped to where the render may paint; glyphs
// whose transformed box is wider or higher than 1024 pixels, or that lie
// wholly outside it, are skipped. A glyph whose outline cannot be read is
// skipped too and the rest of the story is still drawn. A damaged "text"
// block draws nothing.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "shapers/shaper.h"

namespace mosaro {

class CTextShaper : public CShaper {
 public:
  const char* GetKindName() override { return "Text"; }
  IUnknown* CreateInstance() override;
  IStringList* GetAnimatedKeys() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  IStringList* GetGeometryKeys() override;
  IStringList* GetEditKeys() override;

  IStroke* Render(IPict* picture, IObjectInstance* object, double t) override;
  bool UsesBrush(IObjectInstance* object) override;
  // The text tool for no mode, "default" and "modify"; the base's modes
  // otherwise.
  IEditor* CreateEditor(const char* edit_mode) override;

  struct TextPlacement;

 protected:
  // An action 1 or 2 whose "text" is damaged fails with a message; a change
  // of "points" spreads over both keyframes when the edit scope asks for it
  // (action 1); the rest goes to the stroke helper (or, for action 2, to the
  // document).
  ActionStatus DispatchAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) override;

 private:
  // The last layout drawn.
  std::mutex placement_mutex_;
  std::shared_ptr<const TextPlacement> placement_;
};

IUnknown* CreateTextShaper();
// The text tool (text_editor.cpp; none in the build without windows).
IEditor* CreateTextEditor();

// The scroll offset of frame i of n (both from 1) by pixels: from B
// (start_out) or 0 on the first frame to -M (end_out) or B - M on the last;
// 0 for n <= 1.
double ComputePixelScrollOffset(double measured, double frame, std::int32_t n, std::int32_t i, bool start_out,
                                bool end_out);
// The stepped scroll offset: steps holds 0 and then each line's bottom (up)
// or each character's right edge (across). With both ends out the steps go
// on past the last entry by the mean step until the text has left; when the
// mean step is 0 (all entries equal) the offset is frame - steps[0].
double ComputeStepScrollOffset(double frame, std::int32_t n, std::int32_t i, const std::vector<double>& steps,
                               bool start_out, bool end_out);

}  // namespace mosaro
