// The movie document's action sink and its executors of times, the
// segment and the modes.

#include <array>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "actions/setting_commands.h"
#include "app/frame_ranges.h"
#include "app/movie_doc.h"
#include "app/wisp_app.h"
#include "core/com_object.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/time_edit.h"
#include "core/interfaces/undo_item.h"
#include "core/message_table.h"
#include "core/ui_services.h"
#include "model/channel_operations.h"
#include "model/fade_frame.h"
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
constexpr unsigned kCutOffFrames = 61247;
constexpr unsigned kStretching = 60039, kStretchingLine = 60040;
// These codes index the dispatch table, which has 61 entries. The highest, 60, just fits; a higher
// code needs a larger table, or it would write past the end while the table is built.
constexpr std::uint16_t kActionDelete = 3, kActionCloneFrames = 8, kActionClear = 9, kActionSetFrameCount = 19,
                        kActionStretchFrameCount = 20, kActionPingPong = 25, kActionFadeSegment = 26,
                        kActionPlaybackSpeed = 60, kActionCut = 11, kActionCopy = 12, kActionPaste = 13,
                        kActionDuplicateObject = 16, kActionReverseKeyframes = 21,
                        kActionKeyframesToCurrentFrame = 22, kActionRenderAndAdvance = 23, kActionRenderAndStay = 24,
                        kActionLoadMask = 43, kActionApplyInk = 45;
constexpr unsigned kPingPonging = 60041, kPingPongingLine = 60042;
// What a replayed or hand-made action may ask for: the ranges of the
// commands that make these actions.
constexpr std::int16_t kMaxFrameCount = 10'000;
// Both limits equal the upper bounds of the menu prompts, 10000 frames and 100 frames per second.
// They are 16-bit because the parameters are, so neither could go beyond 32767 without changing
// the parameter type.
constexpr std::int16_t kMaxSpeed = 100;

// A parameter the executor cannot do without: missing or of another kind,
// the action fails with a clear message and nothing changed.
const ISettingValue& Parameter(IAction* action, const char* key, SettingType type) {
  ISettingValue* value = action->GetParameters()->Lookup(key);
  if (!value || value->GetType() != type) {
    throw CNotSupportedException(std::string("action parameter \"") + key + "\" is missing or not of its kind");
  }
  // The reference points at a value held by the action's table. DoubleParameter and ShortParameter
  // copy the number out at once, so a caller can replace the same key afterwards, as
  // ExecChangeTime does.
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
    // The result is not checked because a failed query leaves the handler null, which callers
    // already treat as having no handler.
    shaper->QueryInterface(IActionHandler::kIid, handler.OutVoid());
  }
  return handler;
}

// A value outside the range of the command that makes it: the action fails
// with the default message and nothing changed.
bool OutOfRange(std::int16_t value, std::int16_t lowest, std::int16_t highest) {
  if (value >= lowest && value <= highest) return false;
  // Only the error is set here; the caller still has to return ActionFailed(), and does so before
  // it touches the movie.
  SetActionErrorId(0);
  return true;
}

// Changes with the waiting cursor shown.
class WaitCursor {
 public:
  WaitCursor() { Ui().BeginWaitCursor(); }
  ~WaitCursor() { Ui().EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The frame duration before a change of the playback speed, and the
// time-bar start of the view it was changed in (when there was one).
class CPlaybackSpeedUndoItem final : public CComObject<IUndoItem> {
 public:
  CPlaybackSpeedUndoItem(CMovieDoc& doc, bool has_view, double time_bar_start, double duration)
      : doc_(doc), has_view_(has_view), time_bar_start_(time_bar_start), duration_(duration) {}
  void Apply() override {
    CEditEngine* engine = doc_.GetEngine();
    // The duration goes back first, so that the movie length read for the last call is the
    // restored one and the drop covers the whole movie.
    ThrowIfFailed(engine->GetImageLayer()->GetMovieLayer()->SetFrameDuration(duration_));
    if (views::CFrameView* view = views::CFrameView::FromSite(doc_.App().GetActiveMovieView())) {
      // The time bar moves only if the change was made in a view and the view active now shows
      // this document; otherwise another movie's bar would jump.
      if (has_view_ && view->GetDocument() == &doc_) view->SetTimeBarStart(time_bar_start_);
    }
    engine->GetTimeEdit()->DropCachedFrame(0.0, engine->GetMovieLength());
  }
  std::uint32_t GetMemorySize(int) override { return 1; }
  std::uint32_t GetDiskSize(int) override { return 0; }

 private:
  CMovieDoc& doc_;
  bool has_view_;
  double time_bar_start_;
  double duration_;
};

}  // namespace

// Supplies the fill for deleted, cleared and faded frames. An RGBA setting is used as it is, an
// RGB one gets alpha 255, and a missing setting or one of another type gives opaque white.
RGBAColor CMovieDoc::BackgroundColor() {
  ComPtr<ISettingValue> value(app_.GetHost()->GetSettingValue("backgroundColor"));
  if (value && value->GetType() == SettingType::kRgba) return value->GetRGBA();
  if (value && value->GetType() == SettingType::kRgb) {
    const RGBColor c = value->GetRGB();
    return RGBAColor(c.red, c.green, c.blue, 255);
  }
  return RGBAColor(255, 255, 255, 255);
}

// The document tries first, and any status that tests true ends the matter, a failure included.
// Only an unhandled action goes on to the host's current shaper, so an executor that returns
// kActionNotHandled deliberately passes the action on.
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
  // Built once, on first use, and shared by all documents. The braces set every entry to null, so
  // a code without an executor is recognised as unhandled.
  static const std::array<Executor, 61> kExecutors = [] {
    std::array<Executor, 61> table{};
    table[kActionChangeSettings] = &CMovieDoc::ExecChangeSetting;
    table[kActionChangeTime] = &CMovieDoc::ExecChangeTime;
    table[kActionChangeSegment] = &CMovieDoc::ExecChangeSegment;
    table[kActionChangeTimeMode] = &CMovieDoc::ExecChangeTimeMode;
    table[kActionEditScope] = &CMovieDoc::ExecChangeScope;
    table[kActionEditMode] = &CMovieDoc::ExecChangeEditMode;
    table[kActionDelete] = &CMovieDoc::ExecDelete;
    table[kActionCloneFrames] = &CMovieDoc::ExecCloneFrames;
    table[kActionClear] = &CMovieDoc::ExecClear;
    table[kActionSetFrameCount] = &CMovieDoc::ExecSetFrameCount;
    table[kActionStretchFrameCount] = &CMovieDoc::ExecStretchFrameCount;
    table[kActionPingPong] = &CMovieDoc::ExecPingPong;
    table[kActionFadeSegment] = &CMovieDoc::ExecFadeSegment;
    table[kActionPlaybackSpeed] = &CMovieDoc::ExecSetPlaybackSpeed;
    table[kActionCreateObject] = &CMovieDoc::ExecCreateObject;
    table[kActionRenderObject] = &CMovieDoc::ExecRenderObject;
    table[kActionDuplicateObject] = &CMovieDoc::ExecDuplicateObject;
    table[kActionReverseKeyframes] = &CMovieDoc::ExecReverseKeyframes;
    table[kActionKeyframesToCurrentFrame] = &CMovieDoc::ExecKeyframesToCurrentFrame;
    table[kActionRenderAndAdvance] = &CMovieDoc::ExecRenderAndAdvance;
    table[kActionRenderAndStay] = &CMovieDoc::ExecRenderAndStay;
    // All these codes share one executor, which can tell them apart only by the action's id. They
    // include the actions of the channel items, the mask switch, the selection filters and Key
    // Color.
    for (std::uint16_t code : {27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 46, 47, 48, 49, 50, 51, 52,
                               53, 56}) {
      table[code] = &CMovieDoc::ExecChannel;
    }
    table[kActionLoadMask] = &CMovieDoc::ExecLoadMask;
    table[kActionApplyInk] = &CMovieDoc::ExecApplyInk;
    table[kActionCut] = &CMovieDoc::ExecCut;
    table[kActionCopy] = &CMovieDoc::ExecCopy;
    table[kActionPaste] = &CMovieDoc::ExecPaste;
    return table;
  }();
  const std::uint16_t code = action->GetId();
  // The range is tested before the table is read. The engine test here is what lets the executors
  // use engine_ without checking it themselves.
  if (code < 1 || code >= kExecutors.size() || !kExecutors[code] || !engine_) return kActionNotHandled;
  return (this->*kExecutors[code])(action, recorder, call_list);
}

// Passes a change of time or segment on to the active object as a settings action through the
// host. The parameters are copied into a table of their own, so the two actions do not share one.
// The caller returns this status as its own, so it has to be the last step.
ActionStatus CMovieDoc::FollowWithActiveObject(IAction* action) {
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->CopyFrom(action->GetParameters(), nullptr, nullptr);
  ComPtr<IAction> follow(
      CreateAction(kActionChangeSettings, GetInterface(), engine_->GetActiveObjectNumber(), parameters.get()));
  return app_.GetHost()->Execute(follow.get());
}

// The active shaper does the work. Without an object or a handler the action counts as unhandled,
// and ExecuteAction then offers it to the host's current shaper.
ActionStatus CMovieDoc::ExecChangeSetting(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  if (!engine_->GetActiveObject()) return kActionNotHandled;
  ComPtr<IActionHandler> handler = ActiveShaperHandler(engine_.get());
  return handler ? handler->ExecuteAction(action, recorder, call_list) : kActionNotHandled;
}

ActionStatus CMovieDoc::ExecChangeTime(IAction* action, IUndoStep* recorder, IInterfaceList*) {
  double t = DoubleParameter(action, "time");
  // The last valid time is the start of the last frame, not the movie's length: ten frames of 0.1
  // s end at 0.9. A step to 1.0 thus goes to 0, and a step to -0.1 goes to 0.9.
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
  // Runs after the corrected time was written back to the action, because the copy made for the
  // active object has to carry the time the movie really went to.
  return engine_->GetActiveObject() ? FollowWithActiveObject(action) : kActionDone;
}

ActionStatus CMovieDoc::ExecChangeSegment(IAction* action, IUndoStep* recorder, IInterfaceList*) {
  const double last = engine_->GetMovieLength() - engine_->GetFrameDuration();
  // Takes the time by reference on purpose: a value within the tolerance of zero, even slightly
  // negative from rounding, becomes exactly 0 and is then accepted and stored as such.
  const auto in_range = [last](double& t) {
    if (NearlyEqual(t, 0.0, kRealTolerance)) t = 0.0;
    return t >= 0.0 && !RealGreater(t, last, kRealTolerance);
  };
  double s = DoubleParameter(action, "startTime");
  double e = DoubleParameter(action, "endTime");
  unsigned error = 0;
  // The checks run in order and the first failure names the error. Both times are checked before
  // either is set, so a rejected segment leaves the old one whole.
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
  // The engine changes first, so the shaper already sees the new mode when it gets the same
  // action. If the shaper does not handle it, the action still counts as done, because the mode
  // has been set.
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

namespace {

}  // namespace

// Both ends are start times of frames and both frames belong to the range. Its span is therefore
// end - start plus one frame duration: in frame mode the ends are equal and the span is one frame.
EditRange GetEditRange(IEditEngine* engine) {
  if (engine->GetTimeMode() == kTimeMode) return {engine->GetSegmentStart(), engine->GetSegmentEnd(), true};
  return {engine->GetCurrentTime(), engine->GetCurrentTime(), false};
}

// Moves the current time and the segment to where they belong once the frames from start to end
// are gone. Callers run it before the deletion, since it computes from the old length and the new
// times must be valid in the shorter movie.
void CMovieDoc::AdjustTimesForDeletion(double start, double end, bool range) {
  IEditEngine* engine = engine_.get();
  const double d = engine->GetFrameDuration();
  const double length = engine->GetMovieLength();
  const double span = end - start + d;
  const double t = engine->GetCurrentTime();
  // Only a time at or after start moves. With ten frames of 0.1 s and 0.3 to 0.5 deleted, 0.8
  // becomes 0.5, the same picture, and 0.4 becomes 0.3, the frame that moves up. If the deletion
  // reaches the movie's end nothing moves up, so the time goes to the frame before start.
  if (!ExceedsBy(t, start, kRealTolerance)) {
    double new_t = 0.0;
    if (!RealGreater(t, end, kRealTolerance)) {
      new_t = NearlyEqual(end, length - d, kRealTolerance) ? start - d : start;
    } else {
      new_t = t - span;
    }
    ChangeTime(GetInterface(), std::max(new_t, 0.0), views::kTimeAdjusted);
  }
  double s = engine->GetSegmentStart();
  double e = engine->GetSegmentEnd();
  // One frame goes. A segment wholly before it stays; one that starts at or after it moves back a
  // frame. If the frame lies inside, only the end moves back, and the start follows if the two
  // would meet: 0.2 to 0.3 without frame 0.3 becomes 0.1 to 0.2.
  if (!range) {
    if (ExceedsBy(e, start, kRealTolerance)) return;
    if (!ExceedsBy(s, start, kRealTolerance)) {
      s -= d;
      e -= d;
    } else {
      e -= d;
      if (NearlyEqual(e, s, kRealTolerance)) s -= d;
    }
  } else if (RealGreater(e, length - span - d, kRealTolerance)) {
    const double new_e = length - span - d;
    s += new_e - e;
    e = new_e;
  }
  // A shift can push the start below zero when the segment is longer than what is left; clamping
  // then shortens the segment.
  ChangeSegment(GetInterface(), std::max(s, 0.0), std::max(e, 0.0));
}

void CMovieDoc::FrameModeIfSingleFrame() {
  // A movie no longer than one frame has no segment to work on, so the mode goes back to single
  // frames. This has to follow the deletion, because it reads the new length.
  if (RealGreaterOrEqual(engine_->GetFrameDuration(), engine_->GetMovieLength(), kRealTolerance)) {
    ChangeTimeMode(app_.GetHost(), kFrameMode);
  }
}

ActionStatus CMovieDoc::ExecCloneFrames(IAction*, IUndoStep* recorder, IInterfaceList* call_list) {
  WaitCursor wait;
  const EditRange range = GetEditRange(engine_.get());
  const double span = range.end - range.start + engine_->GetFrameDuration();
  // Times are read before the cloning so that the shifts below start from the old positions,
  // whatever the insertion does to them.
  const double t = engine_->GetCurrentTime();
  const double s = engine_->GetSegmentStart();
  const double e = engine_->GetSegmentEnd();
  CloneFrames(engine_.get(), 1, call_list, recorder, range.end, range.start);
  // Positions at or after the start of the range move on by its span, and only after the frames
  // exist, since the new times may lie past the old end. Cloning 0.2 to 0.3 with d 0.1 has span
  // 0.2, so time 0.3 becomes 0.5.
  if (!ExceedsBy(t, range.start, kRealTolerance)) ChangeTime(GetInterface(), t + span, views::kTimeAdjusted);
  if (!ExceedsBy(s, range.start, kRealTolerance)) ChangeSegment(GetInterface(), s + span, e + span);
  return kActionDone;
}

ActionStatus CMovieDoc::ExecDelete(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  // Order of precedence: selection keys in the edit range, then the active object, then the frames
  // themselves. If the shaper does not handle the action, the deletion falls through to the next
  // choice.
  if (SelectionKeysInRange()) {
    if (const ActionStatus status = RunThroughCurrentShaper(action, recorder, call_list)) return status;
  }
  if (engine_->GetActiveObject()) return DeleteActiveObject(recorder, call_list);
  return ExecDeleteFrames(action, recorder, call_list);
}

ActionStatus CMovieDoc::ExecDeleteFrames(IAction*, IUndoStep* recorder, IInterfaceList* call_list) {
  WaitCursor wait;
  EditRange range = GetEditRange(engine_.get());
  const double d = engine_->GetFrameDuration();
  const double length = engine_->GetMovieLength();
  // The whole movie selected: the first frame stays.
  const bool whole = NearlyEqual(range.end - range.start + d, length, kRealTolerance);
  // Moving the start on by one frame spares frame 0, which is painted with the background colour
  // below. In a movie of one frame the start then equals the length, so nothing is deleted and
  // only the painting happens.
  if (whole) range.start += d;
  if (ExceedsBy(range.start, length, kRealTolerance)) {
    // The adjustment has to come before DeleteFrames and the mode check after it: the first
    // computes from the old length, the second from the new one.
    AdjustTimesForDeletion(range.start, range.end, range.time_mode);
    DeleteFrames(engine_.get(), call_list, recorder, range.end, range.start);
    FrameModeIfSingleFrame();
  }
  if (whole) FillFramesWithColor(engine_.get(), call_list, recorder, 0.0, 0.0, BackgroundColor());
  return kActionDone;
}

ActionStatus CMovieDoc::ExecClear(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  if (engine_->GetActiveObject()) return ClearActiveObject(action, recorder, call_list);
  const EditRange range = GetEditRange(engine_.get());
  // Clearing keeps the frames and their times and only paints over them, so neither the current
  // time nor the segment needs adjusting.
  FillFramesWithColor(engine_.get(), call_list, recorder, range.end, range.start, BackgroundColor());
  return kActionDone;
}

ActionStatus CMovieDoc::ExecSetFrameCount(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  const std::int16_t wanted = ShortParameter(action, "newCount");
  if (OutOfRange(wanted, 1, kMaxFrameCount)) return ActionFailed();
  WaitCursor wait;
  IMovieLayer* movie = engine_->GetImageLayer()->GetMovieLayer();
  // Without a movie layer the old count is taken as the wanted one, so neither branch runs.
  const std::int32_t old = movie ? movie->GetFrameCount() : wanted;
  const double d = engine_->GetFrameDuration();
  const double length = engine_->GetMovieLength();
  if (wanted > old) {
    const double t = engine_->SnapTime(length - d);
    // Noted before the cloning, while the old end can still be compared. A segment that reached
    // the last frame is extended to the new last frame; any other stays as it is.
    const bool segment_at_end = NearlyEqual(engine_->GetSegmentEnd(), t, kRealTolerance);
    // Growing repeats the last frame: from 10 to 15 frames, the frame at 0.9 is cloned five times.
    CloneFrames(engine_.get(), wanted - old, call_list, recorder, t, t);
    if (segment_at_end) {
      ChangeSegment(GetInterface(), engine_->GetSegmentStart(),
                    engine_->SnapTime(engine_->GetMovieLength() - d));
    }
  } else if (wanted < old) {
    if (Ui().MessageBox(std::string(LoadMessageText(kCutOffFrames)), {}, kMbOkCancel | kMbIconExclamation) !=
        kIdOk) {
      // Asked before anything is changed, so a refusal leaves the movie as it was. The cancel id
      // marks the failure as the user's own choice.
      SetActionErrorId(kActionCancelledByUser);
      return ActionFailed();
    }
    // Start of the first frame to go: from 10 frames of 0.1 s to 7, 1.0 - 3 * 0.1 gives 0.7, and
    // the deletion runs to 0.9. Snapping removes the rounding error of the product.
    const double s = engine_->SnapTime(length - (old - wanted) * d);
    const double e = length - d;
    AdjustTimesForDeletion(s, e, true);
    DeleteFrames(engine_.get(), call_list, recorder, e, s);
    FrameModeIfSingleFrame();
  }
  GetInterface()->UpdateAllViews(nullptr, 1, nullptr);
  return kActionDone;
}

ActionStatus CMovieDoc::ExecStretchFrameCount(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  const std::int16_t wanted = ShortParameter(action, "newCount");
  if (OutOfRange(wanted, 1, kMaxFrameCount)) return ActionFailed();
  IMovieLayer* movie = engine_->GetImageLayer()->GetMovieLayer();
  // Read before stretching, because the count will have changed by the time the current time is
  // scaled below.
  const std::int32_t old = movie ? movie->GetFrameCount() : wanted;
  SetPendingProgressText(kStretching, kStretchingLine);
  IMovieViewSite* view = app_.GetActiveMovieView();
  if (view) view->SuspendTimeUpdates();
  // The view's updates must be resumed on both ways out, or the view would stay suspended after a
  // failed or aborted stretch. The exception goes on unchanged.
  try {
    StretchFrameCount(engine_.get(), call_list, recorder, wanted);
  } catch (...) {
    if (view) view->ResumeTimeUpdates();
    throw;
  }
  if (view) view->ResumeTimeUpdates();
  // The current time keeps its relative place: at 0.4 in 10 frames stretched to 20 it becomes 0.8.
  // The segment is not scaled but reset to the whole movie.
  ChangeTime(GetInterface(), engine_->GetCurrentTime() / old * wanted, views::kTimeAdjusted);
  ChangeSegment(GetInterface(), 0.0, engine_->SnapTime(engine_->GetMovieLength() - engine_->GetFrameDuration()));
  GetInterface()->UpdateAllViews(nullptr, 1, nullptr);
  return kActionDone;
}

ActionStatus CMovieDoc::ExecPingPong(IAction*, IUndoStep* recorder, IInterfaceList*) {
  SetPendingProgressText(kPingPonging, kPingPongingLine);
  engine_->AppendReversedFrames(0, recorder);
  return kActionDone;
}

ActionStatus CMovieDoc::ExecFadeSegment(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  const bool fade_out = ShortParameter(action, "fadeOut") != 0;
  const RGBAColor c = BackgroundColor();
  // Fades the segment whatever the time mode is; GetEditRange is deliberately not involved. The
  // target is the background colour with its alpha.
  FadeSegment(recorder, call_list, FadeColor{c.red, c.green, c.blue, c.alpha}, engine_->GetSegmentStart(),
              engine_->GetSegmentEnd(), fade_out, engine_.get());
  return kActionDone;
}

// Changes the duration of every frame while the current time, the segment and the time bar stay on
// the same frames. Their frame numbers are therefore taken under the old duration and turned back
// into times under the new one: frame 4 at 0.1 s is time 0.4, and at 20 frames per second it
// becomes 0.2.
ActionStatus CMovieDoc::ExecSetPlaybackSpeed(IAction* action, IUndoStep* recorder, IInterfaceList*) {
  const std::int16_t fps = ShortParameter(action, "speed");
  if (OutOfRange(fps, 1, kMaxSpeed)) return ActionFailed();
  IMovieLayer* movie = engine_->GetImageLayer()->GetMovieLayer();
  if (!movie) return kActionDone;
  const double old_duration = engine_->GetFrameDuration();
  const std::int32_t frame_t = engine_->TimeToFrame(engine_->GetCurrentTime());
  const std::int32_t frame_s = engine_->TimeToFrame(engine_->GetSegmentStart());
  const std::int32_t frame_e = engine_->TimeToFrame(engine_->GetSegmentEnd());
  // Only a view of this document keeps its time-bar start: a replayed action
  // may run with another document's view active, or none.
  views::CFrameView* view = views::CFrameView::FromSite(app_.GetActiveMovieView());
  if (view && view->GetDocument() != this) view = nullptr;
  const double old_bar_start = view ? view->GetTimeBarStart() : 0.0;
  const std::int32_t frame_bar = view ? engine_->TimeToFrame(old_bar_start) : 0;
  // The picture held for the current frame is kept by its time, which names
  // another frame once the duration changes: it goes to its frame first.
  engine_->GetImageLayer()->CommitCachedFrame(engine_->GetCurrentTime(), recorder);
  ThrowIfFailed(movie->SetFrameDuration(1.0 / fps));
  // From here on FrameToTime uses the new duration, so these calls must follow SetFrameDuration.
  if (view) view->SetTimeBarStart(engine_->FrameToTime(frame_bar));
  // Cached frames are dropped over the new length, and before the time changes, so that moving to
  // the new time cannot pick up a picture filed under an old one.
  engine_->GetTimeEdit()->DropCachedFrame(0.0, engine_->GetMovieLength());
  ChangeTime(GetInterface(), engine_->FrameToTime(frame_t), views::kTimeAdjusted);
  ChangeSegment(GetInterface(), engine_->FrameToTime(frame_s), engine_->FrameToTime(frame_e));
  // Without a recorder nothing is kept for undo. The item stores the old duration and bar start,
  // and whether there was a view, because a start of 0.0 alone would not tell.
  if (recorder) {
    ComPtr<IUndoItem> item(NewComObject<CPlaybackSpeedUndoItem>(*this, view != nullptr, old_bar_start, old_duration));
    recorder->AddItem(item.get());
  }
  return kActionDone;
}

}  // namespace mosaro
