#pragma once
// CStrokeOpHelper: the actions every shaper kind shares, run on the host
// document's active object when the kind's own DispatchAction leaves them:
//   1  change settings: each parameter goes into the object (animated keys
//      through the envelope, for the keyframes the edit scope names; "ink" or
//      "brush" alone with fresh "inkSettings" / "brushSettings"; "path" alone,
//      "fullPath", "offsetPoints" and "offsetStroke" as the editors send
//      geometry), then the frames where the object was and is are refreshed;
//   7  time mode: the object is converted and refreshed.
// A helper lives for one action, on the shaper's stack; it owns nothing.

#include <cstdint>

#include "core/interfaces/action.h"

namespace mosaro {

class IActionEnvelope;
class IMovieDocument;
class IShaper;

class CStrokeOpHelper {
 public:
  void Init(IShaper* shaper, IMovieDocument* host, IActionEnvelope* envelope, std::int16_t object_number);

  // Code 1 and 7 as above; any other code, or no host, is not handled (0).
  ActionStatus HandleAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);

  // 0 without an active object; 2 (with a message naming it) for an "ink"
  // that no registered ink answers to, nothing changed; else 1.
  ActionStatus ApplySettingChange(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  // 2 without an active object, else 1.
  ActionStatus UpdateExtentForMode(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);

 private:
  IShaper* shaper_ = nullptr;
  IMovieDocument* host_ = nullptr;
  IActionEnvelope* envelope_ = nullptr;
  std::int16_t object_number_ = 0;
};

}  // namespace mosaro
