#pragma once
// What every vector shape kind shares below the kind: the integer bounds of
// an outline, with and without the brush tip, the test that an outline can be
// drawn at all, the mask of an outline on the part of its bounds that lies in
// the drawing area, and the painting of a mask through the current ink.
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

// Where a render may paint: the whole picture, else the host's frame, else
// anywhere.
IntRect DrawingArea(const CShaper& shaper, IPict* picture);

// The outline moved into the mask's own coordinates and filled (tip null,
// even-odd) or stroked with the tip in the renderer's outline mode, over
// bounds clipped to area. Null when nothing of it lies in the area or no
// renderer is installed.
ComPtr<IPict> RenderOutlineMask(IPointList& outline, const IntRect& bounds, const IntRect& area, IBrushTip* tip,
                                std::int32_t mode);

// Paints mask, which lies at rect (drawing coordinates), through the host's
// current ink with the evaluated record onto picture, or onto a picture of
// its own when there is none. The ink gets the document's mask frame only
// while the mask is on. Answers the ink's stroke when it keeps one (one
// reference), else null; an ink that is missing or fails raises.
IStroke* PaintThroughInk(const CShaper& shaper, IPict* picture, ISettingsTable* record, const IntRect& rect,
                         IPict* mask, double t);

// The edit modes that give a kind's own drawing tool: none, "default" and
// "modify".
bool IsKindEditMode(const char* edit_mode);
// A shape's own handling of an action: a settings change (code 1) of
// "points" spreads over both keyframes when the edit scope asks for it;
// anything else is left to the stroke helper.
ActionStatus SpreadPointsChange(CShaper& shaper, IAction* action, IUndoStep* recorder, IInterfaceList* call_list);

}  // namespace mosaro
