#pragma once
// A movie document's undo history: one entry per executed action, newest at
// the head, and the list of actions to redo.
//
// An entry of depth 0 (an outer action) keeps the undo step and the call list
// of everything it and its nested actions did; the entries of its nested
// actions follow it with larger depths and form its group. An entry is
// undoable while it has a step and counts as a change of the document.
// Sequence numbers grow with time (the first is 2); undoing a group gives its
// numbers back.
//
// The sizes of the undoable steps are kept as running totals: each entry
// remembers the sizes it was last measured at, so GetSizes costs nothing and
// enforcing the limits never re-sums the whole history. A step is measured
// when it is appended and again when its outer action ends (MeasureStep);
// whoever changes a step kept here afterwards measures it again the same way.
// An item whose size changes by itself afterwards (one that reads a movie's
// undo levels) notes it with NoteUndoSizesChanged (core/undo_sizes.h), and
// Remeasure walks the steps only when such a note came since its last walk.

#include <cstdint>
#include <deque>
#include <vector>

#include "actions/undo_step.h"
#include "core/com_ptr.h"
#include "core/interfaces/action.h"
#include "core/interfaces/interface_list.h"

namespace mosaro {

class IApplication;
class IKeyTrack;
class IMovieDocument;

class CUndoHistory {
 public:
  // document: the owner (the engine of actions without a target); app: the
  // refresh services used while undoing.
  CUndoHistory(IMovieDocument* document, IApplication& app);
  CUndoHistory(const CUndoHistory&) = delete;
  CUndoHistory& operator=(const CUndoHistory&) = delete;

  struct Entry {
    ComPtr<IAction> action;
    std::uint32_t sequence = 0;
    bool modifies = false;
    std::int32_t depth = 0;
    CUndoStepPtr step;
    CInterfaceListPtr call_list;
    // The step's sizes when last measured; part of the totals while undoable.
    std::uint32_t memory = 0;
    std::uint32_t disk = 0;
    bool counted = false;
  };

  // A new head entry numbered by the incremented counter; step and call list
  // are kept only at depth 0. The given step numbers its next items with the
  // entry's sequence (nested entries included).
  void Append(IAction* action, std::int32_t depth, bool modifies, CUndoStep* step, IInterfaceList* call_list);
  std::uint32_t GetNewestSequence() const;
  std::uint32_t GetOldestSequence() const;
  Entry* FindEntry(std::uint32_t sequence);
  // From sequence down to the oldest, the first entry of depth 0; 0 when none.
  std::uint32_t FindGroupStart(std::uint32_t sequence) const;
  // The numbers after the group start passed, up to the newest, before an
  // entry no deeper than the group start; missing numbers count.
  std::uint32_t CountNested(std::uint32_t group_sequence) const;

  bool CanUndo() const { return undoable_count_ > 0; }
  // The action (no reference added) and modifies flag of the newest group's start.
  IAction* GetUndoGroupAction();
  bool GetUndoGroupModifies();
  // Undoes the newest group; false when nothing can be undone.
  bool UndoGroup(bool move_to_redo);
  // Applies the entry's items newest first and runs its undo calls; true when
  // it had calls. The entry keeps neither step nor calls afterwards.
  bool RestoreEntry(Entry& entry);
  // Removes the entries from the head up to and including the first of depth 0.
  void RemoveFailedEntries();
  // Removes the entry and the deeper entries that follow it.
  void RemoveEntryAndNested(std::uint32_t sequence);

  int CountUndoable() const { return undoable_count_; }
  void GetSizes(std::uint64_t& memory, std::uint64_t& disk) const;
  // The sizes of the undoable steps measured afresh: the totals GetSizes
  // keeps as steps come and go must equal them.
  void MeasureSizes(std::uint64_t& memory, std::uint64_t& disk) const;
  // Measures every undoable step again when a change of item sizes was noted
  // since the last time: a step can grow after its action ended (a frame
  // snapshot that a later write-back fills).
  void Remeasure();
  // Discards the step of the oldest undoable entry (the entry stays) and
  // returns what the step freed.
  void DiscardOldest(std::uint32_t& memory, std::uint32_t& disk);
  // Measures the step again after its outer action or someone else changed it.
  void MeasureStep(CUndoStep* step);

  bool CanRedo() const { return !redo_.empty(); }
  // The next action to redo (the caller owns the reference), or null.
  IAction* RemoveRedoHead();
  void PushRedo(IAction* action);
  void ClearRedo();

  // The action of an existing entry (no reference added) and its depth.
  IAction* GetEntryAction(std::uint32_t sequence, std::int32_t& depth);
  // The step of the entry's group and the index run of the items recorded for
  // the entry and its nested entries; -1 and -1 when there are none.
  void FindNestedItemRange(std::uint32_t sequence, CUndoStep*& step, int& first, int& last);
  // Whether the newest edit that counts, skipping a newest Float and setting
  // or view changes, is a render whose group still has its step.
  bool LastEditWasRender();
  bool HasCreatedObject();
  // The newest create-object action of a shaper other than the floating
  // selection (no reference added), or null.
  IAction* LastCreateAction();

 private:
  // Oldest first, so appending and undoing work at the back and sequence
  // numbers ascend with the index.
  using Entries = std::deque<Entry>;

  bool IsUndoable(const Entry& e) const { return e.step && e.modifies; }
  // Keep the undoable count and the totals in step with an entry's change:
  // Forget before changing it, Remember afterwards.
  void Forget(Entry& e);
  void Remember(Entry& e);
  // The index of the entry numbered sequence, or -1.
  std::ptrdiff_t IndexOf(std::uint32_t sequence) const;
  // The index of the newest entry numbered at most sequence, or -1.
  std::ptrdiff_t IndexAtOrBefore(std::uint32_t sequence) const;
  void EraseRange(std::ptrdiff_t from, std::ptrdiff_t to);
  // Between the items of two actions while frames changed: the object's
  // cached extent goes, the tools refresh and the extent track grows.
  void Refresh(IMovieDocument* doc, ComPtr<IKeyTrack>& accumulated);

  IMovieDocument* document_;
  IApplication& app_;
  Entries entries_;
  std::vector<ComPtr<IAction>> redo_;  // the next to redo at the back
  std::uint32_t sequence_counter_ = 1;
  int undoable_count_ = 0;
  // Entries before this index are not undoable (discarding goes oldest first).
  std::size_t discard_hint_ = 0;
  std::uint64_t memory_total_ = 0;
  std::uint64_t disk_total_ = 0;
  // The UndoSizesGeneration of the last walk of Remeasure, once there was one.
  bool walked_ = false;
  std::uint64_t walked_generation_ = 0;
};

}  // namespace mosaro
