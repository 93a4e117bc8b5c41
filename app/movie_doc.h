#pragma once
// CMovieDoc: the document of every open movie. The rest of the program
// reaches it through IMovieDocument and its action sink (IActionHandler),
// both answered by the document's component part, whose reference count
// never ends the document: the document lives as long as its views (its
// template drops it with its last view).
//
// The document owns the movie's editing engine (with the image layer on the
// image and alpha channels, the selection layer and the mask layer over one
// movie-file layer) and its undo history; it keeps the document-wide edit
// mode, the pending progress texts of long operations, the state of a
// floating-selection drag, the view the movie plays in, and whether its data
// is on the clipboard.
//
// The action executors are in movie_doc_executors.cpp; the frame-range
// operations they use are in frame_ranges.h.

#include <cstdint>
#include <memory>
#include <string>

#include "core/color.h"
#include "core/com_ptr.h"
#include "core/interfaces/action.h"
#include "core/interfaces/clipboard.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/real_point.h"
#include "model/edit_engine.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "views/frame_view.h"
#include "views/movie_frame.h"

namespace mosaro {

class CUndoHistory;
class CWispApp;
class IActionEnvelope;
class IMovieLayer;
class ISettingsTable;

// Open modes of the first and the final open of a movie file, and the
// creation mode of new movies.
inline constexpr std::uint32_t kFirstOpenMode = 0x1000;
inline constexpr std::uint32_t kFinalOpenMode = 0x20;
inline constexpr std::uint32_t kNewMovieMode = 0x10020;

// The frames an edit covers: the segment in time mode, the current frame in
// frame mode.
struct EditRange {
  double start;
  double end;
  bool time_mode;
};
EditRange GetEditRange(IEditEngine* engine);
// One of the four selection tools.
bool IsSelectionTool(const std::string& name);

class CMovieDoc : public ui::Document,
                  public views::MoviePlayback,
                  public views::FrameViewDocument,
                  public views::MovieDocumentControl {
 public:
  explicit CMovieDoc(CWispApp& app);
  ~CMovieDoc() override;
  CMovieDoc(const CMovieDoc&) = delete;
  CMovieDoc& operator=(const CMovieDoc&) = delete;

  // The document behind a movie-document interface made by this class, or null.
  static CMovieDoc* FromInterface(IMovieDocument* document);

  // ui::Document. Opening reads the file into three layers (keying its
  // colours first when the preference asks and the movie has no alpha); a
  // failure is reported and answers false. SaveModified asks before closing:
  // first what becomes of an object still floating (SettleActiveObject),
  // then whether to save the changes, naming the document. Closing logs,
  // clears an active object left over and closes the windows.
  bool OnOpenDocument(const std::string& path) override;
  // File > New: the New Movie dialog, then the new movie; false when
  // cancelled. Saving writes the movie or the mask file (save_movie.h).
  bool OnNewDocument() override;
  bool OnSaveDocument(const std::string& path) override;
  void OnCloseDocument() override;
  bool SaveModified() override;

  IMovieDocument* GetInterface();
  // The engine, null before a movie is attached (no reference added).
  CEditEngine* GetEngine() const { return engine_.get(); }
  CUndoHistory* GetUndoHistory() const { return history_.get(); }
  ISettingsTable* GetDocumentSettings() const { return settings_.get(); }
  CWispApp& App() const { return app_; }
  std::int16_t GetDocumentNumber() const { return number_; }

  // views::FrameViewDocument
  IMovieDocument* GetMovieInterface() override { return GetInterface(); }
  FrameSize GetFrameSize() const override { return frame_size_; }
  // Hands the distinct times of the document's movie views to the time-edit
  // companion as the times worth caching.
  void SetViewedTimes() override;
  views::FrameViewApp& GetViewApp() override;

  // views::MoviePlayback: the view the movie plays in, or null.
  ui::View* GetPlayingView() const override { return playing_view_; }
  // Plays the movie from `from` to `to` (negative: to the end) in the view.
  void StartPlayback(views::CFrameView* view, double from, double to) override;
  // Stops playback and moves the document to where it stopped (action 5).
  void StopPlayback() override;
  // The index-th movie view of the document from 0, or null.
  views::CFrameView* GetViewAt(int index) const;

  // The floating-selection drag.
  bool IsDragSource() const override { return drag_source_; }
  void SetDragSource(bool flag) override { drag_source_ = flag; }
  RealPoint GetDragStartPoint() const override { return drag_start_point_; }
  void SetDragStartPoint(RealPoint point) override { drag_start_point_ = point; }
  double GetDragStartTime() const override { return drag_start_time_; }
  void SetDragStartTime(double time) override { drag_start_time_ = time; }

  std::string GetEditMode();
  // Floats a selection of a selection tool first; records the previous mode
  // with a recorder; the active movie view rebuilds its editor.
  void SetEditMode(const std::string& mode, IUndoStep* recorder);
  bool GetPendingProgressText(int& caption, int& message) const;
  void SetPendingProgressText(int caption, int message);

  // Gives the document the movie (the movie layer keeps its own reference
  // count; the document takes one): the modified flag is cleared. False when
  // the class library's new-document step refuses.
  bool AttachMovie(IMovieLayer* movie);
  // A new in-memory movie of the background colour, attached.
  void CreateNewMovie(std::int32_t width, std::int32_t height, std::int32_t frame_count, double frame_duration);
  // A new document of the template, with a frame, showing the movie under
  // the title; marked modified (never saved). 61700 and a silent user
  // exception when the template makes no document or frame.
  static CMovieDoc* OpenMovieInNewDocument(ui::DocTemplate& doc_template, IMovieLayer* movie,
                                           const std::string& title);

  // An object still floating is not in the frames a save writes nor kept by
  // a close: before either, its document's window comes forward and the
  // auto-render prompt offers Render Object or Delete Object. True when
  // nothing floats any more; false on Cancel (or a render that failed),
  // which ends the command.
  bool SettleActiveObject();

  // Saves the document to path (and the macro file beside it when asked):
  // the save worker of the File menu. False when it failed or was cancelled.
  bool DoSaveMovie(const std::string& path, bool save_macro);
  // Gives a sound-only movie a picture channel; false when it could not.
  bool AddVideoToSound(ComPtr<IMovieLayer>& movie);
  // A new, empty undo history in place of the old one (after a movie save).
  void ReplaceUndoHistory();

  // The action sink: the document's executors, then the current shaper's
  // handler.
  ActionStatus ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  // The document's executors by action code; 0 for codes it does not handle.
  ActionStatus DispatchAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);

  // The registered clipboard formats, made by the first document.
  static ClipFormat GetShapeClipFormat() { return shape_format_; }
  static ClipFormat GetAviLayerClipFormat() { return avi_layer_format_; }
  static ClipFormat GetObjectDescriptorClipFormat() { return descriptor_format_; }
  // The document whose data is on the clipboard, or null.
  static CMovieDoc* GetClipboardOwner() { return clipboard_owner_; }
  static void SetClipboardOwner(CMovieDoc* document) { clipboard_owner_ = document; }

 private:
  class Part;
  friend class Part;

  // Makes the engine over the movie and attaches its three layers.
  void MakeEngine(IMovieLayer* movie);
  // Save, Save As, Save All, Create Cropped, Create Resized
  // (movie_doc_save.cpp).
  void AddFileCommands();
  // The commands on the movie and their update rules (movie_doc_commands.cpp).
  void AddEditingCommands();

  // The executors (movie_doc_executors.cpp).
  ActionStatus ExecChangeSetting(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecChangeTime(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecChangeSegment(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecChangeTimeMode(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecChangeScope(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecChangeEditMode(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecCloneFrames(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  // Without an active object: the frames of the edit range go.
  ActionStatus ExecDelete(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecDeleteFrames(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  // Without an active object: the frames of the edit range get the
  // background colour.
  ActionStatus ExecClear(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecSetFrameCount(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecStretchFrameCount(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecPingPong(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecFadeSegment(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecSetPlaybackSpeed(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  // Cut, Copy and Paste (movie_doc_clipboard.cpp).
  ActionStatus ExecCut(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecCopy(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecPaste(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  // Runs the action through the active object's shaper first; 0 when it has
  // none or does not handle it.
  ActionStatus RunThroughActiveShaper(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  // The same through the host's current shaper.
  ActionStatus RunThroughCurrentShaper(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  // The current tool is a selection tool and the selection has a key in the
  // edit range.
  bool SelectionKeysInRange();
  // The object executors (movie_doc_objects.cpp).
  ActionStatus ExecCreateObject(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecRenderObject(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecDuplicateObject(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecReverseKeyframes(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecKeyframesToCurrentFrame(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecRenderAndAdvance(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecRenderAndStay(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  // Delete (3) and Clear (9) of the active object.
  ActionStatus DeleteActiveObject(IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ClearActiveObject(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  // The mask, selection and channel executors (movie_doc_channels.cpp):
  // codes 27 to 40, 42, 46 to 53 and 56 by the operation each runs.
  ActionStatus ExecChannel(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecLoadMask(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecApplyInk(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  // Shows or hides the mask in the active view when it shows this document.
  void ShowMaskInActiveView(bool on);
  // The selection executors change to "Marquee Selection" first unless a
  // selection tool is current.
  void SelectionToolFirst();
  // Moves the segment on after a render and advance or stay.
  void AdvanceSegment();
  // The envelope of the kind the active object's "shaper" names, or null.
  ComPtr<IActionEnvelope> GetActiveObjectEnvelope();

 public:
  // Moves the current time and the segment before the frames start..end
  // go (range: the segment in time mode or frames cut off the end, else the
  // current frame in frame mode), as nested actions.
  void AdjustTimesForDeletion(double start, double end, bool range);
  // Back to frame mode when one frame is left.
  void FrameModeIfSingleFrame();
  // The background colour setting (white when it is missing).
  RGBAColor BackgroundColor();

 private:
  // An action 1 for the active object with a copy of the action's
  // parameters, so that the object follows a time or segment change.
  ActionStatus FollowWithActiveObject(IAction* action);

  CWispApp& app_;
  std::unique_ptr<Part> part_;
  FrameSize frame_size_{1, 1};
  ComPtr<CEditEngine> engine_;
  std::int16_t number_;
  double drag_start_time_ = -1.0;
  RealPoint drag_start_point_{666.0, 666.0};
  bool drag_source_ = false;
  views::CFrameView* playing_view_ = nullptr;
  std::string edit_mode_ = "modify";
  std::unique_ptr<CUndoHistory> history_;
  ComPtr<ISettingsTable> settings_;
  int pending_caption_ = -1;
  int pending_message_ = -1;

  static inline ClipFormat shape_format_ = 0;
  static inline ClipFormat avi_layer_format_ = 0;
  static inline ClipFormat descriptor_format_ = 0;
  static inline CMovieDoc* clipboard_owner_ = nullptr;
  static inline std::int16_t counter_ = 0;
};

// How the movie templates make their documents (CMovieDoc), frames
// (CWispFrame) and views (CFrameView).
ui::DocTemplate::Factories MovieDocumentClasses(CWispApp& app);

}  // namespace mosaro
