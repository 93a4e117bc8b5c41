// How the cost of a one-frame range edit grows with the length of a key track:
// SetExtentOverRange over one frame at successive frame times on a track with
// a key per frame, 100,000 keys against 1,000. A ratio near 1 means the edit
// does not walk the track.

#include <cstdio>

#include "bench_support.h"
#include "core/com_ptr.h"
#include "core/extent.h"
#include "model/key_track.h"

namespace {

using namespace mosaro;

constexpr double kFrame = 1.0 / 15.0;

double SecondsPerEdit(int keys) {
  CKeyTrackPtr track(CreateKeyTrack());
  ComPtr<IExtent> extent(CreateExtent(IntRect{0, 0, 64, 48}));
  track->SetExtentOverRange(0.0, (keys - 1) * kFrame, kFrame, extent);
  if (track->GetKeyCount() != keys) {
    std::printf("keytrack_growth MISMATCH built %d keys instead of %d\n", track->GetKeyCount(), keys);
    return 0.0;
  }
  int frame = 0;
  return bench::SecondsPerCall("keytrack_" + std::to_string(keys), [&] {
    const double t = frame * kFrame;
    track->SetExtentOverRange(t, t, kFrame, extent);
    frame = (frame + 1) % keys;
  });
}

}  // namespace

int main() {
  const double small = SecondsPerEdit(1'000);
  const double large = SecondsPerEdit(100'000);
  if (small <= 0.0 || large <= 0.0) return 1;
  char note[96];
  std::snprintf(note, sizeof note, "large=%.3gs small=%.3gs per edit", large, small);
  bench::ReportPlainRatio("keytrack_growth", large / small, note);
  return 0;
}
