/*
 * Turns an object's stored settings into the values it has at a moment, and edits the keyframes
 * behind them. With "timeMode" 0 the settings are plain and hold at the single "time"; otherwise
 * an animated value is a pair with a "start" and an "end", blended by how far t lies between
 * "startTime" and "endTime". That share first passes through the "action envelope" curve, if there
 * is one, and then drives the blend by value type. The editing methods write pairs and "path" back
 * into the object's own table through the undo recorder, reading what depends on the old values
 * first. Which keys are animated is asked of the outer object.
 */
#include "shapers/action_envelope.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/color.h"
#include "core/com_object.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/point_list.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "shapers/object_keys.h"

namespace mosaro {
namespace {

// s + (e - s) x progress with the difference in 32 bits, truncated toward
// zero into 16 bits (saturating).
std::int16_t LerpShort(std::int16_t s, std::int16_t e, double progress) {
  // Two shorts can lie 65535 apart (-32768 to 32767), which 16 bits can't hold. From 10 to 13 at
  // 0.5 the sum is 11.5 and gives 11; from -3 to 0 it is -1.5 and gives -1.
  const std::int32_t difference = std::int32_t{e} - s;
  return TruncateTo<std::int16_t>(s + difference * progress);
}

constexpr double LerpDouble(double s, double e, double progress) { return s + (e - s) * progress; }

std::uint8_t LerpChannel(std::uint8_t s, std::uint8_t e, double progress) {
  // Progress may lie past 1: ContinueKeyframes passes 2, so a channel going from 100 to 200 comes
  // to 300 and is held at 255 rather than wrapping in the cast.
  return static_cast<std::uint8_t>(std::clamp<int>(LerpShort(s, e, progress), 0, 255));
}

double WrapHue(double h) {
  h -= std::floor(h);
  return h;
}

// Blends channel by channel, or, with colors.hls, by hue, lightness and saturation, the hue going
// round the circle in the direction asked for even when the other way is shorter.
RGBColor LerpRgb(RGBColor s, RGBColor e, double progress, ColorInterpolation colors) {
  if (!colors.hls) {
    return {LerpChannel(s.red, e.red, progress), LerpChannel(s.green, e.green, progress),
            LerpChannel(s.blue, e.blue, progress)};
  }
  const HlsComponents a = RgbToHls(RgbComponents(s));
  const HlsComponents b = RgbToHls(RgbComponents(e));
  double d = b.h.ToFraction() - a.h.ToFraction();
  double h;
  if (colors.clockwise) {
    // Clockwise is falling hue, so a rise is replaced by the fall that ends at the same hue. From
    // 0.1 to 0.9 the difference 0.8 becomes -0.2, and halfway the hue is 0.0 instead of 0.5. Equal
    // hues keep the difference 0 and don't make a full turn.
    if (d > 0) d -= 1.0;
    h = a.h.ToFraction() + progress * d;
    if (h < 0) h = WrapHue(h);
  } else {
    // The mirror case, rising hue: from 0.9 to 0.1 the difference -0.8 becomes 0.2, and at
    // progress 0.75 the hue 1.05 wraps to 0.05.
    if (d < 0) d += 1.0;
    h = a.h.ToFraction() + progress * d;
    if (h > 1) h = WrapHue(h);
  }
  const double l = LerpDouble(a.l.ToFraction(), b.l.ToFraction(), progress);
  const double sat = LerpDouble(a.s.ToFraction(), b.s.ToFraction(), progress);
  const RgbComponents rgb = HlsToRgb(HlsComponents(ColorComponent::FromFraction(h), ColorComponent::FromFraction(l),
                                                   ColorComponent::FromFraction(sat)));
  auto channel = [](ColorComponent c) { return static_cast<std::uint8_t>(std::clamp<int>(c.ToChannel(), 0, 255)); };
  return {channel(rgb.r), channel(rgb.g), channel(rgb.b)};
}

// The result has as many points as s. Points are paired by index, so with 5 points in s and 3 in e
// the first three are blended, time and pressure included, and the last two stay as s has them;
// surplus points of e are ignored.
ComPtr<ISettingValue> LerpPointLists(IPointList& s, IPointList& e, double progress) {
  CPointListPtr result = s.CopyRange(0, -1);
  const std::int32_t paired = std::min(s.GetCount(), e.GetCount());
  for (std::int32_t i = 0; i < paired; ++i) {
    const RealPoint a = s.GetPoint(i);
    const RealPoint b = e.GetPoint(i);
    result->SetAt(i, {LerpDouble(a.x, b.x, progress), LerpDouble(a.y, b.y, progress)},
                  LerpDouble(s.GetTime(i), e.GetTime(i), progress),
                  LerpDouble(s.GetPressure(i), e.GetPressure(i), progress));
  }
  return ComPtr<ISettingValue>(CreatePointListValue(result));
}

// Null means the pair has no value to give, either for want of a "start" or because its type can't
// be blended; callers then leave the key out or the pair untouched.
ComPtr<ISettingValue> InterpolatePair(ISettingValue& pair, double progress, ColorInterpolation colors) {
  ISettingsTable* ends = pair.GetInterpolated();
  ISettingValue* s = ends->Lookup("start");
  ISettingValue* e = ends->Lookup("end");
  if (!s) return nullptr;
  // Without an end of the same type the start stands in for both, so the value stays constant and
  // the getters below are never called on a value of another type.
  if (!e || e->GetType() != s->GetType()) e = s;
  switch (s->GetType()) {
    case SettingType::kShort:
      return ComPtr<ISettingValue>(CreateShortValue(LerpShort(s->GetShort(), e->GetShort(), progress)));
    case SettingType::kDouble:
      return ComPtr<ISettingValue>(CreateDoubleValue(LerpDouble(s->GetDouble(), e->GetDouble(), progress)));
    case SettingType::kString:
      // Text has no in-between, so the start's text holds for the whole span, progress 1 included.
      return ComPtr<ISettingValue>(s->Clone());
    case SettingType::kRgb:
      return ComPtr<ISettingValue>(CreateRGBValue(LerpRgb(s->GetRGB(), e->GetRGB(), progress, colors)));
    case SettingType::kRgba: {
      const RGBAColor a = s->GetRGBA();
      const RGBAColor b = e->GetRGBA();
      const RGBColor rgb = LerpRgb(a, b, progress, colors);
      // Only the color part follows the hue rules; alpha is blended linearly in both modes.
      return ComPtr<ISettingValue>(
          CreateRGBAValue({rgb.red, rgb.green, rgb.blue, LerpChannel(a.alpha, b.alpha, progress)}));
    }
    case SettingType::kPointList:
      return LerpPointLists(*s->GetPointList(), *e->GetPointList(), progress);
    case SettingType::kBlob:
      // The blob is handed out as a shared reference to the stored start, not as a copy.
      return ComPtr<ISettingValue>::Share(s);
    default:
      return nullptr;
  }
}

// Stores (and records) value under key; nothing for a null value.
void Store(ISettingsTable* table, std::string_view key, ComPtr<ISettingValue> value, IUndoStep* recorder) {
  if (value) table->SetValue(key, value, recorder);
}

// A start/end pair of clones of value.
ComPtr<ISettingValue> PairOf(ISettingValue* value) {
  // Two separate clones, so that the ends share no object with one another or with the value
  // passed in.
  CSettingsTablePtr ends(CreateSettingsTable());
  ends->SetValueAndRelease("start", value->Clone(), nullptr);
  ends->SetValueAndRelease("end", value->Clone(), nullptr);
  return ComPtr<ISettingValue>(CreateInterpolatedValue(ends));
}

// A plain value as its keyed form: a table of pairs entry by entry (nested
// tables inside are kept as they are), any other value as a pair; a value
// already keyed stays.
ComPtr<ISettingValue> KeyedFormOf(ISettingValue* value) {
  // Only one level is keyed: a table {width 2, nested table} becomes {pair 2/2, the same nested
  // table}. ForEachPair looks equally deep, so the pairs made here are the ones it finds.
  if (value->GetType() == SettingType::kInterpolated) return ComPtr<ISettingValue>(value->Clone());
  if (value->GetType() != SettingType::kTable) return PairOf(value);
  ISettingsTable* source = value->GetTable();
  CSettingsTablePtr keyed(CreateSettingsTable());
  CStringListPtr keys(source->GetKeyList());
  for (int i = 0; i < keys->GetCount(); ++i) {
    ISettingValue* entry = source->Lookup(keys->GetAt(i));
    if (entry->GetType() == SettingType::kTable || entry->GetType() == SettingType::kInterpolated) {
      keyed->SetValueAndRelease(keys->GetAt(i), entry->Clone(), nullptr);
    } else {
      keyed->SetValue(keys->GetAt(i), PairOf(entry), nullptr);
    }
  }
  return ComPtr<ISettingValue>(CreateTableValue(keyed));
}

// Calls change(pair table, recorder) on every keyed value of the object's
// animated keys: each pair, and each pair inside a nested table.
template <class Change>
void ForEachPair(ISettingsTable* settings, IStringList* keys, Change change) {
  // The callback gets the pair itself and changes the table of its ends in place, so nothing is
  // stored back under the key. Keys the object lacks are passed over.
  for (int i = 0; i < keys->GetCount(); ++i) {
    ISettingValue* value = settings->Lookup(keys->GetAt(i));
    if (!value) continue;
    if (value->GetType() == SettingType::kInterpolated) {
      change(*value);
    } else if (value->GetType() == SettingType::kTable) {
      ISettingsTable* nested = value->GetTable();
      CStringListPtr entries(nested->GetKeyList());
      for (int j = 0; j < entries->GetCount(); ++j) {
        ISettingValue* entry = nested->Lookup(entries->GetAt(j));
        if (entry->GetType() == SettingType::kInterpolated) change(*entry);
      }
    }
  }
}

// A path that stands still: two equal samples with time and pressure 0. It replaces "path" when an
// object is reduced to one moment.
CPointListPtr TwoSamplesAt(RealPoint position) {
  CPointListPtr path(CreatePointList());
  path->Append(position, 0.0, 0.0);
  path->Append(position, 0.0, 0.0);
  return path;
}

// One envelope serves one outer object, which it is aggregated into, and keeps no state of the
// objects it is called with; their settings are read anew at each call.
class CActionEnvelope : public CComAggObject<IActionEnvelope> {
 public:
  CActionEnvelope(IUnknown* outer, EnvelopeHostLookup host) : CComAggObject(outer), host_(std::move(host)) {}

  ISettingsTable* BuildObjectSettings(ISettingsTable* table) override;
  ISettingsTable* GetSettingsAt(IObjectInstance* object, double t) override;
  ISettingValue* GetValueAt(const char* key, IObjectInstance* object, double t) override;
  void ChangeTimeMode(IObjectInstance* object, std::int16_t mode, IUndoStep* recorder) override;
  void SetKeyedValue(IObjectInstance* object, const char* key, ISettingValue* value, IUndoStep* recorder,
                     std::int16_t which, double t) override;
  void SwapKeyframes(IObjectInstance* object, IUndoStep* recorder) override;
  void SetKeyframesToTime(IObjectInstance* object, double t, IUndoStep* recorder) override;
  void ContinueKeyframes(IObjectInstance* object, IUndoStep* recorder) override;

 protected:
  // The kind's list (borrowed); an empty list when the outer object is no
  // shaper kind.
  IStringList* KeyList(IStringList* (IShaperInfo::*list)());

 private:
  void SetNestedKeyedValue(ISettingsTable* settings, const char* key, ISettingValue* value, IUndoStep* recorder,
                           std::int16_t which);
  // The keys of the ink the object paints with: its "ink", else the
  // environment's; null when no host or ink answers.
  CStringListPtr InkKeys(ISettingsTable* settings);

  // May be empty or return null; InkKeys then answers null.
  EnvelopeHostLookup host_;
  // Made at the first need and kept as a member, because KeyList returns a borrowed pointer that
  // has to outlive the call.
  CStringListPtr empty_;
};

IStringList* CActionEnvelope::KeyList(IStringList* (IShaperInfo::*list)()) {
  ComPtr<IShaperInfo> info;
  // The query reaches the outer object through the aggregation, which is how one class serves
  // different shaper kinds.
  QueryInterface(IShaperInfo::kIid, info.OutVoid());
  IStringList* keys = info ? (info.get()->*list)() : nullptr;
  if (keys) return keys;
  if (!empty_) empty_.Reset(CreateStringList());
  return empty_;
}

// The returned table belongs to the caller. In a timed mode only the time keys, the kind's fixed
// keys and its animated keys come over, so a setting such as "action envelope" or "path" is lost
// unless the kind lists it.
ISettingsTable* CActionEnvelope::BuildObjectSettings(ISettingsTable* table) {
  CSettingsTablePtr result(CreateSettingsTable());
  if (ShortIn(table, "timeMode") == 0) {
    result->CopyFrom(table, nullptr, nullptr);
    return result.Detach();
  }
  CStringListPtr time_keys(CreateStringList());
  for (const char* key : {"timeMode", "time", "startTime", "endTime", "shaper"}) time_keys->Add(key);
  result->CopyFrom(table, nullptr, time_keys);
  result->CopyFrom(table, nullptr, KeyList(&IShaperInfo::GetFixedKeys));
  IStringList* animated = KeyList(&IShaperInfo::GetAnimatedKeys);
  for (int i = 0; i < animated->GetCount(); ++i) {
    if (ISettingValue* v = table->Lookup(animated->GetAt(i))) result->SetValue(animated->GetAt(i), KeyedFormOf(v), nullptr);
  }
  return result.Detach();
}

// Gives the animated keys alone, as plain values, in a new table the caller owns; null when the
// object isn't there at t.
ISettingsTable* CActionEnvelope::GetSettingsAt(IObjectInstance* object, double t) {
  ISettingsTable* s = object->GetSettings();
  IStringList* keys = KeyList(&IShaperInfo::GetAnimatedKeys);
  CSettingsTablePtr result(CreateSettingsTable());
  if (ShortIn(s, "timeMode") != 0) {
    // This test has to come first, since ComputeActionFraction pulls t into the span and would
    // give an object outside its time the values of its nearest end.
    if (!IsInActionTime(s, t)) return nullptr;
    const double progress = ApplyActionEnvelope(s, ComputeActionFraction(s, t));
    const ColorInterpolation colors = LoadColorInterpolation(s);
    for (int i = 0; i < keys->GetCount(); ++i) {
      if (ISettingValue* v = s->Lookup(keys->GetAt(i)))
        Store(result, keys->GetAt(i), InterpolateSettingValue(v, progress, colors), nullptr);
    }
  } else {
    if (!NearlyEqual(t, DoubleIn(s, "time"), kRealTolerance)) return nullptr;
    result->CopyFrom(s, nullptr, keys);
  }
  return result.Detach();
}

// Works for a key of any sort, fixed ones too. Only a pair is blended; other values, tables with
// pairs inside among them, come back as the stored object itself with a reference for the caller
// to release.
ISettingValue* CActionEnvelope::GetValueAt(const char* key, IObjectInstance* object, double t) {
  ISettingsTable* s = object->GetSettings();
  ISettingValue* v = s->Lookup(key);
  if (ShortIn(s, "timeMode") != 0) {
    if (!IsInActionTime(s, t) || !v) return nullptr;
    if (v->GetType() != SettingType::kInterpolated) return ComPtr<ISettingValue>::Share(v).Detach();
    const double progress = ApplyActionEnvelope(s, ComputeActionFraction(s, t));
    return InterpolateSettingValue(v, progress, LoadColorInterpolation(s)).Detach();
  }
  if (!v || !NearlyEqual(t, DoubleIn(s, "time"), kRealTolerance)) return nullptr;
  return ComPtr<ISettingValue>::Share(v).Detach();
}

// "timeMode" is written last because GetSettingsAt reads it to choose between blending and
// copying.
void CActionEnvelope::ChangeTimeMode(IObjectInstance* object, std::int16_t mode, IUndoStep* recorder) {
  ISettingsTable* s = object->GetSettings();
  IStringList* keys = KeyList(&IShaperInfo::GetAnimatedKeys);
  if (mode != 0) {
    for (int i = 0; i < keys->GetCount(); ++i) {
      ISettingValue* v = s->Lookup(keys->GetAt(i));
      // A table is converted again even if it is keyed already; KeyedFormOf keeps the pairs in it
      // and wraps only its plain entries.
      if (v && v->GetType() != SettingType::kInterpolated) s->SetValue(keys->GetAt(i), KeyedFormOf(v), recorder);
    }
  } else {
    CSettingsTablePtr at(GetSettingsAt(object, DoubleIn(s, "time")));
    // A "time" outside the span gives null: with a span of 2 to 6 and "time" 9 the values at 2 are
    // taken instead.
    if (!at) at.Reset(GetSettingsAt(object, DoubleIn(s, "startTime")));
    if (at) s->CopyFrom(at, recorder, keys);
    // The position is taken before "path" is overwritten, as it is worked out from the object that
    // still has the old one.
    const RealPoint position = GetPositionOnPath(object, DoubleIn(s, "time"));
    s->SetValueAndRelease("path", CreatePointListValue(TwoSamplesAt(position)), recorder);
  }
  s->SetValueAndRelease("timeMode", CreateShortValue(mode), recorder);
}

CStringListPtr CActionEnvelope::InkKeys(ISettingsTable* settings) {
  IAppHost* host = host_ ? host_() : nullptr;
  if (!host) return nullptr;
  std::string ink = TextIn(settings, "ink");
  if (ink.empty()) {
    ComPtr<ISettingValue> current(host->GetSettingValue("ink"));
    // The inner null test matters: a std::string can't be assigned from a null pointer.
    if (current && current->GetType() == SettingType::kString && current->GetString()) ink = current->GetString();
  }
  ISettingsTable* inks = host->GetNestedGlobalTable("inkSettings");
  ISettingValue* own = inks ? inks->Lookup(ink) : nullptr;
  if (!own || own->GetType() != SettingType::kTable) return nullptr;
  return CStringListPtr(own->GetTable()->GetKeyList());
}

// Here `which` 1 sets the start, 2 the end and 3 both. Entries the new value doesn't name stay as
// they are.
void CActionEnvelope::SetNestedKeyedValue(ISettingsTable* s, const char* key, ISettingValue* value,
                                          IUndoStep* recorder, std::int16_t which) {
  ISettingValue* existing = s->Lookup(key);
  if (!existing || existing->GetType() != SettingType::kTable) {
    s->SetValue(key, KeyedFormOf(value), recorder);
    return;
  }
  // The changes go into a clone that is stored once at the end, so the recorder gets a single
  // change of the whole table and the old table stays intact for undo.
  ComPtr<ISettingValue> copy(existing->Clone());
  ISettingsTable* nested = copy->GetTable();
  CStringListPtr following = std::string_view(key) == "inkSettings" ? InkKeys(s) : nullptr;
  ISettingsTable* entries = value->GetTable();
  // Without a known ink, or for another table, each entry given follows `which`.
  if (!following) following.Reset(entries->GetKeyList());
  CStringListPtr names(entries->GetKeyList());
  for (int i = 0; i < names->GetCount(); ++i) {
    const std::string& k = names->GetAt(i);
    ISettingValue* entry = entries->Lookup(k);
    // An entry that isn't among the current ink's keys is set at both ends. With `which` 1, a pair
    // 2/8 given 5 becomes 5/8 if the ink has the key and 5/5 if not.
    const std::int16_t w = following->Contains(k) ? which : 3;
    ISettingValue* pair = nested->Lookup(k);
    if (!pair || pair->GetType() != SettingType::kInterpolated) {
      // An entry new to the table has no other end to keep, so both ends take the value whatever
      // `which` says.
      nested->SetValue(k, PairOf(entry), nullptr);
      continue;
    }
    if (w == 1 || w == 3) pair->GetInterpolated()->SetValueAndRelease("start", entry->Clone(), nullptr);
    if (w == 2 || w == 3) pair->GetInterpolated()->SetValueAndRelease("end", entry->Clone(), nullptr);
  }
  s->SetValue(key, copy, recorder);
}

// `which` picks the start (1), the end (2) or both (3); t matters only for scales and rotations
// set at both ends, where the value is meant for that moment and the animation is kept around it.
void CActionEnvelope::SetKeyedValue(IObjectInstance* object, const char* key, ISettingValue* value,
                                    IUndoStep* recorder, std::int16_t which, double t) {
  ISettingsTable* s = object->GetSettings();
  if (ShortIn(s, "timeMode") == 0) {
    s->SetValue(key, value, recorder);
    return;
  }
  if (value->GetType() == SettingType::kTable) {
    SetNestedKeyedValue(s, key, value, recorder, which);
    return;
  }
  const std::string_view name(key);
  // Setting both ends at once would give the two keyframes the same points, so the stored pair is
  // left alone.
  if (which == 3 && name == "points") return;
  ISettingValue* existing = s->Lookup(key);
  if (!existing || existing->GetType() != SettingType::kInterpolated) {
    s->SetValue(key, PairOf(value), recorder);
    return;
  }
  ISettingsTable* ends = existing->GetInterpolated();
  const bool scale = name == "xScale" || name == "yScale";
  const bool rotation = name == "xRotation" || name == "yRotation" || name == "zRotation";
  if (which == 3 && (scale || rotation) && value->GetType() == SettingType::kDouble) {
    const double neutral = scale ? 1.0 : 0.0;
    // The value at t has to be read before either end changes, because both ends are corrected by
    // the same ratio or difference.
    CSettingsTablePtr now(GetSettingsAt(object, t));
    const double current = now ? DoubleIn(now, key, neutral) : neutral;
    // A scale of (nearly) 0 has no ratio to spread: both keyframes take the
    // value, as outside the object's time.
    if (!now || (scale && NearlyEqual(current, 0.0, kRealTolerance))) {
      ends->SetValueAndRelease("start", value->Clone(), recorder);
      ends->SetValueAndRelease("end", value->Clone(), recorder);
      return;
    }
    for (const char* end : {"start", "end"}) {
      const double old = DoubleIn(ends, end, neutral);
      // A scale going 1 to 3 is 2 halfway; setting 4 there doubles both ends to 2 and 6. A
      // rotation going 10 to 50 is 30 halfway; setting 45 adds 15 to both and gives 25 and 65. The
      // blend at t is then the value asked for.
      const double changed = scale ? old * (value->GetDouble() / current) : old + (value->GetDouble() - current);
      ends->SetValueAndRelease(end, CreateDoubleValue(changed), recorder);
    }
    return;
  }
  if (which == 1 || which == 3) ends->SetValueAndRelease("start", value->Clone(), recorder);
  if (which == 2 || which == 3) ends->SetValueAndRelease("end", value->Clone(), recorder);
}

void CActionEnvelope::SwapKeyframes(IObjectInstance* object, IUndoStep* recorder) {
  ISettingsTable* s = object->GetSettings();
  if (ShortIn(s, "timeMode") == 0) return;
  ForEachPair(s, KeyList(&IShaperInfo::GetAnimatedKeys), [&](ISettingValue& pair) {
    ISettingsTable* ends = pair.GetInterpolated();
    // Both ends are held by references of their own, since the first SetValue below replaces the
    // old start in the table while it is still needed for the second.
    ComPtr<ISettingValue> start = ComPtr<ISettingValue>::Share(ends->Lookup("start"));
    ComPtr<ISettingValue> end = ComPtr<ISettingValue>::Share(ends->Lookup("end"));
    if (!start || !end) return;
    ends->SetValue("start", end, recorder);
    ends->SetValue("end", start, recorder);
  });
  // The motion is turned round as well, the last sample becoming the first.
  if (IPointList* path = PointListIn(s, "path")) {
    CPointListPtr reversed(CreatePointList());
    for (std::int32_t i = path->GetCount() - 1; i >= 0; --i)
      reversed->Append(path->GetPoint(i), path->GetTime(i), path->GetPressure(i));
    s->SetValueAndRelease("path", CreatePointListValue(reversed), recorder);
  }
}

// Freezes the object as it looks at t: both ends of a pair take the blended value and the path
// shrinks to one spot. A t outside the span counts as its nearer end.
void CActionEnvelope::SetKeyframesToTime(IObjectInstance* object, double t, IUndoStep* recorder) {
  ISettingsTable* s = object->GetSettings();
  if (ShortIn(s, "timeMode") == 0) return;
  const double progress = ApplyActionEnvelope(s, ComputeActionFraction(s, t));
  const ColorInterpolation colors = LoadColorInterpolation(s);
  // Taken while the old path is still in place; it is overwritten at the end.
  const RealPoint position = GetPositionOnPath(object, t);
  ForEachPair(s, KeyList(&IShaperInfo::GetAnimatedKeys), [&](ISettingValue& pair) {
    ComPtr<ISettingValue> frozen = InterpolateSettingValue(&pair, progress, colors);
    if (!frozen) return;
    pair.GetInterpolated()->SetValue("end", frozen, recorder);
    pair.GetInterpolated()->SetValueAndRelease("start", frozen->Clone(), recorder);
  });
  s->SetValueAndRelease("path", CreatePointListValue(TwoSamplesAt(position)), recorder);
}

// Makes the keyframes go on from where they ended, by the same step again, for an action that
// follows this one.
void CActionEnvelope::ContinueKeyframes(IObjectInstance* object, IUndoStep* recorder) {
  ISettingsTable* s = object->GetSettings();
  if (ShortIn(s, "timeMode") == 0) return;
  const ColorInterpolation colors = LoadColorInterpolation(s);
  const RealPoint moved =
      GetPositionOnPath(object, DoubleIn(s, "endTime")) - GetPositionOnPath(object, DoubleIn(s, "startTime"));
  ForEachPair(s, KeyList(&IShaperInfo::GetAnimatedKeys), [&](ISettingValue& pair) {
    // Progress 2 goes one whole step past the end: 10 to 20 gives 30, so the pair becomes 20 to
    // 30. It is passed directly, without the envelope curve, which maps shares of the span.
    ComPtr<ISettingValue> next = InterpolateSettingValue(&pair, 2.0, colors);
    ComPtr<ISettingValue> end = ComPtr<ISettingValue>::Share(pair.GetInterpolated()->Lookup("end"));
    if (!next || !end) return;
    pair.GetInterpolated()->SetValue("start", end, recorder);
    pair.GetInterpolated()->SetValue("end", next, recorder);
  });
  if (IPointList* path = PointListIn(s, "path")) {
    CPointListPtr shifted = path->CopyRange(0, -1);
    // If the object goes from (0, 0) to (4, 2), the samples move by (4, 2) and the path keeps its
    // shape, times and pressures.
    shifted->Offset(moved, 0.0, 0.0);
    s->SetValueAndRelease("path", CreatePointListValue(shifted), recorder);
  }
}

// Keeps the object's "path" through the conversions that would collapse it.
class CPathKeepingEnvelope final : public CActionEnvelope {
 public:
  using CActionEnvelope::CActionEnvelope;

  // Swapping and continuing aren't overridden, so they still reverse or shift the path.
  void ChangeTimeMode(IObjectInstance* object, std::int16_t mode, IUndoStep* recorder) override {
    KeepingPath(object, [&] { CActionEnvelope::ChangeTimeMode(object, mode, recorder); });
  }
  void SetKeyframesToTime(IObjectInstance* object, double t, IUndoStep* recorder) override {
    KeepingPath(object, [&] { CActionEnvelope::SetKeyframesToTime(object, t, recorder); });
  }

 private:
  // The base conversion records its change of "path"; putting the kept value
  // back records nothing, so undo finds the path as it was either way.
  template <class Run>
  static void KeepingPath(IObjectInstance* object, Run run) {
    ISettingsTable* s = object->GetSettings();
    // The reference keeps the old path alive while the conversion replaces it in the table.
    ComPtr<ISettingValue> kept = ComPtr<ISettingValue>::Share(s->Lookup("path"));
    run();
    if (kept) {
      s->SetValue("path", kept, nullptr);
    } else {
      // An object that had no path gets none, though the conversion may have written one.
      s->RemoveValue("path", nullptr);
    }
  }
};

// Returns the inner IUnknown, which the outer object holds to reach the envelope's interfaces.
// AddRef makes the reference that the ComPtr then takes over. Failed allocation is reported as
// CMemoryException.
template <class Envelope>
ComPtr<IUnknown> MakeEnvelope(IUnknown* outer, EnvelopeHostLookup host) {
  Envelope* envelope = nullptr;
  try {
    envelope = new Envelope(outer, std::move(host));
  } catch (const std::bad_alloc&) {
    throw CMemoryException();
  }
  IUnknown* inner = envelope->GetInnerUnknown();
  inner->AddRef();
  return ComPtr<IUnknown>(inner);
}

}  // namespace

// The direction counts only when blending by hue is on; LerpRgb ignores it otherwise.
ColorInterpolation LoadColorInterpolation(ISettingsTable* settings) {
  return {ShortIn(settings, "colorInterpolationHls") != 0, ShortIn(settings, "colorInterpolationClockwise") != 0};
}

// With a span of 2 to 6, t = 3 gives 0.25 and t = 9 gives 1. A span with no length gives 0.5, the
// middle of the pair, and so avoids dividing by zero.
double ComputeActionFraction(ISettingsTable* settings, double t) {
  const double start = DoubleIn(settings, "startTime");
  const double end = DoubleIn(settings, "endTime");
  if (t > end) t = end;
  if (t < start) t = start;
  if (NearlyEqual(start, end, kRealTolerance)) return 0.5;
  return (t - start) / (end - start);
}

double ApplyActionEnvelope(ISettingsTable* settings, double fraction) {
  IPointList* curve = PointListIn(settings, "action envelope");
  // The curve is read at x = fraction and its y is the progress; without a curve the change is
  // even over the span.
  return curve ? curve->InterpolateY(fraction) : fraction;
}

bool IsInActionTime(ISettingsTable* settings, double t) {
  // Both bounds belong to the span and are widened by the tolerance, so rounding in t doesn't make
  // the object vanish at its first or last moment.
  return DoubleIn(settings, "startTime") <= t + kRealTolerance && t <= DoubleIn(settings, "endTime") + kRealTolerance;
}

// Goes down through tables of any depth and returns a table of plain values; a pair that yields
// null is left out of it. Progress isn't limited to 0 to 1 here.
ComPtr<ISettingValue> InterpolateSettingValue(ISettingValue* value, double progress, ColorInterpolation colors) {
  switch (value->GetType()) {
    case SettingType::kTable: {
      ISettingsTable* source = value->GetTable();
      CSettingsTablePtr result(CreateSettingsTable());
      CStringListPtr keys(source->GetKeyList());
      for (int i = 0; i < keys->GetCount(); ++i)
        Store(result, keys->GetAt(i), InterpolateSettingValue(source->Lookup(keys->GetAt(i)), progress, colors),
              nullptr);
      return ComPtr<ISettingValue>(CreateTableValue(result));
    }
    case SettingType::kInterpolated:
      return InterpolatePair(*value, progress, colors);
    default:
      return ComPtr<ISettingValue>(value->Clone());
  }
}

ComPtr<IUnknown> CreateActionEnvelope(IUnknown* outer, EnvelopeHostLookup host) {
  return MakeEnvelope<CActionEnvelope>(outer, std::move(host));
}

ComPtr<IUnknown> CreatePathKeepingEnvelope(IUnknown* outer, EnvelopeHostLookup host) {
  return MakeEnvelope<CPathKeepingEnvelope>(outer, std::move(host));
}

}  // namespace mosaro
