#pragma once
// IMovieViewSite: what the movie model needs of a movie view, which carries
// this interface: the document it shows and its own current time. The view
// issues complete it with the tool-host operations.

#include "core/int_rect.h"
#include "core/interfaces/unknown.h"

namespace mosaro {

class IKeyTrack;
class IMovieDocument;

class IMovieViewSite : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("356ee13f-f858-455c-a858-82b5fa7f82b8");

  // The document the view shows (no reference added).
  virtual IMovieDocument* GetDocumentInterface() = 0;
  // The view's current time in seconds.
  virtual double GetCurrentTime() = 0;
  // Sets the view's time without an action and repaints; while time updates
  // are suspended it only remembers the time.
  virtual void SetCurrentTime(double time) = 0;
  // While suspended (a flag shared by every view), SetCurrentTime only
  // remembers the time; resuming applies the remembered time to this view,
  // then to the other movie views of its document.
  virtual void SuspendTimeUpdates() = 0;
  virtual void ResumeTimeUpdates() = 0;
  // Repaints the view where the frames first..last (seconds) show, within
  // the track's rectangles, or wholly for a null track.
  virtual void RedrawFrames(IKeyTrack* track, double first, double last) = 0;
  // The part of the movie the view shows, in image pixels.
  virtual IntRect GetClientRect() = 0;

 protected:
  ~IMovieViewSite() = default;
};

}  // namespace mosaro
