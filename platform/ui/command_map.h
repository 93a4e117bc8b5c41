#pragma once
// A command target's table of handlers, filled at construction in place of a
// message map. Entries are looked up in the order they were added, so an
// entry for one id placed before a range wins over the range.
//
// Routing answers as the class library does: a command with a handler runs
// and is handled; an update with an update handler runs it; an update with a
// command handler but no update handler enables the item; an id with neither
// is not handled here (the item ends disabled when no target of the chain
// handles it).

#include <functional>
#include <vector>

#include "core/interfaces/command_target.h"

namespace mosaro::ui {

class CommandMap {
 public:
  using Handler = std::function<void(CommandId id)>;
  using UpdateHandler = std::function<void(CommandUpdate& update)>;

  void On(CommandId id, Handler handler) { OnRange(id, id, std::move(handler)); }
  void OnRange(CommandId first, CommandId last, Handler handler);
  void OnUpdate(CommandId id, UpdateHandler handler) { OnUpdateRange(id, id, std::move(handler)); }
  void OnUpdateRange(CommandId first, CommandId last, UpdateHandler handler);

  // Runs or updates as described above; true when handled.
  bool Dispatch(CommandId id, CommandCode code, CommandUpdate* update) const;

 private:
  struct Entry {
    CommandId first;
    CommandId last;
    Handler command;
    UpdateHandler update;
  };
  const Entry* Find(CommandId id, bool want_update) const;

  std::vector<Entry> entries_;
};

// A target that answers from its own map; derived targets that route further
// override OnCmdMsg and call their chain before or after Dispatch.
class CommandTarget : public ICommandTarget {
 public:
  bool OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) override {
    return commands_.Dispatch(id, code, update);
  }

 protected:
  ~CommandTarget() = default;
  CommandMap& Commands() { return commands_; }

 private:
  CommandMap commands_;
};

// Routes along a chain of targets (nulls are skipped) and stops at the first
// that handles the command.
bool RouteCommand(std::initializer_list<ICommandTarget*> chain, CommandId id, CommandCode code,
                  CommandUpdate* update);

}  // namespace mosaro::ui
