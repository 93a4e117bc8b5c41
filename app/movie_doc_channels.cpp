// The document's mask, selection and channel executors: each hands its
// pixel work to a channel operation over the current frame or the segment.

#include <string>

#include "actions/action.h"
#include "actions/recordable_prompts.h"
#include "actions/setting_commands.h"
#include "app/movie_doc.h"
#include "app/wisp_app.h"
#include "core/exceptions.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/settings.h"
#include "core/ui_services.h"
#include "model/channel_filter_chain.h"
#include "model/channel_operations.h"
#include "model/movie_factory.h"
#include "views/frame_view.h"

namespace mosaro {
namespace {

// Action codes select the channel operation that runs, and the engine supplies the layers it works
// on. ExecChannel is the main dispatcher: cases that build a mask go through one lambda that also
// turns the mask on and shows it, while the selection filters derive their operation number from
// the code. ExecLoadMask takes its pixels from another movie file, and ExecApplyInk works on the
// document's own frames. Recorder and call list are passed through to the operations, whose
// channel arguments name the destination before the source.
constexpr std::uint16_t kImage = kChannelImage, kAlpha = kChannelAlpha, kSelection = kChannelSelection,
                        kMask = kChannelMask;
constexpr unsigned kMaskCaption = 125, kMaskMessage = 126;
constexpr unsigned kSelectionCaption = 61354, kSelectionMessage = 61355;
constexpr unsigned kKeyCaption = 61356, kKeyMessage = 61357;
constexpr std::uint16_t kFirstSelectionFilter = 46;

// A missing parameter and one of another type both read as 0, so a caller cannot tell them from a
// stored 0.
std::int16_t ShortOf(IAction* action, const char* key) {
  ISettingValue* value = action->GetParameters()->Lookup(key);
  return value && value->GetType() == SettingType::kShort ? value->GetShort() : 0;
}

// Missing, wrongly typed and null strings all come back empty, which ExecLoadMask refuses.
std::string TextOf(IAction* action, const char* key) {
  ISettingValue* value = action->GetParameters()->Lookup(key);
  return value && value->GetType() == SettingType::kString && value->GetString() ? value->GetString() : std::string();
}

// The largest radius each selection filter's command offers (invert takes
// none).
std::int16_t MaximumRadius(std::uint16_t code) {
  switch (code) {
    case 47: case 52: case 53: return 20;
    case 48: case 49: case 50: case 51: return 50;
    // Code 46 ends here too: 0 makes ExecChannel skip the radius check and pass radius 0 to the
    // filter.
    default: return 0;
  }
}

// The destructor ends the wait cursor, so an exception or early return restores it as well.
// Copying is barred because a copy would end it a second time.
class WaitCursor {
 public:
  explicit WaitCursor(bool shown) : shown_(shown) {
    if (shown_) Ui().BeginWaitCursor();
  }
  ~WaitCursor() {
    if (shown_) Ui().EndWaitCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool shown_;
};

}  // namespace

// The active view may belong to another document; then nothing is shown or hidden here, although
// the engine's mask setting has changed.
void CMovieDoc::ShowMaskInActiveView(bool on) {
  IMovieViewSite* site = app_.GetActiveMovieView();
  if (!site || site->GetDocumentInterface() != GetInterface()) return;
  if (views::CFrameView* view = views::CFrameView::FromSite(site)) view->ShowMask(on);
}

void CMovieDoc::SelectionToolFirst() {
  ComPtr<ISettingValue> tool(app_.GetHost()->GetSettingValue("shaper"));
  const std::string name = tool && tool->GetType() == SettingType::kString && tool->GetString() ? tool->GetString() : "";
  if (!IsSelectionTool(name)) ChangeShaper(app_.GetHost(), "Marquee Selection");
}

ActionStatus CMovieDoc::ExecChannel(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  CEditEngine* e = engine_.get();
  const std::uint16_t code = action->GetId();
  // The operation runs first, so if it throws, the mask is neither switched on nor shown.
  // SetMaskOn takes the call list before the recorder, the reverse of the channel operations.
  auto build_mask = [&](auto&& operation) {
    operation();
    e->SetMaskOn(1, call_list, recorder);
    ShowMaskInActiveView(true);
    return kActionDone;
  };
  switch (code) {
    // This writes the selection and leaves the mask as it was, so it does not go through
    // build_mask.
    case 27: CopyChannel(recorder, call_list, kSelection, kMask, e); return kActionDone;
    case 28: return build_mask([&] { MaskFromLightness(recorder, call_list, e); });
    case 29: {
      const std::int16_t on = ShortOf(action, "maskOn");
      e->SetMaskOn(on, call_list, recorder);
      ShowMaskInActiveView(on != 0);
      return kActionDone;
    }
    case 30: return build_mask([&] { CopyChannel(recorder, call_list, kMask, kAlpha, e); });
    case 31:
      return build_mask([&] {
        // Inversion reads the selection and writes the mask in a single filter pass; the selection
        // itself stays unchanged. Without the parameter the plain copy is made.
        if (ShortOf(action, "invertMask") != 0) {
          FilterChannel(recorder, call_list, kMask, kSelection, kMaskCaption, kMaskMessage, kChannelInvert, 0, nullptr,
                        false, e);
        } else {
          CopyChannel(recorder, call_list, kMask, kSelection, e);
        }
      });
    case 32: return build_mask([&] { MaskForeground(recorder, call_list, BackgroundColor(), e); });
    case 33: CopyMaskToAlpha(recorder, call_list, e); return kActionDone;
    case 34: CopyMaskToLightness(recorder, call_list, e); return kActionDone;
    case 35: return build_mask([&] { AddChannel(recorder, call_list, kMask, kSelection, e); });
    case 36: FillChannel(recorder, call_list, kMask, 0, e); return kActionDone;
    case 37: return build_mask([&] { SubtractChannel(recorder, call_list, kMask, kSelection, e); });
    case 38:
      return build_mask([&] {
        FilterChannel(recorder, call_list, kMask, kMask, kMaskCaption, kMaskMessage, kChannelInvert, 0, nullptr, false,
                      e);
      });
    case 39:
    case 40:
      SelectionToolFirst();
      // Code 39 fills the selection with 255, code 40 empties it with 0.
      FillChannel(recorder, call_list, kSelection, code == 39 ? 255 : 0, e);
      return kActionDone;
    case 42: CopyChannelFromLayer(recorder, call_list, kSelection, e->GetImageLayer()->GetMovieLayer(), kAlpha, e);
      return kActionDone;
    // The only filter here that gets the action's whole parameter table; the others pass null.
    case 56:
      FilterChannel(recorder, call_list, kImage, kImage, kKeyCaption, kKeyMessage, kChannelKeyColor, 0,
                    action->GetParameters(), true, e);
      return kActionDone;
    default: break;
  }
  if (code >= kFirstSelectionFilter && code <= 53) {
    // For example, code 47 with radius 25 exceeds its limit of 20 and fails. The check comes
    // before the tool change, so a refused action leaves the current tool alone.
    const std::int16_t radius = ShortOf(action, "filterParam1");
    const std::int16_t most = MaximumRadius(code);
    // A replayed or hand-made radius the command would not offer.
    if (most > 0 && (radius < 1 || radius > most)) return ActionFailed();
    SelectionToolFirst();
    // The filter number is the code's distance from 46, so code 48 runs filter 2. The filter
    // constants must therefore keep the order of the action codes.
    FilterChannel(recorder, call_list, kSelection, kSelection, kSelectionCaption, kSelectionMessage,
                  static_cast<std::int16_t>(code - kFirstSelectionFilter), most > 0 ? radius : 0, nullptr, false, e);
    return kActionDone;
  }
  return kActionNotHandled;
}

ActionStatus CMovieDoc::ExecLoadMask(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  const std::string name = TextOf(action, "srcMovieName");
  if (name.empty()) return ActionFailed();
  IMovieLayer* opened = nullptr;
  ThrowIfFailed(OpenModelMovie(name, "AviVideo", kOpenModeDefault, kAllChannels, &opened));
  // Released on every way out.
  ComPtr<IMovieLayer> movie(opened);
  auto file = QueryAs<IMovieFile>(movie.get());
  if (!file) ThrowIfFailed(E_NOINTERFACE);
  // The first channel the file has wins: mask, then alpha, then image. A movie with alpha and
  // image but no mask supplies its alpha.
  for (std::uint16_t channel : {kMask, kAlpha, kImage}) {
    IAVIStream* stream = nullptr;
    const HRESULT found = file->GetChannelStream(channel, &stream);
    // An error code throws, whereas a success code other than S_OK means that this channel is
    // passed over and the next one tried.
    ThrowIfFailed(found);
    if (found != S_OK) continue;
    CopyChannelFromLayer(recorder, call_list, kMask, movie, channel, engine_.get());
    return kActionDone;
  }
  return ActionFailed();
}

ActionStatus CMovieDoc::ExecApplyInk(IAction*, IUndoStep* recorder, IInterfaceList* call_list) {
  ComPtr<ISettingValue> tool(app_.GetHost()->GetSettingValue("shaper"));
  const std::string name = tool && tool->GetType() == SettingType::kString && tool->GetString() ? tool->GetString() : "";
  // The prompt concerns the selection, so it is asked only while a selection tool is current; a
  // failed answer ends the action before any frame changes.
  if (IsSelectionTool(name) && PromptSelectionOutOfSegment(GetInterface(), recorder, call_list) == kActionFailed)
    return kActionFailed;
  // Made after the prompt, so the wait cursor does not cover the question; it is shown in frame
  // mode only.
  WaitCursor wait(engine_->GetTimeMode() == kFrameMode);
  ApplyInkToFrames(recorder, call_list, engine_.get());
  return kActionDone;
}

}  // namespace mosaro
