// How the cost of evaluating a drawn object grows with its size, as growth
// ratios (time at ten times the work / (10 x time at the work)); a ratio
// near 1 means the cost is linear:
//   settings_at_growth    GetSettingsAt of a time-mode object whose "points"
//                         pair holds 30,000 samples against 3,000 (a point
//                         list holds at most 31,618);
//   path_progress_growth  ProgressAlongPath on paths of 1,000 points against
//                         100.
// Each result is checked before it is timed.

#include <cmath>
#include <cstdio>

#include "bench_support.h"
#include "core/com_object.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "shapers/object_keys.h"
#include "shapers/shaper.h"
#include "tests/support/recording_document.h"

namespace {

using namespace mosaro;

class BenchKind final : public CShaper {
 public:
  const char* GetKindName() override { return "Bench"; }
  IUnknown* CreateInstance() override { return NewShaper<BenchKind>().Detach(); }
  IStringList* GetAnimatedKeys() override {
    static ComPtr<IStringList> keys;
    return KeyList(keys, {"points", "xScale"});
  }
  IStringList* GetFixedKeys() override {
    static ComPtr<IStringList> keys;
    return KeyList(keys, {"path"});
  }
  IStringList* GetEnvironmentKeys() override { return GetFixedKeys(); }
  IStringList* GetGeometryKeys() override { return GetAnimatedKeys(); }
  IStringList* GetEditKeys() override { return GetAnimatedKeys(); }
};

CPointListPtr Line(int samples, double dy) {
  CPointListPtr list(CreatePointList());
  for (int i = 0; i < samples; ++i) list->Append({double(i), dy + std::sin(i * 0.01) * 50.0}, i, 1.0);
  return list;
}

ComPtr<test::RecordingObjectInstance> TimeModeObject(IShaper* shaper, int samples, int path_points) {
  CSettingsTablePtr s(CreateSettingsTable());
  s->SetValueAndRelease("timeMode", CreateShortValue(1), nullptr);
  s->SetValueAndRelease("startTime", CreateDoubleValue(0.0), nullptr);
  s->SetValueAndRelease("endTime", CreateDoubleValue(2.0), nullptr);
  CSettingsTablePtr ends(CreateSettingsTable());
  ends->SetValueAndRelease("start", CreatePointListValue(Line(samples, 0.0)), nullptr);
  ends->SetValueAndRelease("end", CreatePointListValue(Line(samples, 100.0)), nullptr);
  s->SetValueAndRelease("points", CreateInterpolatedValue(ends), nullptr);
  s->SetValueAndRelease("path", CreatePointListValue(Line(path_points, 0.0)), nullptr);
  ComPtr<test::RecordingObjectInstance> object(NewComObject<test::RecordingObjectInstance>());
  object->Init(s, 1, shaper, nullptr);
  return object;
}

// Seconds per GetSettingsAt, or 0 when its result is wrong.
double SettingsAt(IShaper* shaper, int samples) {
  ComPtr<test::RecordingObjectInstance> object = TimeModeObject(shaper, samples, 2);
  IActionEnvelope* envelope = static_cast<CShaper*>(shaper)->GetEnvelope();
  CSettingsTablePtr at(envelope->GetSettingsAt(object, 0.5));
  IPointList* points = PointListIn(at, "points");
  const RealPoint expected{double(samples - 1), 25.0 + std::sin((samples - 1) * 0.01) * 50.0};
  if (!points || points->GetCount() != samples || std::fabs(points->GetPoint(samples - 1).y - expected.y) > 1e-9) {
    bench::ReportMismatch("settings_at_growth", "wrong points at 0.5 s for " + std::to_string(samples));
    return 0.0;
  }
  return bench::SecondsPerCall("settings_at_" + std::to_string(samples), [&] {
    CSettingsTablePtr result(envelope->GetSettingsAt(object, 0.5));
  });
}

// Seconds per ProgressAlongPath, or 0 when its result is wrong.
double Progress(IShaper* shaper, int path_points) {
  ComPtr<test::RecordingObjectInstance> object = TimeModeObject(shaper, 2, path_points);
  // At the segment's start the object sits on the path's first point; half
  // way it has left it.
  const RealPoint first = shaper->ProgressAlongPath(object, 0.0, nullptr);
  const RealPoint middle = shaper->ProgressAlongPath(object, 1.0, nullptr);
  if (!(first == RealPoint(0.0, 0.0)) || !(middle.x > path_points * 0.3 && middle.x < path_points * 0.7)) {
    bench::ReportMismatch("path_progress_growth", "wrong position for " + std::to_string(path_points));
    return 0.0;
  }
  return bench::SecondsPerCall("path_progress_" + std::to_string(path_points),
                               [&] { shaper->ProgressAlongPath(object, 1.0, nullptr); });
}

void ReportGrowth(const char* name, double small, double large) {
  if (small <= 0.0 || large <= 0.0) return;
  char note[96];
  std::snprintf(note, sizeof note, "large=%.3gs small=%.3gs per call", large, small);
  bench::ReportPlainRatio(name, large / (10.0 * small), note);
}

}  // namespace

int main() {
  ComPtr<IShaper> shaper = CShaper::NewShaper<BenchKind>();
  ReportGrowth("settings_at_growth", SettingsAt(shaper, 3'000), SettingsAt(shaper, 30'000));
  ReportGrowth("path_progress_growth", Progress(shaper, 100), Progress(shaper, 1'000));
  return 0;
}
