/*
 * Decodes FLIC animations into a one-stream movie and encodes an indexed video stream as FLI or
 * FLC. Reading keeps one canvas of pixels and palette that each frame's chunks change in place, so
 * frames must be decoded in file order. The distinct pictures are collected first, because only
 * the complete set of palettes tells whether the stream can stay at 8 bits or needs 24. Writing
 * starts with a palette and a full picture, then stores for each later frame the smaller of a
 * delta against its predecessor and a full run-length picture. Sizes and counts that are known
 * only afterwards are filled into space reserved for them.
 */
#include "platform/movie/flic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/movie/clamped_cast.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/stream_frames.h"

namespace mosaro::movie {

namespace {

// Frames start right after these 128 bytes, both when reading and when writing.
constexpr std::size_t kHeaderSize = 128;
constexpr std::uint16_t kFrameChunk = 0xF1FA;
// The size field, type, chunk count and four unused words that AppendFrame writes add up to these
// 16 bytes.
constexpr std::size_t kFrameHeaderSize = 16;
// The longest packet run either way.
constexpr int kMaxRun = 127;

// Values are put together byte by byte, low byte first, so neither alignment nor the machine's
// byte order matters.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) { return static_cast<std::uint32_t>(U16(p)) | static_cast<std::uint32_t>(U16(p + 2)) << 16; }

// Reads one chunk's payload, every read checked against its end.
class ChunkReader {
 public:
  ChunkReader(const std::uint8_t* begin, const std::uint8_t* end) : p_(begin), end_(end) {}
  // Compares with the bytes left, since adding n to the pointer first could run past the buffer.
  // Reads never move p_ beyond end_, so the difference is never negative.
  void Need(std::size_t n) const {
    if (static_cast<std::size_t>(end_ - p_) < n) ThrowBadFile("a FLIC chunk ends before its data");
  }
  std::uint8_t Byte() {
    Need(1);
    return *p_++;
  }
  // Packet counts are two's complement: the byte 0xFD reads as -3.
  std::int8_t Signed() { return static_cast<std::int8_t>(Byte()); }
  std::uint16_t Word() {
    Need(2);
    const std::uint16_t v = U16(p_);
    p_ += 2;
    return v;
  }
  // Returns a pointer into the file's own bytes without copying, valid as long as those bytes are.
  const std::uint8_t* Take(std::size_t n) {
    Need(n);
    const std::uint8_t* at = p_;
    p_ += n;
    return at;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// The frame being decoded: indices, top-down, and the palette in force.
struct Canvas {
  std::int32_t width = 0;
  std::int32_t height = 0;
  Bytes pixels;
  std::array<Rgb, 256> palette{};

  // Writes a pixel of row y; columns past the line are dropped.
  void Put(std::int32_t y, std::int64_t x, std::uint8_t v) {
    // Only the column is checked, so callers must make sure that y is a line of the picture. A
    // packet that runs over the right edge loses its excess pixels and does not spill into the
    // next line.
    if (x >= 0 && x < width) pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = v;
  }
};

// Changes only the entries the packets name; the others keep their colours from earlier frames.
// Each packet skips some entries and then sets a run of them.
void ReadPalette(ChunkReader& r, Canvas& c, bool six_bits) {
  const std::uint16_t packets = r.Word();
  std::size_t index = 0;
  for (std::uint16_t k = 0; k < packets; ++k) {
    index += r.Byte();
    std::size_t count = r.Byte();
    // A byte cannot hold 256, so 0 stands for a full palette.
    if (count == 0) count = 256;
    const std::uint8_t* rgb = r.Take(3 * count);
    for (std::size_t i = 0; i < count; ++i, ++index) {
      // Entries past the last one are ignored, but their bytes have been taken, so the next packet
      // is still read from the right place.
      if (index >= 256) continue;
      for (int ch = 0; ch < 3; ++ch) {
        const std::uint8_t v = rgb[3 * i + static_cast<std::size_t>(ch)];
        // Spreads 0 to 63 over 0 to 255 by repeating the top bits at the bottom: 63 gives 252 | 3
        // = 255 and 32 gives 128 | 2 = 130. A plain shift would leave white at 252.
        c.palette[index][static_cast<std::size_t>(ch)] = six_bits ? static_cast<std::uint8_t>(v << 2 | v >> 4) : v;
      }
    }
  }
}

// Rebuilds the whole picture line by line without needing the earlier canvas. A positive count
// repeats one byte; a negative one copies that many bytes.
void ReadByteRun(ChunkReader& r, Canvas& c) {
  for (std::int32_t y = 0; y < c.height; ++y) {
    r.Byte();  // the packet count of old readers: the line's width decides
    for (std::int64_t x = 0; x < c.width;) {
      // A count of 0 leaves x where it is, but its byte is used up, so the loop still ends: either
      // the line fills or the chunk runs out and the reader throws.
      const int count = r.Signed();
      if (count > 0) {
        const std::uint8_t v = r.Byte();
        for (int i = 0; i < count; ++i) c.Put(y, x + i, v);
        x += count;
      } else {
        const std::uint8_t* bytes = r.Take(static_cast<std::size_t>(-count));
        for (int i = 0; i < -count; ++i) c.Put(y, x + i, bytes[i]);
        x += -count;
      }
    }
  }
}

// Changes part of a run of neighbouring lines; pixels that are skipped keep their old value. The
// signs are the reverse of BYTE_RUN: positive copies bytes, negative repeats one.
void ReadDeltaFli(ChunkReader& r, Canvas& c) {
  std::int32_t y = r.Word();
  const std::uint16_t lines = r.Word();
  for (std::uint16_t line = 0; line < lines; ++line, ++y) {
    // Put does not check the line, so this test must come before any pixel of the line is written.
    if (y >= c.height) ThrowBadFile("a FLIC delta runs past the last line");
    const std::uint8_t packets = r.Byte();
    std::int64_t x = 0;
    for (std::uint8_t k = 0; k < packets; ++k) {
      // The skip counts from the end of the previous packet, not from the start of the line.
      x += r.Byte();
      const int count = r.Signed();
      if (count > 0) {
        const std::uint8_t* bytes = r.Take(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) c.Put(y, x + i, bytes[i]);
        x += count;
      } else if (count < 0) {
        const std::uint8_t v = r.Byte();
        for (int i = 0; i < -count; ++i) c.Put(y, x + i, v);
        x += -count;
      }
    }
  }
}

// Works on pairs of pixels. Words with special top bits may come before a line's packet count;
// only a packet count finishes a line and counts towards lines.
void ReadDeltaFlc(ChunkReader& r, Canvas& c) {
  std::uint32_t lines = r.Word();
  std::int64_t y = 0;
  while (lines > 0) {
    const std::uint16_t word = r.Word();
    if ((word & 0xC000) == 0xC000) {
      // The word is a negative line skip: 0xFFFD is -3 and moves y down by three. The position is
      // checked only when a line is about to be written.
      y += -static_cast<std::int16_t>(word);
      continue;
    }
    if ((word & 0xC000) == 0x4000) continue;  // undefined: ignored
    if (y >= c.height) ThrowBadFile("a FLIC delta runs past the last line");
    const auto row = static_cast<std::int32_t>(y);
    if ((word & 0xC000) == 0x8000) {
      // The low byte is the last pixel of the line, which pairs cannot reach when the width is
      // odd. y stays, because the packet count for the same line still follows.
      c.Put(row, c.width - 1, static_cast<std::uint8_t>(word));
      continue;
    }
    std::int64_t x = 0;
    for (std::uint16_t k = 0; k < word; ++k) {
      x += r.Byte();
      const int count = r.Signed();
      if (count < 0) {
        const std::uint8_t* pair = r.Take(2);
        // The count is in pairs, so -3 writes six pixels, the same two values three times.
        for (int i = 0; i < -count; ++i, x += 2) {
          c.Put(row, x, pair[0]);
          c.Put(row, x + 1, pair[1]);
        }
      } else {
        const std::uint8_t* bytes = r.Take(2 * static_cast<std::size_t>(count));
        // A positive count is in pairs as well: 3 takes six bytes. A count of 0 takes nothing, and
        // only the skip has an effect.
        for (int i = 0; i < 2 * count; ++i, ++x) c.Put(row, x, bytes[i]);
      }
    }
    ++y;
    --lines;
  }
}

// Applies the frame's chunks to the canvas in file order. What no chunk touches stays from the
// frame before, so a frame with no chunks shows the same picture again.
void ReadFrameChunks(const std::uint8_t* p, const std::uint8_t* end, std::uint16_t count, Canvas& c) {
  for (std::uint16_t k = 0; k < count; ++k) {
    if (end - p < 6) ThrowBadFile("a FLIC frame ends before its chunks");
    const std::uint32_t size = U32(p);
    const std::uint16_t type = U16(p + 4);
    // A size below 6 would put the end of the payload before its start. The upper bound keeps each
    // chunk's reader inside its frame.
    if (size < 6 || size > static_cast<std::size_t>(end - p)) ThrowBadFile("a FLIC chunk runs past its frame");
    ChunkReader r(p + 6, p + size);
    switch (type) {
      case kFlicColor256:
        ReadPalette(r, c, false);
        break;
      case kFlicColor64:
        ReadPalette(r, c, true);
        break;
      case kFlicDeltaFlc:
        ReadDeltaFlc(r, c);
        break;
      case kFlicDeltaFli:
        ReadDeltaFli(r, c);
        break;
      case kFlicBlack:
        std::fill(c.pixels.begin(), c.pixels.end(), 0);
        break;
      case kFlicByteRun:
        ReadByteRun(r, c);
        break;
      case kFlicCopy:
        // Take throws when the chunk is shorter than the picture, before a single byte is copied.
        std::memcpy(c.pixels.data(), r.Take(c.pixels.size()), c.pixels.size());
        break;
      default:
        break;  // stamps and unknown chunks
    }
    // Moves by the stated size and not by what was read, so padding and unknown chunks are passed
    // over.
    p += size;
  }
}

// ---- Writing ----

void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// Overwrites bytes that must already be there, unlike Put16, which appends. It fills in counts and
// sizes once they are known.
void Set16(Bytes& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Set32(Bytes& out, std::size_t at, std::uint32_t v) {
  Set16(out, at, v & 0xFFFF);
  Set16(out, at + 2, v >> 16);
}

struct Chunk {
  std::uint16_t type;
  Bytes body;
};

// One packet covering the whole palette, 772 bytes: a packet count word, skip 0, count 0 for 256,
// and 768 colour bytes. A shorter palette is filled up with black.
Bytes PaletteBody(const StillImage& image, bool six_bits) {
  Bytes body;
  Put16(body, 1);
  body.push_back(0);  // skip
  body.push_back(0);  // 256 colours
  for (std::size_t i = 0; i < 256; ++i) {
    const Rgb c = i < image.palette.size() ? image.palette[i] : Rgb{};
    // The FLI form keeps six bits a channel, so 255 is stored as 63, and ReadPalette turns it back
    // into 255. The two lowest bits are lost.
    for (std::uint8_t v : c) body.push_back(six_bits ? static_cast<std::uint8_t>(v >> 2) : v);
  }
  return body;
}

// The length of the run of equal values from i (at most kMaxRun).
template <class Get>
int RunAt(Get get, std::int32_t i, std::int32_t n) {
  // get returns the item at an index, a pixel or a pair of pixels, so the same function serves all
  // three encoders. The result is at least 1; i must be below n.
  int run = 1;
  while (i + run < n && run < kMaxRun && get(i + run) == get(i)) ++run;
  return run;
}

// Encodes every line in full. The pixels A A B C C C become a run of two A, one literal B and a
// run of three C, three packets in six bytes.
Bytes ByteRunBody(const StillImage& image) {
  Bytes body;
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.Row(y);
    const std::int32_t w = image.width;
    // The packet count comes before the packets but is known only after them, so its place is kept
    // and filled in at the end of the line.
    const std::size_t count_at = body.size();
    body.push_back(0);
    int packets = 0;
    auto get = [row](std::int32_t i) { return row[i]; };
    for (std::int32_t x = 0; x < w; ++packets) {
      const int run = RunAt(get, x, w);
      if (run >= 2) {
        body.push_back(static_cast<std::uint8_t>(run));
        body.push_back(row[x]);
        x += run;
        continue;
      }
      // Literal bytes up to the next run of three.
      const std::int32_t start = x;
      while (x < w && x - start < kMaxRun && !(x + 2 < w && row[x] == row[x + 1] && row[x] == row[x + 2])) ++x;
      if (x == start) ++x;
      // In this chunk literals have the negative count: three bytes are marked with 0xFD.
      body.push_back(static_cast<std::uint8_t>(-(x - start)));
      body.insert(body.end(), row + start, row + x);
    }
    // A line with more than 255 packets stores 0. ReadByteRun ignores this byte and fills the line
    // by its width.
    body[count_at] = static_cast<std::uint8_t>(packets <= 255 ? packets : 0);
  }
  return body;
}

// DELTA_FLI: the lines from the first changed to the last; null when a line
// needs more packets than a byte counts.
std::optional<Bytes> DeltaFliBody(const StillImage& before, const StillImage& after) {
  // Expects two pictures of the same size. Identical ones give null as well, but WriteFlic calls
  // this only when the pixels differ.
  const std::int32_t w = after.width;
  std::int32_t first = 0, last = after.height - 1;
  while (first <= last && std::memcmp(before.Row(first), after.Row(first), after.Stride()) == 0) ++first;
  while (last > first && std::memcmp(before.Row(last), after.Row(last), after.Stride()) == 0) --last;
  if (first > last || first > 0xFFFF) return std::nullopt;
  Bytes body;
  Put16(body, static_cast<std::uint32_t>(first));
  Put16(body, static_cast<std::uint32_t>(last - first + 1));
  // Unchanged lines between the first and the last cost one byte each, a packet count of 0.
  for (std::int32_t y = first; y <= last; ++y) {
    const std::uint8_t* a = before.Row(y);
    const std::uint8_t* b = after.Row(y);
    auto get = [b](std::int32_t i) { return b[i]; };
    const std::size_t count_at = body.size();
    body.push_back(0);
    int packets = 0;
    std::int32_t x = 0;  // where the last packet ended
    for (std::int32_t i = 0; i < w;) {
      if (a[i] == b[i]) {
        ++i;
        continue;
      }
      // A skip longer than a byte goes in steps, each carrying one pixel as it is.
      while (i - x > 255) {
        // Pixel x + 255 lies before the next change, so writing it again does no harm. With the
        // last packet ending at 0 and a change at 300, this step carries pixel 255 and moves x to
        // 256, leaving a skip of 44.
        body.insert(body.end(), {255, 1, b[x + 255]});
        x += 256;
        ++packets;
      }
      body.push_back(static_cast<std::uint8_t>(i - x));
      // The run looks at the new picture only and may cover pixels that had not changed; they
      // receive the value they already have.
      const int run = RunAt(get, i, w);
      if (run >= 2) {
        body.push_back(static_cast<std::uint8_t>(-run));
        body.push_back(b[i]);
        i += run;
      } else {
        const std::int32_t start = i;
        while (i < w && i - start < kMaxRun && a[i] != b[i] && !(i + 2 < w && b[i] == b[i + 1] && b[i] == b[i + 2])) ++i;
        if (i == start) ++i;
        body.push_back(static_cast<std::uint8_t>(i - start));
        body.insert(body.end(), b + start, b + i);
      }
      x = i;
      ++packets;
    }
    // One crowded line gives up the whole delta, and WriteFlic falls back to a full picture.
    if (packets > 255) return std::nullopt;
    body[count_at] = static_cast<std::uint8_t>(packets);
  }
  return body;
}

// DELTA_FLC: changed lines in words of two pixels; null when a line needs
// more packets than fit, or when the last pixel of an odd line changed: the
// opcode for it is not applied by every reader, so such frames go as BYTE_RUN.
std::optional<Bytes> DeltaFlcBody(const StillImage& before, const StillImage& after) {
  const std::int32_t w = after.width;
  const std::int32_t words = w / 2;
  Bytes body;
  // Place for the number of changed lines, filled in at the end.
  Put16(body, 0);
  std::uint32_t lines = 0;
  std::int32_t skipped = 0;
  Bytes packets_bytes;
  for (std::int32_t y = 0; y < after.height; ++y) {
    const std::uint8_t* a = before.Row(y);
    const std::uint8_t* b = after.Row(y);
    if (std::memcmp(a, b, after.Stride()) == 0) {
      ++skipped;
      continue;
    }
    // Skips are written only when a changed line follows, so unchanged lines at the bottom cost
    // nothing. The largest step is 16384 because -16384 is 0xC000, the lowest word whose two top
    // bits are both set; anything further would read as another opcode.
    for (; skipped > 0;) {
      const std::int32_t n = std::min(skipped, 16384);
      Put16(body, static_cast<std::uint16_t>(-n));
      skipped -= n;
    }
    if ((w & 1) != 0 && a[w - 1] != b[w - 1]) return std::nullopt;
    // Both helpers take a pair index, not a pixel: pair i is pixels 2i and 2i + 1.
    auto same = [a, b](std::int32_t i) { return a[2 * i] == b[2 * i] && a[2 * i + 1] == b[2 * i + 1]; };
    auto get = [b](std::int32_t i) { return static_cast<std::uint32_t>(b[2 * i] | b[2 * i + 1] << 8); };
    // Packets are gathered apart from the body, since their count must stand in front of them.
    packets_bytes.clear();
    int packets = 0;
    std::int32_t x = 0;  // pixel where the last packet ended
    for (std::int32_t i = 0; i < words;) {
      if (same(i)) {
        ++i;
        continue;
      }
      // Skips must stay even to keep to pairs, so 254 is the longest. For a change at pixel 300
      // with x at 0, this writes pixels 254 and 255 again as they are and moves x to 256, leaving
      // a skip of 44.
      while (2 * i - x > 254) {
        packets_bytes.insert(packets_bytes.end(), {254, 1, b[x + 254], b[x + 255]});
        x += 256;
        ++packets;
      }
      packets_bytes.push_back(static_cast<std::uint8_t>(2 * i - x));
      const int run = RunAt(get, i, words);
      if (run >= 2) {
        packets_bytes.push_back(static_cast<std::uint8_t>(-run));
        packets_bytes.push_back(b[2 * i]);
        packets_bytes.push_back(b[2 * i + 1]);
        i += run;
      } else {
        const std::int32_t start = i;
        while (i < words && i - start < kMaxRun && !same(i) && !(i + 2 < words && get(i) == get(i + 1) && get(i) == get(i + 2))) ++i;
        if (i == start) ++i;
        packets_bytes.push_back(static_cast<std::uint8_t>(i - start));
        packets_bytes.insert(packets_bytes.end(), b + 2 * start, b + 2 * i);
      }
      x = 2 * i;
      ++packets;
    }
    // The two top bits of the word mark opcodes, so a packet count must fit in the lower 14.
    if (packets > 0x3FFF) return std::nullopt;
    Put16(body, static_cast<std::uint32_t>(packets));
    body.insert(body.end(), packets_bytes.begin(), packets_bytes.end());
    ++lines;
  }
  Set16(body, 0, lines);
  return body;
}

// Adds one frame with its chunks to the file. An empty list is allowed and gives a bare 16-byte
// frame that repeats the picture before it.
void AppendFrame(Bytes& out, const std::vector<Chunk>& chunks) {
  const std::size_t start = out.size();
  Put32(out, 0);
  Put16(out, kFrameChunk);
  Put16(out, static_cast<std::uint32_t>(chunks.size()));
  for (int i = 0; i < 4; ++i) Put16(out, 0);  // delay, reserved, width, height
  for (const Chunk& c : chunks) {
    // Chunks are padded to an even length, and the padding counts in the size, because readers
    // find the next chunk by it. A body of 7 bytes gives 6 + 7 + 1 = 14.
    const std::size_t size = 6 + c.body.size() + (c.body.size() & 1);
    Put32(out, static_cast<std::uint32_t>(size));
    Put16(out, c.type);
    out.insert(out.end(), c.body.begin(), c.body.end());
    if ((c.body.size() & 1) != 0) out.push_back(0);
  }
  Set32(out, start, static_cast<std::uint32_t>(out.size() - start));
}

}  // namespace

// The mark stands at offset 4, behind the file size. The whole header must be there, so shorter
// data is never taken for FLIC even with the right mark.
bool LooksLikeFlic(std::span<const std::uint8_t> data) {
  if (data.size() < kHeaderSize) return false;
  const std::uint16_t magic = U16(data.data() + 4);
  return magic == kFliMagic || magic == kFlcMagic;
}

// Works in two passes: the first decodes all frames and collects pictures and palettes, the second
// turns them into DIB frames of the one format chosen for the stream.
MovieStore ReadFlic(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  if (data.size() < kHeaderSize) ThrowBadFile("the FLIC header is cut short");
  const std::uint8_t* h = data.data();
  const std::uint16_t magic = U16(h + 4);
  if (magic != kFliMagic && magic != kFlcMagic) ThrowBadFile("it is not a FLIC file");
  const std::uint16_t frames = U16(h + 6);
  const std::int32_t width = U16(h + 8);
  const std::int32_t height = U16(h + 10);
  const std::uint16_t depth = U16(h + 12);
  if (depth != 8 && depth != 0) {
    throw MovieError(kErrorUnsupported, "FLIC files of " + std::to_string(depth) + " bits a pixel cannot be read.");
  }
  if (frames == 0) ThrowBadFile("the FLIC file holds no frames");
  // The size comes from the file, so it is checked against the limits before the canvas is
  // allocated.
  CheckFrameSize(width, height, 1, limits, "FLIC");
  const bool fli = magic == kFliMagic;
  // The speed is a 16-bit count of 1/70 second in FLI and a 32-bit count of milliseconds in FLC.
  const std::uint32_t speed = fli ? U16(h + 16) : U32(h + 16);

  Canvas canvas;
  canvas.width = width;
  canvas.height = height;
  canvas.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  // Distinct frames (top-down indices) with the palette each was shown with.
  struct Shown {
    std::shared_ptr<const Bytes> pixels;
    std::size_t palette;
  };
  std::vector<Shown> shown;
  std::vector<std::array<Rgb, 256>> palettes;
  std::size_t held = 0;
  std::size_t at = kHeaderSize;
  // The header's frame count ends the loop, so anything after the last counted frame is not read.
  // at never passes the end of the data, since each size is checked against what is left; the
  // subtraction below therefore cannot wrap.
  while (shown.size() < frames) {
    if (data.size() - at < 6) {
      ThrowBadFile("the FLIC file ends after " + std::to_string(shown.size()) + " of " + std::to_string(frames) +
                   " frames");
    }
    const std::uint32_t size = U32(h + at);
    const std::uint16_t type = U16(h + at + 4);
    if (size < 6 || size > data.size() - at) ThrowBadFile("a FLIC chunk runs past the end of the file");
    if (type == kFrameChunk) {
      if (size < kFrameHeaderSize) ThrowBadFile("a FLIC frame is cut short");
      ReadFrameChunks(h + at + kFrameHeaderSize, h + at + size, U16(h + at + 6), canvas);
      // A palette is added only when it differs from the last one, so a file that never changes
      // its colours ends with exactly one. Going back to an earlier palette adds a new entry.
      if (palettes.empty() || palettes.back() != canvas.palette) palettes.push_back(canvas.palette);
      if (shown.empty() || *shown.back().pixels != canvas.pixels) {
        // Only pictures that differ from the one before take memory and count towards the limit; a
        // repeated one shares its pixels.
        held += canvas.pixels.size();
        if (held > limits.total_bytes) {
          throw MovieError(kErrorOutOfMemory, "The FLIC file is too large to open.");
        }
        shown.push_back({std::make_shared<const Bytes>(canvas.pixels), palettes.size() - 1});
      } else {
        shown.push_back({shown.back().pixels, palettes.size() - 1});
      }
    }
    // Chunks of other types between the frames are passed over by their size and do not count as
    // frames.
    at += size;
  }

  // Decided after all frames are known. At 24 bits each pixel takes three bytes, so the limit is
  // tested again with three times the size.
  const bool one_palette = palettes.size() == 1;
  if (!one_palette && held * 3 > limits.total_bytes) throw MovieError(kErrorOutOfMemory, "The FLIC file is too large to open.");
  StillImage image;
  image.width = width;
  image.height = height;
  image.indexed = true;
  image.palette.assign(palettes.front().begin(), palettes.front().end());
  AviStreamInfo info;
  info.type = kStreamTypeVideo;
  info.handler = kHandlerDib;
  // A frame lasts scale / rate seconds: an FLC speed of 40 gives 1000 / 40 = 25 frames a second,
  // an FLI speed of 5 gives 70 / 5 = 14.
  info.rate = fli ? 70 : 1000;
  info.scale = speed > 0 ? speed : (fli ? 5 : 67);  // no speed: about 15 frames a second
  info.frame = {0, 0, width, height};
  MovieStore store;
  StillImage first_image = one_palette ? image : ToRgb(image);
  info.suggested_buffer_size = static_cast<std::uint32_t>(DibImageSize(width, height, one_palette ? 8 : 24));
  store.AddStream(info, StillFormat(first_image));
  std::vector<Piece> pieces;
  const Bytes* previous_pixels = nullptr;
  std::size_t previous_palette = 0;
  for (const Shown& s : shown) {
    // Repeated frames share one pixel buffer, so comparing pointers is enough. The palette must
    // match too: with the same pixels and new colours, the 24-bit frame is different. A true
    // repeat reuses the previous piece.
    if (previous_pixels == s.pixels.get() && previous_palette == s.palette && !pieces.empty()) {
      pieces.push_back(pieces.back());
      continue;
    }
    image.pixels = *s.pixels;
    image.palette.assign(palettes[s.palette].begin(), palettes[s.palette].end());
    auto bits = std::make_shared<const Bytes>(StillToDibBits(one_palette ? image : ToRgb(image)));
    pieces.push_back(WholePiece(std::move(bits)));
    previous_pixels = s.pixels.get();
    previous_palette = s.palette;
  }
  store.Insert(0, 0, std::move(pieces));
  return store;
}

// Returns the complete file as bytes and writes nothing to disk. Frames with more than 256 colours
// are refused, not converted.
Bytes WriteFlic(IAVIStream* video, bool fli) {
  const StreamFrames frames(video);
  if (!frames.Indexed()) {
    throw MovieError(kErrorUnsupported, "FLIC files hold frames of 256 colours; these frames have more.");
  }
  const std::int32_t count = frames.Count();
  if (count < 1) throw MovieError(kErrorNoStream, "The movie has no frames to write.");
  if (count > 0xFFFF) throw MovieError(kErrorUnsupported, "A FLIC file holds at most 65,535 frames.");
  const double units = fli ? 70.0 : 1000.0;
  // Rounds to the nearest unit and keeps at least 1, because ReadFlic treats 0 as no speed given.
  // A frame of 1/15 second gives 66.67 + 0.5, stored as 67, in FLC and 4.67 + 0.5, stored as 5, in
  // FLI.
  const std::uint32_t speed =
      std::clamp<std::uint32_t>(ClampedCast<std::uint32_t>(frames.FrameDuration() * units + 0.5), 1, fli ? 0xFFFF : 0x7FFFFFFF);

  // The header is left as zeros and filled in after the frames, when the file size and the second
  // frame's offset are known.
  Bytes out(kHeaderSize, 0);
  StillImage previous;
  std::size_t second_frame = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (i == 1) second_frame = out.size();
    StillImage image = frames.Frame(i);
    std::vector<Chunk> chunks;
    // The first frame has nothing to build on, so it carries the palette and a full picture. The
    // palette is written only here; later frames are indices into it.
    if (i == 0) {
      chunks.push_back({fli ? kFlicColor64 : kFlicColor256, PaletteBody(image, fli)});
      chunks.push_back({kFlicByteRun, ByteRunBody(image)});
    } else if (image.pixels != previous.pixels) {
      // The delta is taken against the frame just written, which is what a reader has on its
      // canvas at this point.
      std::optional<Bytes> delta = fli ? DeltaFliBody(previous, image) : DeltaFlcBody(previous, image);
      Bytes run = ByteRunBody(image);
      // The full picture is always encoded for comparison, and a tie goes to the delta. A delta
      // that could not be built leaves the full picture.
      if (delta && delta->size() <= run.size()) {
        chunks.push_back({fli ? kFlicDeltaFli : kFlicDeltaFlc, std::move(*delta)});
      } else {
        chunks.push_back({kFlicByteRun, std::move(run)});
      }
    }
    // An unchanged frame is added without chunks, so the number of frames in the file still
    // matches the count in the header.
    AppendFrame(out, chunks);
    previous = std::move(image);
  }
  Set32(out, 0, static_cast<std::uint32_t>(out.size()));
  Set16(out, 4, fli ? kFliMagic : kFlcMagic);
  Set16(out, 6, static_cast<std::uint32_t>(count));
  Set16(out, 8, static_cast<std::uint32_t>(frames.Width()));
  Set16(out, 10, static_cast<std::uint32_t>(frames.Height()));
  Set16(out, 12, 8);
  Set16(out, 14, 3);
  if (fli) {
    Set16(out, 16, speed);
  } else {
    Set32(out, 16, speed);
    Set16(out, 38, 1);  // square pixels
    Set16(out, 40, 1);
    Set32(out, 80, static_cast<std::uint32_t>(kHeaderSize));
    // Stays 0 when the movie has a single frame.
    Set32(out, 84, static_cast<std::uint32_t>(second_frame));
  }
  return out;
}

}  // namespace mosaro::movie
