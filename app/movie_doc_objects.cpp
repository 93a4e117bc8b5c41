// The document's executors of the active object: create, render, duplicate,
// clear and delete it, and rework its two keyframes.

#include <string>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "actions/recordable_prompts.h"
#include "actions/setting_commands.h"
#include "app/movie_doc.h"
#include "app/wisp_app.h"
#include "core/exception_reporter.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/named_object_registry.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/time_edit.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "shapers/brush_tip_picture.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kActionDuplicateObject = 16;
constexpr unsigned kNoObjectToRender = 60005;
constexpr unsigned kNoObjectToDuplicate = 60006;
constexpr unsigned kNoObjectToReverse = 60010;
constexpr unsigned kNoObjectToFreeze = 60011;
constexpr unsigned kClearingObject = 60033, kClearingObjectLine = 60034;
constexpr unsigned kSegmentShortened = 117;
constexpr std::int16_t kTimeChangeSegment = 6;
constexpr double kEps = kRealTolerance;

// A missing value, a value of another type and a string value with null text all come out as the
// empty string, so callers need only test for empty.
std::string TextOf(ISettingValue* value) {
  return value && value->GetType() == SettingType::kString && value->GetString() ? value->GetString() : std::string();
}

// ExecCreateObject offers a create action to shapers of these kinds before it builds an object
// itself.
bool IsSelectionOrFillTool(const std::string& kind) {
  return IsSelectionTool(kind) || kind == "Flood Fill" || kind == "Edge Fill";
}

// Sets the error id before returning the failure, so an executor can refuse in a single return
// statement.
ActionStatus Fail(unsigned id) {
  SetActionErrorId(id);
  return kActionFailed;
}

}  // namespace

// Builds a new shaper of the object's own kind instead of asking the current tool, since the tool
// may have changed after the object was made. The result is null when there is no active object,
// so the keyframe executors check the object and the envelope together.
ComPtr<IActionEnvelope> CMovieDoc::GetActiveObjectEnvelope() {
  IObjectInstance* object = engine_->GetActiveObject();
  if (!object) return {};
  const std::string kind = TextOf(object->GetSettings()->Lookup("shaper"));
  INamedObjectRegistry* registry = app_.GetHost()->GetShaperRegistry();
  CUnknownPtr shaper(registry ? registry->CreateInstance(kind) : nullptr);
  return QueryAs<IActionEnvelope>(shaper.get());
}

// Works in stages: settle the existing object, fix the kind of shaper, let certain shapers take
// the action over, and only then assemble the settings and create the object. Any status but
// kActionDone from the prompt ends the action before the tool or the engine is touched.
ActionStatus CMovieDoc::ExecCreateObject(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  const ActionStatus rendered = PromptAutoRender(GetInterface());
  if (rendered != kActionDone) return rendered;
  IAppHost* host = app_.GetHost();
  ISettingsTable* parameters = action->GetParameters();
  ComPtr<ISettingValue> current(host->GetSettingValue("shaper"));
  std::string kind = TextOf(current);
  const std::string asked = TextOf(parameters->Lookup("shaper"));
  // A request for the kind already in use needs no change of tool. When the tool does change,
  // kActionDoneNoLimitCheck counts as success too; any other status is handed back as the result.
  if (!asked.empty() && asked != kind) {
    const ActionStatus changed = ChangeShaper(host, asked);
    if (changed != kActionDone && changed != kActionDoneNoLimitCheck) return changed;
    kind = asked;
  } else {
    // Recorded with the tool, so that a replay makes the same kind.
    parameters->SetValueAndRelease("shaper", CreateStringValue(kind), nullptr);
  }

  // These kinds look at the action first (the text reads its story).
  if (IsSelectionOrFillTool(kind) || kind == "Text") {
    INamedObjectRegistry* registry = host->GetShaperRegistry();
    CUnknownPtr instance(registry ? registry->CreateInstance(kind) : nullptr);
    auto edit = QueryAs<IShaperEdit>(instance.get());
    auto handler = QueryAs<IActionHandler>(instance.get());
    // The host is lent to the shaper only for this one call and withdrawn whatever the status.
    // kActionNotHandled is the one status that lets ordinary creation below go ahead.
    if (handler) {
      if (edit) edit->SetHost(GetInterface(), 0);
      const ActionStatus status = handler->ExecuteAction(action, recorder, call_list);
      if (edit) edit->ClearHost();
      if (status != kActionNotHandled) return status;
    }
  }

  CSettingsTablePtr table(CreateSettingsTable());
  CUnknownPtr tool(host->GetCurrentShaper());
  if (auto info = QueryAs<IShaperInfo>(tool.get())) {
    CSettingsTablePtr environment(host->BuildInkBrushSettings(info->GetEnvironmentKeys()));
    if (environment) table->CopyFrom(environment, nullptr, nullptr);
  }
  // The action's parameters are copied after the tool's environment, so that what the action asks
  // for takes precedence over the current brush and ink settings.
  table->CopyFrom(parameters, nullptr, nullptr);
  // Accepts doubles and shorts only. A "time" stored as a string, for example, counts as absent,
  // and the engine's current time is then written in its place.
  auto number_of = [&](const char* key) -> ISettingValue* {
    ISettingValue* value = table->Lookup(key);
    return value && (value->GetType() == SettingType::kDouble || value->GetType() == SettingType::kShort) ? value
                                                                                                           : nullptr;
  };
  // Needs a non-null value that is a double or a short, so it is called only on what number_of has
  // returned.
  auto seconds = [](ISettingValue* value) {
    return value->GetType() == SettingType::kDouble ? value->GetDouble() : value->GetShort();
  };
  // This setting and the three after it work in both directions: a number in the table moves the
  // engine, and a missing one is filled in from the engine. Either way the table has an entry for
  // each of them by the time the object is created.
  if (ISettingValue* t = number_of("time")) {
    engine_->SetCurrentTime(seconds(t), recorder);
  } else {
    table->SetValueAndRelease("time", CreateDoubleValue(engine_->GetCurrentTime()), nullptr);
  }
  if (ISettingValue* t = number_of("startTime")) {
    engine_->SetSegmentStart(seconds(t), recorder);
  } else {
    table->SetValueAndRelease("startTime", CreateDoubleValue(engine_->GetSegmentStart()), nullptr);
  }
  if (ISettingValue* t = number_of("endTime")) {
    engine_->SetSegmentEnd(seconds(t), recorder);
  } else {
    table->SetValueAndRelease("endTime", CreateDoubleValue(engine_->GetSegmentEnd()), nullptr);
  }
  if (ISettingValue* mode = number_of("timeMode")) {
    engine_->SetTimeMode(static_cast<std::int16_t>(seconds(mode)), recorder);
  } else {
    table->SetValueAndRelease("timeMode", CreateShortValue(engine_->GetTimeMode()), nullptr);
  }
  // Written after both copies, so that the kind settled at the top replaces any "shaper" that came
  // in with them.
  table->SetValueAndRelease("shaper", CreateStringValue(kind), nullptr);
  engine_->CreateActiveObject(table, recorder, call_list);

  // A stroke in frame mode lands on the frame at once; a floating selection
  // or a fill floats until it is rendered.
  if (engine_->GetTimeMode() == kFrameMode && kind != "Floating Selection" && kind != "Flood Fill" &&
      kind != "Edge Fill") {
    // The render runs as an action of its own through the host, and its status becomes the status
    // of the creation.
    CActionPtr render(CreateAction(kActionRenderObject, GetInterface(), engine_->GetActiveObjectNumber(), nullptr));
    return host->Execute(render);
  }
  return kActionDone;
}

// The edit mode goes back to "modify" even when there is nothing to delete, and deleting nothing
// counts as success.
ActionStatus CMovieDoc::DeleteActiveObject(IUndoStep* recorder, IInterfaceList* call_list) {
  IAppHost* host = app_.GetHost();
  ChangeEditMode(host, "modify");
  IObjectInstance* object = engine_->GetActiveObject();
  if (!object) return kActionDone;
  // Has to be read before the object is cleared, because it comes from the object's own settings.
  // It names the tool to return to afterwards; an empty name leaves the current tool alone.
  const std::string previous = TextOf(object->GetSettings()->Lookup("previousShaper"));
  engine_->ClearActiveObject(recorder, call_list);
  SyncBrushTipPictureCache(0, nullptr);
  if (!previous.empty()) ChangeShaper(host, previous);
  return kActionDone;
}

// Rendering is a duplicate followed by a delete, each run as its own action. The number is read
// once so that both name the same object, and if the duplicate does not finish with kActionDone
// the object is not deleted.
ActionStatus CMovieDoc::ExecRenderObject(IAction*, IUndoStep*, IInterfaceList*) {
  if (!engine_->GetActiveObject()) return Fail(kNoObjectToRender);
  const std::int16_t number = engine_->GetActiveObjectNumber();
  CActionPtr duplicate(CreateAction(kActionDuplicateObject, GetInterface(), number, nullptr));
  const ActionStatus stamped = app_.GetHost()->Execute(duplicate);
  if (stamped != kActionDone) return stamped;
  CActionPtr remove(CreateAction(kActionDeleteObject, GetInterface(), number, nullptr));
  return app_.GetHost()->Execute(remove);
}

ActionStatus CMovieDoc::ExecDuplicateObject(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  // The current shaper gets the action first. Any nonzero status ends the executor here; only zero
  // goes on to the stamping below.
  if (const ActionStatus status = RunThroughCurrentShaper(action, recorder, call_list)) return status;
  if (!engine_->GetActiveObject()) return Fail(kNoObjectToDuplicate);
  engine_->RenderActiveObject(recorder, call_list, true);
  // The object is stamped where it stands before the new path is applied, so the copy keeps the
  // old position and the path affects only the object that stays active.
  if (ISettingValue* path = action->GetParameters()->Lookup("path")) {
    CSettingsTablePtr moved(CreateSettingsTable());
    moved->SetValue("path", path, nullptr);
    CActionPtr move(CreateAction(kActionChangeSettings, GetInterface(), 0, moved));
    return app_.GetHost()->Execute(move);
  }
  return kActionDone;
}

// Clears by painting: the object is rendered in the background colour with "Color Ink" over both
// keyframes. Each setting must be in place before the render, so a step that fails ends the
// method.
ActionStatus CMovieDoc::ClearActiveObject(IAction*, IUndoStep*, IInterfaceList*) {
  IAppHost* host = app_.GetHost();
  RGBAColor colour = BackgroundColor();
  // Read before ChangeScope below replaces it, so that the last step can put it back.
  const std::int16_t scope = engine_->UpdateScope();
  if (const ActionStatus status = ChangeScope(host, kScopeBothKeyframes); status != kActionDone) return status;
  if (const ActionStatus status = ChangeColor(host, RGBColor(colour.red, colour.green, colour.blue));
      status != kActionDone) {
    return status;
  }
  if (const ActionStatus status = ChangeInk(host, "Color Ink"); status != kActionDone) return status;
  // The text is pending until an operation shows progress, so it is set just before the render.
  SetPendingProgressText(kClearingObject, kClearingObjectLine);
  CActionPtr render(CreateAction(kActionRenderObject, GetInterface(), engine_->GetActiveObjectNumber(), nullptr));
  const ActionStatus rendered = host->Execute(render);
  if (rendered != kActionDone) return rendered;
  return ChangeScope(host, scope);
}

namespace {

// The union of the object's extents before and after a keyframe change.
ComPtr<IKeyTrack> Unioned(IKeyTrack* before, IKeyTrack* after) {
  // With one side missing the other is returned as it is; with both missing the result is null,
  // which is why callers test it before counting keys.
  if (!before) return ComPtr<IKeyTrack>::Share(after);
  if (!after) return ComPtr<IKeyTrack>::Share(before);
  return ComPtr<IKeyTrack>(before->UnionedWith(after));
}

}  // namespace

ActionStatus CMovieDoc::ExecReverseKeyframes(IAction*, IUndoStep* recorder, IInterfaceList* call_list) {
  IObjectInstance* object = engine_->GetActiveObject();
  ComPtr<IActionEnvelope> envelope = GetActiveObjectEnvelope();
  if (!object || !envelope) return Fail(kNoObjectToReverse);
  // Taken before the swap, because frames that the object covered only in its old position have
  // changed as well.
  ComPtr<IKeyTrack> before(engine_->GetActiveObjectExtents());
  envelope->SwapKeyframes(object, recorder);
  // The stored "extent" dates from before the swap, so it goes before the extents are asked for
  // again.
  if (object->GetSettings()->Lookup("extent")) object->GetSettings()->RemoveValue("extent", recorder);
  ComPtr<IKeyTrack> after(engine_->GetActiveObjectExtents());
  ComPtr<IKeyTrack> changed = Unioned(before, after);
  // A track without keys has no first or last time to report, so nothing is announced for it.
  if (changed && changed->GetKeyCount() > 0)
    engine_->GetTimeEdit()->FramesChanged(changed, changed->GetFirstKeyTime(), changed->GetLastKeyTime(), call_list);
  return kActionDone;
}

// Announces the changed frames from the extents before and after, as ExecReverseKeyframes does,
// but here the keyframes are set from the object's state at the current time.
ActionStatus CMovieDoc::ExecKeyframesToCurrentFrame(IAction*, IUndoStep* recorder, IInterfaceList* call_list) {
  IObjectInstance* object = engine_->GetActiveObject();
  ComPtr<IActionEnvelope> envelope = GetActiveObjectEnvelope();
  if (!object || !envelope) return Fail(kNoObjectToFreeze);
  ComPtr<IKeyTrack> before(engine_->GetActiveObjectExtents());
  envelope->SetKeyframesToTime(object, engine_->GetCurrentTime(), recorder);
  ComPtr<IKeyTrack> after(engine_->GetActiveObjectExtents());
  ComPtr<IKeyTrack> changed = Unioned(before, after);
  if (changed && changed->GetKeyCount() > 0)
    engine_->GetTimeEdit()->FramesChanged(changed, changed->GetFirstKeyTime(), changed->GetLastKeyTime(), call_list);
  return kActionDone;
}

// The render has to come first, as it needs the keyframes of the present segment. Only then are
// they continued, and the segment moves last.
ActionStatus CMovieDoc::ExecRenderAndAdvance(IAction*, IUndoStep* recorder, IInterfaceList* call_list) {
  IObjectInstance* object = engine_->GetActiveObject();
  ComPtr<IActionEnvelope> envelope = GetActiveObjectEnvelope();
  if (!object || !envelope) return Fail(kNoObjectToRender);
  engine_->RenderActiveObject(recorder, call_list, false);
  envelope->ContinueKeyframes(object, recorder);
  AdvanceSegment();
  return kActionDone;
}

// Differs from ExecRenderAndAdvance in the keyframes: they are set to the segment's end. That end
// must be read before AdvanceSegment, which moves it.
ActionStatus CMovieDoc::ExecRenderAndStay(IAction*, IUndoStep* recorder, IInterfaceList* call_list) {
  IObjectInstance* object = engine_->GetActiveObject();
  ComPtr<IActionEnvelope> envelope = GetActiveObjectEnvelope();
  if (!object || !envelope) return Fail(kNoObjectToRender);
  engine_->RenderActiveObject(recorder, call_list, false);
  envelope->SetKeyframesToTime(object, engine_->GetSegmentEnd(), recorder);
  AdvanceSegment();
  return kActionDone;
}

// Starts the next segment at the old end with the same length. In a movie of length 10 with frames
// of 1, the last frame starts at 9: segment 0 to 3 becomes 3 to 6. From 0 to 5 the next end would
// be 10, so the segment is cut to 5 to 9 and a message shown. With the end already at 9, nothing
// moves.
void CMovieDoc::AdvanceSegment() {
  const double length = engine_->GetMovieLength();
  const double d = engine_->GetFrameDuration();
  const double s = engine_->GetSegmentStart();
  const double e = engine_->GetSegmentEnd();
  const double next = 2.0 * e - s;
  // kEps absorbs rounding in the sums, so that a segment ending exactly on the last frame still
  // counts as fitting.
  if (next <= length - d + kEps) {
    ChangeTime(GetInterface(), next, kTimeChangeSegment);
    ChangeSegment(GetInterface(), e, next);
  } else if (2.0 * d + (e - d) <= length - d + kEps) {
    ChangeTime(GetInterface(), length - d, kTimeChangeSegment);
    ChangeSegment(GetInterface(), e, length - d);
    ShowResourceMessage(kSegmentShortened);
  }
}

}  // namespace mosaro
