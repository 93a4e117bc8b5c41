// The document's Cut, Copy and Paste.

#include <optional>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "actions/recordable_prompts.h"
#include "app/movie_doc.h"
#include "app/wisp_app.h"
#include "core/exceptions.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/shaper.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "model/clipboard_formats.h"
#include "platform/movie/movie_error.h"

namespace mosaro {
namespace {

// Moves objects, selections and frame ranges between the document and the clipboard. Copy and Cut
// first let the active object's shaper handle the action; Copy then offers either object and
// selection data or a range of frames, and marks the document as clipboard owner until its
// callback reports the loss. Cut is a Copy action followed by a delete action, both run through
// the host. Paste settles a floating object, then tries AVI data from the clipboard, and otherwise
// floats a picture read through the wrappers below.
constexpr std::uint16_t kActionCopy = 12;
constexpr unsigned kCannotRetrieveAvi = 60001;
constexpr unsigned kCannotPasteBitmap = 60026;
constexpr double kEps = 1e-10;

// The current tool's kind, as the shaper the host hands out names it.
std::string CurrentToolName(IAppHost* host) {
  CUnknownPtr shaper(host->GetCurrentShaper());
  auto info = QueryAs<IShaperInfo>(shaper.get());
  // A shaper without the info interface, or with a null kind name, gives an empty name.
  return info && info->GetKindName() ? info->GetKindName() : std::string();
}

// Data offered with a device-independent bitmap whose header leaves the
// image size 0 (uncompressed): the size is filled in on this copy, so a
// reader that trusts it finds the bits.
class RepairedData final : public DataObject {
 public:
  explicit RepairedData(std::unique_ptr<DataObject> data) : data_(std::move(data)) {}
  bool HasFormat(ClipFormat format) const override { return data_->HasFormat(format); }
  std::optional<ClipBytes> GetData(ClipFormat format) const override {
    // The bitmap is read (a foreign picture decoded) once.
    if (format == kCfDib && fetched_) return dib_;
    return data_->GetData(format);
  }
  bool IsFromThisProcess() const override { return data_->IsFromThisProcess(); }

  // False when the header's size cannot be right: too large for the bytes
  // offered, or past what 32 bits hold.
  bool Repair() {
    // Must run before the data are handed on, since GetData serves the corrected copy only after
    // this has fetched it. Data without a bitmap need no repair and pass.
    if (!data_->HasFormat(kCfDib)) return true;
    try {
      dib_ = data_->GetData(kCfDib);
    } catch (const CArchiveException&) {
      // A picture that cannot be pasted (damaged, or larger than the
      // program pastes).
      return false;
    }
    // Set even when the fetch gave nothing, so that GetData repeats the empty answer instead of
    // asking the source again.
    fetched_ = true;
    std::optional<ClipBytes>& dib = dib_;
    // The fixed bitmap header takes 40 bytes; anything shorter has no complete header to correct
    // and is left as it is.
    if (!dib || dib->size() < 40) return true;
    // Reads a little-endian value byte by byte, which needs no alignment of the buffer.
    auto u32 = [&](std::size_t at) {
      return static_cast<std::uint32_t>((*dib)[at]) | static_cast<std::uint32_t>((*dib)[at + 1]) << 8 |
             static_cast<std::uint32_t>((*dib)[at + 2]) << 16 | static_cast<std::uint32_t>((*dib)[at + 3]) << 24;
    };
    const auto width = static_cast<std::int32_t>(u32(4));
    const auto height = static_cast<std::int32_t>(u32(8));
    const std::uint16_t bits = static_cast<std::uint16_t>((*dib)[14] | (*dib)[15] << 8);
    // A compressed bitmap, or one that already states its image size, keeps its header.
    if (u32(16) != 0 || u32(20) != 0) return true;
    // A negative height marks a top-down bitmap. It is widened before the sign changes, because
    // the lowest 32-bit value has no positive counterpart.
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    // Rows are padded to whole 4-byte units. A width of 3 at 24 bits gives (72 + 31) / 32 = 3
    // units, or 12 bytes a row, and 2 rows give 24.
    const std::int64_t size = ((static_cast<std::int64_t>(width) * bits + 31) / 32) * rows * 4;
    if (width < 0 || size < 0 || size > 0xFFFFFFFFll || size > static_cast<std::int64_t>(dib->size())) return false;
    // The size goes back low byte first: 24 is stored as 24, 0, 0, 0.
    for (int i = 0; i < 4; ++i) (*dib)[20 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return true;
  }

 private:
  std::unique_ptr<DataObject> data_;
  std::optional<ClipBytes> dib_;
  bool fetched_ = false;
};

// Data handed over by a drop, not owned: the action's extra.
class BorrowedData final : public DataObject {
 public:
  explicit BorrowedData(const DataObject& data) : data_(data) {}
  bool HasFormat(ClipFormat format) const override { return data_.HasFormat(format); }
  std::optional<ClipBytes> GetData(ClipFormat format) const override { return data_.GetData(format); }
  bool IsFromThisProcess() const override { return data_.IsFromThisProcess(); }

 private:
  // The dropped data must outlive this wrapper, which holds only a reference.
  const DataObject& data_;
};

}  // namespace

ActionStatus CMovieDoc::RunThroughActiveShaper(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  // A shaper that does not take actions counts as not handling this one, so the caller goes on
  // with its own work.
  auto handler = QueryAs<IActionHandler>(engine_->GetActiveShaper());
  return handler ? handler->ExecuteAction(action, recorder, call_list) : kActionNotHandled;
}

bool CMovieDoc::SelectionKeysInRange() {
  if (!IsSelectionTool(CurrentToolName(app_.GetHost()))) return false;
  IKeyTrack* track = engine_->GetSelectionExtents();
  if (!track || track->GetKeyCount() == 0) return false;
  const EditRange range = GetEditRange(engine_.get());
  // Widened at both ends so that rounding does not lose a key on the edge: with a range ending at
  // 2.0, a key at 2.00000000005 still counts.
  return track->HasKeysInRange(range.start - kEps, range.end + kEps);
}

ActionStatus CMovieDoc::RunThroughCurrentShaper(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  CUnknownPtr shaper(app_.GetHost()->GetCurrentShaper());
  auto handler = QueryAs<IActionHandler>(shaper.get());
  return handler ? handler->ExecuteAction(action, recorder, call_list) : kActionNotHandled;
}

ActionStatus CMovieDoc::ExecCopy(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  const ActionStatus shaper_status = RunThroughActiveShaper(action, recorder, call_list);
  const bool sel = SelectionKeysInRange();
  // A failure in the shaper also ends the copy here; only an action it did not handle goes on.
  if (shaper_status != kActionNotHandled) return shaper_status;

  const EditRange range = GetEditRange(engine_.get());
  // When another program (or Empty) takes the clipboard, this document no
  // longer owns it and the layer it offered goes.
  auto lost = [this] {
    // Another document may have become the owner meanwhile, and its claim must stand.
    if (GetClipboardOwner() == this) SetClipboardOwner(nullptr);
    RevokeLayerTokens();
  };
  if (engine_->GetActiveObject() || sel) {
    // Asked before the clipboard is touched, so a failed answer leaves the earlier contents in
    // place.
    if (sel && PromptSelectionOutOfSegment(GetInterface(), recorder, call_list) == kActionFailed) return kActionFailed;
    SelectionCopy copy;
    copy.engine = engine_.get();
    copy.object = engine_->GetActiveObject();
    copy.selection = sel;
    // A selection counts as floating even when the engine has no floating layer.
    copy.floating = engine_->GetFloatingLayer() != nullptr || sel;
    if (ComPtr<IExtent> extent{engine_->GetSelectionExtents()->GetExtentInRange(range.start, range.end)})
      copy.extent = extent->GetRect();
    RevokeLayerTokens();
    DataOffer offer;
    FillSelectionData(copy, offer);
    Clipboard().SetData(std::move(offer), lost);
  } else {
    RevokeLayerTokens();
    // The end of the range is passed before its start.
    engine_->CopyRangeToStream(recorder, range.end, range.start, lost);
  }
  // Set last: if replacing the contents reports the loss of this document's earlier copy, that
  // callback clears the owner, and an earlier assignment would be undone.
  SetClipboardOwner(this);
  return kActionDone;
}

ActionStatus CMovieDoc::ExecCut(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  // Any nonzero status is final; this relies on "not handled" being 0.
  if (const ActionStatus status = RunThroughActiveShaper(action, recorder, call_list)) return status;
  if (SelectionKeysInRange() &&
      PromptSelectionOutOfSegment(GetInterface(), recorder, call_list) == kActionFailed) {
    return kActionFailed;
  }
  // Read once, so that the copy and the delete are addressed to the same object.
  const std::int16_t number = engine_->GetActiveObjectNumber();
  CActionPtr copy(CreateAction(kActionCopy, GetInterface(), number, nullptr));
  const ActionStatus copied = app_.GetHost()->Execute(copy);
  // Nothing is deleted unless the copy succeeded, so a failed cut loses no data.
  if (copied != kActionDone) return copied;
  CSettingsTablePtr parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("alterSegment", CreateShortValue(engine_->GetTimeMode()), nullptr);
  CActionPtr remove(CreateAction(kActionDeleteObject, GetInterface(), number, parameters));
  return app_.GetHost()->Execute(remove);
}

ActionStatus CMovieDoc::ExecPaste(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  // Any answer but done ends the paste before the clipboard is read.
  const ActionStatus rendered = PromptAutoRender(GetInterface());
  if (rendered != kActionDone) return rendered;

  std::unique_ptr<DataObject> contents = Clipboard().Contents();
  const auto* dropped = static_cast<const DataObject*>(action->GetExtra());
  // Dropped data take precedence over the clipboard, and AVI data are looked for on the clipboard
  // only.
  if (!dropped && contents && contents->HasFormat(kCfRiff)) {
    HRESULT status = E_FAIL;
    try {
      status = engine_->PasteAviFromClipboard(call_list, recorder);
    } catch (const movie::MovieError&) {
      // AVI data that do not parse: the edit has been abandoned.
      status = E_FAIL;
    }
    // A returned error and a parse exception end in the same message.
    if (Failed(status)) {
      SetActionErrorId(kCannotRetrieveAvi);
      return kActionFailed;
    }
    return kActionDone;
  }

  std::unique_ptr<DataObject> data = dropped ? std::make_unique<BorrowedData>(*dropped) : std::move(contents);
  // The wrapper already refers to the dropped data, so the action can let go of its pointer here.
  action->ClearExtra();
  if (!data) {
    SetActionErrorId(kCannotPasteBitmap);
    return kActionFailed;
  }
  auto repaired = std::make_unique<RepairedData>(std::move(data));
  if (!repaired->Repair()) {
    SetActionErrorId(kCannotPasteBitmap);
    return kActionFailed;
  }
  std::optional<RealPoint> point;
  ISettingsTable* parameters = action->GetParameters();
  ISettingValue* x = parameters->Lookup("pasteX");
  ISettingValue* y = parameters->Lookup("pasteY");
  // The position counts only when both coordinates are present as doubles; with pasteX alone, for
  // instance, the engine gets a null point.
  if (parameters->GetCount() >= 2 && x && y && x->GetType() == SettingType::kDouble &&
      y->GetType() == SettingType::kDouble) {
    point = RealPoint{x->GetDouble(), y->GetDouble()};
  }
  return engine_->PasteAsFloatingSelection(point ? &*point : nullptr, call_list, recorder, GetInterface(),
                                           *repaired);
}

}  // namespace mosaro
