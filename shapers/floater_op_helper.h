#pragma once
// CFloaterOpHelper: what the selection tools do with the selection of the
// host document over the edit range (the segment in time mode, else the
// current frame):
//   17 float: the selected area becomes a floating-selection object (the
//      pixels are erased from the frames first, unless the action's table
//      holds "floatLeaveAsFixed");
//   16 duplicate: a float that leaves the pixels;
//   3  delete: the selected pixels are erased and the selection cleared;
//   18 erase: the selected pixels become the background colour, weighted by
//      the selection, frame by frame with a progress window from two frames
//      on (Cancel undoes the whole erase).
// ClearSelection and CreateFilledMask are also called directly (the
// selection prompt and the fill tools). A helper lives for one action.

#include <cstdint>

#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/interfaces/action.h"
#include "core/interfaces/selection_prompt.h"

namespace mosaro {

class IActionEnvelope;
class IMovieDocument;
class IPict;
class IShaper;

class CFloaterOpHelper {
 public:
  void Init(IShaper* shaper, IMovieDocument* host, IActionEnvelope* envelope, std::int16_t object_number);

  // 3, 16, 17 and 18 as above; any other code, or no host, is not handled,
  // nor are 3, 16 and 17 while the host has an active object (they are the
  // object's then).
  ActionStatus HandleAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);

  // 0 when no selection key lies in the range, 2 when the selection prompt
  // was cancelled, else 1.
  ActionStatus Float(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus Duplicate(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus Delete(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus EraseSelection(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);

  // Blanks the selection channel of the frames from start to end and drops
  // their selection keys, recorded; the frames are shown again on undo.
  void ClearSelection(IUndoStep* recorder, IInterfaceList* call_list, double start, double end);

 private:
  // The range an operation covers, in seconds.
  void Range(double* start, double* end) const;
  // Runs an action of the code on the host document through its host.
  void Execute(std::uint16_t code, ISettingsTable* parameters);

  IShaper* shaper_ = nullptr;
  IMovieDocument* host_ = nullptr;
  IActionEnvelope* envelope_ = nullptr;
  std::int16_t object_number_ = 0;
};

// A new one-byte picture of width x height filled with fill, and its
// intersection with rect (when given) with rect_fill (one reference).
ComPtr<IPict> CreateFilledMask(std::int32_t width, std::int32_t height, std::uint8_t fill, const IntRect* rect,
                               std::uint8_t rect_fill);

// The selection eraser the selection prompt calls (installed at start-up).
ISelectionEraser& FloaterSelectionEraser();

}  // namespace mosaro
