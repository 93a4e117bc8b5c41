#pragma once
// The action object and the process-wide action-error slot.
//
// An action is made with CreateAction and handed to the host's Execute. Its
// parameter table is shared, never copied: whoever passed it sees what the
// handlers store in it, and an action made from another's parameters (Redo,
// macro playback) shares them.
//
// A handler that fails sets the string id of its message with
// SetActionErrorId and returns ActionFailed(); ReportActionError shows it.
// 60014 means the user cancelled (nothing is shown), 0 the default 60056.

#include <cstdint>

#include "core/com_ptr.h"
#include "core/interfaces/action.h"

namespace mosaro {

using CActionPtr = ComPtr<IAction>;

inline constexpr unsigned kActionCancelledByUser = 60014;
inline constexpr unsigned kActionInternalError = 60056;

// A new action (one reference, owned by the caller). parameters is shared
// (AddRef'd); null gives a new empty table. target is not counted.
IAction* CreateAction(std::uint16_t id, IMovieDocument* target, std::int16_t argument, ISettingsTable* parameters);
// As CreateAction with argument 0 and data attached for the handler (the
// dropped data of a paste onto a view); extra is neither owned nor released.
IAction* CreateActionEx(std::uint16_t id, IMovieDocument* target, std::int16_t argument,
                        ISettingsTable* parameters, void* extra);

void SetActionErrorId(unsigned id);
unsigned GetActionErrorId();
constexpr ActionStatus ActionFailed() { return kActionFailed; }
// Shows the slot's message in an OK box: the stored id's text, or 60056's
// when the id is 0 or has no text; nothing for 60014.
void ReportActionError();

}  // namespace mosaro
