// The selection builder on a 1920 x 1080 frame of a real movie, each result
// written into the selection layer:
//   wand_select     a wand click (tolerance 10 %, connected, RGB) on a
//                   fixed-seed noisy gradient, against OpenCV cv::floodFill
//                   (4-connected, fixed range 26 per channel, mask only) from
//                   the same seed; the selected pixels must be the filled ones;
//   feather_select  a 1200 x 800 marquee with feather 20, against cv::blur
//                   41 x 41 (edge replicated) of the same padded mask, cv::LUT
//                   with the inward table and cv::min with the hard mask; the
//                   bytes must be equal.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_support.h"
#include "engine_movie.h"
#include "platform/imaging/filter.h"
#include "shapes/selection_shapers.h"

namespace mosaro {
namespace {

constexpr std::int32_t kW = 1920, kH = 1080;
constexpr IntPoint kSeed{960, 540};

// A gradient with noise of +-8 in each channel, the same for both sides.
cv::Mat Gradient() {
  cv::Mat image(kH, kW, CV_8UC3);
  std::uint32_t state = 12345u;
  for (int y = 0; y < kH; ++y) {
    auto* row = image.ptr<std::uint8_t>(y);
    for (int x = 0; x < kW; ++x) {
      const int base[3] = {x * 255 / kW, y * 255 / kH, 128};
      for (int c = 0; c < 3; ++c)
        row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(base[c] + static_cast<int>(bench::NextRandom(state) % 17) - 8, 0, 255));
    }
  }
  return image;
}

// A one-frame movie in an engine, a host with the tool settings.
struct Editor : bench::EngineMovie {
  Editor() : EngineMovie(kW, kH, 1, 0.1) {}
  std::vector<std::uint8_t> Selected() {
    ComPtr<IPict> picture;
    movie->GetFramePicture(kChannelSelection, 0.0, nullptr, picture.Out(), nullptr);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kW) * kH);
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out());
    for (int y = 0; y < kH; ++y) access->ReadRun(bytes.data() + static_cast<std::size_t>(y) * kW, 0, y, kW);
    return bytes;
  }
};

void WandSelect() {
  Editor editor;
  const cv::Mat gradient = Gradient();
  editor.image->PutFrame(bench::PictureOf(gradient).get(), nullptr, 0.0, nullptr, false);
  editor.Set("wandSlip", CreateShortValue(1));
  editor.Set("wandJump", CreateShortValue(0));
  editor.Set("wandSlipTolerance", CreateDoubleValue(10.0));
  editor.Set("wandHueAlphaRGB", CreateShortValue(0));
  CPointListPtr click(CreatePointList());
  click->Append(RealPoint{double(kSeed.x), double(kSeed.y)}, 0.0, 0.0);

  cv::Mat filled(kH + 2, kW + 2, CV_8UC1);
  cv::Mat work = gradient.clone();
  auto ours = [&] { editor.CreateObject(CreateWandShaper, click.get()); };
  auto ref = [&] {
    filled.setTo(0);
    cv::floodFill(work, filled, cv::Point(kSeed.x, kSeed.y), cv::Scalar(), nullptr, cv::Scalar::all(26),
                  cv::Scalar::all(26), 4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8));
  };
  ours();
  ref();
  const std::vector<std::uint8_t> mine = editor.Selected();
  std::int64_t count = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool a = mine[static_cast<std::size_t>(y) * kW + x] != 0;
      const bool b = filled.at<std::uint8_t>(y + 1, x + 1) != 0;
      if (a != b) {
        bench::ReportMismatch("wand_select", "pixel " + std::to_string(x) + "," + std::to_string(y));
        return;
      }
      count += a;
    }
  bench::ReportNote("wand_select selects " + std::to_string(count) + " pixels");
  {
    // What writing the frame alone costs: part of ours, none of the yardstick's.
    ComPtr<IPict> frame;
    editor.movie->GetFramePicture(kChannelSelection, 0.0, nullptr, frame.Out(), nullptr);
    const double write = bench::SecondsPerCall("selection_layer_write", [&] {
      editor.selection->PutFrame(frame.get(), nullptr, 0.0, nullptr, false);
    });
    bench::ReportNote("wand_select's layer write alone: " + std::to_string(write) + " s");
  }
  const bench::PairedSeconds seconds = bench::TimePaired(ours, ref);
  bench::ReportRatio("wand_select", seconds, VxThreadCount(), 1, "OpenCV cv::floodFill, mask only");
}

void FeatherSelect() {
  Editor editor;
  constexpr int kLeft = 360, kTop = 140, kBoxW = 1200, kBoxH = 800, kF = 20;
  editor.Set("marqueeSlip", CreateShortValue(0));
  editor.Set("marqueeFeatherEdgeAmount", CreateDoubleValue(kF));
  CPointListPtr box(CreatePointList());
  const double l = kLeft, t = kTop, r = kLeft + kBoxW - 1, b = kTop + kBoxH - 1;
  for (RealPoint p : {RealPoint{l, t}, RealPoint{r, t}, RealPoint{r, b}, RealPoint{l, b}, RealPoint{l, t}})
    box->Append(p, 0.0, 0.0);

  // The hard mask is the whole box; padded by F / 2 on each side.
  const cv::Mat hard(kBoxH, kBoxW, CV_8UC1, cv::Scalar(255));
  cv::Mat padded(kBoxH + kF, kBoxW + kF, CV_8UC1, cv::Scalar(0));
  hard.copyTo(padded(cv::Rect(kF / 2, kF / 2, kBoxW, kBoxH)));
  cv::Mat table(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v)
    table.at<std::uint8_t>(v) =
        v < 128 ? 0 : static_cast<std::uint8_t>(std::trunc(255.0 * std::sqrt((v - 127) / 128.0)));
  cv::Mat blurred, mapped, result;
  auto ours = [&] { editor.CreateObject(CreateMarqueeShaper, box.get()); };
  auto ref = [&] {
    cv::blur(padded, blurred, cv::Size(2 * kF + 1, 2 * kF + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::LUT(blurred, table, mapped);
    cv::min(mapped(cv::Rect(kF / 2, kF / 2, kBoxW, kBoxH)), hard, result);
  };
  ours();
  ref();
  const std::vector<std::uint8_t> mine = editor.Selected();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= kLeft && x < kLeft + kBoxW && y >= kTop && y < kTop + kBoxH;
      const int theirs = inside ? result.at<std::uint8_t>(y - kTop, x - kLeft) : 0;
      const int got = mine[static_cast<std::size_t>(y) * kW + x];
      if (got != theirs) {
        bench::ReportMismatch("feather_select", "pixel " + std::to_string(x) + "," + std::to_string(y) + " ours " +
                                                    std::to_string(got) + " ref " + std::to_string(theirs));
        return;
      }
    }
  const bench::PairedSeconds seconds = bench::TimePaired(ours, ref);
  bench::ReportRatio("feather_select", seconds, VxThreadCount(), cv::getNumThreads(),
                     "OpenCV cv::blur 41x41 + cv::LUT + cv::min");
}

}  // namespace
}  // namespace mosaro

int main() {
  mosaro::WandSelect();
  mosaro::FeatherSelect();
  return 0;
}
