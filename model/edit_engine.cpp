#include "model/edit_engine.h"

#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/undo_item.h"
#include "core/real_math.h"
#include "model/engine_undo_items.h"

namespace mosaro {
namespace {

constexpr double kEps = kRealTolerance;

// Makes the item and hands it to the recorder, when there is one. The item is
// made before the caller changes anything, so a failed allocation leaves the
// value as it was.
template <class Item, class... Args>
void Record(IUndoStep* recorder, Args&&... args) {
  if (!recorder) return;
  ComPtr<IUndoItem> item(NewComObject<Item>(std::forward<Args>(args)...));
  recorder->AddItem(item);
}

}  // namespace

void CEditEngine::Attach(IMovieDocument* document, IAviLayer* image_layer, IAviLayer* selection_layer,
                         IAviLayer* mask_layer) {
  // Every time conversion divides by the frame duration.
  if (!image_layer || !(image_layer->GetFrameDuration() > 0.0)) {
    throw CNotSupportedException("the movie's frame duration is not positive");
  }
  document_ = document;
  image_layer_ = ComPtr<IAviLayer>::Share(image_layer);
  selection_layer_ = ComPtr<IAviLayer>::Share(selection_layer);
  mask_layer_ = ComPtr<IAviLayer>::Share(mask_layer);
  current_time_ = 0.0;
  segment_start_ = 0.0;
  segment_end_ = GetMovieLength() - GetFrameDuration();
  time_mode_ = kFrameMode;
}

std::int32_t CEditEngine::GetFrameWidth() { return image_layer_ ? image_layer_->GetWidth() : 0; }

std::int32_t CEditEngine::GetFrameHeight() { return image_layer_ ? image_layer_->GetHeight() : 0; }

FrameSize CEditEngine::GetFrameSize() { return {GetFrameWidth(), GetFrameHeight()}; }

double CEditEngine::GetMovieLength() { return image_layer_ ? image_layer_->GetLength() : 0.0; }

double CEditEngine::GetFrameDuration() { return image_layer_ ? image_layer_->GetFrameDuration() : 0.0; }

std::int32_t CEditEngine::TimeToFrame(double time) {
  // In floating point, so a quotient that lands just below a half rounds down.
  return TruncateTo<std::int32_t>(time / GetFrameDuration() + 0.5);
}

double CEditEngine::FrameToTime(std::int32_t frame) { return GetFrameDuration() * frame; }

double CEditEngine::SnapTime(double time) { return FrameToTime(TimeToFrame(time)); }

double CEditEngine::OffsetTimeByFrames(double time, std::int32_t frames) {
  const std::int64_t frame = std::int64_t{TimeToFrame(time)} + frames;
  return FrameToTime(TruncateTo<std::int32_t>(static_cast<double>(frame)));
}

double CEditEngine::AddTimes(double a, double b) { return SnapTime(a + b); }

void CEditEngine::SetCurrentTime(double time, IUndoStep* recorder) {
  const double t = SnapTime(time);
  // The frame being edited is written back before the time moves away from it.
  image_layer_->CommitCachedFrame(current_time_, recorder);
  Record<CCurrentTimeUndo>(recorder, this, current_time_);
  if (!NearlyEqual(t, current_time_, kEps) && GetActiveObject()) {
    if (NearlyEqual(t, segment_start_, kEps)) {
      scope_ = kScopeFirstKeyframe;
    } else if (NearlyEqual(t, segment_end_, kEps)) {
      scope_ = kScopeSecondKeyframe;
    } else {
      scope_ = kScopeBothKeyframes;
    }
  }
  current_time_ = t;
  // The active view follows when it shows this document.
  if (!document_) return;
  IAppHost* host = document_->GetHost();
  if (!host || host->GetActiveMovieContext() != document_) return;
  IMovieViewSite* view = document_->GetActiveViewSite();
  if (view && !NearlyEqual(view->GetCurrentTime(), t, kEps)) view->SetCurrentTime(t);
}

// A bound that moves leaves the scope at both keyframes: the segment executor
// sets both bounds in turn and relies on neither to pick a single keyframe.
void CEditEngine::SetSegmentStart(double time, IUndoStep* recorder) {
  Record<CSegmentStartUndo>(recorder, this, segment_start_);
  if (!NearlyEqual(time, segment_start_, kEps)) scope_ = kScopeBothKeyframes;
  segment_start_ = SnapTime(time);
}

void CEditEngine::SetSegmentEnd(double time, IUndoStep* recorder) {
  Record<CSegmentEndUndo>(recorder, this, segment_end_);
  if (!NearlyEqual(time, segment_end_, kEps)) scope_ = kScopeBothKeyframes;
  segment_end_ = SnapTime(time);
}

bool CEditEngine::CanMoveSegmentForward() {
  const double d = GetFrameDuration();
  const double span = segment_end_ - segment_start_;
  return RealLessOrEqual(segment_end_ + span + d, GetMovieLength() - d, kEps);
}

bool CEditEngine::CanMoveSegmentBack() {
  const double d = GetFrameDuration();
  const double span = segment_end_ - segment_start_;
  return RealGreaterOrEqual(segment_start_ - (span + d), 0.0, kEps);
}

// The moves shift by the span, not by the segment's length in frames, so the
// old end frame becomes the new start frame.
void CEditEngine::MoveSegmentForward(IUndoStep* recorder) {
  if (!CanMoveSegmentForward()) return;
  const double start = segment_start_;
  const double span = segment_end_ - start;
  SetSegmentEnd(segment_end_ + span, recorder);
  SetSegmentStart(start + span, recorder);
}

void CEditEngine::MoveSegmentBack(IUndoStep* recorder) {
  if (!CanMoveSegmentBack()) return;
  const double start = segment_start_;
  const double span = segment_end_ - start;
  SetSegmentEnd(segment_end_ - span, recorder);
  SetSegmentStart(start - span, recorder);
}

void CEditEngine::SetTimeMode(std::int16_t mode, IUndoStep* recorder) {
  image_layer_->CommitCachedFrame(current_time_, recorder);
  Record<CTimeModeUndo>(recorder, this, time_mode_);
  time_mode_ = mode;
  if (mode == kTimeMode) scope_ = kScopeBothKeyframes;
}

std::int16_t CEditEngine::UpdateScope() {
  if (time_mode_ == kFrameMode) return kScopeFrame;
  if (NearlyEqual(current_time_, segment_start_, kEps) && scope_ != kScopeBothKeyframes) {
    scope_ = kScopeFirstKeyframe;
  } else if (NearlyEqual(current_time_, segment_end_, kEps) && scope_ != kScopeBothKeyframes) {
    scope_ = kScopeSecondKeyframe;
  } else {
    scope_ = kScopeBothKeyframes;
  }
  return scope_;
}

void CEditEngine::SetScope(std::int16_t scope, IUndoStep* recorder) {
  Record<CScopeUndo>(recorder, this, scope_);
  scope_ = scope;
}

}  // namespace mosaro
