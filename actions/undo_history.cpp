/*
 * Keeps the actions done on a document as entries in rising sequence order, an outer action at
 * depth 0 followed by its nested ones. The outer entry owns the step and call list of the whole
 * group, so undoing restores that one entry and then erases the group, while its action can go to
 * the redo list. Running totals of undoable steps and their sizes are kept through Remember and
 * Forget, and a counted entry's sizes may change only after a Forget. Discarding frees a step but
 * leaves its entry.
 */
#include "actions/undo_history.h"

#include <algorithm>

#include "actions/action_ids.h"
#include "core/interfaces/application.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/undo.h"
#include "core/undo_sizes.h"

namespace mosaro {
namespace {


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
  if (action->GetId() != kActionCreateObject) return false;
  ISettingsTable* params = action->GetParameters();
  if (!params) return true;
  ISettingValue* shaper = params->Lookup("shaper");
  if (!shaper || shaper->GetType() != SettingType::kString) return true;
  const char* name = shaper->GetString();
  return !name || std::string_view(name) != "Floating Selection";
}

}  // namespace

CUndoHistory::CUndoHistory(IMovieDocument* document, IApplication& app) : document_(document), app_(app) {}

// A nested entry keeps no step of its own, but the step is still stamped with its number, so that
// items recorded next can be told apart by action within the group. The step is measured as it
// stands now; items added later need MeasureStep.
void CUndoHistory::Append(IAction* action, std::int32_t depth, bool modifies, CUndoStep* step,
                          IInterfaceList* call_list) {
  ++sequence_counter_;
  Entry& e = entries_.emplace_back();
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
  Remember(e);
  if (step) step->SetSequence(sequence_counter_);
}

std::uint32_t CUndoHistory::GetNewestSequence() const { return entries_.empty() ? 0 : entries_.back().sequence; }

std::uint32_t CUndoHistory::GetOldestSequence() const { return entries_.empty() ? 0 : entries_.front().sequence; }

// Gives the index of the entry with the highest number not above the one asked for, or -1 when
// there is none.
std::ptrdiff_t CUndoHistory::IndexAtOrBefore(std::uint32_t sequence) const {
  if (entries_.empty()) return -1;
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(entries_.size()) - 1;
  const std::uint32_t newest = entries_.back().sequence;
  if (sequence >= newest) return last;
  // Numbers have no gaps unless a failure or the float replay left some, so
  // the distance from the newest usually finds the entry at once.
  const std::ptrdiff_t guess = last - static_cast<std::ptrdiff_t>(newest - sequence);
  if (guess >= 0 && entries_[static_cast<std::size_t>(guess)].sequence == sequence) return guess;
  // The search relies on the rising order of entries_. With entries 2 and 5, asking for 3 makes
  // the guess -1; the search stops at 5 and steps back to entry 2.
  auto it = std::upper_bound(entries_.begin(), entries_.end(), sequence,
                             [](std::uint32_t s, const Entry& e) { return s < e.sequence; });
  return (it - entries_.begin()) - 1;
}

std::ptrdiff_t CUndoHistory::IndexOf(std::uint32_t sequence) const {
  const std::ptrdiff_t i = IndexAtOrBefore(sequence);
  return i >= 0 && entries_[static_cast<std::size_t>(i)].sequence == sequence ? i : -1;
}

// The pointer leads into entries_, so use it before entries are added or erased.
CUndoHistory::Entry* CUndoHistory::FindEntry(std::uint32_t sequence) {
  const std::ptrdiff_t i = IndexOf(sequence);
  return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)];
}

// A number without an entry starts the walk at the entry before it. The result 0 means no group,
// the same value the sequence getters give for an empty history.
std::uint32_t CUndoHistory::FindGroupStart(std::uint32_t sequence) const {
  for (std::ptrdiff_t i = IndexAtOrBefore(sequence); i >= 0; --i) {
    if (entries_[static_cast<std::size_t>(i)].depth == 0) return entries_[static_cast<std::size_t>(i)].sequence;
  }
  return 0;
}

std::uint32_t CUndoHistory::CountNested(std::uint32_t group_sequence) const {
  const std::ptrdiff_t group = IndexOf(group_sequence);
  const std::int32_t depth = group < 0 ? 0 : entries_[static_cast<std::size_t>(group)].depth;
  // Every number passed counts, also those without an entry, up to the first
  // entry no deeper than the group start.
  for (std::size_t i = static_cast<std::size_t>(IndexAtOrBefore(group_sequence) + 1); i < entries_.size(); ++i) {
    // With outer entries 2 and 5 and nothing left between them, the count for 2 is still 5 - 1 - 2
    // = 2.
    if (entries_[i].depth <= depth) return entries_[i].sequence - 1 - group_sequence;
  }
  const std::uint32_t newest = GetNewestSequence();
  return newest > group_sequence ? newest - group_sequence : 0;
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
  // The action is shared with the redo list before the loop below erases the entry that start
  // points to. Nested actions are not pushed.
  if (move_to_redo) PushRedo(start->action);
  const std::uint32_t last = group + CountNested(group);
  // The group is the newest run of entries; its numbers are given back.
  while (!entries_.empty() && entries_.back().sequence >= group && entries_.back().sequence <= last) {
    // One number is given back for each erased entry, so numbers already missing from the group
    // are not.
    --sequence_counter_;
    EraseRange(static_cast<std::ptrdiff_t>(entries_.size()) - 1, static_cast<std::ptrdiff_t>(entries_.size()));
  }
  return true;
}

// Applies the entry's items from the newest to the oldest, then runs its deferred calls, and
// leaves the entry without either. The result says whether there were calls, not whether items
// were applied; an entry that has lost its step or call list gives false.
bool CUndoHistory::RestoreEntry(Entry& entry) {
  if (!entry.step || !entry.call_list) return false;
  // Has to come before the sizes are zeroed, since Forget takes the stored ones off the totals.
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
  // Read before an item is applied, so that the union built in Refresh covers the extents before
  // the undo as well as those after it.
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
  // Items numbered 3, 2 refresh once between them and not again here. With 3, 2, 2 the check
  // between the equal numbers clears the note, so another refresh follows here. A lone item ends
  // the loop before the check and refreshes here too.
  if (frames_changed && !refreshed) Refresh(doc, accumulated);

  // The calls come last so that they get the extent collected over the whole restore. It is null
  // when no frames changed.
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

// Drops the entries of the newest group without applying their items. The counter is not lowered
// here, so a gap in the numbers can stay behind.
void CUndoHistory::RemoveFailedEntries() {
  while (!entries_.empty()) {
    const bool outer = entries_.back().depth == 0;
    EraseRange(static_cast<std::ptrdiff_t>(entries_.size()) - 1, static_cast<std::ptrdiff_t>(entries_.size()));
    if (outer) break;
  }
}

// The nested entries are those that follow with a greater depth. Items they recorded stay in the
// group's step, and their missing numbers go on counting in CountNested.
void CUndoHistory::RemoveEntryAndNested(std::uint32_t sequence) {
  const std::ptrdiff_t first = IndexOf(sequence);
  if (first < 0) return;
  const std::int32_t depth = entries_[static_cast<std::size_t>(first)].depth;
  std::ptrdiff_t end = first + 1;
  while (end < static_cast<std::ptrdiff_t>(entries_.size()) && entries_[static_cast<std::size_t>(end)].depth > depth) ++end;
  EraseRange(first, end);
}

void CUndoHistory::GetSizes(std::uint64_t& memory, std::uint64_t& disk) const {
  memory = memory_total_;
  disk = disk_total_;
}

// Asks each undoable step anew and stores nothing, unlike GetSizes, which hands out the running
// totals.
void CUndoHistory::MeasureSizes(std::uint64_t& memory, std::uint64_t& disk) const {
  memory = disk = 0;
  for (const Entry& e : entries_) {
    if (!IsUndoable(e)) continue;
    memory += e.step->GetMemorySize();
    disk += e.step->GetDiskSize();
  }
}

void CUndoHistory::Remeasure() {
  // Every step was measured when it was added or changed; since the last walk
  // nothing that could alter an older step's size has happened.
  const std::uint64_t generation = UndoSizesGeneration();
  if (walked_ && generation == walked_generation_) return;
  walked_ = true;
  walked_generation_ = generation;
  for (Entry& e : entries_) {
    if (!e.counted) continue;
    // The old size has to leave the totals before it is overwritten. A step stored as 62 bytes and
    // now 5052 takes off 62 and adds 5052; in the other order the total would not change.
    Forget(e);
    e.memory = e.step->GetMemorySize();
    e.disk = e.step->GetDiskSize();
    Remember(e);
  }
}

void CUndoHistory::DiscardOldest(std::uint32_t& memory, std::uint32_t& disk) {
  memory = disk = 0;
  if (undoable_count_ == 0) return;
  while (discard_hint_ < entries_.size() && !IsUndoable(entries_[discard_hint_])) ++discard_hint_;
  // The hint does not move past an undoable entry, so repeated discards need not scan from the
  // start again.
  if (discard_hint_ == entries_.size()) return;
  Entry& e = entries_[discard_hint_];
  Forget(e);
  CUndoStepPtr step = std::move(e.step);
  e.call_list = nullptr;
  e.memory = e.disk = 0;
  // The sizes handed back are what the step reports as freed and can be less than the totals lost:
  // a step with one item of 100 bytes takes 152 off the total but reports 100.
  step->DiscardAll(memory, disk);
}

// Searches from the newest entry back and does nothing when no entry holds the step. Nested
// entries have a null step, so the argument must not be null.
void CUndoHistory::MeasureStep(CUndoStep* step) {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->step.get() != step) continue;
    Forget(*it);
    it->memory = step->GetMemorySize();
    it->disk = step->GetDiskSize();
    Remember(*it);
    return;
  }
}

// The head is the end of redo_, where PushRedo adds, so the action undone last is redone first.
// The caller takes over the reference.
IAction* CUndoHistory::RemoveRedoHead() {
  if (redo_.empty()) return nullptr;
  IAction* action = redo_.back().Detach();
  redo_.pop_back();
  return action;
}

void CUndoHistory::PushRedo(IAction* action) { redo_.push_back(ComPtr<IAction>::Share(action)); }

void CUndoHistory::ClearRedo() { redo_.clear(); }

// Depth 0 also comes back for a number without an entry, so check the returned pointer first.
IAction* CUndoHistory::GetEntryAction(std::uint32_t sequence, std::int32_t& depth) {
  Entry* e = FindEntry(sequence);
  depth = e ? e->depth : 0;
  return e ? e->action.get() : nullptr;
}

// Positions count from the newest item, so the highest nested number gives first and the entry's
// own number gives last. Both stay -1 when the group's step is gone or empty.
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
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    const std::uint16_t id = it->action->GetId();
    if (it->sequence == newest && id == kActionFloat) continue;
    if (id == kActionRenderObject) {
      // A render counts while its group still has its step, at whatever depth it stands.
      Entry* start = FindEntry(FindGroupStart(it->sequence));
      return start && start->step;
    }
    // A nested action that is no render does not decide; the walk goes on to its outer entry.
    if (it->depth > 0) continue;
    if (!it->step || !ChangesOnlySettingsOrView(id)) return false;
  }
  return false;
}

bool CUndoHistory::HasCreatedObject() { return LastCreateAction() != nullptr; }

// Nested entries and those whose step was discarded are searched too, since the action alone is
// needed.
IAction* CUndoHistory::LastCreateAction() {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (IsRepeatableCreate(it->action)) return it->action.get();
  }
  return nullptr;
}

// The counted flag makes a second call do nothing, so a step leaves the totals once. The stored
// sizes must still be those that Remember added.
void CUndoHistory::Forget(Entry& e) {
  if (!e.counted) return;
  e.counted = false;
  --undoable_count_;
  memory_total_ -= e.memory;
  disk_total_ -= e.disk;
}

void CUndoHistory::Remember(Entry& e) {
  if (e.counted || !IsUndoable(e)) return;
  e.counted = true;
  ++undoable_count_;
  memory_total_ += e.memory;
  disk_total_ += e.disk;
}

void CUndoHistory::EraseRange(std::ptrdiff_t from, std::ptrdiff_t to) {
  for (std::ptrdiff_t i = from; i < to; ++i) Forget(entries_[static_cast<std::size_t>(i)]);
  entries_.erase(entries_.begin() + from, entries_.begin() + to);
  // Entries behind the range move down. With the hint at 3, erasing 1 and 2 brings the entry at 3
  // to 1, and an unchanged hint would pass over it.
  discard_hint_ = std::min(discard_hint_, static_cast<std::size_t>(from));
}

}  // namespace mosaro
