#pragma once
// An older version of a frame kept as what differs from the version after
// it: the runs of bytes that differ, each inside one row (runs a few equal
// bytes apart are joined), with their places, compressed with zstd when that
// makes them smaller. Written over the newer version's bytes it gives the
// older version's bytes back, exactly.
//
// A stroke over a large frame thus keeps its own few thousand bytes rather
// than the frame: a history of many steps on one frame costs what the steps
// changed.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mosaro::movie {

// Rows of bytes, `stride` apart, each `row_bytes` long.
struct FrameRows {
  const std::uint8_t* first = nullptr;
  std::size_t stride = 0;
  std::size_t row_bytes = 0;
  std::size_t rows = 0;
};

struct WritableRows {
  std::uint8_t* first = nullptr;
  std::size_t stride = 0;
  std::size_t row_bytes = 0;
  std::size_t rows = 0;
};

class FrameDelta {
 public:
  FrameDelta() = default;
  // What `older` holds where it differs from `newer` (the same row size and
  // count).
  static FrameDelta Between(const FrameRows& older, const FrameRows& newer);
  // The same for two buffers of one size, as one row.
  static FrameDelta Between(std::span<const std::uint8_t> older, std::span<const std::uint8_t> newer);

  // Writes the older bytes into the newer version (the same shape as the
  // two compared). MovieError when the kept bytes do not fit it.
  void ApplyTo(const WritableRows& frame) const;
  void ApplyTo(std::span<std::uint8_t> frame) const;

  // The bytes held.
  std::size_t HeldBytes() const { return kept_.size(); }
  // The bytes of the older version that differ (or lie between differing
  // bytes of one run).
  std::uint64_t ChangedBytes() const { return changed_; }
  bool Empty() const { return changed_ == 0; }
  bool Compressed() const { return raw_size_ != 0; }

 private:
  std::vector<std::uint8_t> Runs() const;

  std::vector<std::uint8_t> kept_;
  // The size of the runs before compression; 0 when kept_ is not compressed.
  std::uint64_t raw_size_ = 0;
  std::uint64_t changed_ = 0;
};

}  // namespace mosaro::movie
