/*
 * Makes action objects and keeps one process-wide error id. An action's fields are fixed when it
 * is built, except that the extra pointer can be cleared; its parameter table stays open to change
 * by everyone who holds it. The error slot belongs to no particular action: failing code sets it,
 * and ReportActionError later turns it into a message.
 */
#include "actions/action.h"

#include <string>

#include "core/com_object.h"
#include "core/interfaces/settings.h"
#include "core/message_table.h"
#include "core/settings_table.h"
#include "core/ui_services.h"

namespace mosaro {
namespace {

unsigned g_action_error_id = 0;

class CAction final : public CComObject<IAction> {
 public:
  CAction(std::uint16_t id, IMovieDocument* target, std::int16_t argument, ISettingsTable* parameters, void* extra)
      : id_(id),
        target_(target),
        argument_(argument),
        parameters_(parameters ? ComPtr<ISettingsTable>::Share(parameters) : ComPtr<ISettingsTable>(CreateSettingsTable())),
        extra_(extra) {}

  std::uint16_t GetId() override { return id_; }
  IMovieDocument* GetTarget() override { return target_; }
  std::int16_t GetArgument() override { return argument_; }
  ISettingsTable* GetParameters() override { return parameters_.get(); }
  void* GetExtra() override { return extra_; }
  void ClearExtra() override { extra_ = nullptr; }

 private:
  std::uint16_t id_;
  IMovieDocument* target_;
  std::int16_t argument_;
  ComPtr<ISettingsTable> parameters_;
  void* extra_;
};

}  // namespace

IAction* CreateAction(std::uint16_t id, IMovieDocument* target, std::int16_t argument, ISettingsTable* parameters) {
  return NewComObject<CAction>(id, target, argument, parameters, nullptr);
}

// The unnamed third parameter is ignored: passing 7 still gives an action whose GetArgument
// returns 0.
IAction* CreateActionEx(std::uint16_t id, IMovieDocument* target, std::int16_t, ISettingsTable* parameters,
                        void* extra) {
  return NewComObject<CAction>(id, target, std::int16_t{0}, parameters, extra);
}

void SetActionErrorId(unsigned id) { g_action_error_id = id; }

unsigned GetActionErrorId() { return g_action_error_id; }

// The slot is read but not cleared, so a second call shows the same message again until another id
// is set.
void ReportActionError() {
  if (g_action_error_id == kActionCancelledByUser) return;
  std::string_view text = LoadMessageText(g_action_error_id);
  if (text.empty()) text = LoadMessageText(kActionInternalError);
  Ui().MessageBox(std::string(text), {}, kMbOk);
}

}  // namespace mosaro
