#include "platform/movie/yuv_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "platform/movie/ffmpeg_holders.h"

namespace mosaro::movie {
namespace {

// libswscale's conversion of a full-range 4:4:4 picture to 24-bit pixels at
// the same size, as the decoder asked it for before.
std::vector<std::uint8_t> Theirs(int width, int height, const std::vector<std::uint8_t>& y,
                                 const std::vector<std::uint8_t>& u, const std::vector<std::uint8_t>& v) {
  av_log_set_level(AV_LOG_ERROR);  // its note that such pictures' format is deprecated
  SwsPtr sws(sws_getContext(width, height, AV_PIX_FMT_YUVJ444P, width, height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr,
                            nullptr, nullptr));
  EXPECT_TRUE(sws);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
  const std::uint8_t* planes[4] = {y.data(), u.data(), v.data(), nullptr};
  const int strides[4] = {width, width, width, 0};
  std::uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
  const int dst_stride[4] = {3 * width, 0, 0, 0};
  sws_scale(sws.get(), planes, strides, 0, height, dst, dst_stride);
  return out;
}

// Every (Y, Cb, Cr) triple, scattered over rows 4,096 pixels wide, converts
// to the very bytes libswscale gives; converted whole rows at a time (the
// wide steps) and in runs of 15 (the pixel-by-pixel path).
TEST(FullRangeYuvRowToBgr, EveryTripleGivesLibswscalesBytes) {
  constexpr int kWidth = 4096, kHeight = 256;
  std::vector<std::uint8_t> y(kWidth * kHeight), u(y.size()), v(y.size());
  std::vector<std::uint8_t> whole(y.size() * 3), runs(y.size() * 3);
  for (std::uint32_t band = 0; band < (1u << 24) / y.size(); ++band) {
    for (std::size_t i = 0; i < y.size(); ++i) {
      // An odd multiplier permutes the 24-bit numbers: neighbours differ.
      const std::uint32_t triple = static_cast<std::uint32_t>((band * y.size() + i) * 2654435761u) & 0xFFFFFF;
      y[i] = static_cast<std::uint8_t>(triple), u[i] = static_cast<std::uint8_t>(triple >> 8);
      v[i] = static_cast<std::uint8_t>(triple >> 16);
    }
    for (std::size_t row = 0; row < y.size(); row += kWidth) {
      FullRangeYuvRowToBgr(&y[row], &u[row], &v[row], kWidth, &whole[3 * row]);
      for (std::size_t at = row; at < row + kWidth; at += 15) {
        const auto count = static_cast<std::int32_t>(std::min<std::size_t>(15, row + kWidth - at));
        FullRangeYuvRowToBgr(&y[at], &u[at], &v[at], count, &runs[3 * at]);
      }
    }
    const std::vector<std::uint8_t> theirs = Theirs(kWidth, kHeight, y, u, v);
    ASSERT_EQ(whole, theirs) << "band " << band;
    ASSERT_EQ(runs, theirs) << "band " << band;
  }
}

// Rows of any width are converted to their end and not a byte past it.
TEST(FullRangeYuvRowToBgr, RowsOfAnyWidthEndAtTheirLastPixel) {
  std::mt19937 random(5);
  for (int width : {1, 2, 15, 16, 17, 31, 32, 33, 1919}) {
    SCOPED_TRACE(width);
    std::vector<std::uint8_t> y(width), u(width), v(width);
    for (int i = 0; i < width; ++i) {
      y[i] = static_cast<std::uint8_t>(random()), u[i] = static_cast<std::uint8_t>(random());
      v[i] = static_cast<std::uint8_t>(random());
    }
    std::vector<std::uint8_t> out(3 * width + 8, 0xA5);
    FullRangeYuvRowToBgr(y.data(), u.data(), v.data(), width, out.data());
    const std::vector<std::uint8_t> theirs = Theirs(width, 1, y, u, v);
    EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), out.begin()));
    EXPECT_EQ(std::vector<std::uint8_t>(out.end() - 8, out.end()), std::vector<std::uint8_t>(8, 0xA5));
  }
}

}  // namespace
}  // namespace mosaro::movie
