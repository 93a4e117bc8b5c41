#pragma once
// Undo calls and the shared null item, beside the items and the recorder.
//
// An undo call is a deferred call that re-runs a notification after the items
// of an action have been applied (typically that some frames changed and must
// be read again). Calls go to the head of the action's call list, so they run
// newest first; the list's flag means that frames of the movie changed.

#include <cstdint>

#include "core/interfaces/undo_item.h"
#include "core/interfaces/unknown.h"

namespace mosaro {

class IKeyTrack;

class IUndoCall : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("812300a3-32a6-445b-8c9d-1ab50131e679");

  // extent: the area the undo collected while applying the items, or null.
  virtual void Invoke(IKeyTrack* extent) = 0;

 protected:
  ~IUndoCall() = default;
};

// The item put in the place of one taken out of a step: applying it does
// nothing. One instance lives for the whole program; counting references on
// it never destroys it.
class CNullUndoItem final : public IUndoItem {
 public:
  HRESULT QueryInterface(const Guid& iid, void** out) override {
    if (iid == IUnknown::kIid || iid == IUndoItem::kIid) {
      *out = static_cast<IUndoItem*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  RefCount AddRef() override { return 1; }
  RefCount Release() override { return 1; }
  void Apply() override {}
  std::uint32_t GetMemorySize(int) override { return 16; }
  std::uint32_t GetDiskSize(int) override { return 0; }
};

inline IUndoItem* NullUndoItem() {
  static CNullUndoItem item;
  return &item;
}

}  // namespace mosaro
