#pragma once
// The component, factory and plug-in library shared by our inks; each ink's
// library differs only in its InkKind (ink_kind.h).
//
// The ink component is made as an aggregated part of the program's host
// object and reaches the program through the host's IPluginSite. Settings:
// the ink's own table holds "intensity" (a short, 0 to 255, the kind's
// default); at Apply the intensity comes from the "inkSettings" table of the
// settings last given (else from the site's ink settings, else the default),
// and the colour from their "color" (else the program's current "color",
// else black). The component also answers IPluginPropertyPage with its
// window of settings (ink_page.h). Nothing here lets an exception out.

#include "platform/plugins/abi/ink_abi.h"
#include "platform/plugins/abi/plugin_abi.h"

namespace mosaro::inks {

struct InkKind;

// The library entry point for kind: the factory of its plug-in component or
// of its ink component.
HRESULT GetInkClassObject(const InkKind& kind, const Guid* class_id, const Guid* iid, void** out);

// The registration text of kind's library for the contract version asked.
const char* InkRegistrationText(const InkKind& kind, std::uint32_t abi_version);

}  // namespace mosaro::inks
