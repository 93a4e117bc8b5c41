// The image engine against pixman and OpenCV on generated 1920 x 1080 frames:
// OVER compositing, the box low-pass of a matte, a bilinear half-size scale
// and a seed fill through a maze. Each line runs both sides on one thread
// (NAME_1t), then ours on the band pool against the yardstick on as many
// threads over the same row bands (NAME), and for the compositing and the
// low-pass both of those after a 2 ms pause before every call (NAME_cold).
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/imaging/filters.h"
#include "platform/imaging/seed_fill.h"

namespace mosaro {
namespace {

constexpr std::int32_t kW = 1920, kH = 1080;

// A small deterministic generator (the same numbers on every run).
struct Lcg {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// Premultiplied RGBA with alpha varying over the frame.
VXIMG Frame(std::uint32_t seed) {
  VXIMG img({kW, kH}, CSRGB, kVxRgba);
  Lcg rng{seed};
  for (std::int32_t y = 0; y < kH; ++y) {
    std::uint8_t* row = img.MutableRow(y);
    for (std::int32_t x = 0; x < kW; ++x) {
      std::uint32_t a = (rng.Next() & 0xFF) | ((x * 7 + y) & 0x40 ? 0xC0 : 0);
      a &= 0xFF;
      for (int c = 0; c < 3; ++c) row[4 * x + c] = static_cast<std::uint8_t>((rng.Next() & 0xFF) * a / 255);
      row[4 * x + 3] = static_cast<std::uint8_t>(a);
    }
  }
  return img;
}

VXIMG Matte() {
  VXIMG img({kW, kH}, CSGRAY, kVxGray);
  Lcg rng{7};
  for (std::int32_t y = 0; y < kH; ++y) {
    std::uint8_t* row = img.MutableRow(y);
    for (std::int32_t x = 0; x < kW; ++x)
      row[x] = static_cast<std::uint8_t>(((x / 37 + y / 29) & 1 ? 230 : 20) + (rng.Next() & 15));
  }
  return img;
}

// A perfect maze of 3-pixel corridors and 1-pixel walls (grey 200 and 40),
// carved by a depth-first walk from the centre cell.
VXIMG Maze() {
  constexpr std::int32_t kCw = kW / 4, kCh = kH / 4;
  VXIMG img({kW, kH}, CSGRAY, kVxGray);
  for (std::int32_t y = 0; y < kH; ++y) std::memset(img.MutableRow(y), 40, kW);
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(kCw * kCh), 0);
  std::vector<std::int32_t> stack = {(kCh / 2) * kCw + kCw / 2};
  seen[static_cast<std::size_t>(stack[0])] = 1;
  Lcg rng{42};
  auto open = [&](std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h) {
    for (std::int32_t y = y0; y < y0 + h; ++y) std::memset(img.MutableRow(y) + x0, 200, static_cast<std::size_t>(w));
  };
  while (!stack.empty()) {
    std::int32_t cell = stack.back(), cx = cell % kCw, cy = cell / kCw;
    open(4 * cx + 1, 4 * cy + 1, 3, 3);
    std::int32_t options[4], n = 0;
    const std::int32_t dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
    for (int d = 0; d < 4; ++d) {
      std::int32_t nx = cx + dx[d], ny = cy + dy[d];
      if (nx >= 0 && ny >= 0 && nx < kCw && ny < kCh && !seen[static_cast<std::size_t>(ny * kCw + nx)]) options[n++] = d;
    }
    if (n == 0) {
      stack.pop_back();
      continue;
    }
    int d = options[rng.Next() % static_cast<std::uint32_t>(n)];
    std::int32_t nx = cx + dx[d], ny = cy + dy[d];
    // Knock the wall between the two cells down.
    open(4 * std::min(cx, nx) + 1, 4 * std::min(cy, ny) + 1, dx[d] ? 7 : 3, dy[d] ? 7 : 3);
    seen[static_cast<std::size_t>(ny * kCw + nx)] = 1;
    stack.push_back(ny * kCw + nx);
  }
  return img;
}

pixman_image_t* Wrap(const VXIMG& img, pixman_format_code_t format) {
  return pixman_image_create_bits(format, img.GetSize().x, img.GetSize().y,
                                  reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(img.Row(0))),
                                  static_cast<int>(img.Stride()));
}

// The largest difference between two images of one size and type.
int MaxDifference(const VXIMG& a, const std::uint8_t* b, std::ptrdiff_t b_stride) {
  int worst = 0;
  std::int32_t bytes = a.GetPixelType().PackedRowBytes(a.GetSize().x);
  for (std::int32_t y = 0; y < a.GetSize().y; ++y)
    for (std::int32_t i = 0; i < bytes; ++i) worst = std::max(worst, std::abs(a.Row(y)[i] - b[y * b_stride + i]));
  return worst;
}

// How a line runs: both sides on one thread; ours on the pool against the
// yardstick on the same threads and the same row bands; or that, cold.
enum class Mode { kOneThread, kPooled, kCold };
constexpr Mode kModes[] = {Mode::kOneThread, Mode::kPooled, Mode::kCold};
const char* Suffix(Mode m) { return m == Mode::kOneThread ? "_1t" : m == Mode::kPooled ? "" : "_cold"; }

// The pool's size this run was started with (MOSARO_THREADS or the default).
int g_pool_threads = 1;

int Threads(Mode m) { return m == Mode::kOneThread ? 1 : g_pool_threads; }

// Sets both sides' threads for a line.
void Prepare(Mode m) {
  VxSetThreadCount(Threads(m));
  cv::setNumThreads(Threads(m));
}

using Band = std::pair<std::int32_t, std::int32_t>;

// The row bands the pool cuts `rows` rows of that many bytes into.
std::vector<Band> PoolBands(std::int32_t rows, std::int64_t bytes_per_row) {
  std::vector<Band> bands;
  std::mutex m;
  VxForBands(rows, bytes_per_row, true, [&](std::int32_t first, std::int32_t n) {
    std::lock_guard<std::mutex> lock(m);
    bands.emplace_back(first, n);
  });
  std::sort(bands.begin(), bands.end());
  return bands;
}

// body(first, count) over the bands on OpenCV's threads.
void OnOpenCvThreads(const std::vector<Band>& bands, const std::function<void(std::int32_t, std::int32_t)>& body) {
  cv::parallel_for_(
      cv::Range(0, static_cast<int>(bands.size())),
      [&](const cv::Range& r) {
        for (int i = r.start; i < r.end; ++i) body(bands[static_cast<std::size_t>(i)].first, bands[static_cast<std::size_t>(i)].second);
      },
      static_cast<double>(bands.size()));
}

// Runs both sides once, checks the results (an empty text when they agree),
// then times them paired. ref_threads: the threads the yardstick really
// runs on, when that is fewer than the line gives it.
void Compare(const std::string& name, Mode mode, const std::function<void()>& ours, const std::function<void()>& ref,
             const std::function<std::string()>& check, const std::string& yardstick, int ref_threads = 0) {
  ours();
  ref();
  if (std::string why = check(); !why.empty()) {
    bench::ReportMismatch(name + Suffix(mode), why);
    return;
  }
  bench::PairedOptions options;
  if (mode == Mode::kCold) options.gap = std::chrono::milliseconds(2);
  const bench::PairedSeconds s = bench::TimePaired(ours, ref, options);
  bench::ReportRatio(name + Suffix(mode), s, Threads(mode), ref_threads > 0 ? ref_threads : Threads(mode), yardstick);
}

std::string Differs(int d, int tolerance = 0) {
  return d > tolerance ? "differs by " + std::to_string(d) + (tolerance ? " (tolerance " + std::to_string(tolerance) + ")" : "")
                       : std::string();
}

// The yardstick's threads in words.
std::string Where(Mode m, bool ours_pool) {
  if (m == Mode::kOneThread) return "one thread";
  if (m == Mode::kPooled && ours_pool) return "the same bands on our pool";
  return "the same bands on OpenCV's parallel_for_ threads";
}

void CompositeOver() {
  const VXIMG src = Frame(1), dst = Frame(2);
  VXIMG ours({kW, kH}, CSRGB, kVxRgba);
  VXIMG ref_dst = dst;
  ref_dst.Detach();
  pixman_image_t* ps = Wrap(src, PIXMAN_a8b8g8r8);
  pixman_image_t* pd = Wrap(ref_dst, PIXMAN_a8b8g8r8);
  auto over = [&](std::int32_t first, std::int32_t n) {
    pixman_image_composite32(PIXMAN_OP_OVER, ps, nullptr, pd, 0, first, 0, 0, 0, first, kW, n);
  };
  for (Mode mode : kModes) {
    Prepare(mode);
    const std::vector<Band> bands = PoolBands(kH, 4 * kW);
    auto run_ref = [&] {
      if (mode == Mode::kOneThread)
        over(0, kH);
      else if (mode == Mode::kPooled)
        VxForBands(kH, 4 * kW, true, over);
      else
        OnOpenCvThreads(bands, over);
    };
    // pixman composites in place: the check starts from the first frame.
    auto check = [&] {
      for (std::int32_t y = 0; y < kH; ++y) std::memcpy(ref_dst.MutableRow(y), dst.Row(y), 4 * kW);
      run_ref();
      return Differs(MaxDifference(ours, ref_dst.Row(0), ref_dst.Stride()));
    };
    Compare("composite_over", mode, [&] { ours = NEWVXFALPHACOMPOSITE(0, NEWVXFREAD(src), NEWVXFREAD(dst)); }, run_ref,
            check, "pixman OVER, " + Where(mode, true));
  }
  pixman_image_unref(ps);
  pixman_image_unref(pd);
}

void LowPass() {
  const VXIMG matte = Matte();
  VXIMG ours({kW, kH}, CSGRAY, kVxGray);
  cv::Mat in(kH, kW, CV_8UC1, const_cast<std::uint8_t*>(matte.Row(0)), static_cast<std::size_t>(matte.Stride()));
  cv::Mat out(kH, kW, CV_8UC1);
  // On a band of rows OpenCV reads the rows around it from the whole image.
  auto blur = [&](std::int32_t first, std::int32_t n) {
    cv::Mat band_out = out.rowRange(first, first + n);
    cv::blur(in.rowRange(first, first + n), band_out, cv::Size(21, 21), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  };
  for (Mode mode : kModes) {
    Prepare(mode);
    const std::vector<Band> bands = PoolBands(kH, kW);
    auto run_ref = [&] {
      if (mode == Mode::kOneThread)
        blur(0, kH);
      else
        OnOpenCvThreads(bands, blur);
    };
    auto check = [&] { return Differs(MaxDifference(ours, out.ptr(0), static_cast<std::ptrdiff_t>(out.step))); };
    Compare("lowpass_r10", mode, [&] { ours = NEWVXFLOWPASS(NEWVXFREAD(matte), kVxLowPassBox, 20); }, run_ref, check,
            "OpenCV cv::blur 21x21 replicate, " + Where(mode, false));
  }
}

void ScaleHalf() {
  const VXIMG src = Frame(3);
  VXIMG ours({kW / 2, kH / 2}, CSRGB, kVxRgba);
  VXIMG ref({kW / 2, kH / 2}, CSRGB, kVxRgba);
  ref.Detach();
  pixman_image_t* ps = Wrap(src, PIXMAN_a8b8g8r8);
  pixman_image_t* pd = Wrap(ref, PIXMAN_a8b8g8r8);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(2.0), pixman_double_to_fixed(2.0));
  pixman_image_set_transform(ps, &t);
  pixman_image_set_filter(ps, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  auto scale = [&](std::int32_t first, std::int32_t n) {
    pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, first, 0, 0, 0, first, kW / 2, n);
  };
  for (Mode mode : {Mode::kOneThread, Mode::kPooled}) {
    Prepare(mode);
    auto run_ref = [&] {
      if (mode == Mode::kOneThread)
        scale(0, kH / 2);
      else
        VxForBands(kH / 2, 4 * (kW / 2), true, scale);
    };
    auto check = [&] { return Differs(MaxDifference(ours, ref.Row(0), ref.Stride()), 1); };
    Compare("scale_half", mode, [&] { ours = NEWVXFSCALE(NEWVXFREAD(src), 0.5, 0.5, 2); }, run_ref, check,
            "pixman bilinear, tolerance +-1, " + Where(mode, true));
  }
  pixman_image_unref(ps);
  pixman_image_unref(pd);
}

void SeedFill() {
  const VXIMG maze = Maze();
  const VXPOINT centre{kW / 2 - 2, kH / 2 - 2};
  const std::uint8_t value = maze.Row(centre.y)[centre.x];
  VXIMG ours;
  cv::Mat grey(kH, kW, CV_8UC1, const_cast<std::uint8_t*>(maze.Row(0)), static_cast<std::size_t>(maze.Stride()));
  cv::Mat mask(kH + 2, kW + 2, CV_8UC1);
  for (Mode mode : {Mode::kOneThread, Mode::kPooled}) {
    Prepare(mode);
    const std::vector<Band> bands = PoolBands(kH + 2, kW + 2);
    // floodFill has no threaded form; its mask is cleared on the threads.
    auto clear = [&](std::int32_t first, std::int32_t n) { mask.rowRange(first, first + n).setTo(0); };
    auto run_ref = [&] {
      if (mode == Mode::kOneThread)
        clear(0, kH + 2);
      else
        OnOpenCvThreads(bands, clear);
      cv::floodFill(grey, mask, cv::Point(centre.x, centre.y), cv::Scalar(0), nullptr, cv::Scalar(0), cv::Scalar(0),
                    4 | cv::FLOODFILL_MASK_ONLY | (255 << 8));
    };
    std::int64_t filled = 0;
    auto check = [&]() -> std::string {
      filled = 0;
      for (std::int32_t y = 0; y < kH; ++y)
        for (std::int32_t x = 0; x < kW; ++x) {
          bool a = (ours.Row(y)[x >> 3] >> (7 - (x & 7))) & 1, b = mask.at<std::uint8_t>(y + 1, x + 1) != 0;
          if (a != b) return "differs at " + std::to_string(x) + "," + std::to_string(y);
          filled += a;
        }
      return {};
    };
    auto run_ours = [&] { ours = VXSEEDFILL(NEWVXPIXSELGRAY(NEWVXFREAD(maze), &value, 1, 0.0, 1), &centre, 1); };
    run_ours();
    run_ref();
    check();
    Compare("seed_fill", mode, run_ours, run_ref, check,
            "OpenCV floodFill 4-connected on one thread, " + std::to_string(filled) + " pixels, its mask cleared on " +
                (mode == Mode::kOneThread ? std::string("one thread") : Where(mode, false)),
            1);
  }
}

}  // namespace
}  // namespace mosaro

// `bench_imaging [WORD]` runs only the comparisons whose name holds WORD.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  mosaro::g_pool_threads = mosaro::VxThreadCount();
  const std::pair<const char*, void (*)()> comparisons[] = {{"composite_over", mosaro::CompositeOver},
                                                            {"lowpass_r10", mosaro::LowPass},
                                                            {"scale_half", mosaro::ScaleHalf},
                                                            {"seed_fill", mosaro::SeedFill}};
  for (auto [name, run] : comparisons)
    if (std::string(name).find(only) != std::string::npos) run();
}
