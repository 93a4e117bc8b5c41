#pragma once
// What every vector shape kind shares below the kind: the integer bounds of
// an outline, with and without the brush tip, the test that an outline can be
// drawn at all, the mask of an outline on the part of its bounds that lies in
// the drawing area (the painting through the ink is shapers/shaper_paint.h).
//
// Shapes arrive from macros, the clipboard and files, so an outline is
// drawable only when it has two distinct samples and every coordinate is
// finite and within kMaxShapeCoordinate pixels of the frame's origin; any
// other outline draws nothing and has an empty extent.
//
// A mask covers the shape's bounds clipped to the drawing area (the target
// picture, else the frame), so a large or far-off shape still draws the part
// that shows; the extent stays the whole bounds.

#include <cstdint>

#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/interfaces/brush_tip.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/action.h"
#include "core/interfaces/point_list.h"
#include "shapers/shaper_paint.h"

namespace mosaro {

class CShaper;
class ISettingsTable;
class IStroke;

inline constexpr double kMaxShapeCoordinate = 16777216.0;

bool IsDrawableOutline(const IPointList& points);

// The empty list gives (0, 0, 0, 0); otherwise (floor(min x), floor(min y),
// floor(max x + 0.5), floor(max y + 0.5)).
IntRect GetPointBounds(const IPointList& points);
// The point bounds with left and top moved out by the tip's hot spot, right
// and bottom by its size minus the hot spot.
IntRect GetTipBounds(const IPointList& points, IBrushTip& tip);

// The outline moved into the mask's own coordinates and filled (tip null,
// even-odd) or stroked with the tip in the renderer's outline mode, over
// bounds clipped to area. Null when nothing of it lies in the area or no
// renderer is installed.
ComPtr<IPict> RenderOutlineMask(IPointList& outline, const IntRect& bounds, const IntRect& area, IBrushTip* tip,
                                std::int32_t mode);

// The edit modes that give a kind's own drawing tool: none, "default" and
// "modify".
bool IsKindEditMode(const char* edit_mode);
// A shape's own handling of an action: a settings change (code 1) of
// "points" spreads over both keyframes when the edit scope asks for it;
// anything else is left to the stroke helper.
ActionStatus SpreadPointsChange(CShaper& shaper, IAction* action, IUndoStep* recorder, IInterfaceList* call_list);

}  // namespace mosaro
