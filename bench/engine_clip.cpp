// The editing engine's render and ping-pong on in-memory movies.
//
// render_frames: RenderActiveObject of an opaque 256 x 256 object over 100
// frames of 640 x 480, against a plain copy of the same frames in and out
// (memcpy of each frame into a working buffer, the object's rows, memcpy
// back). Frame 50 of both must agree before anything is timed.
//
// pingpong_growth: AppendReversedFrames on movies of 20 and of 200 frames of
// 320 x 240 with a selection key per frame, the time per appended frame of the
// long movie over that of the short one; the frame order and the keys are
// checked first. Paired: a timed call of the long size is one ping-pong of a
// fresh 200-frame movie, one of the short size the ping-pongs of ten fresh
// 20-frame movies (all made untimed before the call), so both calls append
// about as many frames and last about as long; 61 rounds, the ratio the
// median of the rounds' ratios (the two calls of a round timed one right after
// the other).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/com_ptr.h"
#include "core/extent.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/named_object_registry.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "files/movie_file_layer.h"
#include "model/avi_video_layer.h"
#include "model/edit_engine.h"
#include "model/movie_factory.h"
#include "platform/picture/picture.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_shaper.h"
#include "tests/support/recording_time_edit.h"

namespace {

using namespace mosaro;

constexpr std::uint16_t kImageAndAlpha = kChannelImage | kChannelAlpha;
constexpr double kFrame = 1.0 / 15.0;

ComPtr<IPict> Solid(std::int32_t w, std::int32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  ComPtr<IPict> picture;
  CreatePicture(kPictKindColor, w, h, picture.Out());
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  access->FillRect(0, 0, w, h, r, g, b, 255);
  return picture;
}

// A document of one movie: three layers over it, an engine, a host with a
// shaper registry.
struct Movie {
  Movie(std::int32_t w, std::int32_t h, int frames) : width(w), height(h) {
    movie->CreateNew("AVIVideo", 0x1020, w, h, kFrame, 0, 0, 0, 255, frames);
    for (int i = 0; i < frames; ++i) {
      movie->ReplaceFrame(kImageAndAlpha, i * kFrame,
                          Solid(w, h, static_cast<std::uint8_t>(i), 100, static_cast<std::uint8_t>(255 - i)));
    }
    movie->ReplaceFrame(kChannelSelection, 0.0, Solid(w, h, 0, 0, 0));
    host->settings.Reset(CreateSettingsTable());
    host->registry = registry;
    document->host = host;
    document->engine->time_edit = time_edit;
    image->Init(movie, kImageAndAlpha, 1, document, true);
    selection->Init(movie, kChannelSelection, 2, document, false);
    mask->Init(movie, kChannelMask, 3, document, false);
    engine->Attach(document, image, selection, mask);
  }
  // Frame i's pixels at (x, y).
  std::uint32_t Pixel(int frame, int x, int y) {
    ComPtr<IPict> picture;
    movie->GetFramePicture(kImageAndAlpha, frame * kFrame, nullptr, picture.Out(), nullptr);
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out());
    std::uint32_t value = 0;
    std::memcpy(&value, access->GetPixelPointer(x, y), 4);
    return value;
  }

  std::int32_t width, height;
  ComPtr<CMovieFileLayer> movie{NewComObject<CMovieFileLayer>()};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<INamedObjectRegistry> registry{CreateNamedObjectRegistry()};
  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("bench")};
  ComPtr<test::RecordingTimeEdit> time_edit{NewComObject<test::RecordingTimeEdit>()};
  ComPtr<IAviLayer> image{CreateAviVideoLayer()};
  ComPtr<IAviLayer> selection{CreateAviVideoLayer()};
  ComPtr<IAviLayer> mask{CreateAviVideoLayer()};
  ComPtr<CEditEngine> engine{CreateEditEngine()};
};

constexpr int kObject = 256;
constexpr int kLeft = 100;
constexpr int kTop = 80;

void RenderFrames() {
  constexpr int kFrames = 100;
  constexpr int kWidth = 640;
  constexpr int kHeight = 480;
  Movie m(kWidth, kHeight, kFrames);
  auto script = std::make_shared<test::ShaperScript>();
  script->extent_at = [](double) -> IExtent* { return CreateExtent(IntRect{kLeft, kTop, kLeft + kObject, kTop + kObject}); };
  script->on_render = [](IPict* picture, double) -> IStroke* {
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
    access->FillRect(kLeft, kTop, kObject, kObject, 250, 20, 30, 255);
    return nullptr;
  };
  ComPtr<test::RecordingShaper> shaper(NewComObject<test::RecordingShaper>("Rectangle", nullptr, script));
  m.registry->Register(static_cast<IShaperInfo*>(shaper.get()));
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("shaper", CreateStringValue("Rectangle"), nullptr);
  parameters->SetValueAndRelease("timeMode", CreateShortValue(1), nullptr);
  parameters->SetValueAndRelease("startTime", CreateDoubleValue(0.0), nullptr);
  parameters->SetValueAndRelease("endTime", CreateDoubleValue((kFrames - 1) * kFrame), nullptr);
  m.engine->CreateActiveObject(parameters, nullptr, nullptr);

  // The yardstick's frames: the same pixels, one buffer per frame.
  const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
  std::vector<std::vector<std::uint8_t>> frames(kFrames, std::vector<std::uint8_t>(bytes));
  for (int i = 0; i < kFrames; ++i) {
    ComPtr<IPict> picture;
    m.movie->GetFramePicture(kImageAndAlpha, i * kFrame, nullptr, picture.Out(), nullptr);
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out());
    for (int y = 0; y < kHeight; ++y) std::memcpy(&frames[i][y * kWidth * 4], access->GetRunPointer(0, y, kWidth), kWidth * 4);
  }
  std::vector<std::uint8_t> work(bytes);
  const std::uint8_t colour[4] = {250, 20, 30, 255};
  std::vector<std::uint8_t> object_row(kObject * 4);
  for (int x = 0; x < kObject; ++x) std::memcpy(&object_row[x * 4], colour, 4);
  auto copy_in_and_out = [&] {
    for (auto& frame : frames) {
      std::memcpy(work.data(), frame.data(), bytes);
      for (int y = kTop; y < kTop + kObject; ++y) std::memcpy(&work[(y * kWidth + kLeft) * 4], object_row.data(), kObject * 4);
      std::memcpy(frame.data(), work.data(), bytes);
    }
  };
  auto render = [&] {
    m.engine->RenderActiveObject(nullptr, nullptr, true);
    // Nothing holds the versions before this one: the store may let them go.
    m.movie->DropHistoryBefore(m.movie->GetVersion());
  };

  render();
  copy_in_and_out();
  for (int x : {0, kLeft, kLeft + kObject - 1, kWidth - 1}) {
    for (int y : {0, kTop + 1, kHeight - 1}) {
      std::uint32_t ref = 0;
      std::memcpy(&ref, &frames[50][(y * kWidth + x) * 4], 4);
      if (m.Pixel(50, x, y) != ref) {
        bench::ReportMismatch("render_frames", "frame 50 differs at " + std::to_string(x) + "," + std::to_string(y));
        return;
      }
    }
  }
  bench::PairedOptions options;
  options.min_rounds = 5;
  options.min_time = 1.0;
  const bench::PairedSeconds seconds = bench::TimePaired(render, copy_in_and_out, options);
  bench::ReportRatio("render_frames", seconds, 1, 1, "memcpy of the frames in and out");
}

// A movie of that many frames of 320 x 240 with a selection key per frame,
// ready for its ping-pong.
std::unique_ptr<Movie> PingPongMovie(int frames) {
  auto m = std::make_unique<Movie>(320, 240, frames);
  IKeyTrack* keys = m->engine->GetSelectionExtents();
  for (int i = 0; i < frames; ++i) {
    IKeyTrack::Cursor cursor = 0;
    keys->SetRectAt(cursor, m->engine->FrameToTime(i), IntRect{i % 300, 0, i % 300 + 10, 10});
  }
  return m;
}

// Whether the ping-pong of an n-frame movie appended its frames and keys
// reversed.
bool PingPongReversed(int n) {
  std::unique_ptr<Movie> m = PingPongMovie(n);
  m->engine->AppendReversedFrames(0, nullptr);
  bool ok = m->movie->GetFrameCount() == 2 * n - 2 && m->engine->GetSelectionExtents()->GetKeyCount() == 2 * n - 2;
  for (int d : {n, n + (n - 2) / 2, 2 * n - 3}) ok = ok && m->Pixel(d, 5, 5) == m->Pixel(2 * n - 2 - d, 5, 5);
  return ok;
}

// The two sizes alternate in one loop, each call on fresh movies made
// untimed (only the movies of the call to come are held), so that a change of
// the machine's state falls on both; a short call makes ten ping-pongs, so
// that a burst of load costs both sizes alike. The line is the median of the
// rounds' ratios: a spell of a slower machine over some rounds slows both
// calls of each of those rounds.
void PingPongGrowth() {
  constexpr int kSmall = 20, kLarge = 200, kSmallPerCall = 10;
  if (!PingPongReversed(kSmall) || !PingPongReversed(kLarge)) {
    bench::ReportMismatch("pingpong_growth", "the appended frames or keys are not the reversed ones");
    return;
  }
  std::vector<std::unique_ptr<Movie>> smalls;
  std::unique_ptr<Movie> large;
  const bench::PairedSide large_side{[&] { large->engine->AppendReversedFrames(0, nullptr); },
                                     [&] {
                                       smalls.clear();
                                       large.reset();
                                       large = PingPongMovie(kLarge);
                                     }};
  const bench::PairedSide small_side{[&] {
                                       for (const auto& m : smalls) m->engine->AppendReversedFrames(0, nullptr);
                                     },
                                     [&] {
                                       large.reset();
                                       smalls.clear();
                                       for (int i = 0; i < kSmallPerCall; ++i) smalls.push_back(PingPongMovie(kSmall));
                                     }};
  bench::PairedOptions options;
  options.min_rounds = 61;
  options.min_time = 0;
  const bench::PairedSeconds s = bench::TimePaired(large_side, small_side, options);
  constexpr double kLargeFrames = kLarge - 2, kSmallFrames = kSmallPerCall * (kSmall - 2);
  const double large_frame = s.ours / kLargeFrames, small_frame = s.ref / kSmallFrames;
  char note[200];
  std::snprintf(note, sizeof note,
                "per frame: 200 frames %.3gs, 20 frames %.3gs (paired: 1 of 200 against 10 of 20 per call, "
                "median of the rounds' ratios)",
                large_frame, small_frame);
  bench::ReportPlainRatio("pingpong_growth", s.round_ratio * kSmallFrames / kLargeFrames, note);
}

}  // namespace

int main() {
  SetMovieFileFactory(&MovieFileFactory());
  RenderFrames();
  PingPongGrowth();
  return 0;
}
