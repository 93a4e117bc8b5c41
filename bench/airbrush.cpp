// The airbrush's dabs and the splatter's render:
//
// airbrush_dabs: 20,000 full-level dabs of a 40-pixel round tip (levels
// 0..32 of the "Regular" airbrush's profile) along a fixed-seed random walk
// over a 1920 x 1080 coverage mask, some of them across its edges, against
// pixman 0.42 adding (PIXMAN_OP_ADD, saturating) the same a8 tip onto an a8
// image at the same places. Both on one thread. Checked first: the two masks
// are byte-equal.
//
// splatter_growth: the time of a splatter render (disc droplets of 50
// pixels) at its segment's last frame for 10,000 samples over ten times that
// for 1,000 samples (a plain ratio: the render replays the generator from
// the stroke's first sample, so it must stay linear), the two sizes timed
// paired, one large render against ten small ones per call.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/envelope_point_list.h"
#include "core/point_list.h"
#include "core/random.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/picture/picture.h"
#include "strokes/airbrush_dabs.h"
#include "strokes/splatter_shaper.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"

namespace mosaro {
namespace {

constexpr std::int32_t kW = 1920, kH = 1080, kTip = 40, kDabs = 20000;

std::vector<IntPoint> Walk() {
  CRandom15 random;
  random.Seed(35);
  std::vector<IntPoint> points;
  IntPoint p{kW / 2, kH / 2};
  for (std::int32_t i = 0; i < kDabs; ++i) {
    p.x = std::clamp(p.x + random.Fraction(60) - 30, -kTip, kW + kTip);
    p.y = std::clamp(p.y + random.Fraction(60) - 30, -kTip, kH + kTip);
    points.push_back(p);
  }
  return points;
}

void AirbrushDabs() {
  static const CEnvelopePointList regular{{0.0f, 0.0f}, {0.525424f, 0.390625f}, {1.0f, 0.515625f}};
  const DabTip tip = CopyAirbrushTipBits({kBrushTipCircle, kTip, 0, &regular});
  const std::vector<IntPoint> walk = Walk();

  ComPtr<IPict> mask;
  if (Failed(CreatePicture(kPictKindMatte, kW, kH, mask.Out()))) return;
  MaskPlane plane = OpenMaskPlane(*mask, kPictAccessWrite);
  DabCache cache;
  // Each timed call is one run of dabs, which finds the rows again.
  auto ours = [&] {
    CoverageRows rows(plane);
    for (const IntPoint& p : walk) StampAirbrushDab(rows, p, kTip, tip.mask.data(), cache, 1.0, 1.0);
  };

  // Theirs: rows of 4-byte stride for pixman's a8 images.
  const int stride = (kW + 3) / 4 * 4, tip_stride = (kTip + 3) / 4 * 4;
  std::vector<std::uint8_t> theirs(static_cast<std::size_t>(stride) * kH, 0);
  std::vector<std::uint8_t> tip_rows(static_cast<std::size_t>(tip_stride) * kTip, 0);
  for (int y = 0; y < kTip; ++y) std::memcpy(&tip_rows[static_cast<std::size_t>(y) * tip_stride], &tip.mask[static_cast<std::size_t>(y) * kTip], kTip);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8, kTip, kTip, reinterpret_cast<std::uint32_t*>(tip_rows.data()), tip_stride);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8, kW, kH, reinterpret_cast<std::uint32_t*>(theirs.data()), stride);
  auto ref = [&] {
    for (const IntPoint& p : walk)
      pixman_image_composite32(PIXMAN_OP_ADD, src, nullptr, dst, 0, 0, 0, 0, p.x - kTip / 2, p.y - kTip / 2, kTip, kTip);
  };

  ours();
  ref();
  for (int y = 0; y < kH; ++y) {
    const std::uint8_t* mine = plane.access->GetRunPointer(0, y, kW);
    if (std::memcmp(mine, &theirs[static_cast<std::size_t>(y) * stride], kW) != 0) {
      bench::ReportMismatch("airbrush_dabs", "row " + std::to_string(y) + " differs");
      pixman_image_unref(dst);
      pixman_image_unref(src);
      return;
    }
  }
  // Later rounds add onto saturated masks: the same work on both sides.
  const bench::PairedSeconds seconds = bench::TimePaired(ours, ref);
  bench::ReportRatio("airbrush_dabs", seconds, 1, 1, "pixman PIXMAN_OP_ADD a8");
  pixman_image_unref(dst);
  pixman_image_unref(src);
}

// A splatter stroke of n samples set up to render at the last frame of its
// segment.
class SplatterStroke {
 public:
  explicit SplatterStroke(std::int32_t n)
      : document_(NewComObject<test::RecordingMovieDocument>("bench")), host_(NewComObject<test::RecordingAppHost>()) {
    document_->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(kW, kH, 11, 0.1));
    document_->host = host_.get();
    ComPtr<IUnknown> made(CreateSplatterShaper());
    shaper_ = QueryAs<IShaper>(made.get());
    QueryAs<IShaperEdit>(shaper_.get())->SetHost(document_, 1);

    CPointListPtr stroke(CreatePointList());
    CRandom15 random;
    random.Seed(7);
    for (std::int32_t i = 0; i < n; ++i)
      stroke->Append(RealPoint(random.Fraction(800) - 400, random.Fraction(400) - 200), 20.0 * i, 1.0);
    CSettingsTablePtr table(CreateSettingsTable());
    auto set = [&](const char* key, ISettingValue* value) { table->SetValueAndRelease(key, value, nullptr); };
    set("timeMode", CreateShortValue(1));
    set("startTime", CreateDoubleValue(0.0));
    set("endTime", CreateDoubleValue(1.0));
    set("stroke", CreatePointListValue(stroke.get()));
    CPointListPtr path(CreatePointList());
    path->Append(RealPoint(kW / 2, kH / 2), 0.0, 0.0);
    path->Append(RealPoint(kW / 2, kH / 2), 0.0, 0.0);
    set("path", CreatePointListValue(path.get()));
    set("splatterBrushStyle", CreateShortValue(1));
    set("splatterBrushSize", CreateShortValue(50));
    set("splatterOverTime", CreateShortValue(1));
    set("splatterFullTrailLength", CreateDoubleValue(1.0));
    object_.Reset(NewComObject<test::RecordingObjectInstance>());
    object_->Init(table, 1, shaper_, document_);
  }

  void Render() {
    IntRect rect;
    ComPtr<IPict> coverage = static_cast<CSplatterShaper*>(shaper_.get())->RenderStrokeMask(1.0, object_, {0, 0, kW, kH}, &rect);
    benchmark::DoNotOptimize(coverage.get());
  }

 private:
  ComPtr<test::RecordingMovieDocument> document_;
  ComPtr<test::RecordingAppHost> host_;
  ComPtr<IShaper> shaper_;
  ComPtr<test::RecordingObjectInstance> object_;
};

// One render of 10,000 samples against ten renders of 1,000 per timed call,
// paired (alternating in one loop, each call alone, medians), so that both
// sizes see the same machine load.
void SplatterGrowth() {
  constexpr int kSmallCalls = 10;
  SplatterStroke small(1000), large(10000);
  const bench::PairedSeconds s = bench::TimePaired([&] { large.Render(); }, [&] {
    for (int i = 0; i < kSmallCalls; ++i) small.Render();
  });
  bench::ReportPlainRatio("splatter_growth", s.ours / s.ref,
                          "10,000 samples " + std::to_string(s.ours) + " s, 1,000 samples " +
                              std::to_string(s.ref / kSmallCalls) + " s (paired, ten small renders per large)");
}

}  // namespace
}  // namespace mosaro

int main() {
  mosaro::AirbrushDabs();
  mosaro::SplatterGrowth();
  return 0;
}
