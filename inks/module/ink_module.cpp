// The two entry points of an ink library; ModuleInk() names the library's ink.
#include "inks/ink_component.h"
#include "inks/ink_kind.h"

namespace mosaro::inks {
// Each library must link exactly one definition, since two would clash.
const InkKind& ModuleInk();
}

// C linkage keeps the exported name unmangled, so it can be looked up as written; the attribute
// exports it even where symbols are hidden by default.
extern "C" [[gnu::visibility("default")]] const char* MosaroPluginRegistration(std::uint32_t abi_version) {
  return mosaro::inks::InkRegistrationText(mosaro::inks::ModuleInk(), abi_version);
}

extern "C" [[gnu::visibility("default")]] mosaro::HRESULT MosaroPluginGetClassObject(const mosaro::Guid* class_id,
                                                                                      const mosaro::Guid* iid,
                                                                                      void** out) {
  return mosaro::inks::GetInkClassObject(mosaro::inks::ModuleInk(), class_id, iid, out);
}
