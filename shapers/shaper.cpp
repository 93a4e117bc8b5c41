/*
 * Gives shapers their common behaviour: where an object's points lie at a time, which rectangle
 * they cover, and how actions reach them. Points come from the settings the envelope evaluates at
 * that time; BuildTransform then scales, rotates and moves them to the object's place on its path.
 * GetExtent keeps its last rectangle in the object's own settings, so code that moves points must
 * drop it. AttachEnvelope has to run before methods that use envelope_, and SetHost before those
 * that need the engine; without a host, engine look-ups give null.
 */
#include "shapers/shaper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/exceptions.h"
#include "core/extent.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/time_edit.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "shapers/action_envelope.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/edit_modes.h"
#include "shapers/object_keys.h"
#include "shapers/path_outline_drawer.h"
#include "shapers/stroke_op_helper.h"

namespace mosaro {
namespace {

// The frame size of the host's engine, for the perspective centre.
RealPoint FrameSizeOf(IEditEngine* engine) {
  if (!engine) return {0.0, 0.0};
  const FrameSize size = engine->GetFrameSize();
  return {double(size.width), double(size.height)};
}

// The object's start and end: its segment in time mode, else "time" twice.
void ObjectTimes(ISettingsTable* s, double* start, double* end) {
  // Outside time mode the object exists at a single moment, which IsOutsideObjectTime relies on.
  if (ShortIn(s, "timeMode") != 0) {
    *start = DoubleIn(s, "startTime");
    *end = DoubleIn(s, "endTime");
  } else {
    *start = *end = DoubleIn(s, "time");
  }
}

// The rectangle grown by the tip's hot spot on each side and by extra on the
// right and bottom; points far outside any frame stay at the 32-bit bounds.
IntRect GrownByBrush(const IntRect& r, std::int32_t extra) {
  const BrushTipSize hot = GetBrushTipPicture()->GetHotSpot();
  auto clamp = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  // The sums are made in 64 bits so that they cannot wrap before the clamp. With a hot spot of 4
  // by 4 and extra 1, the rectangle 10, 10, 20, 20 becomes 6, 6, 25, 25.
  return {clamp(std::int64_t{r.left} - hot.width), clamp(std::int64_t{r.top} - hot.height),
          clamp(std::int64_t{r.right} + hot.width + extra), clamp(std::int64_t{r.bottom} + hot.height + extra)};
}

// Both entries go together, since a rectangle means nothing without the time it was computed for.
void DropCachedExtent(ISettingsTable* s) {
  s->RemoveValue("extent", nullptr);
  s->RemoveValue("extentTime", nullptr);
}

}  // namespace

CShaper::~CShaper() = default;

void CShaper::AttachEnvelope() {
  // Reads host_ when called, not now, so the envelope follows later calls of SetHost and
  // ClearHost.
  EnvelopeHostLookup host = [this]() -> IAppHost* { return host_ ? host_->GetHost() : nullptr; };
  envelope_inner_ = envelope_kind_ == EnvelopeKind::kKeepsPath
                        ? CreatePathKeepingEnvelope(static_cast<IShaper*>(this), std::move(host))
                        : CreateActionEnvelope(static_cast<IShaper*>(this), std::move(host));
  // The query counts the shaper itself (the envelope's identity is the
  // shaper's); the envelope lives as long as the shaper, so that count is
  // given back at once.
  void* found = nullptr;
  ThrowIfFailed(envelope_inner_->QueryInterface(IActionEnvelope::kIid, &found));
  envelope_ = static_cast<IActionEnvelope*>(found);
  Release();
}

HRESULT CShaper::InternalQueryInterface(const Guid& iid, void** out) {
  // Comes before the shaper's own interfaces, and has an effect only once AttachEnvelope has made
  // the envelope.
  if (iid == IActionEnvelope::kIid && envelope_inner_) return envelope_inner_->QueryInterface(iid, out);
  return CComObject::InternalQueryInterface(iid, out);
}

// Fills the holder at the first call and ignores keys afterwards, so each holder must always be
// used with the same keys. The holder keeps the reference.
IStringList* CShaper::KeyList(ComPtr<IStringList>& holder, std::initializer_list<const char*> keys) {
  if (!holder) {
    holder.Reset(CreateStringList());
    for (const char* key : keys) holder->Add(key);
  }
  return holder;
}

IStroke* CShaper::Render(IPict*, IObjectInstance*, double) { return nullptr; }

IEditEngine* CShaper::GetHostEngine() const { return host_ ? host_->GetEditEngine() : nullptr; }

// Changes points in place, so callers pass a copy. A missing scale counts as 1.
void CShaper::BuildTransform(IPointList& points, IObjectInstance* object, ISettingsTable* settings_at, double t) {
  const RealPoint position = GetPositionOnPath(object, t);
  const RealPoint scale{DoubleIn(settings_at, "xScale", 1.0), DoubleIn(settings_at, "yScale", 1.0)};
  TransformPointList(points, scale, DoubleIn(settings_at, "xRotation"), DoubleIn(settings_at, "yRotation"),
                     DoubleIn(settings_at, "zRotation"), position, FrameSizeOf(GetHostEngine()));
}

bool CShaper::UsesBrush(IObjectInstance*) { return false; }

CPointListPtr CShaper::OffsetPoints(const IPointList& base, const IPointList& from, const IPointList& to) {
  CPointListPtr result = base.CopyRange(0, -1);
  // Adds to each base point the move between the two lists: base 10, from 3 and to 5 give 12. Both
  // lists must have at least as many points as base.
  for (std::int32_t i = 0; i < result->GetCount(); ++i)
    result->SetAt(i, base.GetPoint(i) + (to.GetPoint(i) - from.GetPoint(i)), 0.0, 0.0);
  return result;
}

IPointList* CShaper::GetPointsAt(IObjectInstance* object, double t) {
  // The evaluated table owns the points and goes away on return, hence the copy, whose reference
  // passes to the caller.
  CSettingsTablePtr at(envelope_->GetSettingsAt(object, t));
  IPointList* points = PointListIn(at, "points");
  return points ? points->CopyRange(0, -1).Detach() : nullptr;
}

IPointList* CShaper::GetTransformedPoints(IObjectInstance* object, double t, IPointList* points) {
  // Given points are copied too and stay unchanged; without any, the object's own points at t are
  // used. No points at all gives null.
  CPointListPtr copy(points ? points->CopyRange(0, -1).Detach() : GetPointsAt(object, t));
  if (!copy) return nullptr;
  CSettingsTablePtr at(envelope_->GetSettingsAt(object, t));
  BuildTransform(*copy, object, at, t);
  return copy.Detach();
}

IPointList* CShaper::MapPoints(IObjectInstance* object, double t, IPointList* points, RealPoint scale,
                               double x_rotation, double y_rotation, double z_rotation) {
  // Scale and rotations come from the caller here, not from the settings at t; only the position
  // is still the object's. points must not be null.
  CPointListPtr copy = points->CopyRange(0, -1);
  TransformPointList(*copy, scale, x_rotation, y_rotation, z_rotation, GetPositionOnPath(object, t),
                     FrameSizeOf(GetHostEngine()));
  return copy.Detach();
}

void CShaper::DrawOutline(ui::DeviceContext& dc, IObjectInstance*, IMovieViewSite* view, double t,
                          IPointList* points) {
  // Draws only when no points are given, and then the engine's active object, not the object
  // passed in.
  if (points) return;
  IEditEngine* engine = GetHostEngine();
  IObjectInstance* active = engine ? engine->GetActiveObject() : nullptr;
  if (!active) return;
  CPointListPtr outline(GetTransformedPoints(active, t, nullptr));
  PathOutlineDrawer().DrawOutline(dc, view, outline.get(), true);
}

RealPoint CShaper::ProgressAlongPath(IObjectInstance* object, double t, IPointList* path) {
  ISettingsTable* s = object->GetSettings();
  if (!path) path = PointListIn(s, "path");
  double progress = 0.0;
  const double start = DoubleIn(s, "startTime");
  const double end = DoubleIn(s, "endTime");
  // Without a time segment, or with one of almost no length, progress stays 0 and the division
  // below is avoided. With start 2 and end 6, t = 3 gives a fraction of 0.25, which the envelope
  // curve then reshapes.
  if (ShortIn(s, "timeMode") != 0 && !NearlyEqual(start, end, kRealTolerance)) {
    // The curve is defined over 0..1 only: beyond it the look-up would answer
    // 0 and send an object that has ended back to its start.
    const double fraction = std::clamp((t - start) / (end - start), 0.0, 1.0);
    progress = ApplyActionEnvelope(s, fraction);
  }
  // The curve may answer beyond 0..1, so its result is limited again before it is used as a
  // fraction of the path.
  progress = std::max(0.0, std::min(progress, 1.0));
  if (!path || path->GetCount() == 0) return {0.0, 0.0};
  const CPointListPtr curve = SampleCurve(*path, false, 0.0, 0.0, 0.0, 16);
  return curve->PointAtFraction(progress);
}

bool CShaper::GetCachedExtent(IObjectInstance* object, double t, IntRect* rect) {
  ISettingsTable* s = object->GetSettings();
  IPointList* cached = PointListIn(s, "extent");
  // A missing "extentTime" reads as t + 1, so it cannot match t. An unusable entry is removed at
  // once.
  if (!cached || cached->GetCount() != 2 || !NearlyEqual(DoubleIn(s, "extentTime", t + 1.0), t, kRealTolerance)) {
    DropCachedExtent(s);
    return false;
  }
  *rect = cached->GetBounds();
  return true;
}

void CShaper::SetCachedExtent(IObjectInstance* object, double t, const IntRect& rect) {
  ISettingsTable* s = object->GetSettings();
  // The values are set and removed with a null recorder, so the cache leaves no trace in an undo
  // step.
  DropCachedExtent(s);
  CPointListPtr corners(CreatePointList());
  corners->Append({double(rect.left), double(rect.top)}, 0.0, 0.0);
  corners->Append({double(rect.right), double(rect.bottom)}, 0.0, 0.0);
  s->SetValueAndRelease("extent", CreatePointListValue(corners), nullptr);
  s->SetValueAndRelease("extentTime", CreateDoubleValue(t), nullptr);
}

bool CShaper::IsOutsideObjectTime(IObjectInstance* object, double t) {
  double start = 0.0, end = 0.0;
  ObjectTimes(object->GetSettings(), &start, &end);
  // Times within the tolerance of either end count as inside, so rounding does not hide an object
  // on its first or last moment.
  const bool at_an_end = NearlyEqual(t, start, kRealTolerance) || NearlyEqual(t, end, kRealTolerance);
  return !at_an_end && (start > t || end < t);
}

IExtent* CShaper::GetExtent(IObjectInstance* object, double t) {
  if (IsOutsideObjectTime(object, t)) return nullptr;
  IntRect rect;
  // A hit is returned as stored, because the brush margin was added before caching. Results of
  // null are not cached and are worked out anew each time.
  if (GetCachedExtent(object, t, &rect)) return CreateExtent(rect);

  CPointListPtr points(GetTransformedPoints(object, t, nullptr));
  if (!points || points->GetCount() == 0) return nullptr;
  rect = points->GetBounds();
  if (UsesBrush(object)) rect = GrownByBrush(rect, 1);
  SetCachedExtent(object, t, rect);
  return CreateExtent(rect);
}

// Unlike GetExtent, this measures the points before the transform, checks no times and uses no
// cache. Without points it answers an empty rectangle, not null.
IExtent* CShaper::ComputeBounds(IObjectInstance* object, double t) {
  CPointListPtr points(GetPointsAt(object, t));
  IntRect rect = points ? points->GetBounds() : IntRect{};
  if (points && UsesBrush(object)) rect = GrownByBrush(rect, 0);
  return CreateExtent(rect);
}

void CShaper::SetHost(IMovieDocument* document, std::int16_t object_number) {
  host_ = document;
  object_number_ = object_number;
}

void CShaper::ClearHost() {
  host_ = nullptr;
  object_number_ = 0;
}

IEditor* CShaper::CreateEditor(const char* edit_mode) { return CreateEditMode(edit_mode); }

ActionStatus CShaper::ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  // The shaper's own handlers come first; any nonzero status ends the matter, and only a zero one
  // passes the action to the helper, set up afresh for each action.
  if (const ActionStatus status = DispatchAction(action, recorder, call_list)) return status;
  CStrokeOpHelper helper;
  helper.Init(this, host_, envelope_, object_number_);
  return helper.HandleAction(action, recorder, call_list);
}

ComPtr<IPict> CShaper::GetMaskFrameAt(double t) const {
  IEditEngine* engine = GetHostEngine();
  if (!engine || engine->GetMaskOn() == 0) return nullptr;
  IAviLayer* mask = engine->GetMaskLayer();
  ITimeEdit* reader = mask ? mask->GetFrameReader() : nullptr;
  return reader ? ComPtr<IPict>(reader->GetFrameAt(t)) : nullptr;
}

// Carries an edit of the points at the current time over to both keyframes of an interpolated
// object. It declines unless "points" is the only parameter and the scope, time mode and lists
// fit. If a sample goes from 10 to 14 and its keyframes are 8 and 20, they become 12 and 24.
ActionStatus CShaper::SpreadPointsEdit(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  IEditEngine* engine = GetHostEngine();
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  // Done ahead of the checks, so the rectangle is gone even when the edit is declined and left to
  // other handling.
  if (object) DropCachedExtent(object->GetSettings());

  ISettingsTable* parameters = action->GetParameters();
  if (!object || parameters->GetCount() != 1 || engine->UpdateScope() != 3 || engine->GetTimeMode() == 0)
    return kActionNotHandled;
  IPointList* changed = PointListIn(parameters, "points");
  ISettingsTable* s = object->GetSettings();
  ISettingValue* pair = s->Lookup("points");
  if (!changed || !pair || pair->GetType() != SettingType::kInterpolated) return kActionNotHandled;
  ISettingsTable* ends = pair->GetInterpolated();
  IPointList* start = PointListIn(ends, "start");
  IPointList* end = PointListIn(ends, "end");
  // old below is borrowed from this table, which therefore has to live until both keyframes are
  // written.
  CSettingsTablePtr now(envelope_->GetSettingsAt(object, engine->GetCurrentTime()));
  IPointList* old = PointListIn(now, "points");
  if (!start || !end || !old) return kActionNotHandled;
  // Each keyframe's sample i moves by the change of sample i, so both lists
  // of the edit must reach as far as the longer keyframe.
  const std::int32_t needed = std::max(start->GetCount(), end->GetCount());
  if (old->GetCount() < needed || changed->GetCount() < needed) return kActionNotHandled;

  // Taken before the points move: the frames to refresh must cover where the object was as well as
  // where it will be.
  ComPtr<IKeyTrack> before(engine->GetActiveObjectExtents());
  ends->SetValueAndRelease("start", CreatePointListValue(OffsetKindPoints(*start, *old, *changed)), recorder);
  ends->SetValueAndRelease("end", CreatePointListValue(OffsetKindPoints(*end, *old, *changed)), recorder);
  // Removing "extent" is enough to void the cache, since GetCachedExtent accepts nothing without
  // it.
  s->RemoveValue("extent", recorder);
  ComPtr<IKeyTrack> after(engine->GetActiveObjectExtents());
  ComPtr<IKeyTrack> merged;
  if (before && after) {
    merged.Reset(before->UnionedWith(after));
  } else {
    // With only one of the two tracks, that one is used; with neither, nobody is notified but the
    // edit still counts as done.
    merged = ComPtr<IKeyTrack>::Share(before ? before.get() : after.get());
  }
  if (merged && engine->GetTimeEdit())
    engine->GetTimeEdit()->FramesChanged(merged, merged->GetFirstKeyTime(), merged->GetLastKeyTime(), call_list);
  return kActionDone;
}

}  // namespace mosaro
