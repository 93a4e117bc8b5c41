// Create Resized and File > Save at scale.
//
// resize_movie: ResizeMovie of 100 frames of 640 x 480 to 320 x 240 (the
// bilinear mode 2), reading every frame from the movie and writing it into
// the new one, against pixman's bilinear scaling of the same frames
// in-process (scaling only: the frames already read into memory, nothing
// written; the note printed before the lines says so). Frames 0, 50 and 99 are checked within +-1
// first. resize_movie_1t runs both on one thread; resize_movie gives ours the
// band pool and pixman as many threads, each scaling its share of the frames.
//
// save_growth: saving a 16 x 16 movie with a selection key per frame
// (information channel included) through the document's save, 10,000
// frames against 1,000: the time per frame of the long movie over the short
// one's. A ratio near 1 means the save does not slow down with length. The
// two sizes are timed paired (alternating in one loop, each call alone,
// medians), a call of the short size saving it ten times, so that both see
// the same machine load. The saves are timed without the syncs that end
// them (a fixed wait for the disk that would hide the growth); the sync is
// timed once, on the long movie's file, and given in the note.

#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/crop_resize.h"
#include "app/save_movie.h"
#include "bench_support.h"
#include "core/com_object.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/pict.h"
#include "files/movie_file_layer.h"
#include "model/avi_video_layer.h"
#include "model/edit_engine.h"
#include "model/key_track.h"
#include "model/movie_factory.h"
#include "model/selection_extents.h"
#include "platform/imaging/filter.h"
#include "platform/picture/picture.h"
#include "platform/save/save_file.h"
#include "tests/support/recording_document.h"

namespace mosaro {
namespace {

constexpr int kFrames = 100, kW = 640, kH = 480, kNewW = 320, kNewH = 240;
constexpr double kD = 1.0 / 15;

struct Lcg {
  std::uint32_t state;
  std::uint8_t Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(state >> 24);
  }
};

// Opaque frames of smooth gradients with some noise.
ComPtr<IPict> SourceFrame(int i) {
  ComPtr<IPict> picture;
  CreatePicture(kPictKindColor, kW, kH, picture.Out());
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  Lcg rng{static_cast<std::uint32_t>(i + 1)};
  std::vector<std::uint8_t> row(4 * kW);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      row[4 * x] = static_cast<std::uint8_t>((x + i * 3) & 0xFF);
      row[4 * x + 1] = static_cast<std::uint8_t>((y * 2 + (rng.Next() & 7)) & 0xFF);
      row[4 * x + 2] = static_cast<std::uint8_t>((x + y + i) & 0xFF);
      row[4 * x + 3] = 255;
    }
    access->WriteRun(row.data(), 0, y, kW);
  }
  return picture;
}

std::vector<std::uint8_t> Rgba(IMovieLayer* movie, double time, int w, int h) {
  ComPtr<IPict> picture;
  movie->GetFramePicture(kChannelImage | kChannelAlpha, time, nullptr, picture.Out(), nullptr);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(4) * w * h);
  if (!picture) return out;
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out());
  for (int y = 0; y < h; ++y) access->ReadRun(out.data() + static_cast<std::size_t>(4) * w * y, 0, y, w);
  return out;
}

struct PixmanFrames {
  std::vector<std::vector<std::uint8_t>> sources, results;
  std::vector<pixman_image_t*> in, out;
  PixmanFrames(IMovieLayer* movie) {
    for (int i = 0; i < kFrames; ++i) {
      sources.push_back(Rgba(movie, i * kD, kW, kH));
      results.emplace_back(static_cast<std::size_t>(4) * kNewW * kNewH);
    }
    for (int i = 0; i < kFrames; ++i) {
      in.push_back(pixman_image_create_bits(PIXMAN_a8b8g8r8, kW, kH,
                                            reinterpret_cast<std::uint32_t*>(sources[i].data()), 4 * kW));
      out.push_back(pixman_image_create_bits(PIXMAN_a8b8g8r8, kNewW, kNewH,
                                             reinterpret_cast<std::uint32_t*>(results[i].data()), 4 * kNewW));
      pixman_transform_t t;
      pixman_transform_init_scale(&t, pixman_double_to_fixed(2.0), pixman_double_to_fixed(2.0));
      pixman_image_set_transform(in.back(), &t);
      pixman_image_set_filter(in.back(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
  }
  ~PixmanFrames() {
    for (auto* p : in) pixman_image_unref(p);
    for (auto* p : out) pixman_image_unref(p);
  }
  // One thread scales every frame; more threads share the frames out.
  void Scale(int threads) {
    const auto frames = [this, threads](int first) {
      for (int i = first; i < kFrames; i += threads)
        pixman_image_composite32(PIXMAN_OP_SRC, in[i], nullptr, out[i], 0, 0, 0, 0, 0, 0, kNewW, kNewH);
    };
    if (threads <= 1) {
      frames(0);
      return;
    }
    std::vector<std::future<void>> workers;
    for (int t = 0; t < threads; ++t) workers.push_back(std::async(std::launch::async, frames, t));
    for (auto& worker : workers) worker.get();
  }
};

int MaxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int worst = 0;
  for (std::size_t k = 0; k < a.size(); ++k) worst = std::max(worst, std::abs(int(a[k]) - int(b[k])));
  return worst;
}

void ResizeComparison() {
  ComPtr<IMovieLayer> source;
  CreateModelMovie(kW, kH, kD, 0, 0, 0, 255, kFrames, source.Out());
  for (int i = 0; i < kFrames; ++i) source->ReplaceFrame(kChannelImage | kChannelAlpha, i * kD, SourceFrame(i));
  PixmanFrames ref(source);
  bench::ReportNote(
      "resize_movie lines: ours reads each frame from the movie, scales it and writes it into a new movie; "
      "pixman only scales the same frames, read into memory beforehand, into buffers of its own");
  const int pool = VxThreadCount();
  for (int threads : {1, pool}) {
    const std::string name = threads == 1 ? "resize_movie_1t" : "resize_movie";
    VxSetThreadCount(threads);
    ComPtr<IMovieLayer> ours = ResizeMovie(source, kNewW, kNewH);
    ref.Scale(threads);
    for (int i : {0, 50, 99}) {
      const int diff = MaxDifference(Rgba(ours, i * kD, kNewW, kNewH), ref.results[i]);
      if (diff > 1) {
        bench::ReportMismatch(name, "frame " + std::to_string(i) + " differs by " + std::to_string(diff));
        VxSetThreadCount(pool);
        return;
      }
    }
    bench::PairedOptions options;
    options.min_rounds = 5;
    const bench::PairedSeconds seconds = bench::TimePaired([&] { ours = ResizeMovie(source, kNewW, kNewH); },
                                                           [&] { ref.Scale(threads); }, options);
    bench::ReportRatio(name, seconds, threads, threads, "pixman bilinear scaling of the same frames, +-1");
    if (threads == pool) break;
  }
  VxSetThreadCount(pool);
}

// A document over a movie with a selection key per frame, and the save
// road's site writing its extents.
class BenchSite final : public IMovieSaveSite {
 public:
  explicit BenchSite(int frames)
      : document(NewComObject<test::EngineMovieDocument>("movie", "", false)), engine(CreateEditEngine()) {
    document->real_engine = engine;
    CreateModelMovie(16, 16, kD, 200, 100, 50, 255, frames, movie.Out());
    movie->ReplaceFrame(kChannelSelection, 0.0, SourceFrame(0));
    const std::uint16_t masks[3] = {kChannelImage | kChannelAlpha, kChannelSelection, kChannelMask};
    for (int i = 0; i < 3; ++i) {
      layers[i].Reset(CreateAviVideoLayer());
      layers[i]->Init(movie, masks[i], static_cast<std::int16_t>(i + 1), document, i == 0);
    }
    engine->Attach(document, layers[0], layers[1], layers[2]);
    ComPtr<IKeyTrack> keys(CreateKeyTrack());
    IKeyTrack::Cursor cursor = 0;
    for (int f = 0; f < frames; ++f) keys->SetRectAt(cursor, f * kD, {f % 8, 1, 8 + f % 8, 9});
    engine->SetSelectionExtents(keys, nullptr);
  }
  IMovieDocument& Document() override { return *document; }
  void AdoptPathName(const std::string& path) override { document->path = path; }
  std::string FilterExtension() override { return {}; }
  void ReplaceUndoHistory() override {}
  bool SaveSelectionExtents(IMovieLayer* m) override {
    return mosaro::SaveSelectionExtents(m, engine->GetSelectionExtents());
  }
  void SetViewedTimes() override {}

  ComPtr<test::EngineMovieDocument> document;
  ComPtr<CEditEngine> engine;
  ComPtr<IMovieLayer> movie;
  ComPtr<IAviLayer> layers[3];
};

// The long and the short movie's saves timed paired (alternating in one
// loop, each call alone, medians), a call of the short one saving it ten
// times, all without the syncs; then the seconds one durable save of the
// long movie takes beyond its paired time. Each movie is saved once to its
// file first, so that every timed save writes over the document's own file.
void SaveGrowth() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "mosaro_bench_save";
  std::filesystem::create_directories(folder);
  bench::ReportNote("save_growth writes to " + folder.string());
  constexpr int kShort = 1'000, kLong = 10'000, kShortPerCall = 10;
  BenchSite small(kShort), large(kLong);
  const std::string small_path = (folder / "save_short.avi").string();
  const std::string large_path = (folder / "save_long.avi").string();
  bool saved = SaveMovieDocument(small, small_path) && SaveMovieDocument(large, large_path);
  small.document->path = small_path;
  large.document->path = large_path;
  bench::PairedSeconds s;
  double sync = 0.0;
  if (saved) {
    save_testing::SkipSyncs(true);
    bench::PairedOptions options;
    options.min_time = 1.0;
    options.min_rounds = 15;
    s = bench::TimePaired([&] { saved = SaveMovieDocument(large, large_path) && saved; },
                          [&] {
                            for (int i = 0; i < kShortPerCall; ++i) saved = SaveMovieDocument(small, small_path) && saved;
                          },
                          options);
    save_testing::SkipSyncs(false);
    const auto start = std::chrono::steady_clock::now();
    saved = SaveMovieDocument(large, large_path) && saved;
    sync = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - s.ours;
  }
  std::filesystem::remove_all(folder);
  if (!saved || s.ours <= 0.0 || s.ref <= 0.0) {
    bench::ReportMismatch("save_growth", "a save failed");
    return;
  }
  const double long_save = s.ours, short_save = s.ref / kShortPerCall;
  char note[200];
  std::snprintf(note, sizeof note,
                "10000 frames %.3gs, 1000 frames %.3gs per save without its syncs (paired: 10 of 1000 per call); "
                "the sync %.3gs once",
                long_save, short_save, sync);
  bench::ReportPlainRatio("save_growth", (long_save / kLong) / (short_save / kShort), note);
}

}  // namespace
}  // namespace mosaro

int main() {
  mosaro::SetMovieFileFactory(&mosaro::MovieFileFactory());
  mosaro::ResizeComparison();
  mosaro::SaveGrowth();
  return 0;
}
