// The movie document's action sink and its executors of times, the
// segment and the modes.

#include <array>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "app/movie_doc.h"
#include "app/wisp_app.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/shaper.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"

namespace mosaro {
namespace {

constexpr unsigned kSegmentStartOutOfRange = 60008;
constexpr unsigned kSegmentEndOutOfRange = 60009;
constexpr unsigned kSegmentTooShort = 60018;

// A parameter the executor cannot do without: missing or of another kind,
// the action fails with a clear message and nothing changed.
const ISettingValue& Parameter(IAction* action, const char* key, SettingType type) {
  ISettingValue* value = action->GetParameters()->Lookup(key);
  if (!value || value->GetType() != type) {
    throw CNotSupportedException(std::string("action parameter \"") + key + "\" is missing or not of its kind");
  }
  return *value;
}

double DoubleParameter(IAction* action, const char* key) {
  return Parameter(action, key, SettingType::kDouble).GetDouble();
}

std::int16_t ShortParameter(IAction* action, const char* key) {
  return Parameter(action, key, SettingType::kShort).GetShort();
}

// The active object's shaper as an action handler, or null.
ComPtr<IActionHandler> ActiveShaperHandler(IEditEngine* engine) {
  ComPtr<IActionHandler> handler;
  if (IShaper* shaper = engine ? engine->GetActiveShaper() : nullptr) {
    shaper->QueryInterface(IActionHandler::kIid, handler.OutVoid());
  }
  return handler;
}

}  // namespace

ActionStatus CMovieDoc::ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  if (const ActionStatus status = DispatchAction(action, recorder, call_list)) return status;
  ComPtr<IUnknown> shaper(app_.GetHost()->GetCurrentShaper());
  ComPtr<IActionHandler> handler;
  if (shaper && !Failed(shaper->QueryInterface(IActionHandler::kIid, handler.OutVoid()))) {
    return handler->ExecuteAction(action, recorder, call_list);
  }
  return kActionNotHandled;
}

ActionStatus CMovieDoc::DispatchAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  using Executor = ActionStatus (CMovieDoc::*)(IAction*, IUndoStep*, IInterfaceList*);
  static const std::array<Executor, 61> kExecutors = [] {
    std::array<Executor, 61> table{};
    table[kActionChangeSettings] = &CMovieDoc::ExecChangeSetting;
    table[kActionChangeTime] = &CMovieDoc::ExecChangeTime;
    table[kActionChangeSegment] = &CMovieDoc::ExecChangeSegment;
    table[kActionChangeTimeMode] = &CMovieDoc::ExecChangeTimeMode;
    table[kActionEditScope] = &CMovieDoc::ExecChangeScope;
    table[kActionEditMode] = &CMovieDoc::ExecChangeEditMode;
    return table;
  }();
  const std::uint16_t code = action->GetId();
  if (code < 1 || code >= kExecutors.size() || !kExecutors[code] || !engine_) return kActionNotHandled;
  return (this->*kExecutors[code])(action, recorder, call_list);
}

ActionStatus CMovieDoc::FollowWithActiveObject(IAction* action) {
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->CopyFrom(action->GetParameters(), nullptr, nullptr);
  ComPtr<IAction> follow(
      CreateAction(kActionChangeSettings, GetInterface(), engine_->GetActiveObjectNumber(), parameters.get()));
  return app_.GetHost()->Execute(follow.get());
}

ActionStatus CMovieDoc::ExecChangeSetting(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  if (!engine_->GetActiveObject()) return kActionNotHandled;
  ComPtr<IActionHandler> handler = ActiveShaperHandler(engine_.get());
  return handler ? handler->ExecuteAction(action, recorder, call_list) : kActionNotHandled;
}

ActionStatus CMovieDoc::ExecChangeTime(IAction* action, IUndoStep* recorder, IInterfaceList*) {
  double t = DoubleParameter(action, "time");
  const double last = engine_->GetMovieLength() - engine_->GetFrameDuration();
  // Stepping past either end wraps; the action keeps the time it went to,
  // so that a replay lands on the same frame.
  if (t >= 0.0) {
    if (RealGreater(t, last, kRealTolerance)) {
      t = 0.0;
      action->GetParameters()->SetValueAndRelease("time", CreateDoubleValue(t), nullptr);
    }
  } else {
    t = last;
    action->GetParameters()->SetValueAndRelease("time", CreateDoubleValue(t), nullptr);
  }
  engine_->SetCurrentTime(t, recorder);
  return engine_->GetActiveObject() ? FollowWithActiveObject(action) : kActionDone;
}

ActionStatus CMovieDoc::ExecChangeSegment(IAction* action, IUndoStep* recorder, IInterfaceList*) {
  const double last = engine_->GetMovieLength() - engine_->GetFrameDuration();
  const auto in_range = [last](double& t) {
    if (NearlyEqual(t, 0.0, kRealTolerance)) t = 0.0;
    return t >= 0.0 && !RealGreater(t, last, kRealTolerance);
  };
  double s = DoubleParameter(action, "startTime");
  double e = DoubleParameter(action, "endTime");
  unsigned error = 0;
  if (!in_range(s)) {
    error = kSegmentStartOutOfRange;
  } else if (!in_range(e)) {
    error = kSegmentEndOutOfRange;
  } else if (ExceedsBy(e, s, kRealTolerance)) {
    error = kSegmentTooShort;
  }
  if (error) {
    SetActionErrorId(error);
    return ActionFailed();
  }
  engine_->SetSegmentStart(s, recorder);
  engine_->SetSegmentEnd(e, recorder);
  return engine_->GetActiveObject() ? FollowWithActiveObject(action) : kActionDone;
}

ActionStatus CMovieDoc::ExecChangeTimeMode(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  engine_->SetTimeMode(ShortParameter(action, "timeMode"), recorder);
  if (engine_->GetActiveObject()) {
    if (ComPtr<IActionHandler> handler = ActiveShaperHandler(engine_.get())) {
      if (const ActionStatus status = handler->ExecuteAction(action, recorder, call_list)) return status;
    }
  }
  return kActionDone;
}

ActionStatus CMovieDoc::ExecChangeScope(IAction* action, IUndoStep* recorder, IInterfaceList*) {
  engine_->SetScope(ShortParameter(action, "scope"), recorder);
  return kActionDone;
}

ActionStatus CMovieDoc::ExecChangeEditMode(IAction* action, IUndoStep* recorder, IInterfaceList*) {
  SetEditMode(Parameter(action, "editMode", SettingType::kString).GetString(), recorder);
  return kActionDone;
}

}  // namespace mosaro
