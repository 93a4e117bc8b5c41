#pragma once
// Undo items and the recorder they are handed to.
//
// An operation that changes undoable state makes an item that knows the state
// before the change and gives it to the recorder (the undo step of the outer
// action, or null when nothing is to be recorded) right after the change.
// Undo, redo and roll-back apply items with a null recorder, so applying an
// item never records anything.

#include <cstdint>

#include "core/interfaces/unknown.h"

namespace mosaro {

class IUndoItem : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("cce8c2e0-27c3-101b-8f22-04021c007002");

  // Puts the state before the change back. Called at most once; an item that
  // holds an object gives it away here.
  virtual void Apply() = 0;
  // Bytes of memory and of disk the item keeps. flag is 0 when a step measures
  // itself and 1 when the step is discarding the item; items that keep data
  // elsewhere pass it on to that storage.
  virtual std::uint32_t GetMemorySize(int flag) = 0;
  virtual std::uint32_t GetDiskSize(int flag) = 0;

 protected:
  ~IUndoItem() = default;
};

// The recorder: the undo step that collects the items of one outer action.
class IUndoStep : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("798105c0-27cf-101b-8f22-04021c007002");

  // Adds the item as the newest; the step takes its own reference (AddRef).
  virtual void AddItem(IUndoItem* item) = 0;
  // Removes the newest item and hands its reference to the caller; null when
  // the step is empty.
  virtual IUndoItem* RemoveFirstItem() = 0;

 protected:
  ~IUndoStep() = default;
};

}  // namespace mosaro
