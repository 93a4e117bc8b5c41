// How the cost of evaluating a drawn object grows with its size, as growth
// ratios (time at ten times the work / (10 x time at the work)); a ratio
// near 1 means the cost is linear:
//   settings_at_growth    GetSettingsAt of a time-mode object whose "points"
//                         pair holds 30,000 samples against 3,000 (a point
//                         list holds at most 31,618);
//   path_progress_growth  ProgressAlongPath on paths of 1,000 points against
//                         100.
// Each result is checked before it is timed. The two sizes are timed paired
// (alternating in one loop, each call alone, medians), a timed call of the
// small size making ten evaluations, so that both see the same machine load.

#include <cmath>
#include <cstdio>
#include <functional>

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

// Calls of the small size per timed call: ten times the small work is the
// large work, so the ratio of the paired medians is the growth ratio.
constexpr int kSmallCalls = 10;

// Times `large` against kSmallCalls calls of `small`, paired (alternating in
// one loop, each call alone, medians), so that both sizes see the same
// machine load; prints large / (10 x small).
void ReportGrowth(const char* name, const std::function<void()>& large, const std::function<void()>& small) {
  bench::PairedOptions options;
  options.min_time = 1.0;
  const auto s = bench::TimePaired(large, [&] {
    for (int i = 0; i < kSmallCalls; ++i) small();
  }, options);
  char note[128];
  std::snprintf(note, sizeof note, "large=%.3gs small=%.3gs per call (paired, %d small calls per large)", s.ours,
                s.ref / kSmallCalls, kSmallCalls);
  bench::ReportPlainRatio(name, s.ours / s.ref, note);
}

// Whether GetSettingsAt gives the object's points at 0.5 s.
bool SettingsAtRight(IActionEnvelope* envelope, test::RecordingObjectInstance* object, int samples) {
  CSettingsTablePtr at(envelope->GetSettingsAt(object, 0.5));
  IPointList* points = PointListIn(at, "points");
  const RealPoint expected{double(samples - 1), 25.0 + std::sin((samples - 1) * 0.01) * 50.0};
  if (!points || points->GetCount() != samples || std::fabs(points->GetPoint(samples - 1).y - expected.y) > 1e-9) {
    bench::ReportMismatch("settings_at_growth", "wrong points at 0.5 s for " + std::to_string(samples));
    return false;
  }
  return true;
}

// Whether ProgressAlongPath puts the object on the path's first point at the
// segment's start and away from it half way.
bool ProgressRight(IShaper* shaper, test::RecordingObjectInstance* object, int path_points) {
  const RealPoint first = shaper->ProgressAlongPath(object, 0.0, nullptr);
  const RealPoint middle = shaper->ProgressAlongPath(object, 1.0, nullptr);
  if (!(first == RealPoint(0.0, 0.0)) || !(middle.x > path_points * 0.3 && middle.x < path_points * 0.7)) {
    bench::ReportMismatch("path_progress_growth", "wrong position for " + std::to_string(path_points));
    return false;
  }
  return true;
}

}  // namespace

int main() {
  ComPtr<IShaper> shaper = CShaper::NewShaper<BenchKind>();
  IActionEnvelope* envelope = static_cast<CShaper*>(shaper.get())->GetEnvelope();
  {
    ComPtr<test::RecordingObjectInstance> small = TimeModeObject(shaper, 3'000, 2);
    ComPtr<test::RecordingObjectInstance> large = TimeModeObject(shaper, 30'000, 2);
    if (SettingsAtRight(envelope, small.get(), 3'000) && SettingsAtRight(envelope, large.get(), 30'000)) {
      test::RecordingObjectInstance* s = small.get();
      test::RecordingObjectInstance* l = large.get();
      ReportGrowth(
          "settings_at_growth", [&] { CSettingsTablePtr result(envelope->GetSettingsAt(l, 0.5)); },
          [&] { CSettingsTablePtr result(envelope->GetSettingsAt(s, 0.5)); });
    }
  }
  {
    ComPtr<test::RecordingObjectInstance> small = TimeModeObject(shaper, 2, 100);
    ComPtr<test::RecordingObjectInstance> large = TimeModeObject(shaper, 2, 1'000);
    if (ProgressRight(shaper, small.get(), 100) && ProgressRight(shaper, large.get(), 1'000)) {
      test::RecordingObjectInstance* s = small.get();
      test::RecordingObjectInstance* l = large.get();
      ReportGrowth(
          "path_progress_growth", [&] { shaper->ProgressAlongPath(l, 1.0, nullptr); },
          [&] { shaper->ProgressAlongPath(s, 1.0, nullptr); });
    }
  }
  return 0;
}
