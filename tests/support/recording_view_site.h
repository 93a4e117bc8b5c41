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

  // The tool host answers as a view at zoom 0 with its image at (0, 0).
  ui::DeviceContext* GetDrawingDC() override {
    if (dc) ++dc_depth;
    return dc;
  }
  void ReleaseDrawingDC() override {
    if (dc_depth > 0) --dc_depth;
  }
  QWidget* GetWindowHandle() override { return window; }
  std::int32_t timer_ms = 0;
  void SetCapture(bool on, bool) override {
    captured = on;
    ++capture_calls;
  }
  void CollectPendingMoves() override {}
  // The editor timer's period while it runs, 0 when stopped.
  void StartEditorTimer(std::int32_t ms) override { timer_ms = ms; }
  void StopEditorTimer() override { timer_ms = 0; }
  IntPoint ClientToCanvas(IntPoint p) override { return p; }
  IntPoint CanvasToClient(IntPoint p) override { return p; }
  RealPoint ClientToImage(IntPoint p) override { return {double(p.x), double(p.y)}; }
  RealPoint ClientToImageSnapped(IntPoint p) override { return {double(p.x), double(p.y)}; }
  IntPoint ImageToCanvas(double x, double y) override { return {std::int32_t(x), std::int32_t(y)}; }
  IntRect ImagePixelRect(double x, double y) override {
    return {std::int32_t(x), std::int32_t(y), std::int32_t(x) + 1, std::int32_t(y) + 1};
  }
  IntPoint ImageToCanvasCenter(double x, double y) override { return ImageToCanvas(x, y); }
  void InvalidateExtent(IExtent*) override {}
  void InvalidateCanvasRect(const IntRect& r) override { invalidated.push_back(r); }
  std::int16_t GetZoom() override { return 0; }
  IEditor* GetEditor() override { return nullptr; }
  bool IsGridShown() override { return false; }
  bool IsSnapToGrid() override { return false; }
  void ShowGrid(bool) override {}
  void SetSnapToGrid(bool) override {}
  std::int16_t GetGridX() override { return 0; }
  std::int16_t GetGridY() override { return 0; }
  std::int16_t GetGridWidth() override { return 8; }
  std::int16_t GetGridHeight() override { return 8; }
  void SetGridX(std::int16_t) override {}
  void SetGridY(std::int16_t) override {}
  void SetGridWidth(std::int16_t) override {}
  void SetGridHeight(std::int16_t) override {}

  struct Redraw {
    IKeyTrack* track;
    double first, last;
  };
  std::vector<Redraw> redraws;

  IMovieDocument* document;
  double time;
  std::vector<double> times_set;
  bool captured = false;
  int capture_calls = 0;
  // A drawing context to hand out (none by default) and how deep it is held.
  ui::DeviceContext* dc = nullptr;
  int dc_depth = 0;
  QWidget* window = nullptr;
  std::vector<IntRect> invalidated;
  int suspends = 0;
  int resumes = 0;
  // What the view shows, in image pixels.
  IntRect client{0, 0, 320, 240};
};

}  // namespace mosaro::test
