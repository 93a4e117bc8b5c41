#pragma once
// Reading our inks' one setting, "intensity" (a short, 0 to 255), through the
// program's site.

#include <optional>

#include "platform/plugins/abi/ink_abi.h"

namespace mosaro::inks {

inline constexpr char kIntensityKey[] = "intensity";

// The intensity in an ink settings table, clamped to 0..255; none when the
// table holds no short "intensity".
std::optional<int> ReadIntensity(IPluginSite* site, IUnknown* ink_settings);
// The intensity in the site's current ink settings.
std::optional<int> CurrentIntensity(IPluginSite* site);

}  // namespace mosaro::inks
