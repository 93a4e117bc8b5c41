#pragma once
// The undo step: the recorder of one outer action. Items go to the head, so
// index 0 is the newest; each record carries the sequence number that was
// current when it was added, so the items of a nested action can be told
// from those of the outer one. A step lives from its outer action's start
// until its history entry is undone, discarded or removed; it is never reused.

#include <cstdint>
#include <deque>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/undo_item.h"

namespace mosaro {

class CUndoStep final : public CComObject<IUndoStep> {
 public:
  // A record {item, currentSequence} at the head; the step AddRefs the item.
  void AddItem(IUndoItem* item) override;
  // The head item with its reference for the caller, or null when empty.
  IUndoItem* RemoveFirstItem() override;

  // 44 plus, per item, its GetMemorySize(0) + 8.
  std::uint32_t GetMemorySize();
  // The sum of the items' GetDiskSize(0).
  std::uint32_t GetDiskSize();
  int GetItemCount() const { return static_cast<int>(records_.size()); }
  // Scanning from the oldest item towards the newest: the first item numbered
  // exactly `sequence` gives last = its index and first = the newest index of
  // its run; an item with a larger number met first gives first = last = its
  // index; none gives -1 for both. Returns first.
  int FindBySequence(std::uint32_t sequence, int& first, int& last) const;
  // The number given to items added from now on (1 at construction).
  void SetSequence(std::uint32_t sequence) { current_sequence_ = sequence; }
  // The number of the newest item; 0 for an empty step.
  std::uint32_t GetFirstSequence() const;
  // Puts the null item in the place of the item at index (from the newest)
  // and hands the item to the caller, so it can never be applied twice.
  IUndoItem* DetachItem(int index);
  // Releases every item, oldest first, summing GetMemorySize(1) and
  // GetDiskSize(1) of each into memory and disk.
  void DiscardAll(std::uint32_t& memory, std::uint32_t& disk);

 private:
  struct Record {
    ComPtr<IUndoItem> item;
    std::uint32_t sequence;
  };
  std::deque<Record> records_;
  std::uint32_t current_sequence_ = 1;
};

using CUndoStepPtr = ComPtr<CUndoStep>;

// A new empty step (one reference, owned by the caller).
CUndoStep* CreateUndoStep();

}  // namespace mosaro
