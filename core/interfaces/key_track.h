#pragma once
// A time-ordered list of rectangles, one per key time (where an object or the
// selection is, frame by frame). Declared with what the undo history uses;
// the key-track issue completes it.

#include "core/interfaces/unknown.h"

namespace mosaro {

class IKeyTrack : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("7eced300-27e7-101b-8f22-04021c007002");

  // A new track (one reference for the caller): the union of this and other.
  virtual IKeyTrack* UnionedWith(IKeyTrack* other) = 0;

 protected:
  ~IKeyTrack() = default;
};

}  // namespace mosaro
