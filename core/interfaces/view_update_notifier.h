#pragma once
// The application's view-update notifier: the queue of frames whose picture
// is rendered in the background, per (document, time), and the one place
// that repaints the movie views while such a render runs. Times are seconds
// and match within 1e-10.

#include <cstdint>

#include "core/interfaces/unknown.h"

namespace mosaro {

class IMovieDocument;
class IStroke;

class IViewUpdateNotifier : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("5b0c7e92-3f14-4a8d-b6e2-91c4d0a7f318");

  // True when the frame is queued or its stroke runs (the notifier starts
  // its render later); false when the caller may start the render now.
  virtual bool RequestFrame(IMovieDocument* document, double time) = 0;
  // Drops the document's entries from..to (both inclusive).
  virtual void ForgetFrames(IMovieDocument* document, double from, double to) = 0;
  // Moves the document's entries at or after `at` by delta seconds; with a
  // negative delta, entries in the removed span at..at-delta are dropped.
  virtual void ShiftFrames(IMovieDocument* document, double at, double delta) = 0;
  // True when an entry matches.
  virtual bool HasFrame(IMovieDocument* document, double time) = 0;
  // The frame is shown from a cached picture.
  virtual void ShowCachedFrame(IMovieDocument* document, double time) = 0;
  // Takes over the stroke that a render of the frame answered: the matching
  // entry gets it when it has none (one that has one keeps its own), else a
  // new entry goes to the head of the queue. The entry becomes the current.
  virtual void TakeRender(IMovieDocument* document, double time, IStroke* stroke) = 0;
  // Everything of the document between the two times changed; the views
  // showing it repaint when idle. Over the whole time line (a closing
  // document) the document's entries are dropped too.
  virtual void InvalidateTimes(IMovieDocument* document, double from, double to) = 0;
  // True when an entry matches and has a stroke.
  virtual bool HasStroke(IMovieDocument* document, double time) = 0;
  // Completes the matching entry's stroke at once, repaints and drops the
  // entry; answers the stroke's result, or 0 without an entry or stroke.
  virtual std::int32_t FinishNow(IMovieDocument* document, double time) = 0;
  // One slice of the current stroke (starting the next queued render when
  // none runs); true while more idle time is wanted.
  virtual bool OnIdle() = 0;

 protected:
  ~IViewUpdateNotifier() = default;
};

}  // namespace mosaro
