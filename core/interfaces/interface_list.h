#pragma once
// IInterfaceList: a last-in first-out stack of component references with one
// flag. Each action gets one as its call list: the undo calls it queues run
// newest first when the action is undone, and the flag records that the
// action changed frames of the movie.

#include <cstdint>

#include "core/com_ptr.h"

namespace mosaro {

class IInterfaceList : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("79fa6bc0-27e0-101b-8f22-04021c007002");

  // Puts the object in front of the others, taking a reference of its own.
  virtual void AddHead(IUnknown* object) = 0;
  // Takes the first object out; the caller gets the list's reference. An
  // empty list gives an empty holder.
  virtual ComPtr<IUnknown> RemoveHead() = 0;
  virtual std::int32_t GetCount() const = 0;
  // False until SetFlag; never cleared.
  virtual bool GetFlag() const = 0;
  virtual void SetFlag() = 0;

 protected:
  ~IInterfaceList() = default;
};

using CInterfaceListPtr = ComPtr<IInterfaceList>;

}  // namespace mosaro
