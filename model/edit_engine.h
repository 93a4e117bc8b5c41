#pragma once
// CEditEngine: a movie document's model of where the user is: the three layers
// of the open movie, the frame geometry and timing read from the image layer,
// the current time, the segment (two keyframe times), the time mode and the
// edit scope. Everything that changes these goes through the setters, which
// record undo items when given a recorder (model/engine_undo_items.h).
//
// Times are doubles in seconds; two times are one when they differ by at most
// 1e-10, and that is the only tolerance the engine uses. The conversions go
// through the interface, so a derived engine that answers another frame
// duration gets consistent results.
//
// Life: made with its time-edit companion by the document, attached once
// (before any other operation), then as long as the document lives. The
// document is not counted (it owns the engine); the layers are.
//
// The active-object operations of IEditEngine (GetActiveObject and the ones
// after it) belong with the layer and object operations and are not answered
// here; SetCurrentTime asks GetActiveObject through the interface.

#include <cstdint>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"

namespace mosaro {

class IMovieDocument;
class IUndoStep;

class CEditEngine : public CComObject<IEditEngine> {
 public:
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

 private:
  IMovieDocument* document_ = nullptr;
  ComPtr<IAviLayer> image_layer_;
  ComPtr<IAviLayer> selection_layer_;
  ComPtr<IAviLayer> mask_layer_;
  std::int16_t object_counter_ = 0;
  double current_time_ = 0.0;
  double segment_start_ = 0.0;
  double segment_end_ = 0.0;
  std::int16_t time_mode_ = kFrameMode;
  // Starts as frame scope; every way into time mode sets it to 3 first.
  std::int16_t scope_ = kScopeFrame;
};

}  // namespace mosaro
