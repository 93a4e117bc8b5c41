#pragma once
// CFrameView: the view of a movie document in its movie child frame
// (CWispFrame). It shows the frame of the movie at the view's own time,
// zoomed by a power of two and centred in its canvas, routes the mouse, pen,
// key and timer input to its current editor, and carries IMovieViewSite and
// IToolHost, through which the engine, the document and the tools reach it.
// A document may have several views, each with its own time and zoom; one
// view of the program is the active movie view, and only it has an editor.
//
// Zoom z (-3..5) magnifies 2^z: ZoomLength(n) is n * 2^z for z > 0 and
// n / 2^-z (integer division) for z < 0; UnzoomLength the inverse; the Value
// forms compute in doubles.
//
// Commands: the time commands (Time menu and keys) Go To Movie First Frame
// (32889), Last Frame (32888), Previous Frame (32891), Next Frame (32890)
// and the time bar's Previous and Next Frame (30059, 30060) run action 5
// through ChangeTime; the zoom commands 30026 (in), 30027 (out), 30030..30046
// (levels) zoom about the active object, the cursor or the middle. Zoom In
// stops at 5, Zoom Out at -2 (and is disabled there).
//
// The view's time rule (SetCurrentTime): with L the movie length and D the
// frame duration, t becomes fmod(t, L); a t below -1e-10 then adds L, a
// negative one becomes 0, and one after the last frame's start (by more
// than 1e-10) becomes 0.
//
// Input: every point goes to the editor as a canvas point with the pen's
// pressure (1.0 without a tablet). While a capture collects, mouse moves are
// pulled out of the queue into a ring of 1,024 entries (1,023 waiting at
// most; a move that finds the ring full is dropped) and handed to the editor
// in order after its call returns. A capture scrolls the view past its edges
// every 100 ms, by step(d) = (d + 2) / 3 canvas pixels per d pixels outside.
// The first click into a view that is not the active one only activates it.

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>

#include "core/com_ptr.h"
#include "core/interfaces/command_target.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/editor.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/clipboard.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/pict_data.h"
#include "core/interfaces/movie_view_site.h"
#include "core/real_point.h"
#include "platform/ui/drag_drop.h"
#include "views/key_colour_filter.h"
#include "views/movie_frame.h"
#include "views/scroll_view.h"

class QPagedPaintDevice;
class QPrinter;

namespace mosaro {
class IMovieDocument;
namespace tablet {
class TabletContext;
}
namespace ui {
class ControlTimers;
}
}  // namespace mosaro

namespace mosaro::views {

class CFrameView;

// What the view needs of the application.
class FrameViewApp {
 public:
  virtual IMovieViewSite* GetActiveMovieView() const = 0;
  virtual void SetActiveMovieView(IMovieViewSite* view) = 0;
  // A new editor of the current tool for the active document's edit mode
  // (one reference for the caller), or null.
  virtual IEditor* GetCurrentEditor() = 0;
  // The pen tablet, or null.
  virtual tablet::TabletContext* GetTablet() = 0;
  // A value of profile section "Dialog Variables".
  virtual std::int32_t GetDialogVariable(std::string_view key, std::int32_t fallback) = 0;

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

// Command ids of the view's time and zoom commands.
inline constexpr CommandId kGoToMovieEnd = 32888;
inline constexpr CommandId kGoToMovieStart = 32889;
inline constexpr CommandId kGoToNextFrame = 32890;
inline constexpr CommandId kGoToPreviousFrame = 32891;
inline constexpr CommandId kTimeBarPreviousFrame = 30059;
inline constexpr CommandId kTimeBarNextFrame = 30060;
inline constexpr CommandId kFilePrint = 57607;
inline constexpr CommandId kFilePrintPreview = 57608;
inline constexpr CommandId kFilePrintSetup = 57606;
inline constexpr CommandId kZoomIn = 30026;
inline constexpr CommandId kZoomOut = 30027;
// The view commands of the View, Time and Settings menus (view_commands.cpp).
inline constexpr CommandId kShowOnionSkin = 30022;
inline constexpr CommandId kShowGrid = 30023;
inline constexpr CommandId kShowAlpha = 30024;
inline constexpr CommandId kShowMask = 30025;
inline constexpr CommandId kSizeWindowToMovie = 30029;
inline constexpr CommandId kSnapToGrid = 30094;
inline constexpr CommandId kDefineGrid = 30095;
inline constexpr CommandId kOnionSkinSettings = 33067;
inline constexpr CommandId kEditText = 33030;
inline constexpr CommandId kPlayMovie = 32887;
inline constexpr CommandId kPlaySegment = 32892;
inline constexpr CommandId kStopPlayback = 33064;
inline constexpr CommandId kEditFirstKeyframe = 32894;
inline constexpr CommandId kEditSecondKeyframe = 32893;
inline constexpr CommandId kPreviewMotion = 30070;
inline constexpr CommandId kRenderObject = 30071;
inline constexpr CommandId kUndoCommand = 30001;
inline constexpr CommandId kHideAllControls = 30021;
inline constexpr CommandId kZoomFullScreen = 32982;

// What the view's playback and drags need of the movie document besides
// FrameViewDocument (the movie document implements it; without it a view
// neither plays nor takes part in drags of objects).
class MovieDocumentControl {
 public:
  // Plays from `from` to `to` (negative: the end) in the view; a failure
  // puts the view's time back and throws.
  virtual void StartPlayback(CFrameView* view, double from, double to) = 0;
  // The drag of an object out of one of the document's views: set while it
  // runs, with the view time it started at (-1.0 once a drop into the same
  // document took the object) and the top-left of its source rectangle
  // ((-1, -1) without one).
  virtual bool IsDragSource() const = 0;
  virtual void SetDragSource(bool flag) = 0;
  virtual double GetDragStartTime() const = 0;
  virtual void SetDragStartTime(double time) = 0;
  virtual RealPoint GetDragStartPoint() const = 0;
  virtual void SetDragStartPoint(RealPoint point) = 0;

 protected:
  ~MovieDocumentControl() = default;
};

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

// step(d) of the automatic scroll: (d + 2) / 3 for d > 0, (d - 2) / 3 else,
// truncating toward zero.
int AutoScrollStep(int d);

// The window rectangle fitted into the MDI client area (client): an edge
// past the client's right (bottom) is pulled in when more than three scroll
// bars' widths of the window stay inside; when only one direction was cut,
// the other grows by a scroll bar (up to the client's edge). True when
// anything was cut.
bool FitWindowRect(const QRect& client, const QRect& in, QRect& out);

// View > Mask: enabled while the movie holds a mask channel and the mask is
// not being painted; ticked while it is shown (with the channel) or painted.
struct MaskItemState {
  bool enabled = false;
  bool checked = false;
  friend bool operator==(const MaskItemState&, const MaskItemState&) = default;
};
MaskItemState MaskItem(bool has_mask_channel, bool shown, bool painted);

// Which pictures the display composes. While the mask is painted (the ink
// target is the mask layer) the main picture is the image layer's frame and
// the mask in progress shows over it when it is edited or shown; otherwise
// the main picture is the frame as edited (with the active object) and the
// mask layer's frame shows over it when the mask is shown.
enum class DisplaySource { kNone, kImageFrame, kEditedPicture, kMaskFrame };
struct DisplayChoice {
  DisplaySource main = DisplaySource::kNone;
  DisplaySource second = DisplaySource::kNone;
  friend bool operator==(const DisplayChoice&, const DisplayChoice&) = default;
};
DisplayChoice ChooseDisplayPictures(bool mask_painted, bool show_mask, bool editing_mask);

// How File > Print asks for the printer (false: cancelled), how Print
// Preview shows its pages (paint draws them on the printer it is given) and
// how File > Print Setup... sets the printer and page up. The defaults are
// Qt's print, preview and page set-up dialogs; tests replace them.
struct PrintServices {
  std::function<bool(QPrinter& printer, QWidget* parent)> choose;
  std::function<void(QPrinter& printer, QWidget* parent, const std::function<void(QPrinter&)>& paint)> preview;
  std::function<bool(QPrinter& printer, QWidget* parent)> setup = {};
};
// Installs the services (empty members: the defaults); answers the old ones.
PrintServices SetPrintServices(PrintServices services);
// Where the printing module (print_module.h) is: the program's module folder.
// Answers the folder set before.
std::filesystem::path SetPrintModuleFolder(const std::filesystem::path& folder);
// The printer every print of this run starts from: what Print Setup chose
// stays for the later prints and previews. Null when printing is not
// available (the printing module could not be opened; the user was told).
QPrinter* SessionPrinter();
// File > Print Setup...: the page set-up dialog on the session's printer.
void RunPrintSetup(QWidget* parent);

// The onion-skin settings a view keeps, saved and restored with it by the
// workspace; filled from the "Dialog Variables" keys OnionSkin... when the
// view is made.
struct OnionSkinSettings {
  std::int16_t specific = 0;
  std::int16_t before_enabled = 1;
  std::int16_t after_enabled = 1;
  std::int32_t before_frame = 0;
  std::int32_t after_frame = 0;
  std::int16_t lock_previous = 0;
  std::int16_t lock_next = 0;
  std::int32_t before_frames = 2;
};

// The dialogs the view commands open, installed by the dialogs' tier at
// start-up; an empty runner leaves its command doing nothing. Each answers
// true for OK.
struct ViewDialogRunners {
  // View > Define Grid...: edits the view's grid through its site.
  std::function<bool(IMovieViewSite* view)> define_grid;
  // Settings > Onionskin...: edits the view's settings in place (and may
  // show or hide its onion skin); background (in at -1) becomes the
  // background colour it picked as 0x00BBGGRR, or stays -1 for none.
  std::function<bool(CFrameView& view, OnionSkinSettings& settings, std::int32_t& background)> onion_skin;
};
// Installs the runners; answers the old ones.
ViewDialogRunners SetViewDialogRunners(ViewDialogRunners runners);

// How a drag out of a view runs (view_drop.cpp). The wait answers whether
// the pointer left the start-drag rectangle (screen pixels, right and bottom
// exclusive) before the button was released, the right button pressed or
// Escape pressed; the loop runs the platform's drag and answers its drop
// effect. Tests replace them; empty members restore the defaults.
struct DragServices {
  std::function<bool(CFrameView& view, const QRect& start_rect)> wait;
  std::function<int(CFrameView& view, DataOffer offer, int allowed_effects)> loop;
};
DragServices SetDragServices(DragServices services);
// The editors' drags of the active object go through the views
// (SetShapeDragger); done once at start-up.
void InstallViewDragger();

class CFrameView : public CWispScrollView,
                   public MovieTitleView,
                   public ui::DropTarget,
                   private IPlaybackSink {
 public:
  static constexpr int kScrollTimer = 666;
  static constexpr int kEditorTimer = 667;
  static constexpr int kRingSize = 1024;

  CFrameView(ui::Document* document, QWidget* parent);
  ~CFrameView() override;

  // The view carrying a site, or null for another site.
  static CFrameView* FromSite(IMovieViewSite* site);
  IMovieViewSite* GetSite();
  IMovieDocument* GetMovieDocument() const;
  // The document's engine, or null.
  IEditEngine* GetEngine() const;
  // The timers the view runs (window timers unless a test gives its own).
  void SetTimers(ui::ControlTimers& timers) { timers_ = &timers; }

  double GetTime() const { return time_; }
  // Sets the time as the site does (the view's time rule, a repaint).
  void SetTime(double time);
  double GetTimeBarStart() const { return time_bar_start_; }
  void SetTimeBarStart(double time) { time_bar_start_ = time; }
  std::int16_t GetThumbnailStep() const { return thumbnail_step_; }
  void SetThumbnailStep(std::int16_t step) { thumbnail_step_ = step; }

  // Zoom and layout.
  std::int16_t GetZoom() const { return zoom_; }
  std::int32_t ZoomLength(std::int32_t n) const;
  std::int32_t UnzoomLength(std::int32_t n) const;
  double ZoomValue(double v) const;
  double UnzoomValue(double v) const;
  QSize GetZoomedSize() const { return zoomed_size_; }
  QPoint GetImageOrigin() const { return image_origin_; }
  // Zooms about the active object's centre, else the image point under the
  // cursor when it is inside, else the middle of the view.
  void SetZoom(std::int16_t level);
  void SetZoomAround(std::int16_t level, double x, double y);
  // Lays the canvas out: the image centred where it is smaller than the
  // view; keep_size leaves the zoomed size and the frame alone.
  void RecalcLayout(bool keep_size);
  // Places a new movie window: beside a palette over the MDI area's corner,
  // else at the corner unless a movie window is there.
  void PlaceChildFrame();

  // The client area in image pixels, and an image point in client pixels.
  QRect ClientImageRect() const;
  QPoint ImageToClient(QPoint image) const;

  // The editor: the application's current one while this is the active
  // movie view; an old one ends with cancel. While the lock is set (the
  // sprite tool samples the screen) nothing is rebuilt.
  void RebuildEditor();
  IEditor* GetEditor() const { return editor_.get(); }
  static void SetEditorRebuildLock(bool locked);
  bool IsCaptured() const { return captured_; }
  // The modifier keys as last seen: 1 Ctrl, 2 Shift, 4 Alt.
  std::uint16_t GetModifierKeys() const { return modifier_keys_; }

  // Action 5 {"time", "timeChangeType"} for the document, through its host.
  void ChangeTime(double time, std::int16_t change_type);

  // Playback in this view: the frames arrive through the sink while the
  // timer asks the movie for them; when the range ends the document stops.
  IPlaybackSink* GetPlaybackSink() { return this; }
  void StartPlaybackTimer();
  void StopPlaybackTimer();
  // Play Movie (a second one stops), Play Segment, and Stop Playback (which
  // ends a motion preview too). The view has no editor while it plays.
  void OnPlayMovie();
  void OnPlaySegment();
  void OnStopIfPlaying();
  bool IsPlayingHere() const;
  bool IsPlayingSegment() const { return IsPlayingHere() && playing_segment_; }

  // The motion preview (Preview Motion): the active object's outline steps
  // through the segment, one frame per frame duration of the clock, on
  // timer 668; at the segment's end the outline goes and the editor comes
  // back. -1.0 while none runs.
  static constexpr int kPreviewTimer = 668;
  void StartMotionPreview();
  void StopMotionPreview();
  double GetPreviewTime() const { return preview_time_; }
  // The millisecond clock of the preview (a steady clock unless a test
  // gives its own).
  void SetClock(std::function<std::uint64_t()> clock) { clock_ = std::move(clock); }

  // View > Size Window to Movie: the movie window sized so that the view
  // shows the whole zoomed image, fitted into the MDI area; a maximized or
  // minimized window is restored first.
  void SizeWindowToMovie();
  bool IsGridShown() const { return show_grid_; }
  bool IsSnapToGrid() const { return snap_to_grid_; }

  // The keys that reach the view unhandled by the accelerators and the
  // editor: Alt+Backspace (Undo), Enter with Ctrl, Shift or Alt (Play
  // Movie, Play Segment, Preview Motion) or alone with an active object
  // (Render), Escape (Stop Playback while playing here, else Hide All
  // Controls while they are hidden), Space (Hide All Controls; with Shift
  // Zoom Full Screen), Ctrl+[ and Ctrl+] (Edit 1st and 2nd Keyframe). The
  // command is posted to the main window; false for any other key.
  bool PostKeyCommand(int key, Qt::KeyboardModifiers modifiers);

  // Drag and drop (view_drop.cpp). Points are client pixels, effects and
  // key states the platform's (ui::DropEffect, ui::KeyState). Data from
  // elsewhere paste where they drop (action 13 {"pasteX", "pasteY"}); a drop
  // from the document's own drag at the same time moves the active object
  // by a one-point "path" (action 1, with Ctrl a duplicate, 16) or floats
  // the selection by the offset (action 17).
  int OnDragEnter(const DataObject& data, int key_state, QPoint point) override;
  int OnDragOver(const DataObject& data, int key_state, QPoint point) override;
  void OnDragLeave() override;
  bool OnDrop(const DataObject& data, int effect, QPoint point) override;
  // The dragged object's size and grab offset from its descriptor; false
  // (both 0) without one.
  static bool ReadDropObjectInfo(const DataObject& data, QSize* size, QPoint* offset);
  // Picture data holding the data's picture (null when there is none).
  static ComPtr<IPictData> CreateDropFeedback(const DataObject& data, QSize size);
  // One of the four selection tools is current.
  bool IsSelectionToolCurrent() const;
  // Drags the active object (or the selection) out of the view: allowed
  // and preferred effects, the grab offset in canvas pixels, the picture
  // data (null: made here), the object's image rectangle (null: its extent),
  // the start-drag rectangle in client pixels. True when this view took the
  // object back or it moved elsewhere (the object then leaves this
  // document through action 3).
  bool DragFloatingSelection(int allowed, int preferred, QPoint grab_offset, IPictData* data,
                             const IntRect* source_rect, const QRect& drag_rect);
  IPictData* GetDropFeedback() const { return drop_feedback_.get(); }
  // The wait of a drag's start (DragServices' default).
  bool WaitForDragStart(const QRect& start_rect);

  // Every command but Play Movie stops a playback of the document first.
  bool OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) override;

  // Display flags.
  bool IsOnionSkinShown() const { return show_onion_; }
  void ShowOnionSkin(bool show);
  bool IsAlphaShown() const { return show_alpha_; }
  void ShowAlpha(bool show);
  bool IsMaskShown() const { return show_mask_; }
  void ShowMask(bool show);
  // The time range of the frames composited into the onion skin.
  void SetOnionRange(double first, double last) {
    onion_first_time_ = first;
    onion_last_time_ = last;
  }
  IntRect GetOnionDirty() const { return onion_dirty_; }
  const OnionSkinSettings& GetOnionSkinSettings() const { return onion_settings_; }
  // Takes the values; the onion cache becomes stale.
  void SetOnionSkinSettings(const OnionSkinSettings& settings) {
    onion_settings_ = settings;
    onion_before_frames_ = settings.before_frames;
    MarkOnionStale();
  }
  // Stores the current time without further effect (the workspace's setter).
  void SetViewTime(double time) { time_ = time; }
  std::int32_t GetOnionBeforeFrames() const { return onion_before_frames_; }
  // The composite of the onion frames (null until first drawn with onion skin).
  IPict* GetOnionCache() const { return onion_cache_.get(); }
  // 1 when specific frames are enabled, else the previous frames' count.
  std::int16_t OnionSkinRequested() const;
  // Brings the onion cache up to date where it is stale; true when an onion
  // frame was composited.
  bool RebuildOnionCache();

  // The display pipeline: the image rectangle area of the main picture read
  // at (sx, sy), with the onion skin, the second picture (read at (kx, ky))
  // as a tinted mask and the alpha pattern the view shows, drawn zoomed at
  // its place in the canvas, then the grid.
  void ComposeAndDraw(IntRect area, IPict* main, std::int32_t sx, std::int32_t sy, IPict* second, std::int32_t kx,
                      std::int32_t ky, ui::DeviceContext& dc);
  // A canvas rectangle of the pictures: the image pixels it touches.
  void DrawArea(const IntRect& canvas, ui::DeviceContext& dc, IPict* main, IPict* second);
  // The key colour of the onion skin: "backgroundColor" (white without one).
  KeyColour BackgroundKey() const;
  // A picture in progress drawn through the pipeline as the view shows it:
  // the image area of the picture read at (px, py).
  void DrawPictureAsDisplayed(ui::DeviceContext& dc, IPict* picture, const IntRect& area, std::int32_t px,
                              std::int32_t py);
  // What OnDraw paints over the whole window.
  QImage RenderShown();
  // Prints what OnDraw shows on one page per call (File > Print).
  void PrintView(QPagedPaintDevice& device);

  // MovieTitleView
  double CurrentTime() const override { return time_; }
  std::int32_t TimeToFrame(double time) const override;
  double MovieLength() const override;

  // ui::View
  void OnInitialUpdate() override;
  // Hint 1 updates the frame's title; 2 suspends painting, 3 resumes it.
  void OnUpdate(ui::View* sender, long hint, void* object) override;
  void OnActivateView(bool activate, ui::View* activated, ui::View* deactivated) override;

  // The mouse path (also reached from the message handlers).
  void OnButtonDown(QPoint client, std::uint16_t keys, std::int16_t double_click);
  void OnButtonUp(QPoint client, std::uint16_t keys);
  void OnMouseMoveAt(QPoint client, std::uint16_t keys);

 protected:
  void OnDraw(ui::DeviceContext& dc) override;
  ui::ColorRef BackgroundColor() const override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  class Site;
  friend class Site;

  VXFilterPtr CompositeWithOnionSkin(const IntRect& area, VXFilterPtr picture);
  VXFilterPtr CompositeMask(IPict* mask, std::int32_t kx, std::int32_t ky, VXFilterPtr picture);
  VXFilterPtr CompositeAlphaPattern(const IntRect& area, VXFilterPtr picture);
  void DrawGrid(const IntRect& area, ui::DeviceContext& dc);
  // The picture of a source at the view's time (null for none).
  ComPtr<IPict> DisplayPicture(DisplaySource source, IEditEngine& engine);
  void MarkOnionStale();
  // OnDraw's picture, border, background and editor feedback.
  void DrawDisplay(ui::DeviceContext& dc);

  FrameViewDocument* MovieDocument() const;
  FrameViewApp* App() const;
  void AddTimeCommands();
  void AddZoomCommands();
  void AddPrintCommands();
  void AddViewCommands();
  void AddPlaybackCommands();
  MovieDocumentControl* Control() const;
  // Ends the editor with cancel and drops it.
  void DropEditor();
  void Play(bool segment);
  void OnPreviewTick();
  void DrawPreviewOutline();
  bool MovieLongerThanOneFrame() const;

  // The tool-host operations.
  ui::DeviceContext* GetDrawingDC();
  void ReleaseDrawingDC();
  void SetCapture(bool on, bool collect);
  void CollectPendingMoves();
  void StartEditorTimer(std::int32_t milliseconds);
  void StopEditorTimer();
  RealPoint ClientToImage(IntPoint canvas) const;
  RealPoint ClientToImageSnapped(IntPoint canvas) const;
  IntPoint ImageToCanvas(double x, double y) const;
  IntRect ImagePixelRect(double x, double y) const;
  IntPoint ImageToCanvasCenter(double x, double y) const;
  void InvalidateExtent(IExtent* extent);
  void InvalidateCanvasRect(const IntRect& canvas);
  void InvalidateTimeRange(IKeyTrack* track, double t0, double t1);
  void SuspendTimeUpdates();
  void ResumeTimeUpdates();

  // The editor calls of the mouse path, each in its own catch frame: an
  // exception ends the capture and is reported.
  template <class Call>
  void ToEditor(Call call);
  double Pressure();
  // Hands the ring's points to the move worker while it is enabled.
  void DrainRing(std::uint16_t keys);
  void OnScrollTick();
  void UpdateModifierKeys(Qt::KeyboardModifiers modifiers);

  void ShowPlaybackFrame(IPict* frame, const MovieRect& image, const MovieRect& window) override;
  void OnPlaybackTick();

  std::unique_ptr<Site> site_;
  ui::ControlTimers* timers_;
  QTimer playback_timer_;
  double time_ = 0.0;
  double pending_time_ = -1.0;
  double time_bar_start_ = 0.0;
  std::int16_t thumbnail_step_ = 0;
  std::int16_t zoom_ = 0;
  QSize zoomed_size_;
  QPoint image_origin_;
  ComPtr<IEditor> editor_;
  bool captured_ = false;
  std::unique_ptr<ui::DeviceContext> draw_dc_;
  int draw_dc_count_ = 0;
  bool editor_timer_running_ = false;
  std::uint16_t modifier_keys_ = 0;
  // A press that only activated the view: its moves and release go nowhere.
  bool swallowing_click_ = false;
  bool show_grid_ = false;
  bool snap_to_grid_ = false;
  std::int16_t grid_x_ = 0;
  std::int16_t grid_y_ = 0;
  std::int16_t grid_width_ = 8;
  std::int16_t grid_height_ = 8;
  bool show_onion_ = false;
  bool show_alpha_ = false;
  bool show_mask_ = false;
  bool editing_mask_ = false;
  std::int32_t onion_before_frames_ = 2;
  OnionSkinSettings onion_settings_;
  double onion_first_time_ = 0.0;
  double onion_last_time_ = 0.0;
  IntRect onion_dirty_;
  ComPtr<IPict> onion_cache_;
  // The composed rows of the last scaled display, their buffer kept for the
  // next (an unscaled display is made a band at a time).
  VxScratch composed_rows_;
  // The alpha pattern's rows for one band, laid under it as it is drawn.
  VxScratch pattern_rows_;
  // The time whose frame could not be read (reported once), or NaN.
  double failed_time_ = std::numeric_limits<double>::quiet_NaN();
  bool paint_suspended_ = false;
  bool paint_skipped_ = false;
  bool playing_segment_ = false;
  double preview_time_ = -1.0;
  std::uint64_t preview_step_ms_ = 0;
  std::function<std::uint64_t()> clock_;
  // The drag over the view.
  QSize drop_size_;
  QPoint drop_offset_;
  QPoint drop_last_pos_;
  bool drop_done_ = false;
  ComPtr<IPictData> drop_feedback_;
};

}  // namespace mosaro::views
