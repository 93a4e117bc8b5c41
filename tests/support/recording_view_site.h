#pragma once
// IMovieViewSite for tests: a view of a document at a time; records the
// times it is given.

#include <vector>

#include "core/com_object.h"
#include "core/interfaces/movie_view_site.h"

namespace mosaro::test {

class RecordingViewSite : public CComObject<IMovieViewSite> {
 public:
  explicit RecordingViewSite(IMovieDocument* document = nullptr, double time = 0.0)
      : document(document), time(time) {}

  IMovieDocument* GetDocumentInterface() override { return document; }
  double GetCurrentTime() override { return time; }
  void SetCurrentTime(double t) override {
    time = t;
    times_set.push_back(t);
  }
  void SuspendTimeUpdates() override { ++suspends; }
  void ResumeTimeUpdates() override { ++resumes; }
  void RedrawFrames(IKeyTrack* track, double first, double last) override {
    redraws.push_back({track, first, last});
  }

  IntRect GetClientRect() override { return client; }

  struct Redraw {
    IKeyTrack* track;
    double first, last;
  };
  std::vector<Redraw> redraws;

  IMovieDocument* document;
  double time;
  std::vector<double> times_set;
  int suspends = 0;
  int resumes = 0;
  // What the view shows, in image pixels.
  IntRect client{0, 0, 320, 240};
};

}  // namespace mosaro::test
