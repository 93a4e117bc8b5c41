/*
 * Between walks both versions row by row and writes each differing run as the gap since the last
 * run's end, a length and the older bytes; the stream is then packed if that pays. ApplyTo unpacks
 * it and follows the same numbers forward. Positions count row bytes only, without the padding of
 * the stride, so the frame written to may have another stride than those compared.
 */
#include "platform/movie/frame_delta.h"

#include <zstd.h>

#include <cstring>

#include "platform/movie/movie_error.h"

namespace mosaro::movie {
namespace {

// Equal bytes between two differing ones that still join them into one run:
// a run's header costs about as much.
constexpr std::size_t kJoin = 8;
// Runs shorter than this are kept as they are: compressing them gains nothing.
constexpr std::size_t kCompressFrom = 256;
// Step in which equal stretches are skipped; it affects speed, not which runs are found.
constexpr std::size_t kBlock = 32;

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes 0xAC 0x02, and
// numbers below 128 take one byte.
void PutNumber(std::vector<std::uint8_t>& out, std::uint64_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(n | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(n));
}

// Moves at past the number read. Throws if the bytes run out or a tenth byte still says that more
// follow.
std::uint64_t GetNumber(const std::vector<std::uint8_t>& in, std::size_t& at) {
  std::uint64_t n = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= in.size()) break;
    const std::uint8_t b = in[at++];
    n |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return n;
  }
  throw MovieError(kErrorBadRange, "An undo record of a frame is damaged.");
}

struct Writer {
  std::vector<std::uint8_t> runs;
  std::uint64_t end = 0;  // where the last run ended, counted over the rows
  std::uint64_t changed = 0;

  // Runs must come in rising order, since the gap is unsigned: after a run ending at 10, one of 3
  // bytes at 15 is stored as 5, 3 and its bytes, and end becomes 18.
  void Add(std::uint64_t at, const std::uint8_t* bytes, std::size_t length) {
    PutNumber(runs, at - end);
    PutNumber(runs, length);
    runs.insert(runs.end(), bytes, bytes + length);
    end = at + length;
    changed += length;
  }
};

// The runs of one row where older differs from newer.
void CompareRow(const std::uint8_t* older, const std::uint8_t* newer, std::size_t length, std::uint64_t base,
                Writer& out) {
  std::size_t x = 0;
  while (x < length) {
    while (x + kBlock <= length && std::memcmp(older + x, newer + x, kBlock) == 0) x += kBlock;
    while (x < length && older[x] == newer[x]) ++x;
    if (x >= length) break;
    const std::size_t start = x;
    std::size_t last = x;
    // Looks past last for another difference to join: with differing bytes at 10 and 18 the run
    // goes on; with 10 and 19 it ends at 10 and the next begins at 19.
    for (++x; x < length && x - last <= kJoin; ++x) {
      if (older[x] != newer[x]) last = x;
    }
    out.Add(base + start, older + start, last + 1 - start);
    x = last + 1;
  }
}

}  // namespace

FrameDelta FrameDelta::Between(const FrameRows& older, const FrameRows& newer) {
  if (older.row_bytes != newer.row_bytes || older.rows != newer.rows) {
    throw MovieError(kErrorBadRange, "Two versions of a frame differ in shape.");
  }
  Writer writer;
  for (std::size_t y = 0; y < older.rows; ++y) {
    CompareRow(older.first + y * older.stride, newer.first + y * newer.stride, older.row_bytes,
               static_cast<std::uint64_t>(y) * older.row_bytes, writer);
  }
  FrameDelta delta;
  delta.changed_ = writer.changed;
  if (writer.runs.size() >= kCompressFrom) {
    std::vector<std::uint8_t> packed(ZSTD_compressBound(writer.runs.size()));
    const std::size_t size = ZSTD_compress(packed.data(), packed.size(), writer.runs.data(), writer.runs.size(), 1);
    // A nonzero raw_size_ tells Runs that the bytes are packed, so it is set only here; when
    // packing fails or saves nothing, the plain runs are kept.
    if (!ZSTD_isError(size) && size < writer.runs.size()) {
      packed.resize(size);
      packed.shrink_to_fit();
      delta.raw_size_ = writer.runs.size();
      delta.kept_ = std::move(packed);
      return delta;
    }
  }
  writer.runs.shrink_to_fit();
  delta.kept_ = std::move(writer.runs);
  return delta;
}

FrameDelta FrameDelta::Between(std::span<const std::uint8_t> older, std::span<const std::uint8_t> newer) {
  if (older.size() != newer.size()) throw MovieError(kErrorBadRange, "Two versions of a frame differ in size.");
  return Between(FrameRows{older.data(), older.size(), older.size(), 1},
                 FrameRows{newer.data(), newer.size(), newer.size(), 1});
}

std::vector<std::uint8_t> FrameDelta::Runs() const {
  if (raw_size_ == 0) return kept_;
  std::vector<std::uint8_t> runs(raw_size_);
  const std::size_t size = ZSTD_decompress(runs.data(), runs.size(), kept_.data(), kept_.size());
  if (ZSTD_isError(size) || size != raw_size_) throw MovieError(kErrorBadRange, "An undo record of a frame is damaged.");
  return runs;
}

void FrameDelta::ApplyTo(const WritableRows& frame) const {
  if (Empty()) return;
  const std::vector<std::uint8_t> runs = Runs();
  const std::uint64_t total = static_cast<std::uint64_t>(frame.row_bytes) * frame.rows;
  // Every run is checked before any is written: a record that does not fit
  // changes nothing.
  for (const bool write : {false, true}) {
    std::uint64_t end = 0;
    for (std::size_t at = 0; at < runs.size();) {
      const std::uint64_t start = end + GetNumber(runs, at);
      const std::uint64_t length = GetNumber(runs, at);
      // total - start is evaluated only once start is known not to exceed total, so it cannot
      // wrap. In rows of 100 bytes a run of 20 at 290 is refused: 90 + 20 passes the row's end,
      // and the copy would run into the stride's padding.
      if (frame.row_bytes == 0 || start > total || length > total - start || length > runs.size() - at ||
          start % frame.row_bytes + length > frame.row_bytes) {
        throw MovieError(kErrorBadRange, "An undo record of a frame does not fit the frame.");
      }
      if (write) {
        const std::uint64_t row = start / frame.row_bytes, x = start % frame.row_bytes;
        std::memcpy(frame.first + row * frame.stride + x, runs.data() + at, length);
      }
      at += length;
      end = start + length;
    }
  }
}

void FrameDelta::ApplyTo(std::span<std::uint8_t> frame) const {
  ApplyTo(WritableRows{frame.data(), frame.size(), frame.size(), 1});
}

}  // namespace mosaro::movie
