/*
 * Carries out float, duplicate, delete and erase on the document's selection, and clears the
 * selection for callers that need only that. HandleAction picks the operation. A float copies the
 * pixels first, then issues a delete, a tool change and an object creation as separate actions; a
 * delete in turn issues an erase before it clears the selection. Range supplies the span in
 * seconds and FrameCount turns it into frames. Changes go to the undo step, while the call list
 * collects the refreshes for undo.
 */
#include "shapers/floater_op_helper.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "actions/recordable_prompts.h"
#include "actions/undo_call.h"
#include "core/color.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/interface_list.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/time_edit.h"
#include "core/message_table.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/ui_services.h"
#include "model/edit_engine.h"
#include "model/key_track.h"
#include "platform/picture/picture.h"
#include "platform/picture/picture_ops.h"
#include "shapers/object_keys.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kActionDuplicate = 16;
constexpr std::uint16_t kActionEraseSelection = 18;
// Message numbers that Float leaves with the document; EraseSelection collects them, so the erase
// inside a float shows this progress text.
constexpr unsigned kFloatingCaption = 60029, kFloatingLine = 60030;

// Frames from start to end inclusive, as the erase and the clear count them.
std::int32_t FrameCount(double start, double end, double d) {
  // Adding d makes the end frame count, and 0.5 rounds: 0.2 to 0.5 at 0.1 per frame gives about
  // 4.5, cut to 4. Equal start and end give 1, as does a duration of zero or less.
  return d > 0 ? static_cast<std::int32_t>((end - start + d) / d + 0.5) : 1;
}

// The background colour premultiplied, as the erase paints it; a missing or
// mistyped setting is transparent black.
RGBAColor BackgroundColour(IAppHost* host) {
  ComPtr<ISettingValue> value(host ? host->GetSettingValue("backgroundColor") : nullptr);
  RGBAColor colour{0, 0, 0, 0};
  if (value && value->GetType() == SettingType::kRgba) colour = value->GetRGBA();
  if (value && value->GetType() == SettingType::kRgb) {
    const RGBColor rgb = value->GetRGB();
    colour = {rgb.red, rgb.green, rgb.blue, 255};
  }
  // Has to come last, once alpha is known: red 200 at alpha 128 becomes about 100, while an opaque
  // colour stays as it is.
  colour.Premultiply();
  return colour;
}

// Queues a refresh of target from start to end for when the step is undone, with the track of
// changed areas going along. A null list or target queues nothing.
void AddRefreshOnUndo(IInterfaceList* call_list, ITimeEdit* target, IKeyTrack* track, double start, double end) {
  if (!call_list || !target) return;
  ComPtr<CUndoCallRef> call(NewComObject<CUndoCallRef>());
  call->Init(target, start, end, 0);
  call->SetHeldInterface(track);
  call_list->AddHead(static_cast<IUndoCall*>(call.get()));
}

std::string ProgressText(int id, const char* fallback) {
  if (id > 0) {
    const std::string_view text = LoadMessageText(static_cast<unsigned>(id));
    if (!text.empty()) return std::string(text);
  }
  return fallback;
}

// Holds a layer's edit session open and commits it once.
class EditSession {
 public:
  explicit EditSession(IAviLayer* layer) : session_(layer ? layer->GetEditSession() : nullptr) {}
  // Dropping the session after the commit makes a second Commit do nothing. If an exception leaves
  // the scope first, the session is released without a commit.
  void Commit(IUndoStep* recorder) {
    if (session_) session_->Commit(recorder);
    session_ = nullptr;
  }

 private:
  ComPtr<ILayerEditSession> session_;
};

// Gives the selection prompt access to ClearSelection. It keeps no state: each call sets up its
// own helper with only the document, as ClearSelection uses neither shaper nor envelope.
class FloaterEraser final : public ISelectionEraser {
 public:
  void ClearSelection(IMovieDocument* document, IUndoStep* recorder, IInterfaceList* call_list, double from,
                      double to) override {
    CFloaterOpHelper helper;
    helper.Init(nullptr, document, nullptr, 0);
    helper.ClearSelection(recorder, call_list, from, to);
  }
};

}  // namespace

ComPtr<IPict> CreateFilledMask(std::int32_t width, std::int32_t height, std::uint8_t fill, const IntRect* rect,
                               std::uint8_t rect_fill) {
  ComPtr<IPict> mask;
  ThrowIfFailed(CreatePicture(kPictKindMask, width, height, mask.Out()));
  ComPtr<IPictAccess> access;
  ThrowIfFailed(mask->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out()));
  if (fill != 0 && !Succeeded(access->FillRect(0, 0, width, height, fill, fill, fill, fill))) throw CMemoryException();
  if (rect) {
    // Clipping keeps the fill within the picture: in a width of 100, a rect from -10 to 30 fills
    // columns 0 to 29. A rect wholly outside fills nothing.
    const IntRect inside = IntersectRect(*rect, IntRect{0, 0, width, height});
    if (!inside.IsEmpty() &&
        !Succeeded(access->FillRect(inside.left, inside.top, inside.Width(), inside.Height(), rect_fill, rect_fill,
                                    rect_fill, rect_fill)))
      throw CMemoryException();
  }
  return mask;
}

ISelectionEraser& FloaterSelectionEraser() {
  static FloaterEraser eraser;
  return eraser;
}

// Stores plain pointers and takes no references, so whatever is passed in must outlive the helper.
void CFloaterOpHelper::Init(IShaper* shaper, IMovieDocument* host, IActionEnvelope* envelope,
                            std::int16_t object_number) {
  shaper_ = shaper;
  host_ = host;
  envelope_ = envelope;
  object_number_ = object_number;
}

ActionStatus CFloaterOpHelper::HandleAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  if (!host_ || !host_->GetEditEngine()) return kActionNotHandled;
  // While an object is active (a pasted selection with a selection tool still
  // current) delete, duplicate and float are the object's: the document
  // renders or drops it. Taking the selection instead erased the pixels it
  // was copied from, and floating it changed the tool, which rendered the
  // object, which floated again, without end.
  const std::uint16_t id = action->GetId();
  // Erase is not in this test, so it still works on the selection while an object is active.
  if ((id == kActionDeleteObject || id == kActionDuplicate || id == kActionFloat) &&
      host_->GetEditEngine()->GetActiveObject()) {
    return kActionNotHandled;
  }
  switch (id) {
    case kActionDeleteObject:
      return Delete(action, recorder, call_list);
    case kActionDuplicate:
      return Duplicate(action, recorder, call_list);
    case kActionFloat:
      return Float(action, recorder, call_list);
    case kActionEraseSelection:
      return EraseSelection(action, recorder, call_list);
    default:
      return kActionNotHandled;
  }
}

// With time mode 0 start equals end, which FrameCount turns into one frame. Needs a document with
// an edit engine; HandleAction checks that first.
void CFloaterOpHelper::Range(double* start, double* end) const {
  IEditEngine* engine = host_->GetEditEngine();
  if (engine->GetTimeMode() != 0) {
    *start = engine->GetSegmentStart();
    *end = engine->GetSegmentEnd();
  } else {
    *start = *end = engine->GetCurrentTime();
  }
}

void CFloaterOpHelper::Execute(std::uint16_t code, ISettingsTable* parameters) {
  IAppHost* host = host_->GetHost();
  if (!host) return;
  CActionPtr action(CreateAction(code, host_, 0, parameters));
  host->Execute(action);
}

// The order matters: the pixels and the extent are taken while the selection still exists, the
// delete runs before the new object becomes active because HandleAction would refuse it
// afterwards, and the previous tool is read before the tool changes.
ActionStatus CFloaterOpHelper::Float(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  IEditEngine* engine = host_->GetEditEngine();
  double start = 0, end = 0;
  Range(&start, &end);
  IKeyTrack* selection = engine->GetSelectionExtents();
  if (!selection || !selection->HasKeysInRange(start, end)) return kActionNotHandled;
  if (PromptSelectionOutOfSegment(host_, recorder, call_list) == kActionFailed) return kActionFailed;
  // Read again after the prompt, so the rest works on the range as it is now.
  Range(&start, &end);
  ISettingsTable* params = action->GetParameters();
  CSettingsTablePtr bag(CreateSettingsTable());
  ComPtr<IExtent> extent(selection->GetExtentInRange(start, end));
  const IntRect rect = extent ? extent->GetRect() : IntRect{};

  if (auto* real = dynamic_cast<CEditEngine*>(engine)) {
    ComPtr<IAviLayer> layer(real->CopySelectionToStream(recorder));
    if (layer) engine->SetFloatingLayer(layer, recorder);
  }
  host_->SetPendingProgressText(static_cast<int>(kFloatingCaption), static_cast<int>(kFloatingLine));
  // Only the presence of the key counts; a stored 0 would also leave the pixels.
  if (!params || !params->Lookup("floatLeaveAsFixed")) Execute(kActionDeleteObject, nullptr);

  IAppHost* host = host_->GetHost();
  ComPtr<ISettingValue> previous(host ? host->GetSettingValue("shaper") : nullptr);
  // The table is used twice: with just the tool name for the tool change, then filled up with the
  // object's settings for the creation.
  bag->SetValueAndRelease("shaper", CreateStringValue("Floating Selection"), nullptr);
  Execute(kActionChangeTool, bag);
  if (previous) bag->SetValue("previousShaper", previous, nullptr);
  for (const char* key : {"xScale", "yScale"}) bag->SetValueAndRelease(key, CreateDoubleValue(1.0), nullptr);
  for (const char* key : {"xRotation", "yRotation", "zRotation"})
    bag->SetValueAndRelease(key, CreateDoubleValue(0.0), nullptr);
  bag->SetValueAndRelease("floaterFirstFrame", CreateShortValue(0), nullptr);
  bag->SetValueAndRelease("floaterLoopType", CreateShortValue(0), nullptr);
  // The same whole-pixel halves serve the reference offset and the centre, so the two agree: left
  // 10 and width 51 give offset 25 and centre 35, which puts the picture's left edge back at 10.
  const std::int32_t half_width = rect.Width() / 2, half_height = rect.Height() / 2;
  bag->SetValueAndRelease("floaterXRefOffset", CreateShortValue(static_cast<std::int16_t>(half_width)), nullptr);
  bag->SetValueAndRelease("floaterYRefOffset", CreateShortValue(static_cast<std::int16_t>(half_height)), nullptr);
  RealPoint centre{double(rect.left + half_width), double(rect.top + half_height)};
  // The Y offset is read only when the X offset is present. Fractions are cut toward zero, so 3.7
  // moves by 3 and -3.7 by -3.
  if (params && params->Lookup("floatOffsetByX")) {
    centre.x += std::trunc(DoubleIn(params, "floatOffsetByX"));
    centre.y += std::trunc(DoubleIn(params, "floatOffsetByY"));
  }
  CPointListPtr path(CreatePointList());
  // Start and end are the same point, so the new object stays in place until its path is edited.
  path->Append(centre, 0.0, 0.0);
  path->Append(centre, 0.0, 0.0);
  bag->SetValueAndRelease("path", CreatePointListValue(path), nullptr);
  Execute(kActionCreateObject, bag);
  return kActionDone;
}

// The flag goes into the action's own table, which is also passed to the new action, and makes
// Float skip its delete. Float is called directly, so the copied duplicate code is not dispatched
// again.
ActionStatus CFloaterOpHelper::Duplicate(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  ISettingsTable* table = action->GetParameters();
  table->SetValueAndRelease("floatLeaveAsFixed", CreateShortValue(1), nullptr);
  CActionPtr copy(CreateAction(action->GetId(), action->GetTarget(), action->GetArgument(), table));
  return Float(copy, recorder, call_list);
}

ActionStatus CFloaterOpHelper::Delete(IAction*, IUndoStep* recorder, IInterfaceList* call_list) {
  if (PromptSelectionOutOfSegment(host_, recorder, call_list) == kActionFailed) return kActionFailed;
  // The erase comes first because it uses the selection as weights; with the selection cleared
  // earlier there would be nothing left to erase.
  Execute(kActionEraseSelection, nullptr);
  double start = 0, end = 0;
  Range(&start, &end);
  ClearSelection(recorder, call_list, start, end);
  return kActionDone;
}

ActionStatus CFloaterOpHelper::EraseSelection(IAction*, IUndoStep* recorder, IInterfaceList* call_list) {
  if (PromptSelectionOutOfSegment(host_, recorder, call_list) == kActionFailed) return kActionFailed;
  IEditEngine* engine = host_->GetEditEngine();
  IKeyTrack* selection_keys = engine->GetSelectionExtents();
  if (!selection_keys || selection_keys->GetKeyCount() == 0) return kActionDone;
  IAviLayer* selection = engine->GetSelectionLayer();
  IAviLayer* image = engine->GetImageLayer();
  if (!selection || !image) return kActionDone;
  ComPtr<IKeyTrack> erased(CreateKeyTrack());
  const RGBAColor colour = BackgroundColour(host_->GetHost());
  const std::uint8_t fill[4] = {colour.red, colour.green, colour.blue, colour.alpha};

  // Only the image is written; a session on the selection layer as well
  // would record the same movie's history a second time.
  EditSession image_session(image);
  double start = 0, end = 0;
  Range(&start, &end);
  const double d = engine->GetFrameDuration();
  const std::int32_t n = FrameCount(start, end, d);
  std::unique_ptr<ProgressReporter> progress;
  if (n >= 2) {
    int caption = -1, line = -1;
    host_->GetPendingProgressText(caption, line);
    progress = Ui().CreateProgress();
    const std::string title = ProgressText(caption, "Deleting selection...");
    const std::string text = ProgressText(line, "Deleting selection from movie.");
    progress->Update(0, n, &title, &text);
    progress->Show();
  }
  const IntRect frame{0, 0, engine->GetFrameWidth(), engine->GetFrameHeight()};
  const std::int32_t first = engine->TimeToFrame(start);
  for (std::int32_t i = 0; i < n; ++i) {
    const double t = engine->FrameToTime(first + i);
    IExtent* key = selection_keys->GetValueAt(t);  // borrowed
    // A selection that reaches past the frame is cut to it. A frame with no key, or with nothing
    // left after the cut, is skipped but still counts for progress.
    const IntRect r = key ? IntersectRect(key->GetRect(), frame) : IntRect{};
    if (!r.IsEmpty()) {
      ComPtr<IPict> weights(selection->GetFrameReader()->GetFrameAt(t));
      ComPtr<IPict> shown(image->GetFrameReader()->GetFrameAt(t));
      if (!weights || !shown) throw CMemoryException();
      // The frame reader may hand out the picture it keeps: the erase works
      // on a copy of its own.
      ComPtr<IPict> picture;
      ThrowIfFailed(shown->Clone(picture.Out()));
      IKeyTrack::Cursor cursor = 0;
      // Collects the changed area of each frame; the same track later tells the time edit what
      // changed and goes along with the undo refreshes.
      erased->SetRectAt(cursor, t, r);
      ThrowIfFailed(BlendColorByWeights(picture, r.left, r.top, r.Width(), r.Height(), weights, fill));
      image->PutFrameMasked(picture, nullptr, t, engine->GetMaskOn() != 0, engine->GetMaskLayer(), recorder, false);
    }
    // A cancel leaves by exception, so the commit and the refreshes below are skipped.
    if (progress && !progress->Update(i + 1, n)) ThrowIfFailed(E_ABORT);
  }
  image_session.Commit(recorder);
  if (ITimeEdit* time_edit = engine->GetTimeEdit()) time_edit->FramesChanged(erased, start, end, call_list);
  AddRefreshOnUndo(call_list, image->GetFrameReader(), erased, start, end);
  AddRefreshOnUndo(call_list, engine->GetTimeEdit(), erased, start, end);
  return kActionDone;
}

void CFloaterOpHelper::ClearSelection(IUndoStep* recorder, IInterfaceList* call_list, double start, double end) {
  IEditEngine* engine = host_ ? host_->GetEditEngine() : nullptr;
  IAviLayer* layer = engine ? engine->GetSelectionLayer() : nullptr;
  IMovieLayer* movie = layer ? layer->GetMovieLayer() : nullptr;
  // Without a movie layer that has the selection's channels there is nothing to blank, so the
  // method leaves before opening a session.
  if (!movie || !movie->HasChannels(layer->GetChannelMask())) return;
  ComPtr<IPict> blank = CreateFilledMask(engine->GetFrameWidth(), engine->GetFrameHeight(), 0, nullptr, 0);
  const double d = layer->GetFrameDuration();
  EditSession session(layer);
  const std::int32_t n = FrameCount(start, end, d);
  const std::int32_t first = engine->TimeToFrame(start);
  for (std::int32_t i = 0; i < n; ++i) layer->PutFrame(blank, nullptr, engine->FrameToTime(first + i), recorder, false);

  if (IKeyTrack* keys = engine->GetSelectionExtents()) {
    // Keys are removed from a copy while the loop reads the original; the copy then replaces it
    // through the engine, which gets the undo step.
    ComPtr<IKeyTrack> kept(keys->Clone());
    for (double t : keys->GetKeyTimes()) {
      // The tolerance keeps a key whose time is off by a rounding error at either end inside the
      // range.
      if (RealGreaterOrEqual(t, start, kRealTolerance) && RealLessOrEqual(t, end, kRealTolerance)) {
        IKeyTrack::Cursor cursor = 0;
        kept->RemoveKeyAt(cursor, t);
      }
    }
    engine->SetSelectionExtents(kept, recorder);
  }
  ComPtr<IKeyTrack> frames(CreateKeyTrack());
  // Reports the full layer area for the whole range, since blanking writes entire frames and not
  // only the selected part.
  frames->SetRectOverRange(start, end, d, IntRect{0, 0, layer->GetWidth(), layer->GetHeight()});
  if (ITimeEdit* reader = layer->GetFrameReader()) {
    reader->FramesChanged(frames, start, end, call_list);
    AddRefreshOnUndo(call_list, reader, frames, start, end);
  }
  session.Commit(recorder);
}

}  // namespace mosaro
