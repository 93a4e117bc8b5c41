/*
 * Undo items that return saved state to the editing engine: times, time mode, scope, selection
 * keys, mask flag, active object and floating layer. Applying one passes the saved value to the
 * engine, with a null recorder where the setter takes one, so undoing records nothing new. Items
 * for the active object and floating layer work once and then give up what they held.
 */
#include "model/engine_undo_items.h"

#include "core/interfaces/avi_layer.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/object_instance.h"
#include "core/real_math.h"
#include "core/undo_sizes.h"
#include "model/edit_engine.h"

namespace mosaro {

void CCurrentTimeUndo::RestoreScope() {
  // A negative scope means none was saved. The time and mode items call this after their setter,
  // so the saved scope has the last word.
  if (scope_ >= 0) engine_->SetScope(scope_, nullptr);
}

void CCurrentTimeUndo::Apply() {
  engine_->SetCurrentTime(value_, nullptr);
  RestoreScope();
}

void CSegmentStartUndo::Apply() {
  engine_->SetSegmentStart(value_, nullptr);
  RestoreScope();
}

void CSegmentEndUndo::Apply() {
  engine_->SetSegmentEnd(value_, nullptr);
  RestoreScope();
}

void CTimeModeUndo::Apply() {
  engine_->SetTimeMode(TruncateTo<std::int16_t>(value_), nullptr);
  RestoreScope();
}

void CScopeUndo::Apply() { RestoreScope(); }

CKeyTrackUndo::CKeyTrackUndo(IEditEngine* engine, IKeyTrack* track)
    : CCurrentTimeUndo(engine, 0.0), track_(ComPtr<IKeyTrack>::Share(track)) {}
CKeyTrackUndo::~CKeyTrackUndo() = default;

void CKeyTrackUndo::Apply() { engine_->SetSelectionExtents(track_, nullptr); }

CMaskOnUndo::CMaskOnUndo(CEditEngine* engine, std::int16_t flag)
    : engine_(ComPtr<CEditEngine>::Share(engine)), flag_(flag) {}
CMaskOnUndo::~CMaskOnUndo() = default;

void CMaskOnUndo::Apply() { engine_->SetMaskOn(flag_, nullptr, nullptr); }

CActiveObjectUndo::CActiveObjectUndo(CEditEngine* engine, IObjectInstance* object)
    : engine_(ComPtr<CEditEngine>::Share(engine)),
      object_(ComPtr<IObjectInstance>::Share(object)),
      counter_(engine->GetObjectCounter()) {}
CActiveObjectUndo::~CActiveObjectUndo() = default;

void CActiveObjectUndo::Apply() {
  // A second call would hand the engine the null left in object_ and clear the active object.
  if (applied_) return;
  applied_ = true;
  engine_->SetActiveObject(object_);
  engine_->RestoreObjectCounter(counter_);
  object_ = nullptr;
}

CFloatingLayerUndo::CFloatingLayerUndo(CEditEngine* engine, IAviLayer* layer)
    : engine_(ComPtr<CEditEngine>::Share(engine)), layer_(ComPtr<IAviLayer>::Share(layer)) {}
CFloatingLayerUndo::~CFloatingLayerUndo() = default;

void CFloatingLayerUndo::Apply() {
  if (applied_) return;
  applied_ = true;
  engine_->RestoreFloatingLayer(std::move(layer_));
  // The layer has just been moved out, so both sizes reported below drop to 0 and totals must be
  // taken again.
  NoteUndoSizesChanged();
}

std::uint32_t CFloatingLayerUndo::GetMemorySize(int) {
  if (!layer_) return 0;
  if (IMovieLayer* movie = layer_->GetMovieLayer())
    return static_cast<std::uint32_t>(movie->GetHistoryMemorySize()) + 24u;
  // Without a movie, one byte per pixel is counted: 100 by 50 gives 5000 + 24 = 5024.
  return static_cast<std::uint32_t>(layer_->GetWidth()) * static_cast<std::uint32_t>(layer_->GetHeight()) + 24u;
}

std::uint32_t CFloatingLayerUndo::GetDiskSize(int) {
  IMovieLayer* movie = layer_ ? layer_->GetMovieLayer() : nullptr;
  return movie ? static_cast<std::uint32_t>(movie->GetHistoryDiskSize()) : 0u;
}

}  // namespace mosaro
