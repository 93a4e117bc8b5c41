/*
 * Reads the intensity through the site, answering an empty optional when there is none.
 */
#include "inks/ink_settings.h"

#include <algorithm>

#include "core/com_ptr.h"

namespace mosaro::inks {

std::optional<int> ReadIntensity(IPluginSite* site, IUnknown* ink_settings) {
  std::int16_t value = 0;
  // Any status but S_OK, S_FALSE included, counts as none; a stored 300 reads as 255.
  if (!ink_settings || site->GetEntry(ink_settings, kIntensityKey, kPluginShort, &value, sizeof value) != S_OK)
    return std::nullopt;
  return std::clamp<int>(value, 0, 255);
}

std::optional<int> CurrentIntensity(IPluginSite* site) {
  ComPtr<IUnknown> settings;
  if (site->GetInkSettings(settings.Out()) != S_OK) return std::nullopt;
  return ReadIntensity(site, settings.get());
}

}  // namespace mosaro::inks
