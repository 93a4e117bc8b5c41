/*
 * Keeps the editing state of one attached movie and turns changes to it into undo items,
 * notifications and redrawn pictures. Times are rounded to the frame grid of the image layer, and
 * the current time's place against the segment's two bounds decides the edit scope. Setters that
 * take a recorder hand it the old value first, then write the field; those that change what frames
 * show also pass the affected rectangles and time range to the companion. The active object ties
 * these together: creating, refreshing or clearing it sets its shaper's host, and thumbnails are
 * drawn with it included. Attach must come first, because setters such as SetCurrentTime use the
 * image layer without testing it.
 */
#include "model/edit_engine.h"

#include <string>

#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/named_object_registry.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/thumbnail_cache.h"
#include "core/interfaces/undo_item.h"
#include "core/real_math.h"
#include "model/engine_undo_items.h"
#include "model/key_track.h"
#include "model/object_instance.h"
#include "model/time_edit_object.h"
#include "platform/picture/draw_target.h"

namespace mosaro {
namespace {

constexpr double kEps = kRealTolerance;

// Makes the item and hands it to the recorder, when there is one. The item is
// made before the caller changes anything, so a failed allocation leaves the
// value as it was.
template <class Item, class... Args>
void Record(IUndoStep* recorder, Args&&... args) {
  // The arguments are evaluated by the caller even when there is no recorder, so they should stay
  // plain reads of the old state.
  if (!recorder) return;
  ComPtr<IUndoItem> item(NewComObject<Item>(std::forward<Args>(args)...));
  recorder->AddItem(item);
}

// The objects that own the floating layer while they are active.
bool OwnsFloatingLayer(const std::string& shaper) {
  // ClearActiveObject asks this to decide whether the floating layer goes together with the
  // object; for another shaper the layer stays.
  return shaper == "Floating Selection" || shaper == "Flood Fill" || shaper == "Edge Fill";
}

// A setting read as a number; a missing key, or one of another kind, is 0.
double NumberOf(ISettingValue* value) {
  if (!value) return 0.0;
  if (value->GetType() == SettingType::kShort) return value->GetShort();
  if (value->GetType() == SettingType::kDouble) return value->GetDouble();
  return 0.0;
}

// A null table counts as a table without the key, so callers need no test of their own when a
// settings table is absent.
double NumberIn(ISettingsTable* table, const char* key) { return table ? NumberOf(table->Lookup(key)) : 0.0; }

// Returns a copy, so the text stays valid after the table or the object holding it is released.
// Empty stands for a missing key, another kind of value or a null string.
std::string TextIn(ISettingsTable* table, const char* key) {
  ISettingValue* value = table ? table->Lookup(key) : nullptr;
  if (!value || value->GetType() != SettingType::kString || !value->GetString()) return {};
  return value->GetString();
}

}  // namespace

// companion_ is the first member declared, so the engine's other members are not yet initialised
// while the companion is built. Its constructor may keep the reference but must not read engine
// state through it.
CEditEngine::CEditEngine() : companion_(NewComObject<CTimeEditObject>(*this)) {}

// Members are destroyed in reverse order of declaration, which would leave companion_ until last.
// Dropping it here releases it while the layers and the active object still exist.
CEditEngine::~CEditEngine() { companion_ = nullptr; }

CEditEngine* CreateEditEngine() { return NewComObject<CEditEngine>(); }

void CEditEngine::Attach(IMovieDocument* document, IAviLayer* image_layer, IAviLayer* selection_layer,
                         IAviLayer* mask_layer) {
  // Every time conversion divides by the frame duration.
  if (!image_layer || !(image_layer->GetFrameDuration() > 0.0)) {
    // The negated comparison also refuses a duration that is not a number. The throw comes before
    // the first assignment, so an earlier attachment stays whole.
    throw CNotSupportedException("the movie's frame duration is not positive");
  }
  document_ = document;
  image_layer_ = ComPtr<IAviLayer>::Share(image_layer);
  selection_layer_ = ComPtr<IAviLayer>::Share(selection_layer);
  mask_layer_ = ComPtr<IAviLayer>::Share(mask_layer);
  floating_layer_ = nullptr;
  current_time_ = 0.0;
  segment_start_ = 0.0;
  // The end is the start time of the last frame, not the movie's length: 8 frames of 0.25 s give a
  // length of 2.0 and an end of 1.75. Both calls read image_layer_, so it has to be set by now.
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
  // The sum is made in 64 bits because the frame number may already sit at the 32-bit limit; the
  // conversion back then brings it into range.
  const std::int64_t frame = std::int64_t{TimeToFrame(time)} + frames;
  return FrameToTime(TruncateTo<std::int32_t>(static_cast<double>(frame)));
}

// Adding before snapping rounds once. With frames of 0.25 s, 0.1 + 0.1 snaps to 0.25, while
// snapping each part first would give 0.
double CEditEngine::AddTimes(double a, double b) { return SnapTime(a + b); }

void CEditEngine::SetCurrentTime(double time, IUndoStep* recorder) {
  const double t = SnapTime(time);
  // The frame being edited is written back before the time moves away from it.
  image_layer_->CommitCachedFrame(current_time_, recorder);
  // The scope is saved with the time because the lines below may change both.
  Record<CCurrentTimeUndo>(recorder, this, current_time_, scope_);
  // Without an active object, or when the time stays on the same frame, the scope keeps its value.
  if (!NearlyEqual(t, current_time_, kEps) && GetActiveObject()) {
    // For a segment of 0.5 to 1.5, a move to 1.5 picks the second keyframe and a move to 1.0 picks
    // both. The start is tested first, so a segment whose bounds coincide gives the first
    // keyframe.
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
  // A view already at this time is not told again, which ends the exchange if the view itself
  // reported the move.
  if (view && !NearlyEqual(view->GetCurrentTime(), t, kEps)) view->SetCurrentTime(t);
}

// A bound that moves leaves the scope at both keyframes: the segment executor
// sets both bounds in turn and relies on neither to pick a single keyframe.
void CEditEngine::SetSegmentStart(double time, IUndoStep* recorder) {
  Record<CSegmentStartUndo>(recorder, this, segment_start_, scope_);
  // The time is compared before snapping. With frames of 0.25 s, 0.6 against a start of 0.5 resets
  // the scope although the start snaps back to 0.5.
  if (!NearlyEqual(time, segment_start_, kEps)) scope_ = kScopeBothKeyframes;
  segment_start_ = SnapTime(time);
}

void CEditEngine::SetSegmentEnd(double time, IUndoStep* recorder) {
  Record<CSegmentEndUndo>(recorder, this, segment_end_, scope_);
  if (!NearlyEqual(time, segment_end_, kEps)) scope_ = kScopeBothKeyframes;
  segment_end_ = SnapTime(time);
}

// GetMovieLength() - d is the last frame's time. With frames of 0.25 s and a length of 2.0, a
// segment of 0 to 0.75 passes, since 0.75 + 0.75 + 0.25 = 1.75. The test asks for one frame more
// than the move itself shifts.
bool CEditEngine::CanMoveSegmentForward() {
  const double d = GetFrameDuration();
  const double span = segment_end_ - segment_start_;
  return RealLessOrEqual(segment_end_ + span + d, GetMovieLength() - d, kEps);
}

// With frames of 0.25 s, a segment of 1.0 to 1.75 just passes, 1.0 - (0.75 + 0.25) being 0, and
// would move to 0.25 to 1.0.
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
  // Taken before the setters run: once segment_end_ has moved, the difference would include the
  // shift. A segment of 0.5 to 1.0 becomes 1.0 to 1.5, and each setter records its own undo item.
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
  // The pending picture is written back while the old mode and scope are still in force.
  image_layer_->CommitCachedFrame(current_time_, recorder);
  Record<CTimeModeUndo>(recorder, this, time_mode_, scope_);
  time_mode_ = mode;
  // Entering frame mode leaves scope_ alone, since UpdateScope answers frame scope there without
  // reading it.
  if (mode == kTimeMode) scope_ = kScopeBothKeyframes;
}

// Brings the scope in line with the current time, without an undo item. In frame mode the stored
// scope is not touched.
std::int16_t CEditEngine::UpdateScope() {
  if (time_mode_ == kFrameMode) return kScopeFrame;
  // Both keyframes is sticky: standing on a bound does not narrow it here. Only a scope already at
  // something else follows the time to the first or second keyframe; SetCurrentTime and SetScope
  // can leave the both state.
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

// Returns a borrowed pointer. The image layer is the fallback whenever a host, a setting or a
// table is missing.
IAviLayer* CEditEngine::ChooseInkTargetLayer() {
  IAppHost* host = document_ ? document_->GetHost() : nullptr;
  if (!host) return image_layer_;
  ComPtr<ISettingValue> shaper(host->GetSettingValue("shaper"));
  if (shaper && shaper->GetType() == SettingType::kString && shaper->GetString() &&
      std::string(shaper->GetString()) == "Sprite") {
    ComPtr<ISettingValue> use_ink(host->GetSettingValue("spriteUseCurrentInk"));
    // A sprite ignores the ink's layer choice unless this setting is a nonzero number.
    if (NumberOf(use_ink) == 0.0) return image_layer_;
  }
  ComPtr<ISettingValue> ink(host->GetSettingValue("inkSettings"));
  ISettingsTable* table = ink && ink->GetType() == SettingType::kTable ? ink->GetTable() : nullptr;
  // The mask layer wins when both flags are set.
  if (NumberIn(table, "useMaskLayer") != 0.0) return mask_layer_;
  if (NumberIn(table, "useSelectionLayer") != 0.0) return selection_layer_;
  return image_layer_;
}

std::vector<std::int16_t> CEditEngine::GetEditTargetNumbers() {
  // The layer's number comes first and the object's second, and the size agrees with
  // GetEditTargetCount.
  std::vector<std::int16_t> numbers{ChooseInkTargetLayer()->GetNumber()};
  if (active_object_) numbers.push_back(GetActiveObjectNumber());
  return numbers;
}

void CEditEngine::NotifyChanged(IKeyTrack* track, double t0, double t1, IInterfaceList* call_list) {
  companion_->FramesChanged(track, t0, t1, call_list);
}

void CEditEngine::SetMaskOn(std::int16_t flag, IInterfaceList* call_list, IUndoStep* recorder) {
  Record<CMaskOnUndo>(recorder, this, mask_on_);
  if (active_object_) {
    ComPtr<IKeyTrack> where(GetActiveObjectExtents());
    NotifyChanged(where, 0.0, GetMovieLength(), call_list);
  }
  mask_on_ = flag;
}

IKeyTrack* CEditEngine::GetSelectionExtents() {
  // Made on first use, so callers get a track even after null was set; the setter below may still
  // record a null old value.
  if (!selection_extents_) selection_extents_.Reset(CreateKeyTrack());
  return selection_extents_;
}

void CEditEngine::SetSelectionExtents(IKeyTrack* track, IUndoStep* recorder) {
  // The item needs its own reference to the old track, as the next line drops the engine's.
  Record<CKeyTrackUndo>(recorder, this, selection_extents_.get());
  selection_extents_ = ComPtr<IKeyTrack>::Share(track);
}

// A layer already present goes into the undo item, so that undo gives it back
// rather than leaving none.
void CEditEngine::SetFloatingLayer(IAviLayer* layer, IUndoStep* recorder) {
  Record<CFloatingLayerUndo>(recorder, this, floating_layer_.get());
  floating_layer_ = ComPtr<IAviLayer>::Share(layer);
}

void CEditEngine::ClearFloatingLayer(IUndoStep* recorder) {
  if (!floating_layer_) return;
  Record<CFloatingLayerUndo>(recorder, this, floating_layer_.get());
  floating_layer_ = nullptr;
}

// 0 means no object; NewObjectNumber increments before it answers, so numbering starts at 1.
std::int16_t CEditEngine::GetActiveObjectNumber() { return active_object_ ? active_object_->GetNumber() : 0; }

IShaper* CEditEngine::GetActiveShaper() { return active_object_ ? active_object_->GetShaper() : nullptr; }

// Samples the object only at the times the document's views show, not over its whole duration. The
// caller owns the returned track.
IKeyTrack* CEditEngine::GetActiveObjectExtents() {
  if (!active_object_ || !document_) return nullptr;
  ComPtr<IKeyTrack> track(CreateKeyTrack());
  IShaper* shaper = active_object_->GetShaper();
  for (IMovieViewSite* view : document_->GetViewSites()) {
    const double t = view->GetCurrentTime();
    // Views standing at the same time share one key, so the shaper is asked once for it.
    if (track->GetValueAt(t)) continue;
    ComPtr<IExtent> extent(shaper->GetExtent(active_object_, t));
    if (!extent) continue;
    IKeyTrack::Cursor cursor = 0;
    track->UnionExtentAt(cursor, t, extent);
  }
  // An object seen in no view gives null rather than an empty track.
  return track->GetKeyCount() > 0 ? track.Detach() : nullptr;
}

// The parameters can come from a pasted shape or a macro, so the kind is
// checked before anything changes.
void CEditEngine::CreateActiveObject(ISettingsTable* parameters, IUndoStep* recorder, IInterfaceList* call_list) {
  const std::string name = TextIn(parameters, "shaper");
  IAppHost* host = document_ ? document_->GetHost() : nullptr;
  INamedObjectRegistry* registry = host ? host->GetShaperRegistry() : nullptr;
  CUnknownPtr prototype(registry ? registry->CreateInstance(name) : nullptr);
  auto shaper = QueryAs<IShaper>(prototype.get());
  auto envelope = QueryAs<IActionEnvelope>(prototype.get());
  if (!shaper || !envelope) throw CNotSupportedException("There is no drawing tool named \"" + name + "\".");
  ComPtr<ISettingsTable> settings(envelope->BuildObjectSettings(parameters));
  ComPtr<IObjectInstance> object(CreateObjectInstance());
  // Recorded before NewObjectNumber advances the counter, which undo has to put back.
  Record<CActiveObjectUndo>(recorder, this, active_object_.get());
  object->Init(settings, NewObjectNumber(), shaper, document_);
  // Stored only after Init, so an exception there leaves the previous object active.
  active_object_ = std::move(object);
  RefreshActiveObject(call_list);
}

void CEditEngine::RefreshActiveObject(IInterfaceList* call_list) {
  if (!active_object_) return;
  if (auto edit = QueryAs<IShaperEdit>(active_object_->GetShaper()))
    edit->SetHost(document_, active_object_->GetNumber());
  // SetActiveObject passes null here: the shaper gets its host again and no frames are announced.
  if (!call_list) return;
  ComPtr<IKeyTrack> where(GetActiveObjectExtents());
  // When no view shows the object, the companion still hears of it, with a null track and the
  // range 0 to 0.
  const double t0 = where ? where->GetFirstKeyTime() : 0.0;
  const double t1 = where ? where->GetLastKeyTime() : 0.0;
  NotifyChanged(where, t0, t1, call_list);
}

void CEditEngine::SetActiveObject(IObjectInstance* object) {
  active_object_ = ComPtr<IObjectInstance>::Share(object);
  if (active_object_) RefreshActiveObject(nullptr);
}

void CEditEngine::ClearActiveObject(IUndoStep* recorder, IInterfaceList* call_list) {
  if (!active_object_) return;
  ISettingsTable* settings = active_object_->GetSettings();
  if (call_list) {
    // A frame-mode object reads the one key "time" for both ends, giving a range of a single time.
    const bool over_time = NumberIn(settings, "timeMode") != 0.0;
    const double t0 = NumberIn(settings, over_time ? "startTime" : "time");
    const double t1 = NumberIn(settings, over_time ? "endTime" : "time");
    // The extents come from the active object's shaper, so they are fetched before the host is
    // cleared and the object released.
    ComPtr<IKeyTrack> where(GetActiveObjectExtents());
    NotifyChanged(where, t0, t1, call_list);
  }
  if (auto edit = QueryAs<IShaperEdit>(active_object_->GetShaper())) edit->ClearHost();
  // Copied now because the settings belong to the object, which may go away when the engine lets
  // go of it below.
  const std::string name = TextIn(settings, "shaper");
  Record<CActiveObjectUndo>(recorder, this, active_object_.get());
  active_object_ = nullptr;
  if (OwnsFloatingLayer(name) && floating_layer_) ClearFloatingLayer(recorder);
}

ITimeEdit* CEditEngine::GetTimeEdit() { return companion_.get(); }

ITimeEditPictures* CEditEngine::GetTimeEditObject() { return companion_.get(); }

std::int32_t CEditEngine::GetThumbnail(double t0, double t1, std::int32_t width, std::int32_t height,
                                       std::uint32_t value, std::int32_t* out) {
  // A client serves one thumbnail size, so another size drops it and a new one is made.
  if (thumbnail_client_ && (thumbnail_width_ != width || thumbnail_height_ != height)) thumbnail_client_ = nullptr;
  if (!thumbnail_client_) {
    IAppHost* host = document_ ? document_->GetHost() : nullptr;
    IThumbnailCache* cache = host ? host->GetThumbnailCache() : nullptr;
    // This early return, like the one below, leaves out unwritten.
    if (!cache) return 0;
    // The callback holds a bare pointer to the engine, so it must not run once the engine is gone.
    thumbnail_client_.Reset(cache->CreateClient(
        width, height, [this](DrawTarget& target, double time) { return RenderThumbnail(target, time); }));
    if (!thumbnail_client_) return 0;
    thumbnail_width_ = width;
    thumbnail_height_ = height;
  }
  // The thumbnail stands for the frame in the middle of the range: the
  // frame's own time is the one drawn, not the range's start (before the
  // first frame, an object there has nothing to show yet).
  const double frame_time = t1 > t0 ? FrameToTime(TimeToFrame(t0 + (t1 - t0) / 2)) : t0;
  // With frames of 0.25 s, a range of 0.5 to 1.25 has its middle at 0.875, which rounds up to
  // frame 4, so 1.0 is drawn. An empty or reversed range uses t0 unsnapped.
  const auto result = static_cast<std::int32_t>(thumbnail_client_->Fetch(value, frame_time, t1));
  if (out) *out = result;
  return result;
}

// Tries the companion's picture, then the pending one, then the movie. A source without a picture
// passes on to the next, but a failed draw answers 0 at once.
std::int32_t CEditEngine::RenderThumbnail(DrawTarget& target, double time) {
  const std::int32_t width = GetFrameWidth();
  const std::int32_t height = GetFrameHeight();
  // With an active object the thumbnail shows the frame as the view does,
  // the object drawn in.
  if (active_object_ && companion_) {
    if (ComPtr<IPict> shown{companion_->GetFrameAt(time)}) {
      return Succeeded(shown->Draw(target, 0, 0, thumbnail_width_, thumbnail_height_, 0, 0, width, height)) ? 1 : 0;
    }
  }
  // The pending picture can hold edits not yet written back, which the movie's own frame would not
  // show.
  if (ComPtr<IPict> pending{image_layer_->GetCachedFrameAt(time)}) {
    return Succeeded(pending->Draw(target, 0, 0, thumbnail_width_, thumbnail_height_, 0, 0, width, height)) ? 1 : 0;
  }
  IMovieLayer* movie = image_layer_->GetMovieLayer();
  if (!movie) return 0;
  ComPtr<IPict> frame;
  if (!Succeeded(movie->GetFramePicture(kChannelImage | kChannelAlpha, time, nullptr, frame.Out(), nullptr)) || !frame)
    return 0;
  return Succeeded(frame->Draw(target, 0, 0, thumbnail_width_, thumbnail_height_, 0, 0, width, height)) ? -1 : 0;
}

}  // namespace mosaro
