/*
 * Stands in for a movie document so that code working on one can run without real movies. The
 * document holds the engine and the engine holds the image layer, from which it takes frame size
 * and movie length; the way back to the document is a plain pointer. ComPtr fields keep a
 * reference, while objects behind plain pointer fields must be kept alive by the test. Simple
 * getters hand out the stored pointer without a new reference, whereas objects made for the call
 * belong to the caller.
 */
#pragma once
// Doubles of a movie document and what hangs off it: the editing engine, its
// active object, its image layer and key tracks. Fields are public so tests
// can set the state the road reads and look at what it changed.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/real_math.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/shaper.h"

namespace mosaro::test {

// A key track known by its label; a union is labelled "a+b". It holds no
// keys: the other operations answer as an empty track does.
class RecordingKeyTrack : public CComObject<IKeyTrack> {
 public:
  explicit RecordingKeyTrack(std::string label) : label(std::move(label)) {}
  // The one operation that changes the label, so a label shows which tracks were united and in
  // what order.
  IKeyTrack* UnionedWith(IKeyTrack* other) override;
  std::string label;

  double GetFirstKeyTime() override { return 0.0; }
  double GetLastKeyTime() override { return 0.0; }
  void RemoveAllKeys() override {}
  std::int32_t GetKeyCount() override { return 0; }
  std::vector<double> GetKeyTimes() override { return {}; }
  void SetSingleKey(IExtent*, double) override {}
  // Null at whatever time is asked, since no key gives a value.
  IExtent* GetValueAt(double) override { return nullptr; }
  // The other track leaves no trace: "a" intersected with "b" is still labelled "a". The copying
  // and cutting operations below keep the label in the same way.
  IKeyTrack* IntersectedWith(IKeyTrack*) override { return Labelled(); }
  IKeyTrack* Clone() override { return Labelled(); }
  IKeyTrack* WithoutKeyAt(double) override { return Labelled(); }
  IKeyTrack* RepeatRange(double, double, std::int32_t, double) override { return Labelled(); }
  IKeyTrack* CutRange(double, double, double, bool) override { return Labelled(); }
  IKeyTrack* InsertGap(double, double) override { return Labelled(); }
  // Makes a new extent at each call and not null, so a caller can use the result without a check.
  IExtent* GetTotalExtent() override;
  IExtent* GetExtentInRange(double, double) override { return GetTotalExtent(); }
  bool HasKeysInRange(double, double) override { return false; }
  double GetNextKey(Cursor& cursor, IExtent** value) override;
  // The operations that take a cursor set it to -1, the same value FindNearestPosition returns, so
  // a caller's loop finds no position to go on from.
  void SetExtentAt(Cursor& cursor, double, IExtent*) override { cursor = -1; }
  void SetRectAt(Cursor& cursor, double, const IntRect&) override { cursor = -1; }
  void UnionExtentAt(Cursor& cursor, double, IExtent*) override { cursor = -1; }
  void UnionRectAt(Cursor& cursor, double, const IntRect&) override { cursor = -1; }
  void RemoveKeyAt(Cursor& cursor, double) override { cursor = -1; }
  void IntersectRectAt(Cursor& cursor, double, const IntRect&) override { cursor = -1; }
  // The range and whole-track edits do nothing; a test cannot see from the track that they were
  // called.
  void SetExtentOverRange(double, double, double, IExtent*) override {}
  void SetRectOverRange(double, double, double, const IntRect&) override {}
  void UnionExtentOverRange(double, double, double, IExtent*) override {}
  void UnionRectOverRange(double, double, double, const IntRect&) override {}
  void IntersectExtentOverRange(double, double, double, IExtent*) override {}
  void IntersectRectOverRange(double, double, double, const IntRect&) override {}
  void UnionWithTrack(IKeyTrack*) override {}
  void IntersectWithTrack(IKeyTrack*) override {}
  Cursor FindNearestPosition(double) override { return -1; }

 private:
  // A new object each time, so the caller can release the result without affecting this track.
  IKeyTrack* Labelled() { return NewComObject<RecordingKeyTrack>(label); }
};

// The label of a track made by RecordingKeyTrack, "" for null.
std::string TrackLabel(IKeyTrack* track);

// Holds an empty settings table from construction on, so GetSettings() is not null even before
// Init. Init then replaces all four fields, and a null table or shaper passed to it is what the
// getters return afterwards.
class RecordingObjectInstance : public CComObject<IObjectInstance> {
 public:
  RecordingObjectInstance();
  // The table is shared, not copied: what the test later changes in it shows up through
  // GetSettings().
  void Init(ISettingsTable* table, std::int16_t value, IShaper* object_shaper, IMovieDocument* owner) override;
  ISettingsTable* GetSettings() override { return settings.get(); }
  std::int16_t GetNumber() override { return number; }
  IShaper* GetShaper() override { return shaper.get(); }
  ComPtr<ISettingsTable> settings;
  std::int16_t number = 0;
  ComPtr<IShaper> shaper;
  // No reference is held, so the document has to outlive its use here.
  IMovieDocument* document = nullptr;
};

// A movie of a given size, frame count and frame duration that records
// every write-back of its pending frame.
class RecordingAviLayer : public CComObject<IAviLayer> {
 public:
  // One write-back. The recorder is kept as a plain pointer to compare with the expected undo
  // step; it does not keep that step alive.
  struct Commit {
    double time;
    IUndoStep* recorder;
  };

  RecordingAviLayer() = default;
  // Sets the geometry alone; the picture, reader and number keep their defaults.
  RecordingAviLayer(std::int32_t width, std::int32_t height, std::int32_t frames, double frame_duration)
      : width(width), height(height), frames(frames), frame_duration(frame_duration) {}

  // Only the geometry and the write-back are answered; writes do nothing.
  void Init(IMovieLayer*, std::uint16_t, std::int16_t, IMovieDocument*, bool) override {}
  IMovieLayer* GetMovieLayer() override { return movie_layer; }
  // Frames put here are dropped, so cached_picture and the frame count change only when the test
  // sets them.
  void PutFrame(IPict*, IExtent*, double, IUndoStep*, bool) override {}
  void PutFrameMasked(IPict*, IExtent*, double, bool, IAviLayer*, IUndoStep*, bool) override {}
  void InsertFrames(IPict*, double, std::int32_t, IUndoStep*) override {}
  void DuplicateFrames(double, double, double, IUndoStep*, std::int32_t) override {}
  void RemoveFrames(double, double, IUndoStep*) override {}
  ILayerEditSession* GetEditSession() override { return nullptr; }
  std::int16_t GetNumber() override { return number; }
  std::uint16_t GetChannelMask() override { return 0; }
  ITimeEdit* GetFrameReader() override { return frame_reader; }
  // A new reference to cached_picture when cached_time is the time.
  IPict* GetCachedFrameAt(double time) override;
  // A flag of its own: GetCachedFrameAt does not look at it, so a test that needs both answers
  // sets cached_frame as well as cached_picture and cached_time.
  bool HasCachedFrame() override { return cached_frame; }
  std::int32_t GetWidth() override { return width; }
  std::int32_t GetHeight() override { return height; }
  // Computed from the fields at each call: the default 10 frames of 0.1 s give 1.0 s.
  double GetLength() override { return frames * frame_duration; }
  double GetFrameDuration() override { return frame_duration; }
  void CommitCachedFrame(double time, IUndoStep* recorder) override {
    // The entry is stored before the callback runs, so on_commit already finds its own write-back
    // at the end of commits. Neither step clears cached_frame.
    commits.push_back({time, recorder});
    if (on_commit) on_commit(recorder);
  }

  IMovieLayer* movie_layer = nullptr;
  std::int16_t number = 0;
  ITimeEdit* frame_reader = nullptr;
  bool cached_frame = false;
  ComPtr<IPict> cached_picture;
  double cached_time = 0.0;
  std::int32_t width = 320;
  std::int32_t height = 240;
  std::int32_t frames = 10;
  double frame_duration = 0.1;
  std::vector<Commit> commits;
  // Runs inside each write-back, to look at the state at that moment.
  std::function<void(IUndoStep*)> on_commit;
};

// Answers from its public fields, with time arithmetic that works on whole frames. Many setters
// keep just the value and ignore the undo step, and several edits do nothing, so a test prepares
// layers, extents and the active object through the fields or SetActiveObject.
class RecordingEditEngine : public CComObject<IEditEngine> {
 public:
  RecordingEditEngine();
  IMovieDocument* GetDocument() override { return document; }
  IAviLayer* GetImageLayer() override { return image_layer.get(); }
  IAviLayer* GetSelectionLayer() override { return selection_layer.get(); }
  IAviLayer* GetMaskLayer() override { return nullptr; }
  // Read from the layer at each call, so changing image_layer->width or height in a test takes
  // effect at once.
  std::int32_t GetFrameWidth() override { return image_layer->width; }
  std::int32_t GetFrameHeight() override { return image_layer->height; }
  FrameSize GetFrameSize() override { return {GetFrameWidth(), GetFrameHeight()}; }
  double GetMovieLength() override { return image_layer->GetLength(); }
  // This duration belongs to the engine and is separate from the layer's, which GetMovieLength
  // uses. A test that changes one has to change the other for length and frame numbers to agree.
  double GetFrameDuration() override { return frame_duration; }
  // Saturated as the engine's (times of damaged records).
  std::int32_t TimeToFrame(double time) override { return TruncateTo<std::int32_t>(time / frame_duration + 0.5); }
  double FrameToTime(std::int32_t frame) override { return frame * frame_duration; }
  // Rounds to the nearest frame: 0.27 s becomes 2.7 + 0.5, truncated to frame 3, and so 0.3 s.
  double SnapTime(double time) override { return FrameToTime(TimeToFrame(time)); }
  // Snaps first and then moves by whole frames: 0.27 s moved by 2 is frame 5, or 0.5 s. The result
  // is not held within the movie's length.
  double OffsetTimeByFrames(double time, std::int32_t frames) override {
    return FrameToTime(TimeToFrame(time) + frames);
  }
  // The sum is snapped, not its terms: 0.14 + 0.14 gives 0.28 and so 0.3, where snapping each term
  // first would give 0.2.
  double AddTimes(double a, double b) override { return SnapTime(a + b); }
  // The setters store the value and record nothing.
  double GetCurrentTime() override { return current_time; }
  void SetCurrentTime(double time, IUndoStep*) override { current_time = time; }
  double GetSegmentStart() override { return segment_start; }
  void SetSegmentStart(double time, IUndoStep*) override { segment_start = time; }
  double GetSegmentEnd() override { return segment_end; }
  void SetSegmentEnd(double time, IUndoStep*) override { segment_end = time; }
  void MoveSegmentForward(IUndoStep*) override {}
  void MoveSegmentBack(IUndoStep*) override {}
  bool CanMoveSegmentForward() override { return false; }
  bool CanMoveSegmentBack() override { return false; }
  std::int16_t GetTimeMode() override { return time_mode; }
  void SetTimeMode(std::int16_t mode, IUndoStep*) override { time_mode = mode; }
  // Returns the stored scope as it is; nothing is worked out anew.
  std::int16_t UpdateScope() override { return scope; }
  void SetScope(std::int16_t value, IUndoStep*) override { scope = value; }
  // Counts up before returning, so the first number is 1 and each call uses one up.
  std::int16_t NewObjectNumber() override { return ++object_counter; }
  // The image layer is the target even when a floating layer or an active object is set.
  IAviLayer* ChooseInkTargetLayer() override { return image_layer.get(); }
  std::int32_t GetEditTargetCount() override { return active_object ? 2 : 1; }
  std::vector<std::int16_t> GetEditTargetNumbers() override { return {}; }
  std::int16_t GetMaskOn() override { return 0; }
  IKeyTrack* GetSelectionExtents() override { return selection_extents.get(); }
  // The value is dropped, so GetSelectionExtents goes on answering with what the test put into
  // selection_extents.
  void SetSelectionExtents(IKeyTrack*, IUndoStep*) override {}
  IAviLayer* GetFloatingLayer() override { return floating_layer.get(); }
  // Setting and clearing leave floating_layer as the test set it.
  void SetFloatingLayer(IAviLayer*, IUndoStep*) override {}
  void ClearFloatingLayer(IUndoStep*) override {}
  IObjectInstance* GetActiveObject() override { return active_object.get(); }
  // Comes from the engine's own field, not from the instance's number, and is 0 without an active
  // object.
  std::int16_t GetActiveObjectNumber() override { return active_object ? active_object_number : 0; }
  // Stays null until the active object's Init was given a shaper, as a fresh instance has none.
  IShaper* GetActiveShaper() override { return active_object ? active_object->GetShaper() : nullptr; }
  // A new track labelled extents_label while there is an active object.
  IKeyTrack* GetActiveObjectExtents() override;
  // Makes nothing, unlike ClearActiveObject, which does drop the object. Tests call
  // SetActiveObject to get one.
  void CreateActiveObject(ISettingsTable*, IUndoStep*, IInterfaceList*) override {}
  void ClearActiveObject(IUndoStep*, IInterfaceList*) override { active_object = nullptr; }
  ITimeEdit* GetTimeEdit() override { return time_edit; }
  ITimeEditPictures* GetTimeEditObject() override { return nullptr; }
  void SetAttachedInterface(IUnknown*) override {}
  IUnknown* GetAttachedInterface() override { return nullptr; }
  std::int32_t GetThumbnail(double, double, std::int32_t, std::int32_t, std::uint32_t, std::int32_t*) override {
    return 0;
  }

  // Gives the engine an active object (numbered 7); false takes it away.
  void SetActiveObject(bool present);

  IMovieDocument* document = nullptr;
  ITimeEdit* time_edit = nullptr;
  // Made by the constructor. The size and length getters use it unchecked, so a test may swap it
  // for another layer but must not empty it.
  ComPtr<RecordingAviLayer> image_layer;
  // What GetFloatingLayer answers (none until a test sets it).
  ComPtr<IAviLayer> floating_layer;
  ComPtr<RecordingObjectInstance> active_object;
  // What GetSelectionExtents answers (null until a test sets it).
  ComPtr<IKeyTrack> selection_extents;
  // None unless a test sets one.
  ComPtr<IAviLayer> selection_layer;
  std::int16_t active_object_number = 7;
  double frame_duration = 0.1;
  // Gives the extents a name to look for in unions, such as "a+object".
  std::string extents_label = "object";
  double current_time = 0.0;
  double segment_start = 0.0;
  double segment_end = 0.0;
  std::int16_t time_mode = 0;
  std::int16_t scope = 0;
  std::int16_t object_counter = 0;
};

// Owns the engine double and stores what its setters are given. Views, host and history are plain
// pointers supplied by the test.
class RecordingMovieDocument : public CComObject<IMovieDocument> {
 public:
  // With an engine unless told otherwise.
  explicit RecordingMovieDocument(std::string title, std::string path = {}, bool with_engine = true);
  // Null when the document was built with with_engine false.
  IEditEngine* GetEditEngine() override { return engine.get(); }
  IAppHost* GetHost() override { return host; }
  IMovieViewSite* GetActiveViewSite() override { return active_view; }
  std::int16_t GetDocumentNumber() override { return number; }
  double GetDragStartTime() override { return drag_start_time; }
  // Returns a copy of the list, so a caller can walk it while the test's own list changes.
  std::vector<IMovieViewSite*> GetViewSites() override { return views; }
  std::string GetEditMode() override { return edit_mode; }
  // The mode changes at once and the undo step is not used, so no undo record arises here.
  void SetEditMode(const std::string& mode, IUndoStep*) override { edit_mode = mode; }
  // Counts the calls and drops the arguments, so the sender and the hint cannot be checked
  // afterwards.
  void UpdateAllViews(IMovieViewSite*, std::int32_t, IUnknown*) override { ++views_updated; }
  ISettingsTable* GetDocumentSettings() override { return nullptr; }
  bool GetPendingProgressText(int& caption, int& message) override;
  void SetPendingProgressText(int caption, int message) override;
  CUndoHistory* GetUndoHistory() override { return history; }
  std::string GetPathName() override { return path; }
  std::string GetTitle() override { return title; }
  bool IsModified() override { return modified; }
  void SetModifiedFlag(bool value) override { modified = value; }

  std::string title;
  std::string path;
  ComPtr<RecordingEditEngine> engine;
  IAppHost* host = nullptr;
  IMovieViewSite* active_view = nullptr;
  std::vector<IMovieViewSite*> views;
  int views_updated = 0;
  std::int16_t number = 1;
  double drag_start_time = -1.0;
  std::string edit_mode = "modify";
  // Owned by the test; the document only hands it out.
  CUndoHistory* history = nullptr;
  bool modified = false;
  // -1 in both fields means that no text is pending; one of them set is enough for
  // GetPendingProgressText to return true.
  int pending_caption = -1;
  int pending_message = -1;
  // The arguments of each SetPendingProgressText call in order, including those that did not
  // change the pending text.
  std::vector<std::pair<int, int>> pending_calls;
};

// A document double over a given engine (a real one, for code above the
// model); no reference is kept.
class EngineMovieDocument : public RecordingMovieDocument {
 public:
  using RecordingMovieDocument::RecordingMovieDocument;
  // Callers that go through the interface get real_engine, null until the test sets it. The
  // inherited engine field is a separate double, and changes to it do not reach them.
  IEditEngine* GetEditEngine() override { return real_engine; }
  IEditEngine* real_engine = nullptr;
};

}  // namespace mosaro::test
