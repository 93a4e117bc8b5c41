/*
 * Keeps the items of one outer action in a deque, newest at the front, each stamped with the
 * sequence number current when it was added, so that FindBySequence can pick out a nested action's
 * run, provided the numbers do not fall towards the front.
 */
#include "actions/undo_step.h"

#include "core/interfaces/undo.h"

namespace mosaro {

void CUndoStep::AddItem(IUndoItem* item) {
  records_.push_front({ComPtr<IUndoItem>::Share(item), current_sequence_});
}

IUndoItem* CUndoStep::RemoveFirstItem() {
  if (records_.empty()) return nullptr;
  IUndoItem* item = records_.front().item.Detach();
  records_.pop_front();
  return item;
}

std::uint32_t CUndoStep::GetMemorySize() {
  std::uint32_t size = 44;
  for (auto& r : records_) size += r.item->GetMemorySize(0) + 8;
  return size;
}

std::uint32_t CUndoStep::GetDiskSize() {
  std::uint32_t size = 0;
  for (auto& r : records_) size += r.item->GetDiskSize(0);
  return size;
}

int CUndoStep::FindBySequence(std::uint32_t sequence, int& first, int& last) const {
  first = last = -1;
  // With numbers 5, 3, 3, 2 from the newest, asking for 3 gives first 1 and last 2, while asking
  // for 4 meets the 5 and gives 0 and 0.
  for (int i = GetItemCount() - 1; i >= 0; --i) {
    const std::uint32_t s = records_[static_cast<std::size_t>(i)].sequence;
    if (s > sequence) {
      first = last = i;
      break;
    }
    if (s == sequence) {
      last = first = i;
      while (first > 0 && records_[static_cast<std::size_t>(first - 1)].sequence == sequence) --first;
      break;
    }
  }
  return first;
}

std::uint32_t CUndoStep::GetFirstSequence() const { return records_.empty() ? 0 : records_.front().sequence; }

IUndoItem* CUndoStep::DetachItem(int index) {
  auto& record = records_.at(static_cast<std::size_t>(index));
  IUndoItem* item = record.item.Detach();
  // The null item keeps the indexes of the other records unchanged; an index out of range has
  // already made at() throw.
  record.item = ComPtr<IUndoItem>::Share(NullUndoItem());
  return item;
}

void CUndoStep::DiscardAll(std::uint32_t& memory, std::uint32_t& disk) {
  memory = disk = 0;
  while (!records_.empty()) {
    ComPtr<IUndoItem> item = std::move(records_.back().item);
    records_.pop_back();
    memory += item->GetMemorySize(1);
    disk += item->GetDiskSize(1);
  }
}

CUndoStep* CreateUndoStep() { return NewComObject<CUndoStep>(); }

}  // namespace mosaro
