// The movie document's menu commands on its movie and their update rules:
// scope and edit modes, the geometric operations of the active object, the
// number prompts, fades, the mask and selection items, the selection
// filters, compression and Key Color. Each builds an action for this
// document and hands it to the host; the executors do the work.

#include <cmath>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "actions/setting_commands.h"
#include "app/edit_commands.h"
#include "app/movie_doc.h"
#include "app/wisp_app.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/shaper.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/ui_services.h"
#include "dialogs/key_color_dialog.h"
#include "resources/program_resources.h"

namespace mosaro {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr unsigned kNoActiveObject = 60012;
// Used as an action code here; the document's dispatch table routes 56 to the same executor as the
// mask, selection and filter actions.
constexpr std::uint16_t kActionKeyColor = 56;

std::string Text(unsigned id) { return ProgramResources().Strings().Load(static_cast<int>(id)); }

// Shows the waiting cursor while it lives.
class WaitCursor {
 public:
  // Begin and End are paired by lifetime, so an early return or an exception still restores the
  // cursor. Copying is deleted because a copy would end the wait a second time.
  WaitCursor() { Ui().BeginWaitCursor(); }
  ~WaitCursor() { Ui().EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

struct Prompt {
  int caption;
  int label;
};

// One row per filter command: the action it runs, the stored setting that supplies the proposed
// radius, the prompt, the largest radius accepted and the menu titles for frame and segment mode.
// Without a setting the prompt and the limit go unread and the action gets 0.
struct SelectionFilter {
  CommandId id;
  std::uint16_t action;
  const char* setting;  // null: no prompt
  Prompt prompt;
  std::int32_t most;
  unsigned frame_text;
  unsigned segment_text;
};

// Three rows share "radiusSoftEdge", so a radius entered for one of them is proposed by the other
// two as well. Handlers keep references to these rows, which works because the table has static
// storage.
constexpr SelectionFilter kSelectionFilters[] = {
    {33102, 46, nullptr, {0, 0}, 0, 45000, 45001},
    {33103, 47, "radiusDespeckle", {45017, 45016}, 20, 45002, 45003},
    {33110, 48, "radiusSoftEdge", {45019, 45018}, 50, 45004, 45007},
    {33111, 49, "radiusSoftEdge", {45021, 45020}, 50, 45005, 45008},
    {33112, 50, "radiusSoftEdge", {45023, 45022}, 50, 45006, 45009},
    {33105, 51, "radiusBorder", {45025, 45024}, 50, 45010, 45011},
    {33107, 52, "radiusExpand", {45027, 45026}, 20, 45012, 45013},
    {33108, 53, "radiusContract", {45029, 45028}, 20, 45014, 45015},
};

// The channel a mask or selection item needs.
enum class Needs { kNothing, kMask, kSelection, kAlpha };

// With a key the command sends a one-entry parameter table holding the value; without one it sends
// no table at all, and the value is not read.
struct ChannelCommand {
  CommandId id;
  std::uint16_t action;
  const char* key;  // a 16-bit parameter, or null
  std::int16_t value;
  Needs needs;
};

// Two items may share an action: 30013 and 30120 both run 27, while 30111 and 33109 run 31 and
// differ only in "invertMask". Rows with kNothing get no update handler from the table loop, which
// leaves 30011 and 30016 free for their title handlers.
constexpr ChannelCommand kChannelCommands[] = {
    {30013, 27, nullptr, 0, Needs::kMask},           // Select from Mask
    {30115, 28, nullptr, 0, Needs::kNothing},        // Mask Lightness
    {30116, 30, nullptr, 0, Needs::kNothing},        // Mask Alpha Channel
    {30111, 31, "invertMask", 0, Needs::kSelection},  // Mask Selection
    {33109, 31, "invertMask", 1, Needs::kSelection},  // Mask Non-Selection
    {30114, 32, nullptr, 0, Needs::kNothing},        // Mask the Foreground
    {30119, 33, nullptr, 0, Needs::kMask},           // Copy Mask to Alpha Channel
    {30118, 34, nullptr, 0, Needs::kMask},           // Copy Mask to Lightness
    {30120, 27, nullptr, 0, Needs::kMask},           // Copy Mask to Selection
    {30112, 35, nullptr, 0, Needs::kSelection},      // Add Selection to Mask
    {30099, 36, nullptr, 0, Needs::kMask},           // Clear Mask
    {30113, 37, nullptr, 0, Needs::kSelection},      // Subtract Selection from Mask
    {30117, 38, nullptr, 0, Needs::kNothing},        // Invert Mask
    {30011, 39, nullptr, 0, Needs::kNothing},        // Select All
    {30016, 40, nullptr, 0, Needs::kNothing},        // Deselect All
    {30014, 42, nullptr, 0, Needs::kAlpha},          // Select from Alpha Channel
};

constexpr std::pair<CommandId, const char*> kEditModes[] = {
    {30075, "modify"}, {30077, "rotate"}, {30076, "stretch"}, {30090, "edit path"}, {30078, "center point"}};

bool SelectionHasKeyInRange(IKeyTrack* track, const EditRange& range) {
  if (!track) return false;
  // The first key at or after the range start decides.
  for (double t : track->GetKeyTimes()) {
    if (RealGreaterOrEqual(t, range.start, kRealTolerance)) return RealLessOrEqual(t, range.end, kRealTolerance);
  }
  return false;
}

// Looser than SelectionHasKeyInRange: it asks whether the span of the keys touches the range, not
// whether a key lies in it. Keys at 0.1 and 0.9 enable a filter for the range 0.3 to 0.5, because
// the selection extends across it. The last test covers that case, where neither end key is
// inside.
bool SelectionFilterEnabled(IKeyTrack* track, const EditRange& range) {
  if (!track || track->GetKeyCount() == 0) return false;
  const double first = track->GetFirstKeyTime(), last = track->GetLastKeyTime();
  const auto inside = [&](double t) {
    return RealGreaterOrEqual(t, range.start, kRealTolerance) && RealLessOrEqual(t, range.end, kRealTolerance);
  };
  return inside(first) || inside(last) || (first <= range.start && last >= range.end);
}

// The common way from a menu command to the executors: the action names this document as its
// target and the host runs it. The parameters may be null for actions that take none; the argument
// is 0 except for Key Color, which passes the active object's number.
ActionStatus RunDocumentAction(CMovieDoc& doc, std::uint16_t code, ISettingsTable* parameters,
                               std::int16_t argument = 0) {
  CActionPtr action(CreateAction(code, doc.GetInterface(), argument, parameters));
  return doc.App().GetHost()->Execute(action);
}

ActionStatus RunShortAction(CMovieDoc& doc, std::uint16_t code, const char* key, std::int16_t value) {
  CSettingsTablePtr parameters(CreateSettingsTable());
  parameters->SetValueAndRelease(key, CreateShortValue(value), nullptr);
  return RunDocumentAction(doc, code, parameters);
}

// Turns the active object by the angles (radians) from its rotation now;
// 60012 without one.
void RotateActiveObject(CMovieDoc& doc, double dx, double dy, double dz) {
  CEditEngine* engine_ = doc.GetEngine();
  IObjectInstance* object = engine_ ? engine_->GetActiveObject() : nullptr;
  if (!object) {
    SetActionErrorId(kNoActiveObject);
    ReportActionError();
    return;
  }
  // The envelope interface is optional. Without a shaper, or with one that does not offer it, the
  // rotation now counts as zero and the turn itself becomes the new angle.
  ComPtr<IActionEnvelope> envelope;
  if (IShaper* shaper = engine_->GetActiveShaper()) shaper->QueryInterface(IActionEnvelope::kIid, envelope.OutVoid());
  CSettingsTablePtr now(envelope ? envelope->GetSettingsAt(object, engine_->GetCurrentTime()) : nullptr);
  const auto current = [&now](const char* key) {
    ISettingValue* value = now ? now->Lookup(key) : nullptr;
    // A missing value or one of another type reads as 0.0, so GetDouble is called on doubles only.
    return value && value->GetType() == SettingType::kDouble ? value->GetDouble() : 0.0;
  };
  CSettingsTablePtr parameters(CreateSettingsTable());
  const std::pair<const char*, double> turns[] = {{"xRotation", dx}, {"yRotation", dy}, {"zRotation", dz}};
  for (const auto& [key, turn] : turns) {
    // The action carries absolute angles, so the turn is added to the angle now: zRotation 0.5
    // plus a quarter turn sends about 2.07. Angles are not reduced to one circle, so two half
    // turns from 0 send 2 pi. Axes without a turn stay out of the table, so that the action names
    // just what changes.
    if (turn != 0.0) parameters->SetValueAndRelease(key, CreateDoubleValue(current(key) + turn), nullptr);
  }
  RunDocumentAction(doc, kActionChangeSettings, parameters);
}

// Sends absolute neutral values, rotation 0 and scale 1, in a single action, so the present values
// need not be read. Without an active object it returns silently, unlike RotateActiveObject, which
// reports an error.
void ClearTransformations(CMovieDoc& doc) {
  CEditEngine* engine_ = doc.GetEngine();
  if (!engine_ || !engine_->GetActiveObject()) return;
  CSettingsTablePtr parameters(CreateSettingsTable());
  for (const char* key : {"xRotation", "yRotation", "zRotation"}) {
    parameters->SetValueAndRelease(key, CreateDoubleValue(0.0), nullptr);
  }
  for (const char* key : {"xScale", "yScale"}) parameters->SetValueAndRelease(key, CreateDoubleValue(1.0), nullptr);
  RunDocumentAction(doc, kActionChangeSettings, parameters);
}

// Frames per second of the movie's frame duration, rounded; 15 without one.
std::int32_t PlaybackSpeedProposal(CMovieDoc& doc) {
  const double d = doc.GetEngine() ? doc.GetEngine()->GetFrameDuration() : 0.0;
  // The guard keeps a zero or missing duration out of the division. Adding 0.5 before the cast
  // rounds to the nearest whole number: 0.04 s gives 25.5, cut to 25, and 0.03337 s gives about
  // 30.47, cut to 30.
  return d > 0.0 + kRealTolerance ? static_cast<std::int32_t>(1.0 / d + 0.5) : 15;
}

void AskNumberAndRun(CMovieDoc& doc, const NumberRequest& request, std::int32_t start, std::uint16_t code,
                     const char* key) {
  const std::optional<std::int32_t> answer = Ui().AskNumber(request, start);
  if (!answer) return;
  // The answer is held to the request's limits again before it is narrowed. The callers' limits
  // stop at 10000, which fits 16 bits. A cancelled prompt has already returned, so no action is
  // made.
  RunShortAction(doc, code, key, static_cast<std::int16_t>(std::clamp(*answer, request.minimum, request.maximum)));
}

void RunSelectionFilterCommand(CMovieDoc& doc, CommandId id) {
  for (const SelectionFilter& filter : kSelectionFilters) {
    if (filter.id != id) continue;
    std::int16_t value = 0;
    if (filter.setting) {
      CSettingValuePtr radius(doc.App().GetHost()->GetSettingValue(filter.setting));
      // The stored setting only supplies the proposal. If it is missing or not a short, 1 is
      // proposed; a stored 35 for a filter that allows at most 20 is proposed as 20.
      const std::int32_t start = radius && radius->GetType() == SettingType::kShort ? radius->GetShort() : 1;
      const NumberRequest request{filter.prompt.caption, filter.prompt.label, 1, filter.most, filter.prompt.caption};
      const std::optional<std::int32_t> answer = Ui().AskNumber(request, std::clamp(start, 1, filter.most));
      if (!answer) return;
      value = static_cast<std::int16_t>(std::clamp(*answer, 1, filter.most));
      // The radius is stored before the filter runs and becomes the next proposal. Cancelling
      // returns above, so it changes neither the setting nor the movie.
      ChangeIntSetting(doc.App().GetHost(), filter.setting, value);
    }
    // Created after the prompt has closed, so the waiting cursor covers the filter's work and not
    // the time the user spends typing.
    WaitCursor wait;
    RunShortAction(doc, filter.action, "filterParam1", value);
    return;
  }
}

// The Key Color dialog on the current frame, then action 56 for a keying.
void OnKeyColor(CMovieDoc& doc) {
  CEditEngine* engine_ = doc.GetEngine();
  if (!engine_) return;
  ComPtr<IPict> picture;
  IMovieLayer* movie = engine_->GetImageLayer()->GetMovieLayer();
  // Fetches the image channel at the current time. A failure throws before the dialog opens; the
  // smart pointer keeps the picture alive while the dialog shows it.
  ThrowIfFailed(movie->GetFramePicture(kChannelImage, engine_->GetCurrentTime(), nullptr, picture.Out(), nullptr));
  IMainFrame* frame = doc.App().GetMainFrame();
  dialogs::KeyColorDialog dialog(doc.App().GetProfile(), frame ? frame->Window() : nullptr);
  dialog.SetPictureSource(picture.get());
  if (dialog.DoModal() != ui::kIdOkButton) return;
  const KeyColorValues& values = dialog.Values();
  // OK with no keying chosen ends like a cancel: no action is made, so there is nothing to undo.
  if (values.mode == kKeyNone) return;
  CSettingsTablePtr parameters(CreateSettingsTable());
  const std::pair<const char*, std::int16_t> keys[] = {
      {"chromaKeyIndex", values.index},
      {"chromaKeyRed", values.red},
      {"chromaKeyGreen", values.green},
      {"chromaKeyBlue", values.blue},
      {"chromaKeyTolerance", values.tolerance},
      {"chromaKeySoftEdge", values.soft_edge}};
  for (const auto& [key, value] : keys) parameters->SetValueAndRelease(key, CreateShortValue(value), nullptr);
  RunDocumentAction(doc, kActionKeyColor, parameters, engine_->GetActiveObjectNumber());
}

// Answers false without an engine, even for kNothing. Callers rely on this: a true result also
// tells them that the engine pointer may be used. Each kind of channel is asked of its own layer,
// except alpha, which belongs to the image layer.
bool HasLayerChannel(CEditEngine* engine_, Needs which) {
  if (!engine_) return false;
  switch (which) {
    case Needs::kMask: return engine_->GetMaskLayer()->GetMovieLayer()->HasChannels(kChannelMask) != 0;
    case Needs::kSelection:
      return engine_->GetSelectionLayer()->GetMovieLayer()->HasChannels(kChannelSelection) != 0;
    case Needs::kAlpha: return engine_->GetImageLayer()->GetMovieLayer()->HasChannels(kChannelAlpha) != 0;
    case Needs::kNothing: return true;
  }
  return false;
}

// An active object comes first: with one, every mode is available and the present mode is marked.
// Without one, only an active selection shaper can enable a mode.
void UpdateEditModeCommand(CMovieDoc& doc, CommandUpdate& update, const char* mode) {
  CEditEngine* engine_ = doc.GetEngine();
  const bool same = doc.GetEditMode() == mode;
  if (engine_ && engine_->GetActiveObject()) {
    update.Enable(true);
    update.SetRadio(same);
    return;
  }
  if (!IsSelectionShaperActive(doc.App())) {
    update.Enable(false);
    update.SetRadio(same);
    return;
  }
  // For a selection the modes need a key in the edit range, since they act on its extents there.
  // "modify" stays disabled even then, and no mode is marked.
  const bool keyed = engine_ && SelectionHasKeyInRange(engine_->GetSelectionExtents(), GetEditRange(engine_));
  update.Enable(keyed && std::string_view(mode) != "modify");
  update.SetRadio(false);
}

}  // namespace

void CMovieDoc::AddEditingCommands() {
  Commands().On(32972, [this](CommandId) { ChangeScope(app_.GetHost(), kScopeBothKeyframes); });
  Commands().OnUpdate(32972, [this](CommandUpdate& update) {
    // Without an engine the scope falls back to kScopeFrame. That makes the first test below true,
    // and the || stops before the engine pointer is used.
    const std::int16_t scope = engine_ ? engine_->UpdateScope() : static_cast<std::int16_t>(kScopeFrame);
    const double now = engine_ ? engine_->GetCurrentTime() : 0.0;
    // Unavailable in frame scope and whenever the current time lies outside the segment; either
    // segment end itself still counts as inside.
    const bool off = scope == kScopeFrame || RealGreater(engine_->GetSegmentStart(), now, kRealTolerance) ||
                     RealGreater(now, engine_->GetSegmentEnd(), kRealTolerance);
    update.Enable(!off);
    update.SetRadio(!off && scope == kScopeBothKeyframes);
  });
  for (const auto& [id, mode] : kEditModes) {
    // The mode is copied into each handler by an init capture, because the structured binding ends
    // with its loop pass. The pointer stays valid since it refers to a string literal.
    Commands().On(id, [this, mode = mode](CommandId) { ChangeEditMode(app_.GetHost(), mode); });
    Commands().OnUpdate(id, [this, mode = mode](CommandUpdate& update) { UpdateEditModeCommand(*this, update, mode); });
  }
  const auto active_object = [this](CommandUpdate& update) { update.Enable(engine_ && engine_->GetActiveObject()); };
  // A quarter turn about z; the two commands after it make half turns about y and x. They share
  // one update rule, an active object being present.
  Commands().On(33069, [this](CommandId) { RotateActiveObject(*this, 0.0, 0.0, kPi / 2.0); });
  Commands().OnUpdate(33069, active_object);
  Commands().On(30079, [this](CommandId) { RotateActiveObject(*this, 0.0, kPi, 0.0); });
  Commands().OnUpdate(30079, active_object);
  Commands().On(30080, [this](CommandId) { RotateActiveObject(*this, kPi, 0.0, 0.0); });
  Commands().OnUpdate(30080, active_object);
  Commands().On(33068, [this](CommandId) { ClearTransformations(*this); });
  Commands().OnUpdate(33068, active_object);

  Commands().On(33037, [this](CommandId) {
    AskNumberAndRun(*this, {61233, 61234, 1, 100, 33037}, PlaybackSpeedProposal(*this), 60, "speed");
  });
  Commands().On(30107, [this](CommandId) {
    if (!engine_) return;
    const std::int32_t count = engine_->TimeToFrame(engine_->GetMovieLength());
    // The proposal is the present frame count. The limit of 10000 matches the executor's own range
    // check for action 19, so the two have to change together.
    AskNumberAndRun(*this, {61261, 61262, 1, 10000, 30107}, count, 19, "newCount");
  });
  Commands().On(30108, [this](CommandId) {
    if (!engine_) return;
    const std::int32_t count = engine_->TimeToFrame(engine_->GetMovieLength());
    // Stretching is held to ten times the present length and to 10000 frames overall: 40 frames
    // allow 400, while 2000 frames allow 10000 rather than 20000.
    const std::int32_t most = std::min<std::int32_t>(10 * count, 10000);
    AskNumberAndRun(*this, {61263, 61264, 1, most, 30108}, count, 20, "newCount");
  });

  // Fading needs at least two frames. The rule looks at the host's active movie, not at this
  // document, and counts both end frames: with a duration of 0.25, a segment from 0.5 to 0.75
  // gives 3 - 2 + 1 = 2 and enables the items, while equal ends give 1 and disable them.
  const auto two_frames = [this](CommandUpdate& update) {
    IMovieDocument* active = app_.GetHost()->GetActiveMovieContext();
    IEditEngine* engine = active ? active->GetEditEngine() : nullptr;
    if (!engine) return update.Enable(false);
    const double d = engine->GetFrameDuration();
    const double frames = std::floor(engine->GetSegmentEnd() / d) - std::floor(engine->GetSegmentStart() / d) + 1;
    update.Enable(frames >= 2);
  };
  Commands().On(33034, [this](CommandId) { RunShortAction(*this, 26, "fadeOut", 0); });
  Commands().OnUpdate(33034, two_frames);
  Commands().On(33035, [this](CommandId) { RunShortAction(*this, 26, "fadeOut", 1); });
  Commands().OnUpdate(33035, two_frames);

  Commands().On(30096, [this](CommandId) {
    // Reads the mask state when the command runs and sends its opposite. The action therefore
    // carries a definite value, and replaying it sets that state instead of toggling again.
    if (engine_) RunShortAction(*this, 29, "maskOn", engine_->GetMaskOn() ? 0 : 1);
  });
  Commands().OnUpdate(30096, [this](CommandUpdate& update) {
    const bool present = HasLayerChannel(engine_.get(), Needs::kMask);
    update.Enable(present);
    // The presence test comes first because it is false without an engine, which keeps GetMaskOn
    // from being called on null.
    update.SetCheck(present && engine_->GetMaskOn() ? 1 : 0);
  });
  for (const ChannelCommand& command : kChannelCommands) {
    // Captures the row by reference, which outlives the handler as part of a static table. The
    // capture of the document is a bare pointer, so the handlers must not run after it is gone.
    Commands().On(command.id, [this, &command](CommandId) {
      if (command.key) {
        RunShortAction(*this, command.action, command.key, command.value);
      } else {
        RunDocumentAction(*this, command.action, nullptr);
      }
    });
    if (command.needs != Needs::kNothing) {
      Commands().OnUpdate(command.id, [this, &command](CommandUpdate& update) {
        update.Enable(HasLayerChannel(engine_.get(), command.needs));
      });
    }
  }
  // Builds an update handler that picks the title by time mode: the segment text in segment mode,
  // otherwise, or without an engine, the frame text. The item stays enabled either way.
  const auto retitle = [this](unsigned frame_text, unsigned segment_text) {
    return [this, frame_text, segment_text](CommandUpdate& update) {
      update.SetText(Text(engine_ && engine_->GetTimeMode() == kTimeMode ? segment_text : frame_text));
      update.Enable(true);
    };
  };
  Commands().OnUpdate(30011, retitle(61340, 61341));
  Commands().OnUpdate(30016, retitle(61342, 61343));

  for (const SelectionFilter& filter : kSelectionFilters) {
    Commands().On(filter.id, [this](CommandId id) { RunSelectionFilterCommand(*this, id); });
    Commands().OnUpdate(filter.id, [this, &filter](CommandUpdate& update) {
      // The empty range only stands in for the title choice when there is no engine; the enable
      // test below checks the engine again before it asks for the selection.
      const EditRange range = engine_ ? GetEditRange(engine_.get()) : EditRange{0.0, 0.0, false};
      update.SetText(Text(range.time_mode ? filter.segment_text : filter.frame_text));
      update.Enable(engine_ && SelectionFilterEnabled(engine_->GetSelectionExtents(), range));
    });
  }

  Commands().On(33090, [this](CommandId) {
    if (!engine_) return;
    ComPtr<IMovieFile> file;
    // The compression dialog belongs to layers that offer IMovieFile. For another layer the
    // command does nothing, whereas a failure of the dialog call itself throws.
    if (!Failed(engine_->GetImageLayer()->GetMovieLayer()->QueryInterface(IMovieFile::kIid, file.OutVoid()))) {
      ThrowIfFailed(file->ChooseCompression());
    }
  });
  Commands().OnUpdate(33090, [this](CommandUpdate& update) {
    ComPtr<IMovieFile> file;
    // The order matters: the query fills the file pointer that the last test uses, and && skips
    // that test when the query failed.
    const bool choosable =
        engine_ && !Failed(engine_->GetImageLayer()->GetMovieLayer()->QueryInterface(IMovieFile::kIid, file.OutVoid())) &&
        file->HasCompressionOptions() != 0;
    update.Enable(choosable);
  });
  Commands().On(33071, [this](CommandId) { OnKeyColor(*this); });
}

}  // namespace mosaro
