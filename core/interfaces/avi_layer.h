#pragma once
// A view of chosen channels of a movie file, or a free-standing piece of
// movie. Declared with what the road of an action uses; the layer issue
// completes it.

#include <cstdint>

#include "core/interfaces/unknown.h"

namespace mosaro {

class IMovieLayer;
class IUndoStep;

class IAviLayer : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("1f67a2a0-27e4-101b-8f22-04021c007002");

  // The movie layer under the view, or null (no reference added).
  virtual IMovieLayer* GetMovieLayer() = 0;
  // The layer's number within its document (the argument of actions on it).
  virtual std::int16_t GetNumber() = 0;
  // True while a pending frame holds a picture not yet written back.
  virtual bool HasCachedFrame() = 0;
  // Frame size in pixels.
  virtual std::int32_t GetWidth() = 0;
  virtual std::int32_t GetHeight() = 0;
  // Length (frame count times frame duration) and frame duration, in seconds.
  virtual double GetLength() = 0;
  virtual double GetFrameDuration() = 0;
  // Writes the pending frame back into the movie, recording the change with
  // recorder (may be null); time is not used by the layers.
  virtual void CommitCachedFrame(double time, IUndoStep* recorder) = 0;

 protected:
  ~IAviLayer() = default;
};

}  // namespace mosaro
