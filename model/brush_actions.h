#pragma once
// Action 44 (change brushes): a new current brush or airbrush, a whole new
// brush or airbrush set carried as snapshots, the one-pixel brush on or off.
// Parameters (all optional): "brush" / "airbrush" (short, the index to make
// current), "brushes" with "oldBrushes" / "airbrushes" with "oldAirbrushes"
// (snapshot tables, model/brush_library.h), "useOnePixelBrush" (short).
//
// Everything is checked before anything changes (macros and pasted actions
// are outside input): a table of the wrong type, a new set without its old
// one, a faulty snapshot or an index outside the set fails the action with a
// message, library, settings and step untouched.

#include "core/interfaces/action.h"
#include "core/interfaces/brush_library.h"

namespace mosaro {

class IAppHost;
class IUndoItem;

// The executor: installs the new set (the old one goes to the step), makes
// the index current through a nested action 1 (after a set change even when
// it stays), switches the one-pixel brush (undoably) and drops the brush tip
// (undoably). Answers 1, the nested action's status, or 2 after a message.
ActionStatus ExecuteBrushesAction(IAction* action, IUndoStep* step, IAppHost* host, IBrushLibrary& library);

// The undo item that installs a snapshot again (and drops the brush tip), or
// sets the one-pixel flag back. Its memory size is the snapshot's bytes.
IUndoItem* CreateBrushSetUndoItem(IBrushLibrary& library, BrushSet set, ISettingsTable* snapshot);
IUndoItem* CreateOnePixelUndoItem(IBrushLibrary& library, bool value);

}  // namespace mosaro
