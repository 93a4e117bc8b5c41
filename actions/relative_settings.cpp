/*
 * Computes by how much a settings action shifts a fixed set of settings, and adds such shifts onto
 * other starting values. BuildRelativeSettings filters the action's parameters by key and gives
 * each pair of new and current value to Difference; ApplyRelativeSettings walks a table of shifts
 * and does the reverse. Both go through the two Combine helpers with opposite signs, so a change
 * to the arithmetic in one direction has to be matched in the other.
 */
#include "actions/relative_settings.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "actions/action_ids.h"
#include "core/interfaces/action.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/point_list.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/string_list.h"

namespace mosaro {
namespace {

constexpr std::array<std::string_view, 8> kRelativeKeys = {
    "color", "backgroundColor", "xRotation", "yRotation", "zRotation", "xScale", "yScale", "points",
};

bool IsRelativeKey(std::string_view key) {
  for (std::string_view relative : kRelativeKeys) {
    if (key == relative) return true;
  }
  return false;
}

// Channels wrap modulo 256 both ways.
RGBColor Combine(RGBColor a, RGBColor b, int sign) {
  // With sign -1, 10 and 250 give -240, stored as 16; adding 16 to 250 later gives 266, stored as
  // 10 again. Clamping instead of wrapping would break this round trip.
  auto channel = [sign](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x + sign * y); };
  return {channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue)};
}

// Samples 0 .. count - 1 of a combined with those of b.
IPointList* Combine(IPointList* a, IPointList* b, std::int32_t count, double sign) {
  // The caller must make sure that both lists hold at least count samples; the loop does not
  // check.
  CPointListPtr out(CreatePointList());
  for (std::int32_t i = 0; i < count; ++i) {
    const RealPoint pb = b->GetPoint(i);
    out->Append(a->GetPoint(i) + RealPoint{sign * pb.x, sign * pb.y}, a->GetTime(i) + sign * b->GetTime(i),
                a->GetPressure(i) + sign * b->GetPressure(i));
  }
  return out.Detach();
}

ISettingValue* CreatePointListValueAndRelease(IPointList* list) {
  // Takes over the caller's reference and drops it once the value is made, so a freshly combined
  // list can be passed straight in without leaking.
  CPointListPtr held(list);
  return CreatePointListValue(held);
}

// new - cur, or null when the pair has no difference.
ISettingValue* Difference(ISettingValue* now, ISettingValue* cur) {
  if (now->GetType() != cur->GetType()) return nullptr;
  switch (cur->GetType()) {
    case SettingType::kShort:
      // 30000 against a current -30000 is 60000, kept as -5536 in 16 bits; the matching addition
      // wraps back to 30000.
      return CreateShortValue(static_cast<std::int16_t>(now->GetShort() - cur->GetShort()));
    case SettingType::kDouble:
      return CreateDoubleValue(now->GetDouble() - cur->GetDouble());
    case SettingType::kRgb:
      return CreateRGBValue(Combine(now->GetRGB(), cur->GetRGB(), -1));
    case SettingType::kPointList: {
      IPointList* a = now->GetPointList();
      IPointList* b = cur->GetPointList();
      if (a->GetCount() != b->GetCount()) return nullptr;
      return CreatePointListValueAndRelease(Combine(a, b, a->GetCount(), -1.0));
    }
    default:
      return nullptr;
  }
}

}  // namespace

ISettingsTable* BuildRelativeSettings(IAction* action, IAppHost* host) {
  if (action->GetId() != kActionChangeSettings) return nullptr;
  ISettingsTable* params = action->GetParameters();
  CSettingsTablePtr changes(CreateSettingsTable());
  CStringListPtr keys(params->GetKeyList());
  for (int i = 0; i < keys->GetCount(); ++i) {
    const std::string& key = keys->GetAt(i);
    if (!IsRelativeKey(key)) continue;
    CSettingValuePtr cur(host->GetSettingValue(key));
    if (!cur) continue;
    // A null difference leaves the key out of the table, so a later apply does not touch that
    // setting.
    if (ISettingValue* difference = Difference(params->Lookup(key), cur)) {
      changes->SetValueAndRelease(key, difference, nullptr);
    }
  }
  return changes.Detach();
}

bool ApplyRelativeSettings(ISettingsTable* changes, ISettingsTable* out, ISettingsTable* current, IAppHost* host) {
  CStringListPtr keys(changes->GetKeyList());
  for (int i = 0; i < keys->GetCount(); ++i) {
    const std::string& key = keys->GetAt(i);
    // Lookup lends its value, so Share adds a reference, while the host's value comes with one to
    // take over; cur releases one reference in either case.
    CSettingValuePtr cur =
        current ? CSettingValuePtr::Share(current->Lookup(key)) : CSettingValuePtr(host->GetSettingValue(key));
    if (!cur) return false;
    ISettingValue* change = changes->Lookup(key);
    if (change->GetType() != cur->GetType()) continue;
    switch (cur->GetType()) {
      case SettingType::kShort:
        out->SetValueAndRelease(key, CreateShortValue(static_cast<std::int16_t>(cur->GetShort() + change->GetShort())),
                                nullptr);
        break;
      case SettingType::kDouble:
        out->SetValueAndRelease(key, CreateDoubleValue(cur->GetDouble() + change->GetDouble()), nullptr);
        break;
      case SettingType::kRgb:
        out->SetValueAndRelease(key, CreateRGBValue(Combine(cur->GetRGB(), change->GetRGB(), 1)), nullptr);
        break;
      case SettingType::kTable: {
        CSettingsTablePtr nested(CreateSettingsTable());
        // Inner keys are looked up in the current value's own table, not asked of the host. A
        // failure inside fails the outer call before this key is stored.
        if (!ApplyRelativeSettings(change->GetTable(), nested, cur->GetTable(), host)) return false;
        out->SetValueAndRelease(key, CreateTableValue(nested), nullptr);
        break;
      }
      case SettingType::kPointList: {
        IPointList* delta = change->GetPointList();
        IPointList* base = cur->GetPointList();
        // The result is as long as the change: a change of 3 samples on a base of 5 stores 3 and
        // drops the last two. A base of 2 would be read past its end, hence the refusal.
        if (base->GetCount() < delta->GetCount()) return false;
        out->SetValueAndRelease(key, CreatePointListValueAndRelease(Combine(base, delta, delta->GetCount(), 1.0)),
                                nullptr);
        break;
      }
      default:
        break;
    }
  }
  return true;
}

}  // namespace mosaro
