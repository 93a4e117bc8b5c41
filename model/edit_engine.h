#pragma once
// CEditEngine: a movie document's model of where the user is: the three layers
// of the open movie, the frame geometry and timing read from the image layer,
// the current time, the segment (two keyframe times), the time mode and the
// edit scope; the layer inks paint into, the mask flag, the selection's
// rectangles per time, the floating selection's layer and the active object
// (the one drawn object still being edited). Everything that changes these
// goes through the setters, which record undo items when given a recorder
// (model/engine_undo_items.h), before the change.
//
// Times are doubles in seconds; two times are one when they differ by at most
// 1e-10, and that is the only tolerance the engine uses. The conversions go
// through the interface, so a derived engine that answers another frame
// duration gets consistent results.
//
// Life: made with its time-edit companion (model/time_edit_object.h), attached
// once (before any other operation), then as long as the document lives. The
// document is not counted (it owns the engine); the layers, the active
// object, the floating layer and the thumbnail client are. The companion goes
// first when the engine goes, and its picture cache reports its frames to the
// notifier through the document, so the document releases its engine while it
// can still answer GetHost.
//
// Operations that change what frames show tell the companion (FramesChanged
// with the action's call list, which may be null) so that views, thumbnails
// and the time bar follow and undo announces the frames again.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/action.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/real_point.h"

namespace mosaro {

class CTimeEditObject;
class DataObject;
class DrawTarget;
class IAppHost;
class IMovieDocument;
class IThumbnailClient;
class IUndoStep;

class CEditEngine : public CComObject<IEditEngine> {
 public:
  CEditEngine();
  ~CEditEngine() override;

  // Keeps the document (not counted) and the three layers. The segment then
  // covers the whole movie, the current time is frame 0, the mode is frame
  // mode; the scope and the mask flag are left alone. An image layer whose
  // frame duration is not positive is refused with CNotSupportedException
  // and nothing changes.
  void Attach(IMovieDocument* document, IAviLayer* image_layer, IAviLayer* selection_layer, IAviLayer* mask_layer);

  IMovieDocument* GetDocument() override { return document_; }
  IAviLayer* GetImageLayer() override { return image_layer_; }
  IAviLayer* GetSelectionLayer() override { return selection_layer_; }
  IAviLayer* GetMaskLayer() override { return mask_layer_; }

  // Before Attach the geometry and timing answer 0; the conversions then
  // saturate instead of dividing by a zero duration.
  std::int32_t GetFrameWidth() override;
  std::int32_t GetFrameHeight() override;
  FrameSize GetFrameSize() override;
  double GetMovieLength() override;
  double GetFrameDuration() override;

  std::int32_t TimeToFrame(double time) override;
  double FrameToTime(std::int32_t frame) override;
  double SnapTime(double time) override;
  double OffsetTimeByFrames(double time, std::int32_t frames) override;
  double AddTimes(double a, double b) override;

  double GetCurrentTime() override { return current_time_; }
  void SetCurrentTime(double time, IUndoStep* recorder) override;
  double GetSegmentStart() override { return segment_start_; }
  void SetSegmentStart(double time, IUndoStep* recorder) override;
  double GetSegmentEnd() override { return segment_end_; }
  void SetSegmentEnd(double time, IUndoStep* recorder) override;
  void MoveSegmentForward(IUndoStep* recorder) override;
  void MoveSegmentBack(IUndoStep* recorder) override;
  bool CanMoveSegmentForward() override;
  bool CanMoveSegmentBack() override;

  std::int16_t GetTimeMode() override { return time_mode_; }
  void SetTimeMode(std::int16_t mode, IUndoStep* recorder) override;
  std::int16_t UpdateScope() override;
  void SetScope(std::int16_t scope, IUndoStep* recorder) override;

  std::int16_t NewObjectNumber() override { return ++object_counter_; }
  // The last object number handed out; undo puts it back, so that a redone
  // creation gets the number later actions name.
  std::int16_t GetObjectCounter() const { return object_counter_; }
  void RestoreObjectCounter(std::int16_t counter) { object_counter_ = counter; }

  IAviLayer* ChooseInkTargetLayer() override;
  std::int32_t GetEditTargetCount() override { return active_object_ ? 2 : 1; }
  std::vector<std::int16_t> GetEditTargetNumbers() override;

  // The flag "IncludeSoundInCutCopyPaste", shared by every engine: 1 at
  // program start, set by the preferences.
  static void SetIncludeSoundInCutCopyPaste(std::int16_t flag) { include_sound_ = flag; }
  static std::int16_t GetIncludeSoundInCutCopyPaste() { return include_sound_; }

  std::int16_t GetMaskOn() override { return mask_on_; }
  // With an active object the companion hears that the whole movie changed
  // where the object is.
  void SetMaskOn(std::int16_t flag, IInterfaceList* call_list, IUndoStep* recorder);
  IKeyTrack* GetSelectionExtents() override;
  void SetSelectionExtents(IKeyTrack* track, IUndoStep* recorder) override;

  IAviLayer* GetFloatingLayer() override { return floating_layer_; }
  void SetFloatingLayer(IAviLayer* layer, IUndoStep* recorder) override;
  void ClearFloatingLayer(IUndoStep* recorder) override;
  // The floating layer's undo: the saved layer (or none) takes the present
  // one's place.
  void RestoreFloatingLayer(ComPtr<IAviLayer> layer) { floating_layer_ = std::move(layer); }

  IObjectInstance* GetActiveObject() override { return active_object_; }
  std::int16_t GetActiveObjectNumber() override;
  IShaper* GetActiveShaper() override;
  IKeyTrack* GetActiveObjectExtents() override;
  void CreateActiveObject(ISettingsTable* parameters, IUndoStep* recorder, IInterfaceList* call_list) override;
  void ClearActiveObject(IUndoStep* recorder, IInterfaceList* call_list) override;
  // The active object's undo: stores the object (or none); an object is made
  // the host's again.
  void SetActiveObject(IObjectInstance* object);
  // Gives the object's shaper the document and the object's number as its
  // host; with a call list the companion hears where the object is.
  void RefreshActiveObject(IInterfaceList* call_list);

  ITimeEdit* GetTimeEdit() override;
  ITimeEditPictures* GetTimeEditObject() override;
  CTimeEditObject& GetCompanion() { return *companion_; }

  void SetAttachedInterface(IUnknown* object) override { attached_ = ComPtr<IUnknown>::Share(object); }
  IUnknown* GetAttachedInterface() override { return attached_; }

  std::int32_t GetThumbnail(double t0, double t1, std::int32_t width, std::int32_t height, std::uint32_t value,
                            std::int32_t* out) override;
  // The thumbnail client, or null before the first thumbnail.
  IThumbnailClient* GetThumbnailClient() { return thumbnail_client_; }

  // The clipboard, paste, render and ping-pong operations of the document's
  // executors (edit_engine_clip.cpp). Each runs inside an action: recorder
  // and call list are the action's (either may be null). Long ones show the
  // progress window, whose Cancel throws the silent CUserException; other
  // failures are thrown as well, and the action's roll-back (or the closing
  // of an edit session left open) puts the movie back.

  // Puts the frames start..end on the clipboard as AVI data: image and alpha,
  // audio with "IncludeSoundInCutCopyPaste", and the selection when the
  // selection extents have a key in the range. The clip carries those keys in
  // its information channel at times within the clip (its first frame 0.0).
  // lost runs once when the clip stops being the clipboard's contents.
  void CopyRangeToStream(IUndoStep* recorder, double end, double start, std::function<void()> lost = {});
  // A new stream (one reference) of the selection's bounding rectangle over
  // the edit range (the segment in time mode, else the current frame), with
  // image, audio, alpha and selection, clipped to the selection; null when
  // the range holds no selection.
  IAviLayer* CopySelectionToStream(IUndoStep* recorder);
  // Inserts the clipboard's AVI data at the current time into the image,
  // selection and mask layers, with the sound (see the flag above), the time
  // companion told and the clip's selection keys merged in. S_OK, or the
  // failing status (no AVI data: kAviErrNoData); damaged data raise
  // MovieError.
  HRESULT PasteAviFromClipboard(IInterfaceList* call_list, IUndoStep* recorder);
  // Inserts every frame of source into target at time. A source of another
  // frame size goes frame by frame, centred (cropped when larger); one of the
  // movie's size goes channel by channel, a channel the source lacks being
  // filled (image and alpha with the host's "backgroundColor", others with
  // transparent black) where the movie has it. Joins an edit session its
  // caller holds open on target and then leaves the commit to it.
  HRESULT CopyFramesIntoLayer(IAviLayer* target, IAviLayer* source, double time, IAppHost* host,
                              IUndoStep* recorder, IInterfaceList* call_list);
  // Makes the data's shape ("Wisplet Shape") or picture the active, floating
  // object. A shape keeps its settings, moves to the engine's times and time
  // mode and, with a paste point, along its path to that point; a shape
  // that cannot be read, names no drawing tool or has a "path" that is no
  // point list fails with 60070 and changes nothing. A picture becomes a
  // "Floating Selection" object (through the change-tool and create-object
  // actions); without one, 60027; unreadable, 60026. Then tells the user
  // when the object, or its centre, lies outside the active view.
  ActionStatus PasteAsFloatingSelection(const RealPoint* paste_point, IInterfaceList* call_list, IUndoStep* recorder,
                                        IMovieDocument* document, const DataObject& data);
  // Ping-pong: appends frames n - 2 down to 1 of the n frames, in all three
  // layers, with their selection keys. Movies of 2 frames or fewer stay.
  void AppendReversedFrames(std::int32_t ignored, IUndoStep* recorder);
  // Renders the active object into the ink target layer's frames over its
  // time (its segment in time mode, the end keyframe's frame only with
  // include_end), then sets the scope to both keyframes in time mode.
  void RenderActiveObject(IUndoStep* recorder, IInterfaceList* call_list, bool include_end);

 private:
  // The thumbnail client's render callback: 1 when drawn from the image
  // layer's pending picture, -1 from the movie, 0 on failure.
  std::int32_t RenderThumbnail(DrawTarget& target, double time);
  ActionStatus PasteShape(const RealPoint* paste_point, IInterfaceList* call_list, IUndoStep* recorder,
                          IMovieDocument* document, const DataObject& data);
  ActionStatus PastePicture(IUndoStep* recorder, IMovieDocument* document, const DataObject& data);
  // Tells the user when the active object lies outside the active view.
  void CheckActiveObjectVisible(IMovieDocument* document);
  void NotifyChanged(IKeyTrack* track, double t0, double t1, IInterfaceList* call_list);

  ComPtr<CTimeEditObject> companion_;
  IMovieDocument* document_ = nullptr;
  ComPtr<IAviLayer> image_layer_;
  ComPtr<IAviLayer> selection_layer_;
  ComPtr<IAviLayer> mask_layer_;
  ComPtr<IKeyTrack> selection_extents_;
  ComPtr<IAviLayer> floating_layer_;
  ComPtr<IObjectInstance> active_object_;
  ComPtr<IUnknown> attached_;
  ComPtr<IThumbnailClient> thumbnail_client_;
  std::int32_t thumbnail_width_ = 0;
  std::int32_t thumbnail_height_ = 0;
  std::int16_t mask_on_ = 0;
  std::int16_t object_counter_ = 0;
  double current_time_ = 0.0;
  double segment_start_ = 0.0;
  double segment_end_ = 0.0;
  std::int16_t time_mode_ = kFrameMode;
  // Starts as frame scope; every way into time mode sets it to 3 first.
  std::int16_t scope_ = kScopeFrame;
  static inline std::int16_t include_sound_ = 1;
};

// A new engine with its companion (one reference, owned by the caller).
CEditEngine* CreateEditEngine();

using CEditEnginePtr = ComPtr<CEditEngine>;

}  // namespace mosaro
