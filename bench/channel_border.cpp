// The border of a selection (OutlineChannel, then GrowChannel by a disc of
// width 20) against OpenCV's dilation of the same outline by the same disc,
// on a 1920 x 1080 selection: a filled ellipse with 2 % of its pixels flipped.
#include <cstdint>
#include <cstring>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "bench_support.h"
#include "model/channel_shapes.h"
#include "platform/imaging/filter.h"
#include "platform/imaging/filters.h"

namespace mosaro {
namespace {

constexpr std::int32_t kW = 1920, kH = 1080, kWidth = 20;

VXIMG Selection() {
  VXIMG img({kW, kH}, CSGRAY, kVxGray);
  std::uint32_t state = 11;
  for (std::int32_t y = 0; y < kH; ++y) {
    std::uint8_t* row = img.MutableRow(y);
    for (std::int32_t x = 0; x < kW; ++x) {
      const double dx = (x - kW / 2) / 700.0;
      const double dy = (y - kH / 2) / 400.0;
      bool inside = dx * dx + dy * dy <= 1.0;
      state = state * 1664525u + 1013904223u;
      if ((state >> 8) % 100 < 2) inside = !inside;
      row[x] = inside ? 255 : 0;
    }
  }
  return img;
}

VXIMG Border(const VXIMG& selection) {
  VXIMG outline;
  OutlineChannel(*NEWVXFREAD(selection), &outline);
  VXIMG grown;
  GrowChannel(outline, &grown, kWidth);
  return grown;
}

// OpenCV dilates by the reflected kernel: dst(x, y) = max src(x + j - ax,
// y + i - ay); stamping K at offset o gives src(x - s - o, y - r - o), so the
// kernel is turned half round and the anchor is b - 1 + o.
cv::Mat OpenCvKernel() {
  const VXIMG disc = MakeDiscKernel(kWidth);
  cv::Mat kernel(kWidth, kWidth, CV_8U);
  for (int r = 0; r < kWidth; ++r) {
    for (int s = 0; s < kWidth; ++s) kernel.at<std::uint8_t>(kWidth - 1 - r, kWidth - 1 - s) = disc.Row(r)[s] ? 1 : 0;
  }
  return kernel;
}

int Run() {
  const VXIMG selection = Selection();
  VXIMG outline;
  OutlineChannel(*NEWVXFREAD(selection), &outline);
  cv::Mat source(kH, kW, CV_8U);
  for (int y = 0; y < kH; ++y) std::memcpy(source.ptr(y), outline.Row(y), kW);
  const cv::Mat kernel = OpenCvKernel();
  const int anchor = kWidth - 1 - kWidth / 2;

  // OutlineChannel and GrowChannel run on the calling thread; cv::dilate
  // cuts its rows into stripes on its own threads.
  const int pool = VxThreadCount();
  bench::ReportNote("channel_border lines: ours runs on one thread in both; cv::dilate on one thread in "
                    "channel_border_1t and on " +
                    std::to_string(pool) + " in channel_border");
  int failures = 0;
  for (int threads : {1, pool}) {
    cv::setNumThreads(threads);
    const std::string name = threads == 1 ? "channel_border_1t" : "channel_border";
    const VXIMG ours = Border(selection);
    cv::Mat reference;
    cv::dilate(source, reference, kernel, cv::Point(anchor, anchor));
    int differs = -1;
    for (int y = 0; y < kH && differs < 0; ++y)
      if (std::memcmp(ours.Row(y), reference.ptr(y), kW) != 0) differs = y;
    if (differs >= 0) {
      bench::ReportMismatch(name, "row " + std::to_string(differs) + " differs");
      ++failures;
      continue;
    }
    const bench::PairedSeconds s = bench::TimePaired([&] { VXIMG result = Border(selection); },
                                                     [&] {
                                                       cv::Mat result;
                                                       cv::dilate(source, result, kernel, cv::Point(anchor, anchor));
                                                     });
    bench::ReportRatio(name, s, 1, threads, "OpenCV cv::dilate, its stripes on OpenCV's threads");
  }
  return failures ? 1 : 0;
}

}  // namespace
}  // namespace mosaro

int main() { return mosaro::Run(); }
