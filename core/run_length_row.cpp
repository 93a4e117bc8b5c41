/*
 * Stores a row of bytes as count and value pairs and answers lookups by walking the pairs, without
 * decoding. SetAt, Insert and Delete instead unpack the whole row into a scratch buffer, change it
 * there and hand the result to Encode, which rebuilds the pairs and the length. The scratch holds
 * one row at a time, so an edit must be done with it before another row is decoded.
 */
#include "core/run_length_row.h"

#include <algorithm>

namespace mosaro {
namespace {

constexpr std::uint8_t kEdgeRight = 2;
constexpr std::uint8_t kEdgeLeft = 8;

[[noreturn]] void ThrowOutOfRange() { throw COleException(E_INVALIDARG, "row position out of range"); }

// Shared by every row; it only grows.
std::vector<std::uint8_t>& ScratchRow() {
  static std::vector<std::uint8_t> scratch;
  return scratch;
}

}  // namespace

IRunLengthRow* CreateRunLengthRow() { return NewComObject<CRunLengthRow>(); }

// Adds up the counts until they pass i: with the runs (3, 7), (2, 0), position 4 lies in the
// second pair at offset 1. A pair of count 0 covers no position and is never the one found.
bool CRunLengthRow::FindRun(std::int32_t i, Found& found) const {
  if (i < 0) return false;
  std::int32_t start = 0;
  for (std::size_t pair = 0; pair < runs_.size(); pair += 2) {
    const std::int32_t count = runs_[pair];
    if (i < start + count) {
      found = {pair, i - start};
      return true;
    }
    start += count;
  }
  return false;
}

std::uint8_t CRunLengthRow::GetAt(std::int32_t i) const {
  Found f;
  return FindRun(i, f) ? runs_[f.pair + 1] : 0;
}

std::int32_t CRunLengthRow::GetRunRemainder(std::int32_t i) const {
  Found f;
  return FindRun(i, f) ? runs_[f.pair] - f.offset : 0;
}

// A non-zero byte at i answers true by itself. At a zero byte the runs before it decide: the last
// one with either edge bit set wins, and bit 2 is tested first, so a value of 10 gives false. Past
// the end the answer is false.
bool CRunLengthRow::ProbeBefore(std::int32_t i) const {
  Found f;
  if (!FindRun(i, f)) return false;
  if (runs_[f.pair + 1] != 0) return true;
  bool inside = false;
  for (std::size_t pair = 0; pair < f.pair; pair += 2) {
    // A pair of count 0 stands for no byte of the row, so it must not change the answer.
    if (runs_[pair] == 0) continue;
    const std::uint8_t value = runs_[pair + 1];
    if (value & kEdgeRight) {
      inside = false;
    } else if (value & kEdgeLeft) {
      inside = true;
    }
  }
  return inside;
}

std::vector<std::uint8_t>& CRunLengthRow::Decode() const {
  std::vector<std::uint8_t>& scratch = ScratchRow();
  if (scratch.size() < static_cast<std::size_t>(length_)) scratch.resize(static_cast<std::size_t>(length_));
  auto out = scratch.begin();
  for (std::size_t pair = 0; pair < runs_.size(); pair += 2) out = std::fill_n(out, runs_[pair], runs_[pair + 1]);
  return scratch;
}

void CRunLengthRow::SetAt(std::int32_t i, std::uint8_t value) {
  if (i < 0 || i >= length_) ThrowOutOfRange();
  std::vector<std::uint8_t>& bytes = Decode();
  bytes[static_cast<std::size_t>(i)] = value;
  Encode({bytes.data(), static_cast<std::size_t>(length_)});
}

void CRunLengthRow::Insert(std::int32_t i, std::uint8_t value, std::int32_t n) {
  if (i < 0 || i > length_ || n < 0) ThrowOutOfRange();
  const auto length = static_cast<std::size_t>(length_);
  const auto at = static_cast<std::size_t>(i);
  const auto count = static_cast<std::size_t>(n);
  std::vector<std::uint8_t>& bytes = Decode();
  if (bytes.size() < length + count) bytes.resize(length + count);
  // Source and target overlap, so the tail is moved from its end; a forward copy could overwrite
  // bytes not yet moved.
  std::copy_backward(bytes.begin() + at, bytes.begin() + length, bytes.begin() + length + count);
  std::fill_n(bytes.begin() + at, count, value);
  Encode({bytes.data(), length + count});
}

void CRunLengthRow::Delete(std::int32_t i, std::int32_t n) {
  // Comparing n with length_ - i avoids an overflow in i + n. It also refuses an i past the end,
  // where the difference is negative.
  if (i < 0 || n < 0 || n > length_ - i) ThrowOutOfRange();
  const auto length = static_cast<std::size_t>(length_);
  std::vector<std::uint8_t>& bytes = Decode();
  std::copy(bytes.begin() + i + n, bytes.begin() + length, bytes.begin() + i);
  Encode({bytes.data(), length - static_cast<std::size_t>(n)});
}

// 300 bytes of 7 become (255, 7), (45, 7). 255 bytes of 7 and then one 9 become (255, 7), (0, 7),
// (1, 9), since the change of value writes the open pair even at count 0.
void CRunLengthRow::Encode(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> runs;
  if (!bytes.empty()) {
    std::uint8_t value = bytes[0];
    std::uint8_t count = 0;
    for (std::uint8_t b : bytes) {
      if (b == value) {
        if (++count == 255) {
          runs.insert(runs.end(), {count, value});
          count = 0;
        }
      } else {
        runs.insert(runs.end(), {count, value});
        value = b;
        count = 1;
      }
    }
    runs.insert(runs.end(), {count, value});
  }
  runs_ = std::move(runs);
  length_ = static_cast<std::int32_t>(bytes.size());
}

}  // namespace mosaro
