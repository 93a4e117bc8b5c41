/*
 * Offers commands to the document first and then to the application's map, and keeps what came of
 * them for the tests to read. Actions that reach the recorder are stored in its seen list, which
 * SeenIds reads back, while WatchActions and Watched go through the application's macro log
 * instead. The constructor registers both shapers and fills the application's map, so a test only
 * has to open a movie before it runs commands that need one.
 */
#include "app/tests/commands_fixture.h"

#include "app/app_commands.h"
#include "actions/macro_log.h"
#include "app/edit_commands.h"
#include "core/interfaces/named_object_registry.h"
#include "core/interfaces/object_instance.h"
#include "core/setting_value.h"
#include "core/settings_table.h"

namespace mosaro::test {

// The call is stored before it is decided, so seen also holds actions answered with
// kActionNotHandled.
ActionStatus ActionRecorder::ExecuteAction(IAction* action, IUndoStep*, IInterfaceList*) {
  // The copy keeps the values as they are at this call, whatever happens to the action's table
  // later.
  ComPtr<ISettingsTable> copy(CreateSettingsTable());
  copy->CopyFrom(action->GetParameters(), nullptr, nullptr);
  seen.push_back({action->GetId(), action->GetArgument(), std::move(copy)});
  IMovieDocument* target = action->GetTarget();
  IEditEngine* engine = target ? target->GetEditEngine() : nullptr;
  if (action->GetId() == 1) {
    // A change of settings without an object is the application's.
    if (!engine || !engine->GetActiveObject()) return kActionNotHandled;
    if (apply_settings) engine->GetActiveObject()->GetSettings()->CopyFrom(action->GetParameters(), nullptr, nullptr);
  }
  return answer;
}

CommandsTest::CommandsTest() {
  app_.GetHost()->GetShaperRegistry()->Register(static_cast<IShaperInfo*>(recorder.get()));
  app_.GetHost()->GetShaperRegistry()->Register(static_cast<IShaperInfo*>(rectangle.get()));
  // The name has to match what ActionRecorder::GetKindName returns.
  app_.GetEnvironment()->SetValueAndRelease("shaper", CreateStringValue("Recorder"), nullptr);
  AddEditCommands(app_commands, app_);
  AddApplicationCommands(app_commands, app_);
}

// Runs for every test, also for those that never started recording with WatchActions.
CommandsTest::~CommandsTest() { app_.SetMacroRecording(false); }

void CommandsTest::OpenFrames(int frames, int rate) {
  ASSERT_TRUE(Open(WriteNumberedMovie(files, "movie" + std::to_string(frames) + ".avi", frames, false, rate)));
}

// The result of Dispatch is dropped: a command that neither map takes passes without an error.
void CommandsTest::Do(CommandId id) {
  if (!doc.OnCmdMsg(id, CommandCode::kCommand, nullptr)) app_commands.Dispatch(id, CommandCode::kCommand, nullptr);
}

// If nobody handles the update, the result keeps its defaults: disabled, check -1, no radio mark
// and an empty text.
RecordingUpdate CommandsTest::Update(CommandId id) {
  RecordingUpdate update(id);
  if (!doc.OnCmdMsg(id, CommandCode::kUpdate, &update)) app_commands.Dispatch(id, CommandCode::kUpdate, &update);
  return update;
}

// Frame numbers become times by the engine's frame duration, so a movie must be open. With a
// duration of 0.1, Segment(2, 5) sets startTime 0.2 and endTime 0.5.
void CommandsTest::Segment(int first, int last) {
  RunShort(7, "timeMode", 1);
  ComPtr<ISettingsTable> p(CreateSettingsTable());
  const double d = Engine()->GetFrameDuration();
  p->SetValueAndRelease("startTime", CreateDoubleValue(first * d), nullptr);
  p->SetValueAndRelease("endTime", CreateDoubleValue(last * d), nullptr);
  Run(6, p);
}

// Creates the object on the engine directly, not through a command. The kind goes in as the
// "shaper" name; the fixture registers "Recorder" and "Rectangle".
IObjectInstance* CommandsTest::MakeActiveObject(std::int16_t time_mode, const char* kind) {
  ComPtr<ISettingsTable> p(CreateSettingsTable());
  p->SetValueAndRelease("shaper", CreateStringValue(kind), nullptr);
  p->SetValueAndRelease("timeMode", CreateShortValue(time_mode), nullptr);
  p->SetValueAndRelease("yRotation", CreateDoubleValue(0.25), nullptr);
  Engine()->CreateActiveObject(p, nullptr, nullptr);
  return Engine()->GetActiveObject();
}

// The new log comes before recording starts, so Watched doesn't return actions from an earlier
// log.
void CommandsTest::WatchActions() {
  app_.NewMacroLog();
  app_.SetMacroRecording(true);
}

// Without a log the list is empty. The pointers are borrowed from the log's records and hold only
// as long as those do; records of other kinds are left out.
std::vector<IAction*> CommandsTest::Watched() {
  std::vector<IAction*> actions;
  if (!app_.GetMacroLog()) return actions;
  for (const CMacroLogRecord& record : app_.GetMacroLog()->Records()) {
    if (record.kind == MacroRecordKind::kAction) actions.push_back(record.action.get());
  }
  return actions;
}

std::vector<std::uint16_t> CommandsTest::SeenIds() const {
  std::vector<std::uint16_t> ids;
  for (const auto& seen : recorder->seen) ids.push_back(seen.id);
  return ids;
}

}  // namespace mosaro::test
