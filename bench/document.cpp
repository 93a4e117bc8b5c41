// The movie document: stepping through a movie, and how the stretch of the
// frame count grows with the movie.
//
// - frame_step: opening a 300-frame 640 x 480 uncompressed AVI made by
//   ffmpeg as a document, then 300 next-frame actions through the road of
//   an action, each fetching the active view's frame; against libavformat,
//   libavcodec and libswscale reading the same 300 frames to RGBA in-process.
//   Frame 150 of both is compared first.
// - stretch_growth: StretchFrameCount from 100 to 150 and from 1,000 to
//   1,500 frames of 64 x 48, with a selection key on every frame; the ratio
//   of the times per frame of the long and the short movie. The two sizes
//   are timed paired (alternating in one loop, each call alone, medians), a
//   call of the short size stretching ten fresh movies, so that both see the
//   same machine load; every movie is made outside the timing.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QApplication>

#include "actions/action.h"
#include "app/frame_ranges.h"
#include "app/movie_doc.h"
#include "app/wisp_app.h"
#include "bench_support.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/time_edit.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "model/key_track.h"
#include "views/frame_view.h"
#include "no_main_frame.h"

namespace {

using namespace mosaro;

constexpr int kFrames = 300;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::vector<std::uint8_t> Pixels(IPict* picture) {
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out());
  std::vector<std::uint8_t> out(static_cast<std::size_t>(picture->GetWidth()) * picture->GetHeight() * 4);
  for (int y = 0; y < picture->GetHeight(); ++y) {
    access->ReadRun(out.data() + static_cast<std::size_t>(y) * picture->GetWidth() * 4, 0, y, picture->GetWidth());
  }
  return out;
}

// Ours: the document opened, then a next-frame action per frame, each
// followed by the view's frame. Frame `keep` is handed back.
std::vector<std::uint8_t> StepOurs(CWispApp& app, const std::string& path, int keep) {
  std::vector<std::uint8_t> kept;
  CMovieDoc doc(app);
  if (!doc.OnOpenDocument(path)) std::abort();
  views::CFrameView view(&doc, nullptr);
  view.OnInitialUpdate();
  app.SetActiveMovieView(view.GetSite());
  IEditEngine* engine = doc.GetEngine();
  const double d = engine->GetFrameDuration();
  for (int f = 0; f < kFrames; ++f) {
    ComPtr<IPict> frame(engine->GetTimeEdit()->GetFrameAt(view.GetTime()));
    if (!frame) std::abort();
    if (f == keep) kept = Pixels(frame.get());
    view.ChangeTime(view.GetTime() + d, views::kTimeToNextFrame);
  }
  app.SetActiveMovieView(nullptr);
  return kept;
}

// The yardstick: demux, decode and convert every frame to RGBA, in its
// leanest form (known format, no probe, buffers not cleared).
std::vector<std::uint8_t> ReadTheirs(const std::string& path, int keep) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), av_find_input_format("avi"), nullptr) < 0) std::abort();
  const AVCodecParameters* par = format->streams[0]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(ctx, par);
  avcodec_open2(ctx, codec, nullptr);
  SwsContext* sws = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<std::uint8_t> kept;
  int index = 0;
  std::unique_ptr<std::uint8_t[]> rgba(new std::uint8_t[std::size_t{kWidth} * kHeight * 4]);
  auto drain = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
      std::uint8_t* dst[4] = {rgba.get(), nullptr, nullptr, nullptr};
      int stride[4] = {frame->width * 4, 0, 0, 0};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
      if (index++ == keep) kept.assign(rgba.get(), rgba.get() + std::size_t{kWidth} * kHeight * 4);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    avcodec_send_packet(ctx, packet);
    av_packet_unref(packet);
    drain();
  }
  avcodec_send_packet(ctx, nullptr);
  drain();
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  avformat_close_input(&format);
  return kept;
}

// Fresh movies for one timed call: `count` movies of `from` frames of 64 x
// 48 with a selection key on every frame, made outside the timing; each is
// stretched to half as many frames again.
class StretchPool {
 public:
  StretchPool(CWispApp& app, int from, int count) : app_(app), from_(from), count_(count) {}

  // Checks the movies the last call stretched, then makes fresh ones.
  void Prepare() {
    Clear();
    for (int n = 0; n < count_; ++n) {
      auto doc = std::make_unique<CMovieDoc>(app_);
      doc->CreateNewMovie(64, 48, from_, 1.0 / 15);
      CEditEngine* engine = doc->GetEngine();
      ComPtr<IKeyTrack> keys(CreateKeyTrack());
      IKeyTrack::Cursor cursor = 0;
      for (int i = 0; i < from_; ++i) keys->SetRectAt(cursor, engine->FrameToTime(i), {i % 64, 0, i % 64 + 1, 8});
      engine->SetSelectionExtents(keys.get(), nullptr);
      docs_.push_back(std::move(doc));
    }
    stretched_ = false;
  }
  // The timed part: every movie of the pool stretched.
  void Stretch() {
    for (const auto& doc : docs_) StretchFrameCount(doc->GetEngine(), nullptr, nullptr, from_ + from_ / 2);
    stretched_ = true;
  }
  // False once a stretch left the selection keys behind the frames.
  bool CheckStretched() {
    if (!stretched_) return ok_;
    for (const auto& doc : docs_) ok_ = ok_ && doc->GetEngine()->GetSelectionExtents()->GetKeyCount() == from_ + from_ / 2;
    stretched_ = false;
    return ok_;
  }
  // Checks, then lets the movies go (only one size's movies are open while
  // a call is timed).
  void Clear() {
    CheckStretched();
    docs_.clear();
  }

 private:
  CWispApp& app_;
  const int from_, count_;
  std::vector<std::unique_ptr<CMovieDoc>> docs_;
  bool stretched_ = false, ok_ = true;
};

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mosaro-bench-document";
  std::filesystem::create_directories(dir);
  CWispApp app;
  if (!bench::StartWithoutMainFrame(app, dir)) return 1;
  app.Preferences().show_key_color_dialog = 0;

  const std::string input = (dir / "input.avi").string();
  const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=15 -frames:v 300 "
                              "-c:v rawvideo -pix_fmt bgr24 '" + input + "'";
  if (std::system(command.c_str()) != 0) return 1;
  {
    const std::vector<std::uint8_t> ours = StepOurs(app, input, 150);
    const std::vector<std::uint8_t> theirs = ReadTheirs(input, 150);
    if (ours.empty() || ours != theirs) {
      bench::ReportMismatch("frame_step", "frame 150 differs from libavcodec's");
    } else {
      bench::PairedOptions options;
      options.min_time = 2.0;
      options.min_rounds = 10;
      const auto s = bench::TimePaired([&] { StepOurs(app, input, -1); }, [&] { ReadTheirs(input, -1); }, options);
      bench::ReportRatio("frame_step", s, 1, 1, "libavformat+libavcodec+libswscale reading the frames to RGBA");
    }
  }
  {
    // Ten stretches of 100 frames per call against one of 1,000: the same
    // frames per call, so the ratio of the medians is the ratio per frame.
    StretchPool small(app, 100, 10), large(app, 1000, 1);
    small.Prepare();
    large.Prepare();
    small.Stretch();
    large.Stretch();
    if (!small.CheckStretched() || !large.CheckStretched()) {
      bench::ReportMismatch("stretch_growth", "the keys did not follow the frames");
    } else {
      bench::PairedOptions options;
      options.min_time = 0.2;
      options.min_rounds = 15;
      const auto s = bench::TimePaired({[&] { large.Stretch(); }, [&] { small.Clear(), large.Prepare(); }},
                                       {[&] { small.Stretch(); }, [&] { large.Clear(), small.Prepare(); }}, options);
      if (!small.CheckStretched() || !large.CheckStretched()) {
        bench::ReportMismatch("stretch_growth", "the keys did not follow the frames");
      } else {
        char note[160];
        std::snprintf(note, sizeof note, "100->150 %.3gs, 1000->1500 %.3gs (paired: 10 of 100->150 per call)",
                      s.ref / 10, s.ours);
        bench::ReportPlainRatio("stretch_growth", s.ours / s.ref, note);
      }
    }
    small.Clear();
    large.Clear();
  }
  app.ExitInstance();
  std::filesystem::remove_all(dir);
  return 0;
}
