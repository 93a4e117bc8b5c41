// The image engine against pixman and OpenCV on generated 1920 x 1080 frames:
// OVER compositing, the box low-pass of a matte, a bilinear half-size scale
// and a seed fill through a maze.
#include <pixman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

void CompositeOver() {
  VXIMG src = Frame(1), dst = Frame(2);
  VXIMG ours({kW, kH}, CSRGB, kVxRgba);
  auto run_ours = [&] { ours = NEWVXFALPHACOMPOSITE(0, NEWVXFREAD(src), NEWVXFREAD(dst)); };
  VXIMG ref_dst = dst;
  ref_dst.Detach();
  pixman_image_t* ps = Wrap(src, PIXMAN_a8b8g8r8);
  pixman_image_t* pd = Wrap(ref_dst, PIXMAN_a8b8g8r8);
  run_ours();
  ref_dst.MutableRow(0);
  pixman_image_composite32(PIXMAN_OP_OVER, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, kW, kH);
  if (int d = MaxDifference(ours, ref_dst.Row(0), ref_dst.Stride()); d != 0) {
    bench::ReportMismatch("composite_over", "differs by " + std::to_string(d));
  } else {
    double t_ours = bench::SecondsPerCall("ours", run_ours);
    double t_ref = bench::SecondsPerCall("pixman", [&] {
      pixman_image_composite32(PIXMAN_OP_OVER, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, kW, kH);
    });
    bench::ReportRatio("composite_over", t_ours, t_ref, "pixman OVER");
  }
  pixman_image_unref(ps);
  pixman_image_unref(pd);
}

void LowPass() {
  VXIMG matte = Matte();
  VXIMG ours({kW, kH}, CSGRAY, kVxGray);
  auto run_ours = [&] { ours = NEWVXFLOWPASS(NEWVXFREAD(matte), kVxLowPassBox, 20); };
  cv::Mat in(kH, kW, CV_8UC1, const_cast<std::uint8_t*>(matte.Row(0)), static_cast<std::size_t>(matte.Stride()));
  cv::Mat out;
  auto run_ref = [&] { cv::blur(in, out, cv::Size(21, 21), cv::Point(-1, -1), cv::BORDER_REPLICATE); };
  run_ours();
  run_ref();
  if (int d = MaxDifference(ours, out.ptr(0), static_cast<std::ptrdiff_t>(out.step)); d != 0) {
    bench::ReportMismatch("lowpass_r10", "differs by " + std::to_string(d));
    return;
  }
  double t_ours = bench::SecondsPerCall("ours", run_ours);
  double t_ref = bench::SecondsPerCall("opencv", run_ref);
  bench::ReportRatio("lowpass_r10", t_ours, t_ref, "OpenCV cv::blur 21x21 replicate");
}

void ScaleHalf() {
  VXIMG src = Frame(3);
  VXIMG ours({kW / 2, kH / 2}, CSRGB, kVxRgba);
  auto run_ours = [&] { ours = NEWVXFSCALE(NEWVXFREAD(src), 0.5, 0.5, 2); };
  VXIMG ref({kW / 2, kH / 2}, CSRGB, kVxRgba);
  ref.Detach();
  pixman_image_t* ps = Wrap(src, PIXMAN_a8b8g8r8);
  pixman_image_t* pd = Wrap(ref, PIXMAN_a8b8g8r8);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(2.0), pixman_double_to_fixed(2.0));
  pixman_image_set_transform(ps, &t);
  pixman_image_set_filter(ps, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  auto run_ref = [&] { pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, kW / 2, kH / 2); };
  run_ours();
  run_ref();
  if (int d = MaxDifference(ours, ref.Row(0), ref.Stride()); d > 1) {
    bench::ReportMismatch("scale_half", "differs by " + std::to_string(d) + " (tolerance 1)");
  } else {
    double t_ours = bench::SecondsPerCall("ours", run_ours);
    double t_ref = bench::SecondsPerCall("pixman", run_ref);
    bench::ReportRatio("scale_half", t_ours, t_ref, "pixman bilinear, tolerance +-1");
  }
  pixman_image_unref(ps);
  pixman_image_unref(pd);
}

void SeedFill() {
  VXIMG maze = Maze();
  VXPOINT centre{kW / 2 - 2, kH / 2 - 2};
  std::uint8_t value = maze.Row(centre.y)[centre.x];
  VXIMG ours;
  auto run_ours = [&] { ours = VXSEEDFILL(NEWVXPIXSELGRAY(NEWVXFREAD(maze), &value, 1, 0.0, 1), &centre, 1); };
  cv::Mat grey(kH, kW, CV_8UC1, const_cast<std::uint8_t*>(maze.Row(0)), static_cast<std::size_t>(maze.Stride()));
  cv::Mat mask(kH + 2, kW + 2, CV_8UC1);
  auto run_ref = [&] {
    mask.setTo(0);
    cv::floodFill(grey, mask, cv::Point(centre.x, centre.y), cv::Scalar(0), nullptr, cv::Scalar(0), cv::Scalar(0),
                  4 | cv::FLOODFILL_MASK_ONLY | (255 << 8));
  };
  run_ours();
  run_ref();
  std::int64_t filled = 0;
  for (std::int32_t y = 0; y < kH; ++y)
    for (std::int32_t x = 0; x < kW; ++x) {
      bool a = (ours.Row(y)[x >> 3] >> (7 - (x & 7))) & 1, b = mask.at<std::uint8_t>(y + 1, x + 1) != 0;
      if (a != b) {
        bench::ReportMismatch("seed_fill", "differs at " + std::to_string(x) + "," + std::to_string(y));
        return;
      }
      filled += a;
    }
  double t_ours = bench::SecondsPerCall("ours", run_ours);
  double t_ref = bench::SecondsPerCall("opencv", run_ref);
  bench::ReportRatio("seed_fill", t_ours, t_ref, "OpenCV floodFill 4-connected, " + std::to_string(filled) + " pixels");
}

}  // namespace
}  // namespace mosaro

int main() {
  mosaro::CompositeOver();
  mosaro::LowPass();
  mosaro::ScaleHalf();
  mosaro::SeedFill();
}
