#pragma once
// The document's time-edit chain: the engine's companion and every layer's
// frame reader hear through it which frames changed, appear or disappear, and
// give pictures of frames at times. A layer's reader passes the key track of
// a FramesChanged notice on to the next member of the chain (the companion).
//
// Times are seconds; the second time of FramesRemoved and FramesInserted is
// the time of the last frame concerned, not the end of the range. With a
// call list, a member adds at its head the undo call that repeats or inverts
// the notice and sets the list's flag; undo and redo pass none.

#include <cstdint>

#include "core/interfaces/unknown.h"

namespace mosaro {

class IInterfaceList;
class IKeyTrack;
class IPict;

class ITimeEdit : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("33382f40-27e2-101b-8f22-04021c007002");

  // The next member of the chain (not counted).
  virtual void SetNext(ITimeEdit* next) = 0;
  // The picture at time, one reference for the caller.
  virtual IPict* GetFrameAt(double time) = 0;
  // The picture (or nothing, for null) now holds for time.
  virtual void SetCachedFrame(IPict* picture, double time) = 0;
  // The picture at time, drawn into target where the member uses one; one
  // reference for the caller.
  virtual IPict* GetFrameInto(double time, IPict* target) = 0;
  // The frames from..to were cut.
  virtual void FramesRemoved(double from, double to, IInterfaceList* call_list) = 0;
  // count copies of the frames at..last were inserted at `at`.
  virtual void FramesInserted(double at, double last, IInterfaceList* call_list, std::int16_t count) = 0;
  // The track's rectangles (or everything, for null) changed between t0 and
  // t1.
  virtual void FramesChanged(IKeyTrack* track, double t0, double t1, IInterfaceList* call_list) = 0;
  // The frames at the track's key times changed (null: nothing to do).
  virtual void KeysChanged(IKeyTrack* track) = 0;
  // Whatever is held for the frames from..to is stale.
  virtual void DropCachedFrame(double from, double to) = 0;
  // The times the document's views show.
  virtual void SetKeyTimes(const double* times, std::int16_t count) = 0;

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
