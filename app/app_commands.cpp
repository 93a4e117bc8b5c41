/*
 * Binds menu and accelerator commands to handlers, with update rules that set their texts, ticks
 * and enabled states. Handlers and rules look up the active document and its edit engine afresh on
 * each call, because the active movie can change in between and either pointer may be null. Edits
 * go to the host as actions or settings changes. Macro playback raises the application's replaying
 * flag around each run, and sprite loading ties file prompts, key colours and document templates
 * together. Three commands call runner functions that have to be installed first; until then they
 * run nothing.
 */
#include "app/app_commands.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "actions/macro_log.h"
#include "actions/macro_playback.h"
#include "actions/setting_commands.h"
#include "actions/undo_history.h"
#include "app/dialog_variables.h"
#include "app/edit_commands.h"
#include "app/file_open_prompt.h"
#include "app/movie_doc.h"
#include "app/wisp_app.h"
#include "core/exception_reporter.h"
#include "core/exceptions.h"
#include "core/interfaces/object_instance.h"
#include "core/message_table.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/ui_services.h"
#include "dialogs/key_color_dialog.h"
#include "dialogs/reminder_dialog.h"
#include "dialogs/time_mode_selection_dialog.h"
#include "files/movie_file_layer.h"
#include "files/sprite_movie.h"
#include "model/key_color_job.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "platform/ui/command_map.h"
#include "platform/ui/frames.h"
#include "resources/program_resources.h"
#include "shapers/settings_change.h"
#include "sprite_text/sprite_shaper.h"
#include "views/frame_view.h"
#include "views/main_frame.h"
#include "views/movie_frame.h"

namespace mosaro {
namespace {

// Codes handed to CreateAction or ChangeAlterSegment. They select the action to build and are
// separate from the command ids that menus send.
constexpr std::uint16_t kActionDuplicate = 16, kActionApplyInk = 45, kActionReverseKeyframes = 21,
                        kActionKeyframesToFrame = 22, kActionRenderContinue = 23, kActionRenderUseLast = 24,
                        kActionPingPong = 25, kActionDeleteFrames = 3, kActionCloneFrames = 8, kActionClear = 9;
// String ids for the Clear item: the active object decides first, then the time mode chooses
// between segment and frame.
constexpr unsigned kClearFrame = 61245, kClearSegment = 61246, kClearObject = 60025;
constexpr unsigned kApplyInkFrame = 61359, kApplyInkSegment = 61360, kApplyInkSelection = 61361;
constexpr unsigned kRecordText = 61346, kStopRecordText = 61347;
constexpr unsigned kRunStopsRecording = 60055, kMacroIncomplete = 61349, kRepeatCancelled = 60053;
constexpr unsigned kRepeatCaption = 60050, kRepeatMany = 60051, kRepeatOnce = 60052;
constexpr int kRepeatTitle = 61350, kRepeatLabel = 61351;
// Upper limit for a repeat count. It bounds the number prompt and is applied again to the answer
// and to the remembered value.
constexpr std::int32_t kRepeatMost = 50;
constexpr unsigned kSpriteCannotLoad = 60059, kSpriteNotLoaded = 60054;
constexpr unsigned kLoadSpriteTitle = 103;
constexpr const char* kMovieKind = "AVIVideo";
// One full turn in radians; the rotation presets are written in degrees and converted with it.
constexpr double kTurn = 6.283185307179586;

// The runner lives in a function-local static, so it is built on first use and can be installed at
// any point of the start-up order. It is empty until its setter is called, and callers test it
// before calling.
std::function<void()>& ColorInterpolationRunner() {
  static std::function<void()> runner;
  return runner;
}
std::function<void()>& BackgroundColorRunner() {
  static std::function<void()> runner;
  return runner;
}
// Unlike the other two runners this one returns a result: true means the output was changed and
// may be recorded in a macro.
std::function<bool()>& ColorOutputRunner() {
  static std::function<bool()> runner;
  return runner;
}

std::string Text(unsigned id) { return ProgramResources().Strings().Load(static_cast<int>(id)); }

IMovieDocument* ActiveDocument(CWispApp& app) { return app.GetHost()->GetActiveMovieContext(); }

// Null when there is no active document, so callers test this one pointer instead of both.
IEditEngine* ActiveEngine(CWispApp& app) {
  IMovieDocument* document = ActiveDocument(app);
  return document ? document->GetEditEngine() : nullptr;
}

// Action n on the active document (argument: the active object's number
// when asked), through the host.
void RunAction(CWispApp& app, std::uint16_t code, bool object_number = false) {
  IEditEngine* engine = ActiveEngine(app);
  if (!engine) return;
  // Without object_number the argument is 0. The number is read at the moment of the command, so
  // the action refers to the object that is active now.
  const std::int16_t argument = object_number ? engine->GetActiveObjectNumber() : 0;
  CActionPtr action(CreateAction(code, ActiveDocument(app), argument, nullptr));
  app.GetHost()->Execute(action);
}

bool LongerThanOneFrame(IEditEngine* engine) {
  // Times are doubles, so a movie of one frame is recognised by comparing its length to the frame
  // duration with a tolerance, not by equality.
  return !NearlyEqual(engine->GetMovieLength(), engine->GetFrameDuration(), kRealTolerance);
}

bool KeyframeRule(CWispApp& app) {
  IEditEngine* engine = ActiveEngine(app);
  // The time mode tested here is the active object's own setting, not the engine's; with no active
  // object it reads as 0.
  if (!engine || GetActiveObjectTimeMode(app) != kTimeMode) return false;
  const double now = engine->GetCurrentTime();
  // Both ends of the segment count as inside, with tolerance, so standing on its first or last
  // frame still enables the command.
  return RealGreaterOrEqual(now, engine->GetSegmentStart(), kRealTolerance) &&
         RealLessOrEqual(now, engine->GetSegmentEnd(), kRealTolerance);
}

bool ContinueRule(CWispApp& app) {
  IEditEngine* engine = ActiveEngine(app);
  if (!engine || GetActiveObjectTimeMode(app) != kTimeMode) return false;
  // Start time of the last frame. With ten frames of 0.1 s this is 0.9: a segment ending at 0.8
  // leaves a frame to continue into, one ending at 0.9 does not.
  const double last = engine->GetMovieLength() - engine->GetFrameDuration();
  return !RealGreaterOrEqual(engine->GetSegmentEnd(), last, kRealTolerance);
}

void ShiftSegment(CWispApp& app, bool forward) {
  IEditEngine* engine = ActiveEngine(app);
  if (!engine) return;
  // Refuses the move before any arithmetic, so the limits of the movie are the engine's to decide
  // and no clamping is done below.
  if (forward ? !engine->CanMoveSegmentForward() : !engine->CanMoveSegmentBack()) return;
  const double s = engine->GetSegmentStart(), e = engine->GetSegmentEnd();
  // The segment end is the start time of its last frame, so one frame duration is added to get the
  // full length. For 0.0 to 0.3 with frames of 0.1 s the length is 0.4, and a forward shift gives
  // 0.4 to 0.7, directly after the old segment without overlap.
  const double length = (e - s + engine->GetFrameDuration()) * (forward ? 1.0 : -1.0);
  ChangeSegment(ActiveDocument(app), s + length, e + length);
}

bool FloatRule(CWispApp& app) {
  if (!app.HasActiveMovieView()) return false;
  // A selection can be floated when the selection shaper is active and the selection is also the
  // edit target; one of the two is not enough.
  if (IsSelectionShaperActive(app) && GetEditTarget(app) == kEditTargetSelection) return true;
  IEditEngine* engine = ActiveEngine(app);
  CUndoHistory* history = ActiveDocument(app) ? ActiveDocument(app)->GetUndoHistory() : nullptr;
  // The other way in: no object is active and the last edit was a render, which leaves a result
  // that can be lifted again.
  return engine && !engine->GetActiveObject() && history && history->LastEditWasRender();
}

bool CanRepeat(CWispApp& app) {
  IEditEngine* engine = app.HasActiveMovieView() ? ActiveEngine(app) : nullptr;
  CUndoHistory* history = engine ? ActiveDocument(app)->GetUndoHistory() : nullptr;
  // Enabled when the history holds a created object and none is active now; an active object has
  // to be finished with before another is created.
  return history && !engine->GetActiveObject() && history->HasCreatedObject();
}

void OnRepeat(CWispApp& app) {
  if (!app.HasActiveMovieView()) return;
  IEditEngine* engine = ActiveEngine(app);
  // Tests the same conditions as CanRepeat, so running the command does not rely on its menu state
  // being up to date.
  if (!engine || engine->GetActiveObject()) return;
  CUndoHistory* history = ActiveDocument(app)->GetUndoHistory();
  if (!history || !history->HasCreatedObject()) return;
  // Just the failed status is reported here; other outcomes of the replay pass silently.
  if (app.GetFloatReplay()->RepeatLastCreate(ActiveDocument(app)) == kActionFailed) ReportActionError();
}

// Delete and Duplicate: frames for targets 1 and 2, the object or the
// selection for 3 and 4.
void RunFramesOrObject(CWispApp& app, std::uint16_t frames_action, std::uint16_t object_action, bool object_number) {
  switch (GetEditTarget(app)) {
    case kEditTargetFrame:
    case kEditTargetSegment:
      // The last argument tells the action its scope: 1 for the whole segment, 0 for the current
      // frame.
      ChangeAlterSegment(app.GetHost(), frames_action, GetEditTarget(app) == kEditTargetSegment ? 1 : 0);
      break;
    case kEditTargetObject:
    case kEditTargetSelection:
      // Delete passes the same code for both cases and no object number, while Duplicate changes
      // from cloning frames to duplicating the object and sends its number.
      RunAction(app, object_action, object_number);
      break;
    default:
      break;
  }
}

void UpdateClear(CWispApp& app, CommandUpdate& update) {
  IEditEngine* engine = app.HasActiveMovieView() ? ActiveEngine(app) : nullptr;
  // The state is set before the early return, so an item without a movie is disabled and keeps its
  // previous text.
  update.Enable(engine != nullptr);
  if (!engine) return;
  if (engine->GetActiveObject()) {
    update.SetText(Text(kClearObject));
  } else {
    // The mode chosen here matches the argument the Clear handler passes on, so the text names
    // what will be cleared.
    update.SetText(Text(engine->GetTimeMode() == kTimeMode ? kClearSegment : kClearFrame));
  }
}

void UpdateApplyInk(CWispApp& app, CommandUpdate& update) {
  EditTarget target = GetEditTarget(app);
  if (target == kEditTargetObject) {
    // Ink goes to frames, not to an object as such, so an object target is turned into segment or
    // frame by the engine's time mode. The switch below therefore needs no object case. This
    // relies on an object target implying an active engine.
    target = ActiveEngine(app)->GetTimeMode() == kTimeMode ? kEditTargetSegment : kEditTargetFrame;
  }
  switch (target) {
    case kEditTargetFrame: update.SetText(Text(kApplyInkFrame)); break;
    case kEditTargetSegment: update.SetText(Text(kApplyInkSegment)); break;
    case kEditTargetSelection: update.SetText(Text(kApplyInkSelection)); break;
    default: break;
  }
  // Stays enabled for the targets the switch names and disabled for none, the same test the
  // handler makes before running the action.
  update.Enable(target != kEditTargetNone);
}

// The preset commands.

bool ColorTick(CWispApp& app, RGBColor preset) {
  CSettingValuePtr value(app.GetHost()->GetSettingValue("color"));
  if (!value) return false;
  RGBColor c;
  // The setting can hold a colour with or without alpha; alpha is dropped for the comparison. Any
  // other type gives no tick.
  if (value->GetType() == SettingType::kRgb) {
    c = value->GetRGB();
  } else if (value->GetType() == SettingType::kRgba) {
    const RGBAColor rgba = value->GetRGBA();
    c = RGBColor(rgba.red, rgba.green, rgba.blue);
  } else {
    return false;
  }
  // A tick means near the preset, not equal to it. For red, (200, 100, 50) ticks because red is
  // above 128 and the others below. A channel of exactly 128 is neither high nor low, so (200,
  // 128, 0) does not tick red.
  const bool r = c.red > 128, g = c.green > 128, b = c.blue > 128;
  const bool rl = c.red < 128, gl = c.green < 128, bl = c.blue < 128;
  if (preset.red && preset.green) return r && g;
  if (preset.red) return r && gl && bl;
  if (preset.green) return g && rl && bl;
  return b && rl && gl;
}

bool ShaperTick(CWispApp& app, const char* name) {
  CSettingValuePtr value(app.GetHost()->GetSettingValue("shaper"));
  // The text is wrapped in std::string so that == compares characters and not pointers. The type
  // is tested first because the setting may hold something other than a string.
  return value && value->GetType() == SettingType::kString && std::string(value->GetString()) == name;
}

void AddPresets(ui::CommandMap& commands, CWispApp& app) {
  const std::pair<CommandId, RGBColor> colors[] = {
      {32772, RGBColor(255, 0, 0)}, {32773, RGBColor(255, 255, 0)}, {32774, RGBColor(0, 255, 0)}, {32775, RGBColor(0, 0, 255)}};
  // Handlers outlive this function, so each captures its colour by value; the array itself is gone
  // when they run. The application is held by reference and must outlive the command map.
  for (const auto& [id, color] : colors) {
    commands.On(id, [&app, color](CommandId) { ChangeColor(app.GetHost(), color); });
    commands.OnUpdate(id, [&app, color](CommandUpdate& update) { update.SetCheck(ColorTick(app, color) ? 1 : 0); });
  }
  // The preset tools, then the tool palette's commands of the tools built so
  // far (their keys are main-window accelerators).
  const std::pair<CommandId, const char*> tools[] = {{32796, "Rectangle"},  {32797, "Marquee Selection"},
                                                     {32798, "Paintbrush"}, {34504, "Paintbrush"},
                                                     {34505, "Airbrush"},   {34506, "Splatter"},
                                                     {34508, "LineSegment"},
                                                     {34509, "Rectangle"},  {34510, "Ellipse"},
                                                     {34511, "RegularPolygon"},
                                                     {34512, "Polyline"},   {34513, "Polygon"},
                                                     {34514, "HermiteCurve"},
                                                     {34515, "HermiteClosedCurve"},
                                                     {34518, "Star"},
                                                     {34519, "Text"}};
  // Several ids can name one tool, such as 32796 and 34509 for Rectangle, and then all of them
  // show the tick together. The names are string literals, so keeping the bare pointer in the
  // handlers is sound.
  for (const auto& [id, name] : tools) {
    commands.On(id, [&app, name](CommandId) { ChangeShaper(app.GetHost(), name); });
    commands.OnUpdate(id, [&app, name](CommandUpdate& update) { update.SetCheck(ShaperTick(app, name) ? 1 : 0); });
  }
  // One row is a setting key and seven angles in the order of its command ids. A first id of 0
  // marks the row whose ids are not consecutive and come from z_ids.
  struct Rotation {
    const char* key;
    CommandId first;
    double degrees[7];
  };
  // The order of angles differs between rows and has to stay in step with the ids: sorting a row
  // would attach the wrong angle to a menu item.
  static const Rotation rotations[] = {{"zRotation", 0, {0, 45, 89, 180, 135, 15, 270}},
                                       {"xRotation", 32991, {0, 135, 15, 270, 45, 89, 180}},
                                       {"yRotation", 32998, {0, 135, 15, 270, 45, 89, 180}}};
  static const CommandId z_ids[7] = {32865, 32866, 32867, 32868, 32873, 32874, 32875};
  for (const Rotation& rotation : rotations) {
    for (int i = 0; i < 7; ++i) {
      // For xRotation and i = 3 the id is 32991 + 3 = 32994 with 270 degrees; for zRotation the
      // same i takes 32868 from the table, with 180 degrees.
      const CommandId id = rotation.first ? rotation.first + static_cast<CommandId>(i) : z_ids[i];
      // 270 degrees becomes 0.75 * kTurn, about 4.712. The handler and the tick use this same
      // value, so a chosen preset is recognised afterwards.
      const double radians = rotation.degrees[i] / 360.0 * kTurn;
      const char* key = rotation.key;
      commands.On(id, [&app, key, radians](CommandId) { ChangeRealSetting(app.GetHost(), key, radians); });
      commands.OnUpdate(id, [&app, key, radians](CommandUpdate& update) {
        UpdateCheckForRealSetting(app.GetHost(), key, radians, update);
      });
    }
  }
  const std::pair<CommandId, std::pair<double, double>> scales[] = {
      {32869, {1.0, 1.0}}, {32870, {1.4, 1.0}}, {32871, {1.0, 1.4}}, {32872, {1.5, 1.25}}};
  for (const auto& [id, scale] : scales) {
    const double x = scale.first, y = scale.second;
    commands.On(id, [&app, x, y](CommandId) {
      // Both scales travel in one table and thus in one change, so the object does not pass
      // through a state with just one of them set.
      CSettingsTablePtr parameters(CreateSettingsTable());
      parameters->SetValueAndRelease("xScale", CreateDoubleValue(x), nullptr);
      parameters->SetValueAndRelease("yScale", CreateDoubleValue(y), nullptr);
      ExecuteSettingsChange(app.GetHost(), parameters);
    });
    // The tick looks at both axes: 1.4 by 1.0 and 1.0 by 1.4 are separate presets that each share
    // a value with the unscaled one.
    commands.OnUpdate(id, [&app, x, y](CommandUpdate& update) {
      UpdateCheckForTwoRealSettings(app.GetHost(), "xScale", x, "yScale", y, update);
    });
  }
}

// The test command that raises each kind of exception in turn.
[[noreturn]] void RaiseException(int kind) {
  // Indexed directly by kind 0 to 4, so the first range test below has to agree with the number of
  // entries.
  static const HRESULT ole[] = {static_cast<HRESULT>(0x00000001), static_cast<HRESULT>(0x80000004),
                                static_cast<HRESULT>(0x80000001), static_cast<HRESULT>(0x80000008),
                                static_cast<HRESULT>(0x80000002)};
  if (kind < 5) throw COleException(ole[kind]);
  // Kinds 5 to 18 become file causes 1 to 14.
  if (kind < 19) throw CFileException(kind - 4);
  if (kind == 19) throw CMemoryException();
  if (kind == 20) throw CNotSupportedException();
  if (kind == 21) throw CResourceException();
  if (kind == 22) throw CUserException();
  // What is left is 23 to 29, which become archive causes 1 to 7. The caller keeps kind within 0
  // to 29.
  throw CArchiveException(kind - 22);
}

// File > Close: the active movie window's document, after asking to save.
bool ActiveChildIsMovie() {
  views::CMainFrame* frame = views::CMainFrame::Get();
  // The cast tells a movie window from other child windows. With the controls hidden the answer is
  // no even if a movie is active, which disables Close and makes OnClose return.
  return frame && dynamic_cast<views::CWispFrame*>(frame->ActiveChild()) && !frame->AreControlsHidden();
}

void OnClose() {
  if (!ActiveChildIsMovie()) return;
  ui::Document* document = views::CMainFrame::Get()->ActiveChild()->GetDocument();
  // SaveModified comes first and can refuse; the document then stays open. Reversing the order
  // would close it before the question was asked.
  if (document && document->SaveModified()) document->OnCloseDocument();
}

// One run of the macro with the replaying flag set; the status.
ActionStatus PlayMacroOnce(CWispApp& app) {
  // Receives the action at which playback failed. The callers need just the status, so it is
  // released on return.
  CActionPtr failed;
  // The caller has checked that a macro log exists; it is dereferenced here without a test.
  app.SetReplaying(true);
  try {
    const ActionStatus status = RunMacro(*app.GetMacroLog(), app, failed);
    app.SetReplaying(false);
    return status;
  } catch (...) {
    // An exception also has to clear the flag, or the application would go on believing that a
    // macro is being replayed. The exception is passed on unchanged for the caller to handle.
    app.SetReplaying(false);
    throw;
  }
}

// Two statuses count as success; any other one ends a repeat and shows the incomplete message.
bool MacroSucceeded(ActionStatus status) { return status == kActionDone || status == kActionDoneNoLimitCheck; }

}  // namespace

void SetColorInterpolationRunner(std::function<void()> runner) { ColorInterpolationRunner() = std::move(runner); }
void SetBackgroundColorRunner(std::function<void()> runner) { BackgroundColorRunner() = std::move(runner); }
void SetColorOutputRunner(std::function<bool()> runner) { ColorOutputRunner() = std::move(runner); }

// Gives 0 when there is no engine, no active object, no such setting or a setting of another type,
// so callers can compare the result without checking for an object first.
std::int16_t GetActiveObjectTimeMode(CWispApp& app) {
  IEditEngine* engine = ActiveEngine(app);
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  ISettingValue* mode = object ? object->GetSettings()->Lookup("timeMode") : nullptr;
  return mode && mode->GetType() == SettingType::kShort ? mode->GetShort() : 0;
}

// Finds a movie that opens, asking for files until one does or the user cancels, then makes its
// name the sprite setting. On success the result is true and movie holds the opened layer; after a
// cancel movie and the setting are both unchanged.
bool LoadSprite(CWispApp& app, const std::string& path, bool try_path_first, ComPtr<IMovieLayer>& movie) {
  ComPtr<IMovieLayer> opened;
  std::string chosen = path;
  const auto open = [&opened](const std::string& file) {
    // Drops what an earlier attempt left behind, so a failed file cannot pass for the previous
    // one.
    opened.Release();
    // A name that is no regular file (a FIFO, a device) is never opened: it
    // would block or never end.
    std::error_code error;
    // The error_code form does not throw: a path that does not exist or cannot be examined is
    // simply not a regular file.
    if (!std::filesystem::is_regular_file(file, error)) return false;
    try {
      // A movie of no frames is no sprite.
      return !Failed(OpenSpriteMovie(file, opened.Out())) && opened && SpriteFrameCount(opened.get()) > 0;
    } catch (const std::exception&) {
      return false;
    }
  };
  // Without try_path_first the given path is not used, and the loop below starts directly with the
  // prompt.
  bool loaded = try_path_first && open(chosen);
  if (try_path_first && !loaded) {
    std::string text(LoadMessageText(kSpriteCannotLoad));
    // The file name is inserted by hand instead of through a format call, so percent signs in a
    // name do no harm. A text without the mark is shown as it is.
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, chosen);
    Ui().MessageBox(text, {}, kMbOk);
  }
  while (!loaded) {
    chosen.clear();
    // Cancelling the prompt is the way out of the loop without a sprite; each file that fails to
    // open shows a message and asks again.
    if (!LoadSpritePrompt(chosen, kLoadSpriteTitle)) return false;
    loaded = open(chosen);
    if (!loaded) ShowResourceMessage(kSpriteNotLoaded);
  }
  // Handed over once a file has opened, so the caller's pointer keeps its old value through all
  // failed attempts.
  movie = std::move(opened);
  CSettingsTablePtr parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("spriteName", CreateStringValue(chosen), nullptr);
  IEditEngine* engine = app.HasActiveMovieView() ? ActiveEngine(app) : nullptr;
  // Without an active movie view the action gets a null document and object number 0; otherwise it
  // is aimed at the active object of the active document.
  CActionPtr action(CreateAction(kActionChangeSettings, engine ? ActiveDocument(app) : nullptr,
                                 engine ? engine->GetActiveObjectNumber() : 0, parameters));
  app.GetHost()->Execute(action);
  return true;
}

namespace {

constexpr int kSpriteReminder = 306, kSpriteReminderKey = 149;

SpriteTemplateMatch FindTemplateForPath(CWispApp& app, const std::string& path, ui::DocTemplate** found) {
  *found = nullptr;
  // Open documents of all templates are searched before any template is asked about the type. A
  // path that is already open thus gives kOpen even if a template would accept it, and found stays
  // null. The comparison is on the exact path text.
  for (const auto& doc_template : app.Templates()) {
    for (ui::Document* document : doc_template->Documents()) {
      if (document && document->PathName() == path) return SpriteTemplateMatch::kOpen;
    }
  }
  for (const auto& doc_template : app.Templates()) {
    // The first template that accepts the path wins, so the order of the template list matters.
    // This is the one result for which found is set.
    if (doc_template->MatchDocType(path)) {
      *found = doc_template.get();
      return SpriteTemplateMatch::kAccepts;
    }
  }
  return SpriteTemplateMatch::kNone;
}

}  // namespace

// Installs the callbacks through which the sprite code reaches documents, dialogs and the profile.
// They hold the application by reference, so it must outlive them.
void InstallSpriteLoader(CWispApp& app) {
  SpriteKeying keying;
  keying.find_template = [&app](const std::string& path) {
    ui::DocTemplate* found = nullptr;
    return FindTemplateForPath(app, path, &found);
  };
  keying.key_color = [&app](const std::string& path, IMovieLayer* layer, IMovieLayer** keyed) {
    dialogs::KeyColorDialogChooser chooser(app.GetProfile());
    return ApplyKeyColorToMovie(path, layer, true, chooser, keyed);
  };
  keying.open_document = [&app](const std::string& path) {
    ui::DocTemplate* found = nullptr;
    // Looks the path up again instead of trusting an earlier answer, since the document may have
    // been opened in the meantime.
    if (FindTemplateForPath(app, path, &found) != SpriteTemplateMatch::kAccepts || !found) return false;
    ui::Document* document = found->OpenDocumentFile(path, false);
    if (!document) return false;
    // Marked as modified right after opening, so that closing the document asks about saving it.
    document->SetModifiedFlag(true);
    return true;
  };
  keying.remind = [&app] {
    dialogs::RunReminder(app.GetProfile(), ProgramResources(), kSpriteReminder, kSpriteReminderKey);
  };
  SetSpriteKeying(std::move(keying));
  // Tries the name directly, then falls back to LoadSprite, which reports the failure and prompts
  // for another file.
  SetSpriteLoader([&app](const std::string& name, ComPtr<IMovieLayer>* movie) {
    if (OpenSpriteFile(name, movie)) return true;
    ComPtr<IMovieLayer> chosen;
    if (LoadSprite(app, name, true, chosen) && chosen) {
      *movie = std::move(chosen);
      return true;
    }
    // No sprite was found and the user gave up, so the tool is changed to one that needs no sprite
    // file; false tells the caller that movie was not filled.
    ChangeShaper(app.GetHost(), "Rectangle");
    return false;
  });
}

void OnRecordMacro(CWispApp& app) {
  // A non-null recording log means recording is on, so the same command stops it and leaves the
  // log as it stands.
  if (app.GetRecordingMacroLog()) {
    app.SetMacroRecording(false);
    return;
  }
  app.SetMacroRecording(true);
  // The fresh log is told which document recording starts with, or null when no movie view is
  // active.
  app.NewMacroLog().NoteDocument(app.HasActiveMovieView() ? ActiveDocument(app) : nullptr);
}

void OnRunMacro(CWispApp& app) {
  if (!app.GetMacroLog()) return;
  // Recording is stopped before playback, so the replayed actions are not taken down as new steps
  // of a recording. The user is told first.
  if (app.GetRecordingMacroLog()) {
    ShowResourceMessage(kRunStopsRecording);
    app.SetMacroRecording(false);
  }
  if (!MacroSucceeded(PlayMacroOnce(app))) ShowResourceMessage(kMacroIncomplete);
}

void OnRepeatMacro(CWispApp& app) {
  if (!app.GetMacroLog()) return;
  NumberRequest request{kRepeatTitle, kRepeatLabel, 1, kRepeatMost, static_cast<int>(kCommandRepeatMacro)};
  const std::optional<std::int32_t> answer =
      Ui().AskNumber(request, std::clamp<std::int32_t>(GetRepeatMacro(), 1, kRepeatMost));
  // An empty answer means the prompt was cancelled; the remembered count and the profile are then
  // left alone.
  if (!answer) return;
  const int count = std::clamp<std::int32_t>(*answer, 1, kRepeatMost);
  std::unique_ptr<ProgressReporter> progress = Ui().CreateProgress();
  const std::string caption(LoadMessageText(kRepeatCaption));
  const std::string line(LoadMessageText(count == 1 ? kRepeatOnce : kRepeatMany));
  progress->Update(0, count, &caption, &line);
  progress->Show();
  Ui().BeginWaitCursor();
  for (int i = 0; i < count; ++i) {
    // Starts as failed so that the variable has a defined value whatever way the try block is
    // left.
    ActionStatus status = kActionFailed;
    try {
      status = PlayMacroOnce(app);
    } catch (...) {
      // Reported here instead of passed on, so that the wait cursor is ended and the progress
      // window removed below. The remaining runs are skipped.
      ReportException(std::current_exception());
      break;
    }
    if (!MacroSucceeded(status)) {
      ShowResourceMessage(kMacroIncomplete);
      break;
    }
    // Progress is updated between runs, so a cancel takes effect after the current run is complete
    // and does not interrupt it. What the finished runs did stays.
    if (!progress->Update(i + 1, count)) {
      ShowResourceMessage(kRepeatCancelled);
      break;
    }
  }
  Ui().EndWaitCursor();
  progress.reset();
  // The chosen count is remembered even when the runs stopped early, both in memory for the next
  // prompt and in the profile for later sessions.
  SetRepeatMacro(count);
  app.GetProfile().WriteInt(kDialogVariablesSection, "RepeatMacro", count);
}

// Handlers capture the application by reference and are kept in the map, so the application has to
// live as long as the map does.
void AddApplicationCommands(ui::CommandMap& commands, CWispApp& app) {
  commands.On(kCommandDelete, [&app](CommandId) { RunFramesOrObject(app, kActionDeleteFrames, kActionDeleteFrames, false); });
  commands.OnUpdate(kCommandDelete, [&app](CommandUpdate& update) {
    UpdateEditCommandText(app, update, 61241, 61242, 61243, 61244);
    IEditEngine* engine = ActiveEngine(app);
    // Deleting the current frame of a one-frame movie would leave no frame at all, so the item is
    // disabled. The test comes after the text update because that call may set the enabled state
    // too.
    if (GetEditTarget(app) == kEditTargetFrame && engine->TimeToFrame(engine->GetMovieLength()) == 1) {
      update.Enable(false);
    }
  });
  commands.On(kCommandDuplicate, [&app](CommandId) { RunFramesOrObject(app, kActionCloneFrames, kActionDuplicate, true); });
  commands.OnUpdate(kCommandDuplicate, [&app](CommandUpdate& update) {
    UpdateEditCommandText(app, update, 61249, 61250, 61251, 61252);
  });
  commands.On(kCommandClear, [&app](CommandId) {
    // The engine's time mode is passed as the scope of the clear, so no edit target is consulted.
    if (IEditEngine* engine = ActiveEngine(app)) ChangeAlterSegment(app.GetHost(), kActionClear, engine->GetTimeMode());
  });
  commands.OnUpdate(kCommandClear, [&app](CommandUpdate& update) { UpdateClear(app, update); });
  commands.On(kCommandRender, [&app](CommandId) { RunAction(app, kActionRenderObject, true); });
  commands.OnUpdate(kCommandRender, [&app](CommandUpdate& update) {
    IEditEngine* engine = ActiveEngine(app);
    update.Enable(engine && engine->GetActiveObject());
  });
  commands.On(kCommandFloat, [&app](CommandId) { RunAction(app, kActionFloat, true); });
  commands.OnUpdate(kCommandFloat, [&app](CommandUpdate& update) { update.Enable(FloatRule(app)); });
  commands.On(kCommandApplyInk, [&app](CommandId) {
    if (GetEditTarget(app) != kEditTargetNone) RunAction(app, kActionApplyInk);
  });
  commands.OnUpdate(kCommandApplyInk, [&app](CommandUpdate& update) { UpdateApplyInk(app, update); });
  commands.On(kCommandFrameMode, [&app](CommandId) { ChangeTimeMode(app.GetHost(), kFrameMode); });
  commands.OnUpdate(kCommandFrameMode, [&app](CommandUpdate& update) {
    IEditEngine* engine = app.HasActiveMovieView() ? ActiveEngine(app) : nullptr;
    update.Enable(engine != nullptr);
    // Anything other than time mode ticks this item, so with a movie longer than one frame exactly
    // one of the two mode items is ticked.
    update.SetCheck(engine && engine->GetTimeMode() != kTimeMode ? 1 : 0);
  });
  commands.On(kCommandTimeMode, [&app](CommandId) { ChangeTimeMode(app.GetHost(), kTimeMode); });
  commands.OnUpdate(kCommandTimeMode, [&app](CommandUpdate& update) {
    IEditEngine* engine = app.HasActiveMovieView() ? ActiveEngine(app) : nullptr;
    // A movie of one frame has no span of time to work on; the item is then disabled and also
    // loses its tick, whatever the engine's mode is.
    const bool on = engine && LongerThanOneFrame(engine);
    update.Enable(on);
    update.SetCheck(on && engine->GetTimeMode() == kTimeMode ? 1 : 0);
  });
  const std::pair<CommandId, std::uint16_t> keyframes[] = {{kCommandReverseKeyframes, kActionReverseKeyframes},
                                                            {kCommandKeyframesToFrame, kActionKeyframesToFrame}};
  // Both commands share one rule and differ in the action code, which each handler copies because
  // the array is local.
  for (const auto& [id, code] : keyframes) {
    commands.On(id, [&app, code = code](CommandId) { RunAction(app, code); });
    commands.OnUpdate(id, [&app](CommandUpdate& update) { update.Enable(KeyframeRule(app)); });
  }
  const std::pair<CommandId, std::uint16_t> continues[] = {{kCommandRenderContinue, kActionRenderContinue},
                                                            {kCommandRenderUseLast, kActionRenderUseLast}};
  for (const auto& [id, code] : continues) {
    commands.On(id, [&app, code = code](CommandId) { RunAction(app, code); });
    commands.OnUpdate(id, [&app](CommandUpdate& update) { update.Enable(ContinueRule(app)); });
  }
  commands.On(kCommandShiftSegmentBack, [&app](CommandId) { ShiftSegment(app, false); });
  commands.OnUpdate(kCommandShiftSegmentBack, [&app](CommandUpdate& update) {
    IEditEngine* engine = app.HasActiveMovieView() ? ActiveEngine(app) : nullptr;
    update.Enable(engine && engine->CanMoveSegmentBack());
  });
  commands.On(kCommandShiftSegmentForward, [&app](CommandId) { ShiftSegment(app, true); });
  commands.OnUpdate(kCommandShiftSegmentForward, [&app](CommandUpdate& update) {
    IEditEngine* engine = ActiveEngine(app);
    update.Enable(engine && engine->CanMoveSegmentForward());
  });
  commands.On(kCommandWholeMovieSegment, [&app](CommandId) {
    if (IEditEngine* engine = ActiveEngine(app)) {
      // The segment ends at the start of the last frame, not at the end of the movie: ten frames
      // of 0.1 s give 0.0 to 0.9.
      ChangeSegment(ActiveDocument(app), 0.0, engine->GetMovieLength() - engine->GetFrameDuration());
    }
  });
  commands.OnUpdate(kCommandWholeMovieSegment, [&app](CommandUpdate& update) { update.Enable(app.HasActiveMovieView()); });
  commands.On(kCommandPingPong, [&app](CommandId) { RunAction(app, kActionPingPong); });
  commands.OnUpdate(kCommandPingPong, [&app](CommandUpdate& update) {
    IEditEngine* engine = ActiveEngine(app);
    // At least three frames are required. The tolerance is there for quotients such as 0.3 / 0.1,
    // which comes out just below 3 in doubles.
    update.Enable(engine && RealGreaterOrEqual(engine->GetMovieLength() / engine->GetFrameDuration(), 3.0, kRealTolerance));
  });
  commands.On(kCommandRepeat, [&app](CommandId) { OnRepeat(app); });
  commands.OnUpdate(kCommandRepeat, [&app](CommandUpdate& update) { update.Enable(CanRepeat(app)); });
  commands.On(kCommandLoadSprite, [&app](CommandId) {
    ComPtr<IMovieLayer> movie;
    // Goes straight to the prompt. The opened layer is dropped on return; what remains is the
    // changed sprite name setting.
    LoadSprite(app, {}, false, movie);
  });
  commands.On(kCommandRecordMacro, [&app](CommandId) { OnRecordMacro(app); });
  commands.OnUpdate(kCommandRecordMacro, [&app](CommandUpdate& update) {
    update.Enable(true);
    update.SetText(Text(app.GetRecordingMacroLog() ? kStopRecordText : kRecordText));
  });
  commands.On(kCommandRunMacro, [&app](CommandId) { OnRunMacro(app); });
  commands.OnUpdate(kCommandRunMacro, [&app](CommandUpdate& update) { update.Enable(app.GetMacroLog() != nullptr); });
  commands.On(kCommandRepeatMacro, [&app](CommandId) { OnRepeatMacro(app); });
  commands.OnUpdate(kCommandRepeatMacro, [&app](CommandUpdate& update) { update.Enable(app.GetMacroLog() != nullptr); });
  commands.On(kCommandColorInterpolation, [](CommandId) {
    if (ColorInterpolationRunner()) ColorInterpolationRunner()();
  });
  commands.On(kCommandTimeModeSelectionOptions, [](CommandId) { dialogs::RunTimeModeSelectionOptions(); });
  commands.OnUpdate(kCommandTimeModeSelectionOptions, [](CommandUpdate& update) { update.Enable(true); });
  commands.On(kCommandBackground, [](CommandId) {
    if (BackgroundColorRunner()) BackgroundColorRunner()();
  });
  commands.On(kCommandColorOutput, [&app](CommandId) {
    app.Executor().HistoryLog().WriteHistoryLine("Setting 256 color output.\n");
    // The history line above is written before the attempt, but the macro entry needs a true
    // result, so a refused or uninstalled output change is not recorded.
    if (ColorOutputRunner() && ColorOutputRunner()()) {
      // This command runs outside the action system, so its id is added to the recording
      // explicitly.
      if (IMacroLog* macro = app.GetRecordingMacroLog()) macro->AppendValue(static_cast<std::uint16_t>(kCommandColorOutput));
    }
  });
  commands.On(kCommandClose, [](CommandId) { OnClose(); });
  commands.OnUpdate(kCommandClose, [](CommandUpdate& update) { update.Enable(ActiveChildIsMovie()); });
  // Exit closes the main window, which asks each modified movie to be saved
  // (a Cancel keeps the program running) and ends the program.
  commands.On(kCommandExit, [](CommandId) {
    if (views::CMainFrame* frame = views::CMainFrame::Get()) frame->close();
  });
  commands.OnUpdate(kCommandExit, [](CommandUpdate& update) { update.Enable(true); });
  // File > Print Setup...: the printer and page the next prints use.
  commands.On(views::kFilePrintSetup, [](CommandId) { views::RunPrintSetup(views::CMainFrame::Get()); });
  commands.OnUpdate(views::kFilePrintSetup, [](CommandUpdate& update) { update.Enable(true); });
  commands.On(kCommandRaiseException, [](CommandId) {
    static int next = 0;
    const int kind = next;
    // Advanced before the call because RaiseException does not return; otherwise the same kind
    // would be raised each time. After 29 it starts again at 0.
    next = (next + 1) % 30;
    RaiseException(kind);
  });
  commands.OnUpdate(kCommandRaiseException, [](CommandUpdate& update) { update.SetCheck(1); });
  AddPresets(commands, app);
}

}  // namespace mosaro
