#pragma once
// The main frame's time bar as the movie model sees it.

#include "core/interfaces/unknown.h"

namespace mosaro {

class IEditEngine;

class ITimeBar : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("a3e61f07-8d2b-4c59-b0f4-6e2d18c97b35");

  // Redraws the time bar (after the movie length changed).
  virtual void Update() = 0;
  // The engine's frames from start to end (seconds) changed; the film strip
  // and ruler repaint them when visible.
  virtual void OnFramesChanged(double end, double start, IEditEngine* engine) = 0;

 protected:
  ~ITimeBar() = default;
};

}  // namespace mosaro
