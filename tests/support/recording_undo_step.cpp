/*
 * Keeps undo items newest first and hands them back from the front.
 */
#include "tests/support/recording_undo_step.h"

namespace mosaro::test {

void RecordingUndoStep::AddItem(IUndoItem* item) { items.insert(items.begin(), ComPtr<IUndoItem>::Share(item)); }

IUndoItem* RecordingUndoStep::RemoveFirstItem() {
  if (items.empty()) return nullptr;
  // Detach passes the held reference to the caller, so erasing the now empty pointer releases
  // nothing.
  IUndoItem* first = items.front().Detach();
  items.erase(items.begin());
  return first;
}

void RecordingUndoStep::ApplyAll() {
  while (IUndoItem* raw = RemoveFirstItem()) {
    ComPtr<IUndoItem> item(raw);
    item->Apply();
  }
}

}  // namespace mosaro::test
