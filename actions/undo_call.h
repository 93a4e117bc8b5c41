#pragma once
// The deferred-call records of the call list. CUndoCall, the base of every
// record, keeps a target (not counted: the target outlives the history that
// holds the call), two times and a word; its Invoke announces again that the
// frames from `first` to `second` changed, over the extent that the undo
// collected. Records of other kinds derive from it and call other operations
// of their target.

#include <cstdint>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/time_edit.h"
#include "core/interfaces/undo.h"

namespace mosaro {

class CUndoCall : public CComObject<IUndoCall> {
 public:
  // Stores the fields and hands back the record's IUndoCall (no new reference).
  IUndoCall* Init(ITimeEdit* target, double first, double second, std::int16_t word);
  void Invoke(IKeyTrack* extent) override;

 protected:
  ITimeEdit* target_ = nullptr;
  double first_ = 0.0;
  double second_ = 0.0;
  std::int16_t word_ = 0;
};

// A record that holds an interface of its own (one reference) and announces
// the change over that track in place of the collected extent.
class CUndoCallRef : public CUndoCall {
 public:
  void SetHeldInterface(IUnknown* held) { held_ = CUnknownPtr::Share(held); }
  void Invoke(IKeyTrack* extent) override;

 private:
  CUnknownPtr held_;
};

using CUndoCallPtr = ComPtr<IUndoCall>;

}  // namespace mosaro
