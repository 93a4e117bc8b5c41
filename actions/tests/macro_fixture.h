#pragma once
// Macros over the road of an action: a recording application whose handlers
// change a small environment table (settings, tool) and the current time of a
// document's engine, a macro host that records what playback asks of the
// application, and helpers that build records by hand.

#include <filesystem>
#include <string>
#include <vector>

#include "actions/environment_settings.h"
#include "actions/macro_log.h"
#include "actions/macro_playback.h"
#include "actions/tests/road_fixture.h"
#include "core/setting_value.h"
#include "core/settings_archive.h"
#include "core/string_list.h"
#include "tests/support/recording_macro_host.h"
#include "tests/support/recording_view_site.h"

namespace mosaro::test {

class MacroTest : public RoadTest {
 protected:
  MacroTest() {
    doc_->active_view = view_.get();
    macro_host_.AddView(doc_, view_, "a.avi view");
    ResetEnvironment();
    // Change settings and change tool: every parameter into the environment.
    auto store = [this](IAction* a, IUndoStep* recorder, IInterfaceList*) {
      ISettingsTable* params = a->GetParameters();
      CStringListPtr keys(params->GetKeyList());
      for (int i = 0; i < keys->GetCount(); ++i) {
        app_.host->settings->SetValueAndRelease(keys->GetAt(i), params->Lookup(keys->GetAt(i))->Clone(), recorder);
      }
      return kActionDone;
    };
    app_.Handle(1, store);
    app_.Handle(14, store);
    // Change time: the engine moves there and the time it settled on is
    // stored back into the parameters.
    app_.Handle(5, [this](IAction* a, IUndoStep*, IInterfaceList*) {
      IMovieDocument* doc = a->GetTarget() ? a->GetTarget() : app_.host->active_document;
      const double time = a->GetParameters()->Lookup("time")->GetDouble();
      times_run_.push_back(time);
      doc->GetEditEngine()->SetCurrentTime(time, nullptr);
      a->GetParameters()->SetValueAndRelease("time", CreateDoubleValue(time), nullptr);
      return kActionDone;
    });
    macro_host_.undo = [this] { return road_.Undo(); };
    macro_host_.redo = [this] { return road_.Redo(); };
  }

  // The environment of a fresh start: every default, no profile.
  void ResetEnvironment() {
    app_.host->settings.Reset(CreateSettingsTable());
    RegisterDefaultSettings(app_.host->settings, Profile::Parse(""));
  }
  // The environment as archive bytes, for comparing whole tables.
  std::vector<std::uint8_t> Environment() {
    CArchive out;
    CSettingsTablePtr env = app_.host->settings.Clone();
    SerializeSettingsTable(env, out);
    return out.Data();
  }

  // As Record Macro does: a new log that notes the active document.
  void StartRecording() {
    macro_.Reset(NewComObject<CMacroLog>(macro_host_));
    app_.recording_log = macro_.get();
    app_.recording = true;
    macro_->NoteDocument(app_.host->active_document);
  }
  void StopRecording() { app_.recording = false; }

  ActionStatus Play(CMacroLog& log) {
    failed_.Reset();
    return RunMacro(log, macro_host_, failed_);
  }
  // An empty log to fill by hand.
  CMacroLog& NewLog() {
    macro_.Reset(NewComObject<CMacroLog>(macro_host_));
    return *macro_;
  }

  static CMacroLogRecord ActionRecord(std::uint16_t id, ISettingsTable* params, std::string document = {}) {
    CMacroLogRecord record;
    record.action.Reset(CreateAction(id, nullptr, 0, params));
    record.document_name = std::move(document);
    record.has_document_name = !record.document_name.empty();
    return record;
  }
  static CMacroLogRecord SettingRecord(std::string_view key, ISettingValue* value) {
    CSettingsTablePtr params(CreateSettingsTable());
    params->SetValueAndRelease(key, value, nullptr);
    return ActionRecord(1, params);
  }
  static CMacroLogRecord NoteRecord(std::string name, double time) {
    CMacroLogRecord record;
    record.kind = MacroRecordKind::kDocumentNote;
    record.note_name = std::move(name);
    record.note_time = time;
    return record;
  }
  static CMacroLogRecord CommandRecord(std::uint16_t command) {
    CMacroLogRecord record;
    record.kind = MacroRecordKind::kCommand;
    record.command = command;
    return record;
  }
  static CMacroLogRecord MarkerRecord(std::uint16_t undo_redo) {
    CMacroLogRecord record;
    record.kind = MacroRecordKind::kUndoRedo;
    record.undo_redo = undo_redo;
    return record;
  }

  // A file in the test's own folder: tests of this program run at once in
  // other processes, and a save leaves its temporary beside its file a moment.
  std::filesystem::path TempFile(const std::string& name) const { return files_.Path() / name; }

  ComPtr<RecordingViewSite> view_{NewComObject<RecordingViewSite>(doc_, 0.0)};
  RecordingMacroHost macro_host_{app_};
  ComPtr<CMacroLog> macro_;
  CActionPtr failed_;
  std::vector<double> times_run_;
};

}  // namespace mosaro::test
