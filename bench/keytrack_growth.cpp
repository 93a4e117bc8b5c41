// How the cost of a one-frame range edit grows with the length of a key track:
// SetExtentOverRange over one frame at successive frame times on a track with
// a key per frame, 100,000 keys against 1,000. A ratio near 1 means the edit
// does not walk the track. The two sizes are timed paired, a thousand edits
// per call.

#include <cstdio>

#include "bench_support.h"
#include "core/com_ptr.h"
#include "core/extent.h"
#include "model/key_track.h"

namespace {

using namespace mosaro;

constexpr double kFrame = 1.0 / 15.0;

// Edits per timed call: one edit takes tens of nanoseconds.
constexpr int kEditsPerCall = 1000;

// A track with a key per frame, edited one frame at a time at successive
// frame times.
class EditedTrack {
 public:
  explicit EditedTrack(int keys) : keys_(keys), track_(CreateKeyTrack()), extent_(CreateExtent(IntRect{0, 0, 64, 48})) {
    track_->SetExtentOverRange(0.0, (keys - 1) * kFrame, kFrame, extent_);
  }
  bool Built() const {
    if (track_->GetKeyCount() == keys_) return true;
    std::printf("keytrack_growth MISMATCH built %d keys instead of %d\n", track_->GetKeyCount(), keys_);
    return false;
  }
  void Edits() {
    for (int i = 0; i < kEditsPerCall; ++i) {
      const double t = frame_ * kFrame;
      track_->SetExtentOverRange(t, t, kFrame, extent_);
      frame_ = (frame_ + 1) % keys_;
    }
  }

 private:
  int keys_;
  int frame_ = 0;
  CKeyTrackPtr track_;
  ComPtr<IExtent> extent_;
};

}  // namespace

int main() {
  EditedTrack small(1'000), large(100'000);
  if (!small.Built() || !large.Built()) return 1;
  // The two sizes paired (alternating in one loop, each call alone,
  // medians), so that both see the same machine load.
  const bench::PairedSeconds s = bench::TimePaired([&] { large.Edits(); }, [&] { small.Edits(); });
  char note[128];
  std::snprintf(note, sizeof note, "large=%.3gs small=%.3gs per edit (paired, %d edits per call)", s.ours / kEditsPerCall,
                s.ref / kEditsPerCall, kEditsPerCall);
  bench::ReportPlainRatio("keytrack_growth", s.ours / s.ref, note);
  return 0;
}
