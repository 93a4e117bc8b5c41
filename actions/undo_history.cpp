#include "actions/undo_history.h"

#include <iterator>

#include "core/interfaces/application.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/undo.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kCreateObject = 2;
constexpr std::uint16_t kRenderObject = 4;
constexpr std::uint16_t kFloat = 17;

// Settings and view changes: they leave a render the last edit.
bool ChangesOnlySettingsOrView(std::uint16_t id) {
  switch (id) {
    case 1:
    case 5:
    case 6:
    case 7:
    case 44:
    case 58:
    case 59:
      return true;
    default:
      return false;
  }
}

// A create-object action that Repeat can make again: any shaper but the
// floating selection.
bool IsRepeatableCreate(IAction* action) {
  if (action->GetId() != kCreateObject) return false;
  ISettingsTable* params = action->GetParameters();
  if (!params) return true;
  ISettingValue* shaper = params->Lookup("shaper");
  if (!shaper || shaper->GetType() != SettingType::kString) return true;
  const char* name = shaper->GetString();
  return !name || std::string_view(name) != "Floating Selection";
}

}  // namespace

CUndoHistory::CUndoHistory(IMovieDocument* document, IApplication& app) : document_(document), app_(app) {}

void CUndoHistory::Append(IAction* action, std::int32_t depth, bool modifies, CUndoStep* step,
                          IInterfaceList* call_list) {
  ++sequence_counter_;
  Entry e;
  e.action = ComPtr<IAction>::Share(action);
  e.sequence = sequence_counter_;
  e.modifies = modifies;
  e.depth = depth;
  if (depth == 0) {
    e.step = CUndoStepPtr::Share(step);
    e.call_list = CInterfaceListPtr::Share(call_list);
    if (step) {
      e.memory = step->GetMemorySize();
      e.disk = step->GetDiskSize();
    }
  }
  Entry& stored = entries_[e.sequence] = std::move(e);
  Remember(stored);
  if (step) step->SetSequence(sequence_counter_);
}

std::uint32_t CUndoHistory::GetNewestSequence() const { return entries_.empty() ? 0 : entries_.begin()->first; }

std::uint32_t CUndoHistory::GetOldestSequence() const { return entries_.empty() ? 0 : entries_.rbegin()->first; }

CUndoHistory::Entry* CUndoHistory::FindEntry(std::uint32_t sequence) {
  auto it = entries_.find(sequence);
  return it == entries_.end() ? nullptr : &it->second;
}

std::uint32_t CUndoHistory::FindGroupStart(std::uint32_t sequence) const {
  // The first entry numbered at most sequence, then older ones.
  for (auto it = entries_.lower_bound(sequence); it != entries_.end(); ++it) {
    if (it->second.depth == 0) return it->first;
  }
  return 0;
}

std::uint32_t CUndoHistory::CountNested(std::uint32_t group_sequence) const {
  auto group = entries_.find(group_sequence);
  const std::int32_t depth = group == entries_.end() ? 0 : group->second.depth;
  const std::uint32_t newest = GetNewestSequence();
  std::uint32_t count = 0;
  for (std::uint32_t s = group_sequence + 1; s <= newest; ++s) {
    auto it = entries_.find(s);
    if (it != entries_.end() && it->second.depth <= depth) break;
    ++count;
  }
  return count;
}

IAction* CUndoHistory::GetUndoGroupAction() {
  if (!CanUndo()) return nullptr;
  Entry* start = FindEntry(FindGroupStart(GetNewestSequence()));
  return start ? start->action.get() : nullptr;
}

bool CUndoHistory::GetUndoGroupModifies() {
  if (!CanUndo()) return false;
  Entry* start = FindEntry(FindGroupStart(GetNewestSequence()));
  return start && start->modifies;
}

bool CUndoHistory::UndoGroup(bool move_to_redo) {
  if (!CanUndo()) return false;
  const std::uint32_t group = FindGroupStart(GetNewestSequence());
  Entry* start = FindEntry(group);
  if (!start) return false;
  RestoreEntry(*start);
  if (move_to_redo) PushRedo(start->action);
  const std::uint32_t last = group + CountNested(group);
  for (std::uint32_t s = group; s <= last; ++s) {
    auto it = entries_.find(s);
    if (it == entries_.end()) continue;
    Erase(it);
    --sequence_counter_;
  }
  return true;
}

bool CUndoHistory::RestoreEntry(Entry& entry) {
  if (!entry.step || !entry.call_list) return false;
  Forget(entry);
  // Held here: applying items may reach back into the history.
  CUndoStepPtr step = std::move(entry.step);
  CInterfaceListPtr calls = std::move(entry.call_list);
  entry.memory = entry.disk = 0;

  const bool had_calls = calls->GetCount() != 0;
  const bool frames_changed = calls->GetFlag();
  std::uint32_t last_sequence = step->GetFirstSequence();
  IMovieDocument* doc = entry.action && entry.action->GetTarget() ? entry.action->GetTarget() : document_;
  IEditEngine* engine = doc ? doc->GetEditEngine() : nullptr;
  ComPtr<IKeyTrack> accumulated;
  if (frames_changed && engine) accumulated.Reset(engine->GetActiveObjectExtents());

  bool refreshed = false;
  while (step->GetItemCount() > 0) {
    ComPtr<IUndoItem> item(step->RemoveFirstItem());
    item->Apply();
    item = nullptr;
    if (step->GetItemCount() == 0) break;
    // Between the items of two actions the tools catch up before going on;
    // the note of the last check decides whether one more refresh follows.
    const std::uint32_t next = step->GetFirstSequence();
    refreshed = frames_changed && next != last_sequence;
    if (refreshed) {
      Refresh(doc, accumulated);
      last_sequence = next;
    }
  }
  if (frames_changed && !refreshed) Refresh(doc, accumulated);

  while (calls->GetCount() > 0) {
    auto call = QueryAs<IUndoCall>(calls->RemoveHead().get());
    if (call) call->Invoke(accumulated);
  }
  return had_calls;
}

void CUndoHistory::Refresh(IMovieDocument* doc, ComPtr<IKeyTrack>& accumulated) {
  IEditEngine* engine = doc ? doc->GetEditEngine() : nullptr;
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  if (object) object->GetSettings()->RemoveValue("extent", nullptr);
  app_.RefreshToolSettings();
  app_.InvalidateBrushTipPicture();
  if (!engine) return;
  ComPtr<IKeyTrack> current(engine->GetActiveObjectExtents());
  if (!current) return;
  if (accumulated) {
    accumulated.Reset(accumulated->UnionedWith(current));
  } else {
    accumulated = std::move(current);
  }
}

void CUndoHistory::RemoveFailedEntries() {
  while (!entries_.empty()) {
    const bool outer = entries_.begin()->second.depth == 0;
    Erase(entries_.begin());
    if (outer) break;
  }
}

void CUndoHistory::RemoveEntryAndNested(std::uint32_t sequence) {
  auto it = entries_.find(sequence);
  if (it == entries_.end()) return;
  const std::int32_t depth = it->second.depth;
  // Newer entries sit before it in the map's order.
  while (true) {
    const bool at_head = it == entries_.begin();
    auto newer = at_head ? entries_.end() : std::prev(it);
    Erase(it);
    if (at_head || newer->second.depth <= depth) break;
    it = newer;
  }
}

void CUndoHistory::GetSizes(std::uint32_t& memory, std::uint32_t& disk) const {
  memory = memory_total_;
  disk = disk_total_;
}

void CUndoHistory::DiscardOldest(std::uint32_t& memory, std::uint32_t& disk) {
  memory = disk = 0;
  if (undoable_.empty()) return;
  Entry& e = entries_.at(*undoable_.begin());
  Forget(e);
  CUndoStepPtr step = std::move(e.step);
  e.call_list = nullptr;
  e.memory = e.disk = 0;
  step->DiscardAll(memory, disk);
}

void CUndoHistory::MeasureStep(CUndoStep* step) {
  for (auto& [sequence, e] : entries_) {
    if (e.step.get() != step) continue;
    Forget(e);
    e.memory = step->GetMemorySize();
    e.disk = step->GetDiskSize();
    Remember(e);
    return;
  }
}

IAction* CUndoHistory::RemoveRedoHead() {
  if (redo_.empty()) return nullptr;
  IAction* action = redo_.back().Detach();
  redo_.pop_back();
  return action;
}

void CUndoHistory::PushRedo(IAction* action) { redo_.push_back(ComPtr<IAction>::Share(action)); }

void CUndoHistory::ClearRedo() { redo_.clear(); }

IAction* CUndoHistory::GetEntryAction(std::uint32_t sequence, std::int32_t& depth) {
  Entry* e = FindEntry(sequence);
  depth = e ? e->depth : 0;
  return e ? e->action.get() : nullptr;
}

void CUndoHistory::FindNestedItemRange(std::uint32_t sequence, CUndoStep*& step, int& first, int& last) {
  first = last = -1;
  Entry* start = FindEntry(FindGroupStart(sequence));
  step = start ? start->step.get() : nullptr;
  if (!step || step->GetItemCount() == 0) return;
  int unused = 0;
  step->FindBySequence(sequence + CountNested(sequence), first, unused);
  step->FindBySequence(sequence, unused, last);
}

bool CUndoHistory::LastEditWasRender() {
  const std::uint32_t newest = GetNewestSequence();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    const Entry& e = it->second;
    const std::uint16_t id = e.action->GetId();
    if (it->first == newest && id == kFloat) continue;
    if (id == kRenderObject) {
      Entry* start = FindEntry(FindGroupStart(it->first));
      return start && start->step;
    }
    if (e.depth > 0) continue;
    if (!e.step) return false;
    if (!ChangesOnlySettingsOrView(id)) return false;
  }
  return false;
}

bool CUndoHistory::HasCreatedObject() { return LastCreateAction() != nullptr; }

IAction* CUndoHistory::LastCreateAction() {
  for (auto& [sequence, e] : entries_) {
    if (IsRepeatableCreate(e.action)) return e.action.get();
  }
  return nullptr;
}

void CUndoHistory::Forget(Entry& e) {
  if (undoable_.erase(e.sequence) == 0) return;
  memory_total_ -= e.memory;
  disk_total_ -= e.disk;
}

void CUndoHistory::Remember(Entry& e) {
  if (!IsUndoable(e)) return;
  if (!undoable_.insert(e.sequence).second) return;
  memory_total_ += e.memory;
  disk_total_ += e.disk;
}

void CUndoHistory::Erase(Entries::iterator it) {
  Forget(it->second);
  entries_.erase(it);
}

}  // namespace mosaro
