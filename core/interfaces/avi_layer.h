#pragma once
// A view of chosen channels of a movie file, or a free-standing piece of
// movie. Declared with what the road of an action uses; the layer issue
// completes it.

#include "core/interfaces/unknown.h"

namespace mosaro {

class IMovieLayer;

class IAviLayer : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("5e7a002b-30ed-49b2-802b-963b6e02ae56");

  // The movie layer under the view, or null (no reference added).
  virtual IMovieLayer* GetMovieLayer() = 0;
  // True while a pending frame holds a picture not yet written back.
  virtual bool HasCachedFrame() = 0;

 protected:
  ~IAviLayer() = default;
};

}  // namespace mosaro
