// The flood fill over a segment of 30 generated 1920 x 1080 frames, end to
// end: action 2 of "Flood Fill" in time mode (the masks into a movie of the
// fill's own, cut to their bounds into a stream that becomes the engine's
// floating layer), against OpenCV per frame: cv::floodFill (4-connected,
// fixed range 26 per channel, mask only) from the same seed, cv::boundingRect
// of the mask and a copy of that part. Each frame holds a band of noisy grey
// over 60 % of its width, moved 8 pixels a frame, on noisy red; the seed
// pixel is the band's exact grey on every frame, so both sides compare with
// the same colour (tolerance 10 % = 26). The floating frames must equal the
// filled masks. flood_fill_1t runs ours with the band pool at one thread
// (each frame read, filled and written in turn on the calling thread alone),
// flood_fill with the pool as it was started; the yardstick runs on one
// thread in both.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_support.h"
#include "core/interfaces/time_edit.h"
#include "core/ui_services.h"
#include "engine_movie.h"
#include "platform/imaging/filter.h"
#include "shapes/fill_shapers.h"
#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

constexpr std::int32_t kW = 1920, kH = 1080, kFrames = 30;
constexpr double kFrame = 0.1;
constexpr IntPoint kSeed{960, 540};
constexpr std::uint8_t kGrey = 100;

std::uint8_t Noisy(int base, std::uint32_t& state) {
  return static_cast<std::uint8_t>(std::clamp(base + static_cast<int>(bench::NextRandom(state) % 17) - 8, 0, 255));
}

cv::Mat FrameImage(int frame) {
  cv::Mat image(kH, kW, CV_8UC3);
  std::uint32_t state = 777u + static_cast<std::uint32_t>(frame);
  const int left = 200 + 8 * frame, right = left + kW * 6 / 10;
  for (int y = 0; y < kH; ++y) {
    auto* row = image.ptr<std::uint8_t>(y);
    for (int x = 0; x < kW; ++x) {
      const bool band = x >= left && x < right;
      const int base[3] = {band ? kGrey : 220, band ? kGrey : 60, band ? kGrey : 30};
      for (int c = 0; c < 3; ++c) row[3 * x + c] = Noisy(base[c], state);
    }
  }
  auto* seed = image.ptr<std::uint8_t>(kSeed.y) + 3 * kSeed.x;
  seed[0] = seed[1] = seed[2] = kGrey;
  return image;
}

// A 30-frame movie in an engine in time mode over all of it, a host with
// the fill's settings; the scripted windows answer its progress window.
struct Editor {
  Editor() {
    movie.engine->SetTimeMode(kTimeMode, nullptr);
    movie.engine->SetSegmentStart(0.0, nullptr);
    movie.engine->SetSegmentEnd((kFrames - 1) * kFrame, nullptr);
    movie.Set("floodFillSlip", CreateShortValue(1));
    movie.Set("floodFillJump", CreateShortValue(0));
    movie.Set("floodFillSlipTolerance", CreateDoubleValue(10.0));
    movie.Set("floodFillHueAlphaRGB", CreateShortValue(0));
  }
  void Fill(IPointList* points) {
    movie.CreateObject(CreateFloodFillShaper, points);
    movie.document->SetPendingProgressText(-1, -1);
  }

  test::ScriptedUi ui;
  ScopedUi scoped_ui{&ui};
  bench::EngineMovie movie{kW, kH, kFrames, kFrame};
};

void FloodFill() {
  Editor editor;
  std::vector<cv::Mat> frames;
  for (int i = 0; i < kFrames; ++i) {
    frames.push_back(FrameImage(i));
    editor.movie.image->PutFrame(bench::PictureOf(frames.back()).get(), nullptr, i * kFrame, nullptr, false);
  }
  CPointListPtr click(CreatePointList());
  click->Append(RealPoint{double(kSeed.x), double(kSeed.y)}, 0.0, 0.0);

  std::vector<cv::Mat> filled(kFrames), cut(kFrames);
  std::vector<cv::Rect> rects(kFrames);
  for (cv::Mat& m : filled) m.create(kH + 2, kW + 2, CV_8UC1);
  auto ours = [&] { editor.Fill(click.get()); };
  auto ref = [&] {
    for (int i = 0; i < kFrames; ++i) {
      filled[i].setTo(0);
      cv::floodFill(frames[i], filled[i], cv::Point(kSeed.x, kSeed.y), cv::Scalar(), nullptr, cv::Scalar::all(26),
                    cv::Scalar::all(26), 4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8));
      const cv::Mat inner = filled[i](cv::Rect(1, 1, kW, kH));
      rects[i] = cv::boundingRect(inner);
      cut[i] = inner(rects[i]).clone();
    }
  };
  ours();
  ref();

  // The floating frames are the masks cut to their union.
  IAviLayer* floating = editor.movie.engine->GetFloatingLayer();
  if (!floating) {
    bench::ReportMismatch("flood_fill", "no floating layer");
    return;
  }
  cv::Rect all = rects[0];
  for (const cv::Rect& r : rects) all |= r;
  if (floating->GetWidth() != all.width || floating->GetHeight() != all.height) {
    bench::ReportMismatch("flood_fill", "floating size " + std::to_string(floating->GetWidth()) + "x" +
                                            std::to_string(floating->GetHeight()));
    return;
  }
  std::int64_t count = 0;
  for (int i = 0; i < kFrames; ++i) {
    ComPtr<IPict> picture(floating->GetFrameReader()->GetFrameAt(i * kFrame));
    ComPtr<IPictAccess> access;
    if (!picture || picture->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out()) != S_OK) {
      bench::ReportMismatch("flood_fill", "no floating frame " + std::to_string(i));
      return;
    }
    const cv::Mat inner = filled[i](cv::Rect(1, 1, kW, kH));
    for (int y = 0; y < all.height; ++y)
      for (int x = 0; x < all.width; ++x) {
        const bool a = *access->GetPixelPointer(x, y) != 0;
        const bool b = inner.at<std::uint8_t>(all.y + y, all.x + x) != 0;
        if (a != b) {
          bench::ReportMismatch("flood_fill", "frame " + std::to_string(i) + " pixel " + std::to_string(all.x + x) +
                                                  "," + std::to_string(all.y + y));
          return;
        }
        count += a;
      }
  }
  bench::ReportNote("flood_fill fills " + std::to_string(count / kFrames) + " pixels a frame");
  bench::PairedOptions options;
  options.min_rounds = 5;
  const int pool = VxThreadCount();
  // A pool of one thread gives the one line.
  for (const int threads : pool == 1 ? std::vector<int>{1} : std::vector<int>{1, pool}) {
    VxSetThreadCount(threads);
    const bench::PairedSeconds seconds = bench::TimePaired(ours, ref, options);
    bench::ReportRatio(threads == 1 ? "flood_fill_1t" : "flood_fill", seconds, threads, 1,
                       "OpenCV cv::floodFill + cv::boundingRect + copy per frame");
  }
  VxSetThreadCount(pool);
}

}  // namespace
}  // namespace mosaro

int main() {
  mosaro::FloodFill();
  return 0;
}
