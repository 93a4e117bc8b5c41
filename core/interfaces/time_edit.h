#pragma once
// The document's time-edit chain: the engine's companion and every layer's
// frame reader hear through it which frames changed. Declared with what the
// undo calls use; the movie-model issues complete it.

#include "core/interfaces/unknown.h"

namespace mosaro {

class IInterfaceList;
class IKeyTrack;

class ITimeEdit : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("bed6ba63-0037-4437-a124-23b99d4f6532");

  // The track's rectangles (or everything, for null) changed between t0 and
  // t1 (seconds). With a call list, an undo call that repeats the notice is
  // added to it.
  virtual void FramesChanged(IKeyTrack* track, double t0, double t1, IInterfaceList* call_list) = 0;

 protected:
  ~ITimeEdit() = default;
};

}  // namespace mosaro
