/*
 * Reads settings through the host for the palettes. Each typed getter goes through one lookup and
 * answers a neutral value when the host, the key or the expected type is missing, so callers need
 * no checks of their own.
 */
#include "palettes/palette_context.h"

#include "core/interfaces/app_host.h"
#include "core/interfaces/settings.h"

namespace mosaro::palettes {
namespace {

// A setting of another type counts as absent, so the caller may use the matching getter on any
// non-null result.
const ISettingValue* Find(IAppHost* host, const char* key, SettingType type) {
  if (!host) return nullptr;
  const ISettingValue* value = host->GetSettingObject(key);
  return value && value->GetType() == type ? value : nullptr;
}

}  // namespace

std::string PaletteContext::GetString(const char* key) const {
  const ISettingValue* value = Find(host, key, SettingType::kString);
  const char* text = value ? value->GetString() : nullptr;
  return text ? std::string(text) : std::string();
}

bool PaletteContext::HasString(const char* key) const {
  const ISettingValue* value = Find(host, key, SettingType::kString);
  // Tells a stored empty text from a missing one, which GetString cannot.
  return value && value->GetString();
}

RGBColor PaletteContext::GetRGB(const char* key) const {
  if (const ISettingValue* value = Find(host, key, SettingType::kRgb)) return value->GetRGB();
  // The alpha is dropped here.
  if (const ISettingValue* value = Find(host, key, SettingType::kRgba)) return value->GetRGBA();
  return {};
}

RGBAColor PaletteContext::GetRGBA(const char* key) const {
  if (const ISettingValue* value = Find(host, key, SettingType::kRgba)) return value->GetRGBA();
  // A plain colour becomes fully opaque, with alpha 255.
  if (const ISettingValue* value = Find(host, key, SettingType::kRgb)) return RGBAColor(value->GetRGB().red, value->GetRGB().green, value->GetRGB().blue, 255);
  return {};
}

std::int16_t PaletteContext::GetShort(const char* key, std::int16_t absent) const {
  const ISettingValue* value = Find(host, key, SettingType::kShort);
  return value ? value->GetShort() : absent;
}

// Takes a setting of any type, so a typed getter may still answer its neutral value.
bool PaletteContext::HasSetting(const char* key) const { return host && host->GetSettingObject(key); }

IBrushLibrary* PaletteContext::Library() const { return host ? host->GetBrushLibrary() : nullptr; }

}  // namespace mosaro::palettes
