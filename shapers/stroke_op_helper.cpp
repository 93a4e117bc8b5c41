/*
 * Carries out the two actions a shaper leaves to its helper: a change of settings and a change of
 * time mode, both on the engine's active object. Init supplies the shaper, host and envelope that
 * HandleAction and its two handlers work with. Both handlers take the object's extents, change its
 * settings with the undo recorder, drop the cached extent, take the extents again and pass the
 * merged area to Refresh, which tells the time edit which frames to redo. A lone change of time in
 * a non-zero time mode skips the extents and the refresh.
 */
#include "shapers/stroke_op_helper.h"

#include <string>

#include "actions/action.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/time_edit.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "core/ui_services.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/object_keys.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kChangeSettings = 1;
constexpr std::uint16_t kChangeTimeMode = 7;

// A copy of the list with every sample moved by offset.
CPointListPtr Moved(IPointList& list, RealPoint offset) {
  // The samples move in a copy, so the list held by the settings stays as it was until the new
  // value is stored with the recorder.
  CPointListPtr copy = list.CopyRange(0, -1);
  copy->Offset(offset, 0.0, 0.0);
  return copy;
}

// The key offsetPoints or offsetStroke moves: both keyframes of a pair, or
// the plain list.
void MoveGeometry(ISettingsTable* settings, const char* key, RealPoint offset, IUndoStep* recorder) {
  ISettingValue* value = settings->Lookup(key);
  if (!value) return;
  if (value->GetType() == SettingType::kInterpolated) {
    ISettingsTable* ends = value->GetInterpolated();
    IPointList* start = PointListIn(ends, "start");
    IPointList* end = PointListIn(ends, "end");
    // A pair lacking either end is left unchanged rather than moved by half.
    if (!start || !end) return;
    CSettingsTablePtr moved(CreateSettingsTable());
    // No recorder for this table: it is new, and storing the finished pair in the object's
    // settings below is the one step to undo.
    moved->SetValueAndRelease("start", CreatePointListValue(Moved(*start, offset)), nullptr);
    moved->SetValueAndRelease("end", CreatePointListValue(Moved(*end, offset)), nullptr);
    settings->SetValueAndRelease(key, CreateInterpolatedValue(moved), recorder);
  } else if (value->GetType() == SettingType::kPointList) {
    settings->SetValueAndRelease(key, CreatePointListValue(Moved(*value->GetPointList(), offset)), recorder);
  }
}

// Where the object was and is: both tracks merged.
ComPtr<IKeyTrack> Merged(IKeyTrack* before, IKeyTrack* after) {
  // Share adds a reference for the result, as the caller still holds its own on the track;
  // UnionedWith already answers a new one, which the holder takes over.
  if (!before) return ComPtr<IKeyTrack>::Share(after);
  if (!after) return ComPtr<IKeyTrack>::Share(before);
  return ComPtr<IKeyTrack>(before->UnionedWith(after));
}

void Refresh(IEditEngine* engine, IKeyTrack* area, IInterfaceList* call_list) {
  ITimeEdit* time_edit = engine->GetTimeEdit();
  if (!time_edit) return;
  if (area && area->GetKeyCount() > 0) {
    time_edit->FramesChanged(area, area->GetFirstKeyTime(), area->GetLastKeyTime(), call_list);
  } else {
    // A missing or empty area has no first and last key to ask for, so the time range is given as
    // 0 to 0.
    time_edit->FramesChanged(area, 0.0, 0.0, call_list);
  }
}

}  // namespace

void CStrokeOpHelper::Init(IShaper* shaper, IMovieDocument* host, IActionEnvelope* envelope,
                           std::int16_t object_number) {
  shaper_ = shaper;
  host_ = host;
  envelope_ = envelope;
  object_number_ = object_number;
}

ActionStatus CStrokeOpHelper::HandleAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  // Both handlers use the engine without checking it, so this test has to come first.
  if (!host_ || !host_->GetEditEngine()) return kActionNotHandled;
  switch (action->GetId()) {
    case kChangeSettings:
      return ApplySettingChange(action, recorder, call_list);
    case kChangeTimeMode:
      return UpdateExtentForMode(action, recorder, call_list);
    default:
      return kActionNotHandled;
  }
}

ActionStatus CStrokeOpHelper::ApplySettingChange(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  ISettingsTable* params = action->GetParameters();
  IEditEngine* engine = host_->GetEditEngine();
  IObjectInstance* object = engine->GetActiveObject();
  if (!object) return kActionNotHandled;
  ISettingsTable* settings = object->GetSettings();
  CStringListPtr keys(params->GetKeyList());
  // Some keys mean more when they come alone: a single "ink" or "brush" also resets its
  // sub-settings, and a single one-sample "path" moves the object. Together with other keys they
  // are stored as ordinary values.
  const bool alone = keys->GetCount() == 1;
  const bool time_only = alone && params->Lookup("time") && engine->GetTimeMode() != 0;
  IAppHost* app = host_->GetHost();

  // An ink change must name an ink the program has; checked before anything
  // changes, since a macro or a pasted table can carry any name.
  ISettingValue* ink_entry = nullptr;
  if (alone && keys->GetAt(0) == "ink") {
    const std::string name = TextIn(params, "ink");
    ISettingsTable* inks = app ? app->GetNestedGlobalTable("inkSettings") : nullptr;
    ink_entry = inks ? inks->Lookup(name) : nullptr;
    if (!ink_entry || ink_entry->GetType() != SettingType::kTable) {
      Ui().MessageBox("There is no ink named \"" + name + "\".", {}, kMbOk | kMbIconExclamation);
      SetActionErrorId(kActionCancelledByUser);
      return ActionFailed();
    }
  }

  // Must be taken before the loop, which overwrites the settings that tell where the object was.
  ComPtr<IKeyTrack> before(time_only ? nullptr : engine->GetActiveObjectExtents());
  auto info = QueryAs<IShaperInfo>(shaper_);
  IStringList* animated = info ? info->GetAnimatedKeys() : nullptr;
  const std::int16_t scope = engine->UpdateScope();
  const double t = engine->GetCurrentTime();
  bool only_animated = true;

  for (int i = 0; i < keys->GetCount(); ++i) {
    const std::string& k = keys->GetAt(i);
    ISettingValue* v = params->Lookup(k);
    if (alone && (k == "ink" || k == "brush")) {
      only_animated = false;
      const char* sub = k == "ink" ? "inkSettings" : "brushSettings";
      // The old sub-settings belong to the previous ink or brush, so they go before the new name
      // is stored. An ink then starts with a clone of its entry in the program's table, so later
      // edits of the object do not reach that table; a brush starts with an empty one.
      settings->RemoveValue(sub, recorder);
      settings->SetValueAndRelease(k, v->Clone(), recorder);
      ComPtr<ISettingValue> fresh;
      if (ink_entry) {
        fresh.Reset(ink_entry->Clone());
      } else {
        CSettingsTablePtr empty(CreateSettingsTable());
        fresh.Reset(CreateTableValue(empty));
      }
      envelope_->SetKeyedValue(object, sub, fresh, recorder, scope, t);
    } else if (animated && animated->Contains(k)) {
      // Keys the kind lists as animated go through the envelope, which gets the scope and time and
      // so can write to one keyframe or both.
      ComPtr<ISettingValue> copy(v->Clone());
      envelope_->SetKeyedValue(object, k.c_str(), copy, recorder, scope, t);
    } else if (k == "path" || k == "fullPath" || k == "offsetPoints" || k == "offsetStroke") {
      only_animated = false;
      IPointList* list = PointListIn(params, k);
      // An empty list gives no point to go to.
      if (!list || list->GetCount() == 0) continue;
      // These two keys are commands, not settings: the first sample is the distance to move by,
      // and nothing is stored under the key itself.
      if (k == "offsetPoints" || k == "offsetStroke") {
        MoveGeometry(settings, k == "offsetPoints" ? "points" : "stroke", list->GetPoint(0), recorder);
        continue;
      }
      // A lone one-sample "path" moves the object; a longer list is a new path.
      if (k == "fullPath" || !alone || list->GetCount() > 1) {
        settings->SetValueAndRelease("path", CreatePointListValue(list->CopyRange(0, -1)), recorder);
        continue;
      }
      const RealPoint position = GetPositionOnPath(object, t);
      // The move is the distance from where the object is at t to the wanted point. At (30, 40)
      // with a sample of (50, 45), d is (20, 5); adding it to every sample shifts the path and
      // keeps its shape.
      const RealPoint d = list->GetPoint(0) - position;
      IPointList* old = PointListIn(settings, "path");
      CPointListPtr copy = old ? old->CopyRange(0, -1) : CPointListPtr(CreatePointList());
      // Without a path there would be no sample to move, so the present position becomes the first
      // one; adding d then lands exactly on the wanted point.
      if (copy->GetCount() == 0) copy->Append(position, 0.0, 0.0);
      if (scope == kScopeFirstKeyframe || scope == kScopeSecondKeyframe) {
        // Only the end that belongs to the edited keyframe moves, and it keeps its time and
        // pressure. In a path of one sample both scopes pick index 0.
        const std::int32_t at = scope == kScopeFirstKeyframe ? 0 : copy->GetCount() - 1;
        copy->SetAt(at, copy->GetPoint(at) + d, copy->GetTime(at), copy->GetPressure(at));
      } else {
        copy->Offset(d, 0.0, 0.0);
      }
      settings->SetValueAndRelease("path", CreatePointListValue(copy), recorder);
    } else {
      only_animated = false;
      settings->SetValueAndRelease(k, v->Clone(), recorder);
    }
  }
  // The cached bounds were worked out from the old settings, so they go before the extents are
  // taken again below.
  if (settings->Lookup("extent")) settings->RemoveValue("extent", recorder);
  if (time_only) return kActionDone;

  // The road rebuilds the override table after every action; the tip is
  // dropped here, as the change may have been the brush.
  InvalidateBrushTipPicture(nullptr);
  ComPtr<IKeyTrack> after(engine->GetActiveObjectExtents());
  ComPtr<IKeyTrack> area = Merged(before, after);
  // If only animated keys changed, and for one keyframe, the other keyframe looks as before and
  // its key leaves the area. With a segment from 2 to 5, an edit of the first keyframe drops the
  // key at 5. A changed path or plain setting can affect both ends, so the area then stays whole.
  if (only_animated && area) {
    if (scope == kScopeFirstKeyframe) area.Reset(area->WithoutKeyAt(engine->GetSegmentEnd()));
    if (scope == kScopeSecondKeyframe) area.Reset(area->WithoutKeyAt(engine->GetSegmentStart()));
  }
  if (area) Refresh(engine, area, call_list);
  return kActionDone;
}

ActionStatus CStrokeOpHelper::UpdateExtentForMode(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  IEditEngine* engine = host_->GetEditEngine();
  IObjectInstance* object = engine->GetActiveObject();
  if (!object) return ActionFailed();
  ComPtr<IKeyTrack> before(engine->GetActiveObjectExtents());
  // An action without "timeMode" falls back to the engine's present mode.
  const std::int16_t mode = ShortIn(action->GetParameters(), "timeMode", engine->GetTimeMode());
  envelope_->ChangeTimeMode(object, mode, recorder);
  ISettingsTable* settings = object->GetSettings();
  if (settings->Lookup("extent")) settings->RemoveValue("extent", recorder);
  ComPtr<IKeyTrack> after(engine->GetActiveObjectExtents());
  // The merged area may be null here; Refresh accepts that and reports the range 0 to 0.
  Refresh(engine, Merged(before, after), call_list);
  return kActionDone;
}

}  // namespace mosaro
