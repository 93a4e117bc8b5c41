#pragma once
// CFrameView: the view of a movie document in its movie child frame
// (CWispFrame). It shows the frame of the movie at the view's own current
// time, centred in its canvas, and carries IMovieViewSite, through which the
// engine and the document move the view in time. A document may have several
// views, each with its own time; one view of the program is the active movie
// view.
//
// Time commands (Time menu and keys): Go To Movie First Frame (32889), Last
// Frame (32888), Previous Frame (32891), Next Frame (32890) and the time
// bar's Previous and Next Frame (30059, 30060, on Left and Right) run action
// 5 through ChangeTime; stepping past either end wraps (the document's
// executor and the view's time rule).
//
// The view's time rule (SetCurrentTime): with L the movie length and D the
// frame duration, t becomes fmod(t, L); a t below -1e-10 then adds L, a
// negative one becomes 0, and one after the last frame's start (by more
// than 1e-10) becomes 0.

#include <QTimer>
#include <cstdint>

#include "core/com_ptr.h"
#include "core/interfaces/command_target.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/movie_view_site.h"
#include "views/movie_frame.h"
#include "views/scroll_view.h"

namespace mosaro {
class IMovieDocument;
}

namespace mosaro::views {

class CFrameView;

// What the view needs of the application: the active movie view.
class FrameViewApp {
 public:
  virtual IMovieViewSite* GetActiveMovieView() const = 0;
  virtual void SetActiveMovieView(IMovieViewSite* view) = 0;

 protected:
  ~FrameViewApp() = default;
};

// What the view needs of its document besides ui::Document (the movie
// document implements it).
class FrameViewDocument {
 public:
  virtual IMovieDocument* GetMovieInterface() = 0;
  virtual FrameSize GetFrameSize() const = 0;
  // Tells the document the times its views show.
  virtual void SetViewedTimes() = 0;
  virtual FrameViewApp& GetViewApp() = 0;
  // Stops the playback of the movie and moves the document to where it stopped.
  virtual void StopPlayback() = 0;

 protected:
  ~FrameViewDocument() = default;
};

// Command ids of the view's time commands.
inline constexpr CommandId kGoToMovieEnd = 32888;
inline constexpr CommandId kGoToMovieStart = 32889;
inline constexpr CommandId kGoToNextFrame = 32890;
inline constexpr CommandId kGoToPreviousFrame = 32891;
inline constexpr CommandId kTimeBarPreviousFrame = 30059;
inline constexpr CommandId kTimeBarNextFrame = 30060;

// "timeChangeType" values of action 5.
enum TimeChangeType : std::int16_t {
  kTimeToMovieStart = 0,
  kTimeToMovieEnd = 1,
  kTimeToSegmentStart = 2,
  kTimeToSegmentEnd = 3,
  kTimeToPreviousFrame = 4,
  kTimeToNextFrame = 5,
  kTimeAdjusted = 6,
};

class CFrameView : public CWispScrollView, public MovieTitleView, private IPlaybackSink {
 public:
  CFrameView(ui::Document* document, QWidget* parent);
  ~CFrameView() override;

  // The view carrying a site, or null for another site.
  static CFrameView* FromSite(IMovieViewSite* site);
  IMovieViewSite* GetSite();
  IMovieDocument* GetMovieDocument() const;
  // The document's engine, or null.
  IEditEngine* GetEngine() const;

  double GetTime() const { return time_; }
  // Sets the time as the site does (the view's time rule, a repaint).
  void SetTime(double time);
  double GetTimeBarStart() const { return time_bar_start_; }
  void SetTimeBarStart(double time) { time_bar_start_ = time; }
  std::int16_t GetThumbnailStep() const { return thumbnail_step_; }
  void SetThumbnailStep(std::int16_t step) { thumbnail_step_ = step; }
  QPoint GetImageOrigin() const { return image_origin_; }
  // The client area in image pixels, and an image point in client pixels.
  QRect ClientImageRect() const;
  QPoint ImageToClient(QPoint image) const;

  // Playback in this view: the frames arrive through the sink while the
  // timer asks the movie for them; when the range ends the document stops.
  IPlaybackSink* GetPlaybackSink() { return this; }
  void StartPlaybackTimer();
  void StopPlaybackTimer();

  // Gives the view the application's current editor while it is the active
  // movie view (the tools arrive with the tool host; until then there is no
  // editor to give).
  void RebuildEditor();
  // Action 5 {"time", "timeChangeType"} for the document, through its host.
  void ChangeTime(double time, std::int16_t change_type);

  // MovieTitleView
  double CurrentTime() const override { return time_; }
  std::int32_t TimeToFrame(double time) const override;
  double MovieLength() const override;

  // ui::View
  void OnInitialUpdate() override;
  // Hint 1 updates the frame's title; 2 suspends painting, 3 resumes it.
  void OnUpdate(ui::View* sender, long hint, void* object) override;
  void OnActivateView(bool activate, ui::View* activated, ui::View* deactivated) override;

 protected:
  void OnDraw(ui::DeviceContext& dc) override;
  ui::ColorRef BackgroundColor() const override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Site;
  friend class Site;

  FrameViewDocument* MovieDocument() const;
  // Centres the image in the canvas (the layout at full size).
  void RecalcLayout();
  void AddTimeCommands();
  bool MovieLongerThanOneFrame() const;
  // The site's time updates.
  void SuspendTimeUpdates();
  void ResumeTimeUpdates();

  void ShowPlaybackFrame(IPict* frame, const MovieRect& image, const MovieRect& window) override;
  void OnPlaybackTick();

  std::unique_ptr<Site> site_;
  QTimer playback_timer_;
  double time_ = 0.0;
  double pending_time_ = -1.0;
  double time_bar_start_ = 0.0;
  std::int16_t thumbnail_step_ = 0;
  QSize zoomed_size_;
  QPoint image_origin_;
  bool paint_suspended_ = false;
  bool paint_skipped_ = false;
};

}  // namespace mosaro::views
