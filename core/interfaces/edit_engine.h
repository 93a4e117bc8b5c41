#pragma once
// The per-document editing engine: frames, times, layers, the selection
// extents, the floating layer and the active object. The clipboard, render
// and whole-movie operations come with their issue.

#include <cstdint>
#include <vector>

#include "core/interfaces/unknown.h"

namespace mosaro {

class IAviLayer;
class IInterfaceList;
class IKeyTrack;
class IMovieDocument;
class IObjectInstance;
class ISettingsTable;
class IShaper;
class ITimeEdit;
class ITimeEditPictures;
class IUndoStep;

// A frame's width and height in pixels.
struct FrameSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend constexpr bool operator==(const FrameSize&, const FrameSize&) = default;
};

// The time mode: edits go to the current frame, or spread over the segment.
enum TimeMode : std::int16_t { kFrameMode = 0, kTimeMode = 1 };

// Which keyframes of the segment an edit in time mode touches.
enum EditScope : std::int16_t {
  kScopeFrame = 0,
  kScopeFirstKeyframe = 1,
  kScopeSecondKeyframe = 2,
  kScopeBothKeyframes = 3,
};

class IEditEngine : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("d3407a80-27e5-101b-8f22-04021c007002");

  // The document given when the movie was attached (no reference added).
  virtual IMovieDocument* GetDocument() = 0;
  // The image layer (image and alpha channels; no reference added).
  virtual IAviLayer* GetImageLayer() = 0;
  virtual IAviLayer* GetSelectionLayer() = 0;
  virtual IAviLayer* GetMaskLayer() = 0;

  // Frame geometry and timing, from the image layer. Times are seconds; two
  // times are one when they differ by at most 1e-10.
  virtual std::int32_t GetFrameWidth() = 0;
  virtual std::int32_t GetFrameHeight() = 0;
  virtual FrameSize GetFrameSize() = 0;
  // Frame count times frame duration; 0.0 without an image layer.
  virtual double GetMovieLength() = 0;
  virtual double GetFrameDuration() = 0;

  // trunc(time / frame duration + 0.5), toward zero.
  virtual std::int32_t TimeToFrame(double time) = 0;
  // frame duration x frame.
  virtual double FrameToTime(std::int32_t frame) = 0;
  // The time of the frame nearest to time.
  virtual double SnapTime(double time) = 0;
  // The time of the frame `frames` frames after the one nearest to time.
  virtual double OffsetTimeByFrames(double time, std::int32_t frames) = 0;
  // SnapTime(a + b).
  virtual double AddTimes(double a, double b) = 0;

  // The setters take the undo recorder last (null: nothing is recorded); with
  // one they add an undo item holding the old value before changing it.
  virtual double GetCurrentTime() = 0;
  // Snaps the time to a frame, writes the image layer's pending frame back
  // first and moves the application's active view along when it shows this
  // document.
  virtual void SetCurrentTime(double time, IUndoStep* recorder) = 0;
  virtual double GetSegmentStart() = 0;
  virtual void SetSegmentStart(double time, IUndoStep* recorder) = 0;
  virtual double GetSegmentEnd() = 0;
  virtual void SetSegmentEnd(double time, IUndoStep* recorder) = 0;
  // Shift the segment by its span (end - start) when the Can test allows.
  virtual void MoveSegmentForward(IUndoStep* recorder) = 0;
  virtual void MoveSegmentBack(IUndoStep* recorder) = 0;
  // Whether a shift by the segment's length in frames stays inside the movie.
  virtual bool CanMoveSegmentForward() = 0;
  virtual bool CanMoveSegmentBack() = 0;

  virtual std::int16_t GetTimeMode() = 0;
  // Entering time mode sets the scope to both keyframes.
  virtual void SetTimeMode(std::int16_t mode, IUndoStep* recorder) = 0;
  // The scope as it stands at the current time: 0 in frame mode; in time
  // mode 1 on the segment start, 2 on its end, else 3 (and 3 stays 3).
  virtual std::int16_t UpdateScope() = 0;
  virtual void SetScope(std::int16_t scope, IUndoStep* recorder) = 0;

  // 1, 2, 3, ... on each engine.
  virtual std::int16_t NewObjectNumber() = 0;

  // The layer inks paint into: the image layer for the "Sprite" tool unless
  // "spriteUseCurrentInk" is set; else the mask layer when the current ink's
  // settings say "useMaskLayer", the selection layer when they say
  // "useSelectionLayer", the image layer otherwise (no reference added).
  virtual IAviLayer* ChooseInkTargetLayer() = 0;
  // 2 with an active object, else 1.
  virtual std::int32_t GetEditTargetCount() = 0;
  // The ink target layer's number, then the active object's when there is one.
  virtual std::vector<std::int16_t> GetEditTargetNumbers() = 0;

  virtual std::int16_t GetMaskOn() = 0;
  // The key track of the selection's rectangles, made empty on first request
  // (no reference added).
  virtual IKeyTrack* GetSelectionExtents() = 0;
  virtual void SetSelectionExtents(IKeyTrack* track, IUndoStep* recorder) = 0;

  // The floating selection's layer, or null (no reference added).
  virtual IAviLayer* GetFloatingLayer() = 0;
  // Stores the layer; a layer already present is recorded for undo and
  // replaced.
  virtual void SetFloatingLayer(IAviLayer* layer, IUndoStep* recorder) = 0;
  // Records and drops the floating layer; nothing happens without one.
  virtual void ClearFloatingLayer(IUndoStep* recorder) = 0;

  // The object being edited, or null (no reference added).
  virtual IObjectInstance* GetActiveObject() = 0;
  IObjectInstance* PeekActiveObject() { return GetActiveObject(); }
  // Its number, or 0.
  virtual std::int16_t GetActiveObjectNumber() = 0;
  // Its shaper, or null (no reference added).
  virtual IShaper* GetActiveShaper() = 0;
  IShaper* GetActiveObjectShaper() { return GetActiveShaper(); }
  // A new key track of where the active object is at each view's time (one
  // reference for the caller), or null.
  virtual IKeyTrack* GetActiveObjectExtents() = 0;
  // Makes the active object from a table of action parameters whose
  // "shaper" names a registered kind; a name that is not registered raises
  // CNotSupportedException and changes nothing. Called while there is none.
  virtual void CreateActiveObject(ISettingsTable* parameters, IUndoStep* recorder, IInterfaceList* call_list) = 0;
  // Records and drops the active object (nothing happens without one). A
  // floating selection, flood fill or edge fill object takes the floating
  // layer with it.
  virtual void ClearActiveObject(IUndoStep* recorder, IInterfaceList* call_list) = 0;

  // The companion's time-edit interface and picture interface (no reference
  // added).
  virtual ITimeEdit* GetTimeEdit() = 0;
  virtual ITimeEditPictures* GetTimeEditObject() = 0;

  // An interface kept for a caller (never null; one reference kept).
  virtual void SetAttachedInterface(IUnknown* object) = 0;
  virtual IUnknown* GetAttachedInterface() = 0;

  // The thumbnail of the frames t0..t1 at width x height from the engine's
  // thumbnail client (remade when the size changes); value and times go to
  // the client unchanged. The answer, also stored through out when given, is
  // the client's, or 0 when no client could be made.
  virtual std::int32_t GetThumbnail(double t0, double t1, std::int32_t width, std::int32_t height,
                                    std::uint32_t value, std::int32_t* out) = 0;

 protected:
  ~IEditEngine() = default;
};

}  // namespace mosaro
