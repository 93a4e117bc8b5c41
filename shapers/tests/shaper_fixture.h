/*
 * Provides two small concrete shapers and the builders that prepare objects for them. A test fills
 * a settings table, in time mode or frame mode, adds keys with Set, Points and Pair, and wraps it
 * with ObjectOf so that a shaper can interpret it. The key lists of both shapers decide which
 * settings count as animated, fixed, taken from the environment or part of the geometry.
 */
#pragma once
// A shaper kind for the framework's tests and the objects it interprets.

#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "shapers/path_outline_drawer.h"
#include "shapers/shaper.h"
#include "tests/support/recording_document.h"

namespace mosaro::test {

class FixtureKind final : public CShaper {
 public:
  // Both arguments are kept so that CreateInstance can make another shaper with the same envelope
  // kind and brush setting.
  explicit FixtureKind(EnvelopeKind envelope = EnvelopeKind::kPlain, bool brush = false)
      : CShaper(envelope), brush_(brush) {}

  const char* GetKindName() override { return "Fixture"; }
  IUnknown* CreateInstance() override {
    // Detach passes the new object's reference to the caller, who must release it.
    return NewShaper<FixtureKind>(envelope_kind(), brush_).Detach();
  }
  IStringList* GetAnimatedKeys() override {
    // The static pointer belongs to the function, not to the object, so all instances share one
    // list. Callers get a borrowed pointer. The other key lists work in the same way.
    static ComPtr<IStringList> keys;
    return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "count", "color",
                          "tint", "inkSettings"});
  }
  IStringList* GetFixedKeys() override {
    static ComPtr<IStringList> keys;
    return KeyList(keys, {"path", "ink", "action envelope", "colorInterpolationHls", "colorInterpolationClockwise"});
  }
  IStringList* GetEnvironmentKeys() override {
    static ComPtr<IStringList> keys;
    return KeyList(keys, {"ink", "inkSettings", "color"});
  }
  IStringList* GetGeometryKeys() override {
    static ComPtr<IStringList> keys;
    return KeyList(keys, {"points", "path"});
  }
  // Returns the same list object as the geometry keys, so a key added there also becomes an edit
  // key.
  IStringList* GetEditKeys() override { return GetGeometryKeys(); }
  bool UsesBrush(IObjectInstance*) override { return brush_; }

 private:
  bool brush_;
};

// A kind whose previews are the outlines of the points it is given, as the
// drawing kinds draw theirs.
class OutlinedKind final : public CShaper {
 public:
  const char* GetKindName() override { return "Outlined"; }
  IUnknown* CreateInstance() override { return NewShaper<OutlinedKind>().Detach(); }
  IStringList* GetAnimatedKeys() override {
    static ComPtr<IStringList> keys;
    return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation"});
  }
  IStringList* GetFixedKeys() override {
    static ComPtr<IStringList> keys;
    return KeyList(keys, {"path"});
  }
  IStringList* GetEnvironmentKeys() override {
    static ComPtr<IStringList> keys;
    // No keys still means a list, an empty one.
    return KeyList(keys, {});
  }
  IStringList* GetGeometryKeys() override { return GetFixedKeys(); }
  IStringList* GetEditKeys() override { return GetFixedKeys(); }
  void DrawOutline(ui::DeviceContext& dc, IObjectInstance*, IMovieViewSite* view, double, IPointList* points) override {
    // Without points nothing is drawn; the drawer is made anew for each call and keeps no state
    // between them.
    if (points) PathOutlineDrawer().DrawOutline(dc, view, points, true);
  }
};

inline CPointListPtr Points(std::initializer_list<RealPoint> points) {
  CPointListPtr list(CreatePointList());
  // Both extra numbers of each sample are zero, so a test that depends on times or pressures has
  // to build its own list.
  for (RealPoint p : points) list->Append(p, 0.0, 0.0);
  return list;
}

inline void Set(ISettingsTable* table, std::string_view key, ISettingValue* value) {
  // The value's reference is given up here, so callers pass a freshly created value and must not
  // use it afterwards.
  table->SetValueAndRelease(key, value, nullptr);
}

// Makes a keyframed value whose ends can later be read back under "start" and "end". Both
// arguments are taken over, so the same value must not be passed twice.
inline ComPtr<ISettingValue> Pair(ISettingValue* start, ISettingValue* end) {
  CSettingsTablePtr ends(CreateSettingsTable());
  ends->SetValueAndRelease("start", start, nullptr);
  ends->SetValueAndRelease("end", end, nullptr);
  return ComPtr<ISettingValue>(CreateInterpolatedValue(ends));
}

// An object of the shaper's kind over its settings table.
inline ComPtr<RecordingObjectInstance> ObjectOf(IShaper* shaper, ISettingsTable* settings) {
  ComPtr<RecordingObjectInstance> object(NewComObject<RecordingObjectInstance>());
  // The object gets the id 1 and no document. A shaper that needs a document receives it through
  // SetHost.
  object->Init(settings, 1, shaper, nullptr);
  return object;
}

// A table in time mode over start..end.
inline CSettingsTablePtr TimeModeTable(double start, double end) {
  CSettingsTablePtr table(CreateSettingsTable());
  Set(table, "timeMode", CreateShortValue(1));
  Set(table, "startTime", CreateDoubleValue(start));
  Set(table, "endTime", CreateDoubleValue(end));
  return table;
}

inline CSettingsTablePtr FrameModeTable(double time) {
  // With timeMode 0 the object exists at the single moment "time"; "startTime" and "endTime" are
  // left out.
  CSettingsTablePtr table(CreateSettingsTable());
  Set(table, "timeMode", CreateShortValue(0));
  Set(table, "time", CreateDoubleValue(time));
  return table;
}

}  // namespace mosaro::test
