/*
 * Replays the records of a macro log in order and stops at the first one that fails. RunMacro
 * holds the wait cursor and mouse capture for the run and hands each record to a Player, which
 * turns it into an undo, a redo, a command, a document switch or a new action on the host. A
 * document note pins a view; later actions that name no document go to whatever the host then
 * reports as active. On failure the player keeps the status, and the caller's failed_action
 * receives the action, if there was one.
 */
#include "actions/macro_playback.h"

#include <string>

#include "actions/action_ids.h"
#include "actions/history_log.h"
#include "actions/macro_file.h"
#include "actions/relative_settings.h"
#include "core/exception_reporter.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/command_target.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_view_site.h"
#include "core/message_table.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/ui_services.h"

namespace mosaro {
namespace {

constexpr unsigned kMessageDocumentNotOpen = 60000;
constexpr unsigned kMessageCannotRerun = 60024;
constexpr double kTimeTolerance = 1e-10;

// Wait cursor and mouse capture for the whole run; the pin goes with them.
class PlaybackScope {
 public:
  explicit PlaybackScope(IMacroHost& host) : host_(host) {
    Ui().BeginWaitCursor();
    Ui().CaptureMainWindow();
  }
  // Runs on an exception from a record too. An exception escaping here would end the program, so a
  // failed unpin is only reported, and the wait cursor is still ended afterwards.
  ~PlaybackScope() {
    Ui().ReleaseCapture();
    try {
      host_.PinActiveMovieView(nullptr);
    } catch (const std::exception& error) {
      ReportException(error);
    }
    Ui().EndWaitCursor();
  }
  PlaybackScope(const PlaybackScope&) = delete;
  PlaybackScope& operator=(const PlaybackScope&) = delete;

 private:
  IMacroHost& host_;
};

void Show(unsigned id) { Ui().MessageBox(std::string(LoadMessageText(id)), {}, kMbOk); }

// The first open document with an equal log name wins when several share it; null when none
// matches.
IMovieDocument* FindDocument(IMacroHost& host, const std::string& log_name) {
  for (IMovieDocument* doc : host.GetOpenDocuments()) {
    if (GetDocumentLogName(doc) == log_name) return doc;
  }
  return nullptr;
}

// The time a change-time record moves to on this engine.
double RecomputedTime(IEditEngine* engine, std::int16_t type, double t) {
  const double d = engine->GetFrameDuration();
  const double length = engine->GetMovieLength();
  switch (type) {
    case 0:
      return 0.0;
    case 1:
      return length - d;
    case 2:
      return engine->GetSegmentStart();
    case 3:
      return engine->GetSegmentEnd();
    case 4:
      // Wraps below zero to the start of the last frame: with d 0.1 and length 3.0, t 0.5 gives
      // 0.4 and t 0.0 gives 2.9.
      return t - d < 0.0 ? length - d : t - d;
    case 5:
      // Wraps to the start at the end of the movie. The tolerance absorbs rounding: with d 0.1 and
      // length 3.0, 2.9 + d may fall a hair short of 3.0 and must still give 0.0.
      return t + d >= length - kTimeTolerance ? 0.0 : t + d;
    default:
      return t;
  }
}

// Leaves the table alone unless it has a short change type; a missing or non-double time counts as
// 0.0. The result replaces "time" in the table passed in, which is the record's own.
void RecomputeChangeTime(ISettingsTable* params, IEditEngine* engine) {
  ISettingValue* type = params->Lookup("timeChangeType");
  ISettingValue* time = params->Lookup("time");
  if (!type || type->GetType() != SettingType::kShort) return;
  const double t = time && time->GetType() == SettingType::kDouble ? time->GetDouble() : 0.0;
  params->SetValueAndRelease("time", CreateDoubleValue(RecomputedTime(engine, type->GetShort(), t)), nullptr);
}

// Plays one record per call. Undo, redo and commands never touch status_, so it stays at the last
// action's result, or at kActionDone before any action ran.
class Player {
 public:
  Player(IMacroHost& host, CActionPtr& failed_action) : host_(host), failed_(failed_action) {}

  // False ends the run with status_.
  bool Play(const CMacroLogRecord& record) {
    switch (record.kind) {
      case MacroRecordKind::kUndoRedo:
        if (record.undo_redo == 1) {
          host_.Redo();
        } else {
          host_.Undo();
        }
        return true;
      case MacroRecordKind::kDocumentNote:
        return PlayNote(record);
      case MacroRecordKind::kCommand:
        PlayCommand(record.command);
        return true;
      case MacroRecordKind::kAction:
        return PlayAction(record);
    }
    return true;
  }
  ActionStatus Status() const { return status_; }

 private:
  bool PlayNote(const CMacroLogRecord& record) {
    IMovieDocument* doc = nullptr;
    if (!record.note_name.empty()) {
      doc = FindDocument(host_, record.note_name);
      if (!doc) return Fail(kMessageDocumentNotOpen, nullptr);
      // The first view is only the fallback; a view at the noted time ends the search. A document
      // without views leaves the pin unchanged.
      IMovieViewSite* chosen = nullptr;
      for (IMovieViewSite* view : host_.GetMovieViews(doc)) {
        if (!chosen) chosen = view;
        if (NearlyEqual(view->GetCurrentTime(), record.note_time, kTimeTolerance)) {
          chosen = view;
          break;
        }
      }
      if (chosen) host_.PinActiveMovieView(chosen);
    }
    host_.WriteDocumentActiveLine(doc);
    return true;
  }

  // Results are not checked, so a command cannot end the run. With no active document, commands
  // other than New and Open have no receiver and are dropped.
  void PlayCommand(std::uint16_t command) {
    IMovieDocument* active = host_.GetHost()->GetActiveMovieContext();
    if (command == kCommandFileClose) {
      if (active) host_.CloseDocumentWindows(active);
      // The pinned view may have belonged to the windows just closed, so the pin is dropped even
      // when nothing was active.
      host_.PinActiveMovieView(nullptr);
    } else if (command == kCommandFileNew || command == kCommandFileOpen) {
      host_.GetApplicationCommands().OnCmdMsg(command, CommandCode::kCommand, nullptr);
    } else if (active) {
      host_.GetDocumentCommands(active).OnCmdMsg(command, CommandCode::kCommand, nullptr);
    }
  }

  bool PlayAction(const CMacroLogRecord& record) {
    IMovieDocument* doc =
        record.has_document_name ? FindDocument(host_, record.document_name) : host_.GetHost()->GetActiveMovieContext();
    if (record.has_document_name && !doc) return Fail(kMessageDocumentNotOpen, record.action);
    ISettingsTable* params = record.action->GetParameters();
    if (record.changes && record.mode != 0) {
      // The changes are worked out in a separate table, so a failure leaves the record's
      // parameters as they were for a later run.
      CSettingsTablePtr out(CreateSettingsTable());
      if (!ApplyRelativeSettings(record.changes, out, nullptr, host_.GetHost())) {
        return Fail(kMessageCannotRerun, record.action);
      }
      params->CopyFrom(out, nullptr, nullptr);
    }
    IEditEngine* engine = doc ? doc->GetEditEngine() : nullptr;
    const std::uint16_t id = record.action->GetId();
    // Comes after the relative changes, so that the time is computed from the parameters the
    // action will really run with.
    if (id == kActionChangeTime && engine) RecomputeChangeTime(params, engine);
    CActionPtr action(CreateAction(id, doc, engine ? engine->GetActiveObjectNumber() : 0, params));
    status_ = host_.GetHost()->Execute(action);
    if (status_ == kActionDone || status_ == kActionDoneNoLimitCheck) return true;
    // This is the newly created action that was executed, whereas Fail hands out the record's own
    // action because none had been created yet.
    failed_ = std::move(action);
    return false;
  }

  bool Fail(unsigned message, IAction* action) {
    Show(message);
    failed_ = CActionPtr::Share(action);
    status_ = kActionFailed;
    return false;
  }

  IMacroHost& host_;
  CActionPtr& failed_;
  ActionStatus status_ = kActionDone;
};

}  // namespace

ActionStatus RunMacro(CMacroLog& log, IMacroHost& host, CActionPtr& failed_action) {
  // A replayed File Open may load a macro file in place of this log.
  ComPtr<CMacroLog> keep = ComPtr<CMacroLog>::Share(&log);
  PlaybackScope scope(host);
  Player player(host, failed_action);
  for (std::size_t i = 0; i < log.Records().size(); ++i) {
    if (!player.Play(log.Records()[i])) break;
  }
  // After a full run this is the last action's status, so kActionDoneNoLimitCheck is a success
  // here as well as kActionDone.
  return player.Status();
}

}  // namespace mosaro
