/*
 * Runs the action that changes brushes and makes the items that undo it. ExecuteBrushesAction
 * picks its parameters by type and checks both snapshots and the index, and only then touches the
 * library. The changes follow in a fixed order: set, current index, one-pixel flag, brush tip. The
 * set and the flag each leave a CBrushSetUndoItem on the step when there is one, while the index
 * goes to the host as a nested action. Undo items and executor work on the same library object,
 * which must outlive the items.
 */
#include "model/brush_actions.h"

#include "actions/action.h"
#include "actions/action_ids.h"
#include "core/com_object.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/undo_item.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "core/ui_services.h"
#include "model/brush_library.h"

namespace mosaro {
namespace {

// Bytes a snapshot keeps: its keys and values.
std::uint32_t SnapshotBytes(ISettingsTable* table) {
  // An item without a snapshot still counts as one byte. Otherwise each key costs its length plus
  // 16, and strings and point lists add their contents. "brush0Envelope" with three points gives
  // 14 + 16 + 3 * 4 * 8 = 126 bytes.
  if (!table) return 1;
  std::uint64_t bytes = 0;
  ComPtr<IStringList> keys(table->GetKeyList());
  for (int i = 0; i < keys->GetCount(); ++i) {
    const std::string& key = keys->GetAt(i);
    bytes += key.size() + 16;
    ISettingValue* v = table->Lookup(key);
    if (v->GetType() == SettingType::kString && v->GetString()) bytes += std::string_view(v->GetString()).size();
    if (v->GetType() == SettingType::kPointList && v->GetPointList())
      bytes += static_cast<std::uint64_t>(v->GetPointList()->GetCount()) * 4 * sizeof(double);
  }
  // The sum is kept in 64 bits and held to the largest 32-bit value, so a huge snapshot cannot
  // wrap round to a small size.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, UINT32_MAX));
}

// One class serves two kinds of undo, told apart by one_pixel_only_: either a whole set or just
// the flag. A set item shares the snapshot table rather than copying it, so that table must stay
// unchanged while the item lives.
class CBrushSetUndoItem final : public CComObject<IUndoItem> {
 public:
  CBrushSetUndoItem(IBrushLibrary& library, BrushSet set, ISettingsTable* snapshot)
      : library_(library), set_(set), snapshot_(ComPtr<ISettingsTable>::Share(snapshot)), one_pixel_only_(false) {}
  CBrushSetUndoItem(IBrushLibrary& library, bool value)
      : library_(library), set_(BrushSet::kBrushes), one_pixel_only_(true), value_(value) {}

  void Apply() override {
    if (one_pixel_only_) {
      library_.SetUseOnePixelBrush(value_);
      return;
    }
    // The set goes in before the tip is dropped, so a tip built afterwards sees the restored
    // records. The current index is not touched here.
    library_.InstallSetTable(set_, snapshot_.get(), nullptr);
    library_.InvalidateBrushTip(nullptr);
  }
  std::uint32_t GetMemorySize(int) override { return one_pixel_only_ ? 1 : SnapshotBytes(snapshot_.get()); }
  std::uint32_t GetDiskSize(int) override { return 0; }

 private:
  IBrushLibrary& library_;
  BrushSet set_;
  ComPtr<ISettingsTable> snapshot_;
  bool one_pixel_only_;
  bool value_ = false;
};

// Call this only before the first change: its status tells the caller that nothing was done.
ActionStatus Refuse(const std::string& why) {
  Ui().MessageBox("The brushes of this action cannot be used: " + why + ".", {}, kMbOk | kMbIconHand);
  return kActionFailed;
}

// An absent key gives null and leaves wrong alone; a value of another type gives null and sets it.
// The flag is never cleared here, so one test after a row of lookups covers them all.
ISettingValue* Typed(ISettingsTable* p, std::string_view key, SettingType type, bool& wrong) {
  ISettingValue* v = p->Lookup(key);
  if (v && v->GetType() != type) wrong = true;
  return v && v->GetType() == type ? v : nullptr;
}

}  // namespace

IUndoItem* CreateBrushSetUndoItem(IBrushLibrary& library, BrushSet set, ISettingsTable* snapshot) {
  return NewComObject<CBrushSetUndoItem>(library, set, snapshot);
}

IUndoItem* CreateOnePixelUndoItem(IBrushLibrary& library, bool value) {
  return NewComObject<CBrushSetUndoItem>(library, value);
}

ActionStatus ExecuteBrushesAction(IAction* action, IUndoStep* step, IAppHost* host, IBrushLibrary& library) {
  ISettingsTable* p = action->GetParameters();
  if (!p) return kActionFailed;
  bool wrong = false;
  ISettingValue* brushes = Typed(p, "brushes", SettingType::kTable, wrong);
  ISettingValue* old_brushes = Typed(p, "oldBrushes", SettingType::kTable, wrong);
  ISettingValue* airbrushes = Typed(p, "airbrushes", SettingType::kTable, wrong);
  ISettingValue* old_airbrushes = Typed(p, "oldAirbrushes", SettingType::kTable, wrong);
  ISettingValue* brush = Typed(p, "brush", SettingType::kShort, wrong);
  ISettingValue* airbrush = Typed(p, "airbrush", SettingType::kShort, wrong);
  ISettingValue* one_pixel = Typed(p, "useOnePixelBrush", SettingType::kShort, wrong);
  if (wrong) return Refuse("a value has the wrong type");

  // 1. Check everything first.
  const bool set_change = brushes || airbrushes;
  // When both sets are given, the airbrushes win and "brushes" is not installed.
  bool air = airbrushes != nullptr;
  const BrushSet set = air ? BrushSet::kAirbrushes : BrushSet::kBrushes;
  ISettingsTable* new_set = nullptr;
  ISettingsTable* old_set = nullptr;
  if (set_change) {
    new_set = (air ? airbrushes : brushes)->GetTable();
    ISettingValue* old_value = air ? old_airbrushes : old_brushes;
    if (!old_value) return Refuse(air ? "\"airbrushes\" comes without \"oldAirbrushes\"" : "\"brushes\" comes without \"oldBrushes\"");
    old_set = old_value->GetTable();
    std::string why;
    // The old set is checked as strictly as the new one, because undo installs it later without
    // reporting a reason.
    if (!ReadBrushSetTable(new_set, IBrushLibrary::Count(set), &why)) return Refuse(why);
    if (!ReadBrushSetTable(old_set, IBrushLibrary::Count(set), &why)) return Refuse(why);
  }
  // From here air speaks of the index, no longer of the set, which is already fixed. "airbrushes"
  // together with "brush" thus installs airbrushes but changes the current brush. Without an
  // index, air stays with the set that was changed.
  if (brush || airbrush) air = airbrush != nullptr;
  const char* key = air ? "airbrush" : "brush";
  ISettingValue* given = air ? airbrush : brush;
  if (given && (given->GetShort() < 0 || given->GetShort() >= IBrushLibrary::Count(air ? BrushSet::kAirbrushes : BrushSet::kBrushes)))
    return Refuse(std::string("\"") + key + "\" is outside the set");

  ActionStatus status = kActionDone;
  // 2. The new set; undoing the step installs the old one.
  if (set_change) {
    if (step) {
      // The item holds the old set the action brought along, not a fresh snapshot of the library.
      ComPtr<IUndoItem> item(CreateBrushSetUndoItem(library, set, old_set));
      step->AddItem(item.get());
    }
    library.InstallSetTable(set, new_set, nullptr);
  }
  // 3. The current index, through the settings road.
  if (given || set_change) {
    CSettingValuePtr current(host->GetSettingValue(key));
    const std::int16_t now = current && current->GetType() == SettingType::kShort ? current->GetShort() : 0;
    const std::int16_t next = given ? given->GetShort() : now;
    // The same index is sent again after a set change, since the record behind it is new. With
    // index 3 current and 3 given, nothing runs unless a set was installed.
    if (set_change || next != now) {
      CSettingsTablePtr change(CreateSettingsTable());
      change->SetValueAndRelease(key, CreateShortValue(next), nullptr);
      ComPtr<IAction> nested(CreateAction(kActionChangeSettings, action->GetTarget(), action->GetArgument(), change.get()));
      // A failed nested action does not stop the steps below; its status is only handed back at
      // the end.
      status = host->Execute(nested.get());
    }
  }
  // 4. The one-pixel brush.
  if (one_pixel) {
    // The old flag must be read before the switch, or undo would restore the new value.
    const bool before = library.GetUseOnePixelBrush();
    library.SetUseOnePixelBrush(one_pixel->GetShort() != 0);
    if (step) {
      ComPtr<IUndoItem> item(CreateOnePixelUndoItem(library, before));
      step->AddItem(item.get());
    }
  }
  // 5. The next stroke builds its tip from the new brush.
  library.InvalidateBrushTip(step);
  return status;
}

}  // namespace mosaro
