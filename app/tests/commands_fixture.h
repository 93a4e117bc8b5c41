#pragma once
// The application's and the document's command maps over a document on a
// numbered-frame movie: commands are run and their items updated as the
// menu does, and every action that no executor of the document takes
// reaches a recording tool (the current "shaper"), which applies change
// settings actions to the active object (and leaves those without one to
// the application, as the tools do).

#include <string>
#include <vector>

#include "app/tests/movie_fixture.h"
#include "core/com_object.h"
#include "core/interfaces/action.h"
#include "core/interfaces/command_target.h"
#include "core/interfaces/shaper.h"
#include "platform/ui/command_map.h"
#include "tests/support/recording_shaper.h"

namespace mosaro::test {

class RecordingUpdate final : public CommandUpdate {
 public:
  explicit RecordingUpdate(CommandId id) : CommandUpdate(id) {}
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int state) override { check = state; }
  void SetRadio(bool on) override { radio = on; }
  void SetText(const std::string& value) override { text = value; }
  bool enabled = false;
  int check = -1;
  bool radio = false;
  std::string text;
};

// The tool that takes the actions nobody else does.
class ActionRecorder final : public CComObject<IShaperInfo, IActionHandler> {
 public:
  struct Seen {
    std::uint16_t id;
    std::int16_t argument;
    ComPtr<ISettingsTable> parameters;
  };
  const char* GetKindName() override { return "Recorder"; }
  IUnknown* CreateInstance() override {
    AddRef();
    return static_cast<IShaperInfo*>(this);
  }
  IStringList* GetEnvironmentKeys() override { return nullptr; }
  IStringList* GetAnimatedKeys() override { return nullptr; }
  IStringList* GetFixedKeys() override { return nullptr; }
  IStringList* GetGeometryKeys() override { return nullptr; }
  IStringList* GetEditKeys() override { return nullptr; }
  ActionStatus ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) override;

  std::vector<Seen> seen;
  // Applied to the action's target's active object for change settings.
  bool apply_settings = true;
  ActionStatus answer = kActionDone;
};

class CommandsTest : public DocumentTest {
 protected:
  CommandsTest();
  ~CommandsTest() override;

  // Opens a numbered movie of that many frames in the document.
  void OpenFrames(int frames, int rate = 10);
  // Runs the command through the document, then the application.
  void Do(CommandId id);
  RecordingUpdate Update(CommandId id);
  // Time mode with the segment on frames first..last.
  void Segment(int first, int last);
  // An active object of the recording "Rectangle" tool in the mode.
  IObjectInstance* MakeActiveObject(std::int16_t time_mode, const char* kind = "Rectangle");
  // The ids of the actions the recorder saw.
  std::vector<std::uint16_t> SeenIds() const;
  // Records the outer actions that succeed from now on (in a macro).
  void WatchActions();
  // The outer actions that succeeded since WatchActions, in order.
  std::vector<IAction*> Watched();

  ui::CommandMap app_commands;
  ComPtr<ActionRecorder> recorder{NewComObject<ActionRecorder>()};
  ComPtr<RecordingShaper> rectangle{NewComObject<RecordingShaper>("Rectangle")};
};

}  // namespace mosaro::test
