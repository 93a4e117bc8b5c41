/*
 * Wires the undo, redo, cut, copy and paste handlers into a command map, each paired with an
 * update handler that decides whether its item is enabled. Cut and copy ask GetEditTarget both
 * when the item is updated and again when it runs, so text, enabling and execution follow one
 * rule. No state is kept here: each call reads the active document afresh through the host. The
 * lambdas hold the application by reference, so it must outlive the map.
 */
#include "app/edit_commands.h"

#include <string>

#include "actions/action.h"
#include "actions/undo_history.h"
#include "app/movie_doc.h"
#include "app/wisp_app.h"
#include "core/interfaces/command_target.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/shaper.h"
#include "model/clipboard_formats.h"
#include "platform/ui/command_map.h"
#include "platform/ui/resource_set.h"
#include "resources/program_resources.h"

namespace mosaro {
namespace {

constexpr CommandId kUndo = 30001;
constexpr CommandId kRedo = 30002;
constexpr CommandId kCut = 57635;
constexpr CommandId kCopy = 57634;
constexpr CommandId kPaste = 57637;
constexpr std::uint16_t kActionCut = 11;
constexpr std::uint16_t kActionCopy = 12;
constexpr std::uint16_t kActionPaste = 13;

// Makes no test for an active movie view; GetEditTarget does that before calling it.
IEditEngine* ActiveEngine(CWispApp& app) {
  IMovieDocument* document = app.GetHost()->GetActiveMovieContext();
  return document ? document->GetEditEngine() : nullptr;
}

CUndoHistory* ActiveHistory(CWispApp& app) {
  if (!app.HasActiveMovieView()) return nullptr;
  IMovieDocument* document = app.GetHost()->GetActiveMovieContext();
  return document ? document->GetUndoHistory() : nullptr;
}

// The target is only a gate here: with none, no action is created, and otherwise the action
// receives the code and the document but not the target.
void RunOnTarget(CWispApp& app, std::uint16_t code) {
  if (GetEditTarget(app) == kEditTargetNone) return;
  CActionPtr action(CreateAction(code, app.GetHost()->GetActiveMovieContext(), 0, nullptr));
  app.GetHost()->Execute(action);
}

bool ClipboardOffersSomethingToPaste() {
  std::unique_ptr<DataObject> contents = Clipboard().Contents();
  if (!contents) return false;
  return contents->HasFormat(kCfRiff) || contents->HasFormat(ShapeClipFormat()) || OffersPicture(*contents);
}

}  // namespace

bool IsSelectionShaperActive(CWispApp& app) {
  CUnknownPtr shaper(app.GetHost()->GetCurrentShaper());
  auto info = QueryAs<IShaperInfo>(shaper.get());
  return info && info->GetKindName() && IsSelectionTool(info->GetKindName());
}

EditTarget GetEditTarget(CWispApp& app) {
  if (!app.HasActiveMovieView()) return kEditTargetNone;
  IEditEngine* engine = ActiveEngine(app);
  if (!engine) return kEditTargetNone;
  if (engine->GetActiveObject()) return kEditTargetObject;
  const EditRange range = GetEditRange(engine);
  if (IsSelectionShaperActive(app)) {
    IKeyTrack* track = engine->GetSelectionExtents();
    if (track && track->HasKeysInRange(range.start, range.end)) return kEditTargetSelection;
  }
  return range.time_mode ? kEditTargetSegment : kEditTargetFrame;
}

void UpdateEditCommandText(CWispApp& app, CommandUpdate& update, unsigned frame, unsigned segment, unsigned object,
                           unsigned selection) {
  const EditTarget target = GetEditTarget(app);
  // Indexed by the EditTarget value, so the order must follow the enum. For Cut, a selection (4)
  // picks 61258 and a segment (2) picks 61238.
  const unsigned ids[] = {object, frame, segment, object, selection};
  update.SetText(ProgramResources().Strings().Load(static_cast<int>(ids[target])));
  update.Enable(target != kEditTargetNone);
}

void AddEditCommands(ui::CommandMap& commands, CWispApp& app) {
  commands.On(kUndo, [&app](CommandId) { app.Undo(); });
  commands.OnUpdate(kUndo, [&app](CommandUpdate& update) {
    CUndoHistory* history = ActiveHistory(app);
    update.Enable(history && history->CanUndo());
  });
  commands.On(kRedo, [&app](CommandId) { app.Redo(); });
  commands.OnUpdate(kRedo, [&app](CommandUpdate& update) {
    CUndoHistory* history = ActiveHistory(app);
    update.Enable(history && history->CanRedo());
  });
  commands.On(kCut, [&app](CommandId) { RunOnTarget(app, kActionCut); });
  commands.OnUpdate(kCut, [&app](CommandUpdate& update) { UpdateEditCommandText(app, update, 61237, 61238, 61257, 61258); });
  commands.On(kCopy, [&app](CommandId) { RunOnTarget(app, kActionCopy); });
  commands.OnUpdate(kCopy, [&app](CommandUpdate& update) { UpdateEditCommandText(app, update, 61239, 61240, 61259, 61260); });
  // Paste needs only a movie view, not an edit target, so it does not go through RunOnTarget.
  commands.On(kPaste, [&app](CommandId) {
    if (!app.HasActiveMovieView()) return;
    CActionPtr action(CreateAction(kActionPaste, app.GetHost()->GetActiveMovieContext(), 0, nullptr));
    app.GetHost()->Execute(action);
  });
  commands.OnUpdate(kPaste, [&app](CommandUpdate& update) {
    update.Enable(app.HasActiveMovieView() && ClipboardOffersSomethingToPaste());
  });
}

}  // namespace mosaro
