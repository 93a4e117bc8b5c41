/*
 * Checks FrameDelta from both ends: Between takes an older and a newer version of a frame, and
 * ApplyTo must turn the newer bytes back into the older ones in place. The first test does this on
 * noise rows whose two versions have different strides, the others on plain byte vectors. Besides
 * the restored bytes, the tests bound how much a delta holds and expect a MovieError when sizes
 * disagree.
 */
#include "platform/movie/frame_delta.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "platform/movie/movie_error.h"

namespace mosaro::movie {
namespace {

// Rows of `row_bytes`, `stride` apart, of noise (the padding between rows
// differs between the two versions, and must be neither read nor written).
struct Frame {
  std::size_t row_bytes, rows, stride;
  std::vector<std::uint8_t> bytes;
  Frame(std::size_t row_bytes_, std::size_t rows_, std::size_t stride_, std::uint32_t seed)
      : row_bytes(row_bytes_), rows(rows_), stride(stride_), bytes(stride_ * rows_) {
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  }
  std::uint8_t& At(std::size_t x, std::size_t y) { return bytes[y * stride + x]; }
  FrameRows Rows() const { return {bytes.data(), stride, row_bytes, rows}; }
  WritableRows Writable() { return {bytes.data(), stride, row_bytes, rows}; }
  // Each side is indexed with its own stride, so padding never counts. The other frame must have
  // at least this one's row_bytes and rows, as nothing checks the bounds.
  bool SameRows(const Frame& other) const {
    for (std::size_t y = 0; y < rows; ++y) {
      for (std::size_t x = 0; x < row_bytes; ++x) {
        if (bytes[y * stride + x] != other.bytes[y * other.stride + x]) return false;
      }
    }
    return true;
  }
};

TEST(FrameDelta, GivesTheOlderVersionBackByteForByteKeepingOnlyWhatChanged) {
  struct Case {
    const char* what;
    std::function<void(Frame&)> change;  // makes the newer version
    // Zero also marks the one case whose delta must be Empty. For the close pair, bytes 20 to 26
    // make one run of 26 - 20 + 1 = 7, unchanged bytes between them included.
    std::uint64_t most_changed;          // at most this many bytes kept as changed
  };
  const Case cases[] = {
      {"nothing changed", [](Frame&) {}, 0},
      {"one byte", [](Frame& f) { ++f.At(7, 3); }, 1},
      {"the first and the last byte", [](Frame& f) { ++f.At(0, 0), ++f.At(f.row_bytes - 1, f.rows - 1); }, 2},
      {"a 40 x 40 block of 4-byte pixels",
       [](Frame& f) {
         for (std::size_t y = 10; y < 50; ++y)
           for (std::size_t x = 80; x < 240; ++x) f.At(x, y) = static_cast<std::uint8_t>(f.At(x, y) ^ 0x5A);
       },
       40 * 160},
      {"two changes a few bytes apart are one run", [](Frame& f) { ++f.At(20, 5), ++f.At(26, 5); }, 7},
      {"every byte", [](Frame& f) { for (auto& b : f.bytes) b = static_cast<std::uint8_t>(~b); }, 64ull * 1024 * 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Frame older(64 * 1024 / 64, 60, 1100, 1);
    Frame newer(64 * 1024 / 64, 60, 1040, 1);
    // Equal seeds do not make equal rows, because strides of 1100 and 1040 put the noise at
    // different places; the visible 1024 bytes of each row are therefore copied before the change
    // is made.
    for (std::size_t y = 0; y < older.rows; ++y)
      for (std::size_t x = 0; x < older.row_bytes; ++x) newer.At(x, y) = older.bytes[y * older.stride + x];
    c.change(newer);
    const FrameDelta delta = FrameDelta::Between(older.Rows(), newer.Rows());
    EXPECT_LE(delta.ChangedBytes(), c.most_changed);
    EXPECT_EQ(delta.Empty(), c.most_changed == 0);
    Frame restored = newer;
    // Bytes 1024 to 1039 are the padding after the first row at stride 1040.
    const std::vector<std::uint8_t> padding(restored.bytes.begin() + 1024, restored.bytes.begin() + 1040);
    delta.ApplyTo(restored.Writable());
    EXPECT_TRUE(restored.SameRows(older));
    EXPECT_EQ(std::vector<std::uint8_t>(restored.bytes.begin() + 1024, restored.bytes.begin() + 1040), padding)
        << "the padding after a row is left alone";
  }
}

TEST(FrameDelta, WhatCompressesIsKeptCompressed) {
  // A flat colour painted over: the old bytes under it are one value.
  std::vector<std::uint8_t> older(1920 * 4 * 100, 0x33), newer = older;
  for (std::size_t y = 20; y < 80; ++y)
    for (std::size_t x = 400; x < 1200; ++x) newer[y * 1920 * 4 + x] = 0xC0;
  const FrameDelta delta = FrameDelta::Between(older, newer);
  EXPECT_TRUE(delta.Compressed());
  // Here x counts bytes: 60 rows of 800 give 48000 changed bytes, with the long unchanged gaps
  // between rows left out. The held size must then stay below 2400.
  EXPECT_EQ(delta.ChangedBytes(), 60u * 800);
  EXPECT_LT(delta.HeldBytes(), delta.ChangedBytes() / 20);
  delta.ApplyTo(newer);
  EXPECT_EQ(newer, older);
}

TEST(FrameDelta, AFrameOfAnotherShapeIsRefusedUnchanged) {
  std::vector<std::uint8_t> older(4000, 1), newer(4000, 1);
  // The change lies past the end of the 1000-byte target used below, which must keep its nines
  // although ApplyTo throws.
  newer[3990] = 2;
  const FrameDelta delta = FrameDelta::Between(older, newer);
  std::vector<std::uint8_t> small(1000, 9);
  EXPECT_THROW(delta.ApplyTo(small), MovieError);
  EXPECT_EQ(small, std::vector<std::uint8_t>(1000, 9));
  std::vector<std::uint8_t> other(8000, 9);
  EXPECT_THROW(FrameDelta::Between(older, other), MovieError);
}

}  // namespace
}  // namespace mosaro::movie
