/*
 * Stores handlers by id range, calls the first one that fits a command or an update, and offers a
 * message along a list of targets until one answers true.
 */
#include "platform/ui/command_map.h"

namespace mosaro::ui {

void CommandMap::OnRange(CommandId first, CommandId last, Handler handler) {
  entries_.push_back({first, last, std::move(handler), nullptr});
}

void CommandMap::OnUpdateRange(CommandId first, CommandId last, UpdateHandler handler) {
  entries_.push_back({first, last, nullptr, std::move(handler)});
}

// An entry of the wrong kind does not end the search: after On(5) and OnUpdateRange(1, 9), an
// update of 5 passes the first entry and uses the second.
const CommandMap::Entry* CommandMap::Find(CommandId id, bool want_update) const {
  for (const Entry& e : entries_) {
    if (id < e.first || id > e.last) continue;
    if (want_update ? static_cast<bool>(e.update) : static_cast<bool>(e.command)) return &e;
  }
  return nullptr;
}

bool CommandMap::Dispatch(CommandId id, CommandCode code, CommandUpdate* update) const {
  if (code == CommandCode::kCommand) {
    const Entry* e = Find(id, false);
    if (!e) return false;
    e->command(id);
    return true;
  }
  // Any code but kCommand counts as an update, which needs an object to write to.
  if (!update) return false;
  if (const Entry* e = Find(id, true)) {
    e->update(*update);
    return true;
  }
  if (Find(id, false)) {
    update->Enable(true);
    return true;
  }
  return false;
}

bool RouteCommand(std::initializer_list<ICommandTarget*> chain, CommandId id, CommandCode code,
                  CommandUpdate* update) {
  for (ICommandTarget* target : chain) {
    if (target && target->OnCmdMsg(id, code, update)) return true;
  }
  return false;
}

}  // namespace mosaro::ui
