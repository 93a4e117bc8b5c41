#pragma once
// Undo items and undo calls for tests: each writes "<name>" or
// "call <name> <extent label>" to a shared log when applied or invoked, with
// sizes the test chooses.

#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/interfaces/interface_list.h"
#include "core/interfaces/undo.h"

namespace mosaro::test {

class RecordingUndoItem : public CComObject<IUndoItem> {
 public:
  RecordingUndoItem(std::vector<std::string>* log, std::string name, std::uint32_t memory = 1,
                    std::uint32_t disk = 0)
      : log(log), name(std::move(name)), memory(memory), disk(disk) {}
  void Apply() override {
    ++applied;
    if (log) log->push_back(name);
  }
  std::uint32_t GetMemorySize(int) override { return memory; }
  std::uint32_t GetDiskSize(int) override { return disk; }

  std::vector<std::string>* log;
  std::string name;
  std::uint32_t memory;
  std::uint32_t disk;
  int applied = 0;
};

// Adds a new RecordingUndoItem to the recorder (when there is one).
void RecordItem(IUndoStep* recorder, std::vector<std::string>* log, const std::string& name,
                std::uint32_t memory = 1, std::uint32_t disk = 0);

class RecordingUndoCall : public CComObject<IUndoCall> {
 public:
  RecordingUndoCall(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  void Invoke(IKeyTrack* extent) override;

  std::vector<std::string>* log;
  std::string name;
};

// Adds a new RecordingUndoCall to the call list and, when frames_changed,
// sets the list's flag.
void RecordCall(IInterfaceList* call_list, std::vector<std::string>* log, const std::string& name,
                bool frames_changed = true);

}  // namespace mosaro::test
