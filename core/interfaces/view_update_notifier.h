#pragma once
// The application's view-update notifier: per document, the frame times being
// edited, whose repaint it paces. Times are seconds.

#include "core/interfaces/unknown.h"

namespace mosaro {

class IMovieDocument;
class IStroke;

class IViewUpdateNotifier : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("5b0c7e92-3f14-4a8d-b6e2-91c4d0a7f318");

  // True when the frame is registered and its rendered picture is ready;
  // registers the frame when it can.
  virtual bool RequestFrame(IMovieDocument* document, double time) = 0;
  // Forgets the pending frames from..to.
  virtual void ForgetFrames(IMovieDocument* document, double from, double to) = 0;
  // Moves the pending frames at or after `at` by delta seconds.
  virtual void ShiftFrames(IMovieDocument* document, double at, double delta) = 0;
  // True when the frame is registered.
  virtual bool HasFrame(IMovieDocument* document, double time) = 0;
  // The frame is shown from a cached picture.
  virtual void ShowCachedFrame(IMovieDocument* document, double time) = 0;
  // Takes over the stroke that a render of the frame answered.
  virtual void TakeRender(IMovieDocument* document, double time, IStroke* stroke) = 0;
  // Everything of the document between the two times changed; the views
  // showing it repaint when idle.
  virtual void InvalidateTimes(IMovieDocument* document, double from, double to) = 0;

 protected:
  ~IViewUpdateNotifier() = default;
};

}  // namespace mosaro
