#pragma once
// The fill tools: "Flood Fill" paints the area of the clicked (or dragged
// over) colours, "Edge Fill" strokes its outline with the current brush.
//
// Creating a fill (action 2) builds its mask for the current frame, or each
// frame of the segment in time mode, into a movie of its own
// (BuildSelectionMask with the prefix "floodFill" or "edgeFill", the mask in
// the movie's alpha), cuts the frames to the masks' bounds into a stream
// that becomes the engine's floating layer, and leaves in the action's
// parameters where the fill floats: "path" (two samples at the centre of the
// bounds), "floaterXRefOffset"/"floaterYRefOffset" (half the bounds' size),
// "floaterFirstFrame" 0 and "floaterLoopType" 3 (stop). It answers 0, so the
// document goes on to make the fill the active object. A fill object draws,
// moves and animates as a floating selection whose pixels are the fill mask,
// painted through the current ink, until it is rendered.
//
// A fill empty on every frame makes nothing: no layer, object or undo step
// (the action fails silently).
//
// The two kinds have the same key lists but for the region settings among
// the fixed and environment keys: P + "Slip", "Jump", "SlipTolerance" and
// "HueAlphaRGB" of the kind's own prefix P.
//
// The flood fill keeps the shaper base's edit modes (rotate, stretch); the
// edge fill has none but its tool.

#include "shapes/selection_shapers.h"

namespace mosaro {

class CFloodFillShaper : public CMarqueeShaper {
 public:
  const char* GetKindName() override { return "Flood Fill"; }
  IUnknown* CreateInstance() override;
  const char* GetKeyPrefix() override { return "floodFill"; }

  IStringList* GetAnimatedKeys() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  IStringList* GetGeometryKeys() override;
  IStringList* GetEditKeys() override;

  // "modify", "default" or none: the fill tool; other names: the base's
  // edit modes for the flood fill, none for the edge fill.
  IEditor* CreateEditor(const char* edit_mode) override;

  // 2 prepares the fill; any other action goes to the stroke helper.
  ActionStatus ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) override;
  ActionStatus PrepareFill(IAction* action, IUndoStep* recorder);

 protected:
  // The fill tool of the kind.
  IEditor* CreateDefaultEditor() override;
  // Its objects draw, move and animate as floating selections.
  bool DrawsAsFloater() const override { return true; }

 private:
  // The kind is the edge fill (by its prefix).
  bool IsEdge();
};

// The flood fill's shaper with the edge fill's name, prefix and tool, and no
// other edit modes.
class CEdgeFillShaper : public CFloodFillShaper {
 public:
  const char* GetKindName() override { return "Edge Fill"; }
  IUnknown* CreateInstance() override;
  const char* GetKeyPrefix() override { return "edgeFill"; }
};

// The fill tool of a kind (window code; none in a build without windows).
IEditor* CreateFillEditor(bool edge);

IUnknown* CreateFloodFillShaper();
IUnknown* CreateEdgeFillShaper();

}  // namespace mosaro
