#pragma once
// IUndoStep for tests: keeps the items it is given, newest first, and can take
// them back the way a roll-back does.

#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/undo_item.h"

namespace mosaro::test {

class RecordingUndoStep final : public CComObject<IUndoStep> {
 public:
  void AddItem(IUndoItem* item) override;
  IUndoItem* RemoveFirstItem() override;

  // Applies and releases every item, newest first, until the step is empty.
  void ApplyAll();
  int ItemCount() const { return static_cast<int>(items.size()); }

  std::vector<ComPtr<IUndoItem>> items;  // the newest at the front
};

}  // namespace mosaro::test
