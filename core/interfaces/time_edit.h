#pragma once
// The document's time-edit chain: every layer's frame reader and, at the end
// of the chain, the engine's companion hear through ITimeEdit which frames
// changed, appeared or disappeared, and hand out pictures of frames.
//
// Times are seconds. The second time of FramesRemoved and FramesInserted is
// the time of the last frame concerned, not the end of the range. Operations
// given a call list add to it the undo call that repeats or inverts the notice
// when the action is undone, and set the list's flag; undo passes none.

#include <cstdint>
#include <vector>

#include "core/interfaces/unknown.h"

namespace mosaro {

class IInterfaceList;
class IKeyTrack;
class IPict;

class ITimeEdit : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("33382f40-27e2-101b-8f22-04021c007002");

  // The next member of the chain (not counted); the companion ends the chain.
  virtual void SetNext(ITimeEdit* next) = 0;
  // The picture at the time (one reference for the caller).
  virtual IPict* GetFrameAt(double time) = 0;
  // This picture (or none) now holds for the time.
  virtual void SetCachedFrame(IPict* picture, double time) = 0;
  // The picture at the time, drawn into target where the member uses one
  // (one reference for the caller).
  virtual IPict* GetFrameInto(double time, IPict* target) = 0;
  // The frames from..last were cut.
  virtual void FramesRemoved(double from, double last, IInterfaceList* call_list) = 0;
  // count copies of the frames at..last were inserted at `at`.
  virtual void FramesInserted(double at, double last, IInterfaceList* call_list, std::int32_t count) = 0;
  // The track's rectangles (or everything, for null) changed between t0 and t1.
  virtual void FramesChanged(IKeyTrack* track, double t0, double t1, IInterfaceList* call_list) = 0;
  // The frames at the track's key times changed; null changes nothing.
  virtual void KeysChanged(IKeyTrack* track) = 0;
  // Whatever is held for the frames from..to is stale.
  virtual void DropCachedFrame(double from, double to) = 0;
  // The times that the document's views show.
  virtual void SetKeyTimes(const std::vector<double>& times) = 0;

 protected:
  ~ITimeEdit() = default;
};

// The pictures the engine's companion makes for the tools.
class ITimeEditPictures : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("0d6f2a51-5c8e-4d3b-9a47-7e1c2b9f4a60");

  // The edit target with the active object drawn in, or null when the object
  // has no extent at the time (one reference for the caller). Only while
  // there is an active object.
  virtual IPict* GetObjectPictureAt(double time) = 0;
  // The ink target layer's own picture at the time (one reference).
  virtual IPict* GetTargetPictureAt(double time) = 0;

 protected:
  ~ITimeEditPictures() = default;
};

}  // namespace mosaro
