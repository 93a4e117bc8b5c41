#pragma once
// Command routing by command id. A menu item, tool-bar button or accelerator
// carries a 16-bit command id; the command travels along a chain of targets
// (view, document, frame, application) until one handles it. Before a menu
// opens, and on idle for tool bars, the same chain is asked to update each
// item: its handler enables, checks, radio-checks or retitles it through a
// CommandUpdate. Headless code routes commands through these two classes
// alone; the window tier implements CommandUpdate over its menu items.

#include <cstdint>
#include <string>

namespace mosaro {

using CommandId = std::uint32_t;

// What a route is asked to do with a command id.
enum class CommandCode : int {
  kCommand = 0,  // run the command
  kUpdate = -1,  // update its item through the CommandUpdate given
};

// The item being updated. Handlers call what applies; the item keeps the rest.
class CommandUpdate {
 public:
  virtual ~CommandUpdate() = default;

  CommandId Id() const { return id_; }
  virtual void Enable(bool on) = 0;
  // 0 unchecked, 1 checked, 2 indeterminate.
  virtual void SetCheck(int state) = 0;
  // Checked as one of a group (a bullet in a menu).
  virtual void SetRadio(bool on) = 0;
  virtual void SetText(const std::string& text) = 0;

 protected:
  explicit CommandUpdate(CommandId id) : id_(id) {}

 private:
  CommandId id_;
};

class ICommandTarget {
 public:
  // Runs (kCommand) or updates (kUpdate, with `update` non-null) the command
  // when this target or one it routes to has a handler for it; true when
  // handled. A handler's exception travels to the application's catch frame.
  virtual bool OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) = 0;

 protected:
  ~ICommandTarget() = default;
};

}  // namespace mosaro
