/*
 * Reads packed and file bitmaps into one plain in-memory form and writes that form back,
 * optionally run-length coded. Both readers end in Parse, which checks the header fields before it
 * relies on them, then copies, widens or decodes the rows and finally rewrites the header to
 * describe what is now held. Both writers end in AppendPackedDib, which builds its header from the
 * Dib. Rows stay in stored order throughout; only Row and AlphaRow translate a row counted from
 * the top.
 */
#include "platform/dib/dib.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/exceptions.h"
#include "platform/imaging/pixel_type.h"

namespace mosaro {
namespace {

// At 32 bits a pixel the widest row has 65535 x 32 = 2,097,120 bits, well inside 32-bit
// arithmetic.
constexpr std::int32_t kMaxSide = 65535;
// Limits the uncompressed rows, so a few run-length codes with a huge declared size cannot force a
// huge allocation.
constexpr std::int64_t kMaxBytes = std::int64_t{1} << 26;

[[noreturn]] void Bad(const std::string& why) {
  throw CArchiveException(CArchiveException::kInvalidFormat, "bad bitmap: " + why);
}

// Little-endian, with no bounds check: the caller makes sure that four bytes exist at `at`. The
// top byte is widened to unsigned first, since shifting it by 24 as an int could reach the sign
// bit.
std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}
std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Cannot collide with a real offset, which is at most the size of the data.
constexpr std::size_t kAfterPalette = static_cast<std::size_t>(-1);
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

// One colour of a packed 16 or 32-bit pixel by its mask, scaled to 0..255.
struct MaskChannel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t most = 0;
  // Finds the lowest set bit and the largest value of the field: 0x7C00 gives shift 10 and most
  // 31. A zero mask has to return early, or the search for a set bit would not end; most then
  // stays 0 and Of yields 0.
  explicit MaskChannel(std::uint32_t m) : mask(m) {
    if (mask == 0) return;
    while (((mask >> shift) & 1) == 0) ++shift;
    most = mask >> shift;
  }
  std::uint8_t Of(std::uint32_t pixel) const {
    if (most == 0) return 0;
    // 64 bits, because a wide mask times 255 would overflow 32.
    const std::uint64_t v = (pixel & mask) >> shift;
    // Adding half the divisor rounds to the nearest level: 16 of 31 gives (4080 + 15) / 31 = 132.
    // An eight-bit field comes out unchanged.
    return static_cast<std::uint8_t>((v * 255 + most / 2) / most);
  }
};

// 16 or 32-bit rows (stored order) as 24-bit rows; with an alpha mask the
// levels of each pixel into alpha (width a row, stored order).
std::vector<std::uint8_t> PackedToRgb24(std::span<const std::uint8_t> rows, std::int32_t width, std::int32_t height,
                                        int bit_count, const std::uint32_t masks[3], std::uint32_t alpha_mask,
                                        std::vector<std::uint8_t>* alpha) {
  const MaskChannel red(masks[0]), green(masks[1]), blue(masks[2]), level(alpha_mask);
  // Without an alpha mask the vector is left untouched, so an empty one stays empty.
  if (alpha_mask != 0) alpha->resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const std::size_t in_stride = static_cast<std::size_t>(DibRowBytes(bit_count, width));
  const std::size_t out_stride = static_cast<std::size_t>(DibRowBytes(24, width));
  // The zero fill also settles any bytes past the last pixel of a row, which the loop does not
  // write.
  std::vector<std::uint8_t> out(out_stride * static_cast<std::size_t>(height), 0);
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* s = rows.data() + in_stride * static_cast<std::size_t>(y);
    std::uint8_t* d = out.data() + out_stride * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < width; ++x, d += 3) {
      const std::uint32_t pixel = bit_count == 16 ? static_cast<std::uint32_t>(s[2 * x] | s[2 * x + 1] << 8)
                                                  : U32(rows, in_stride * static_cast<std::size_t>(y) + 4 * static_cast<std::size_t>(x));
      // DIB rows store blue first, so a 16-bit pixel 0x7C00 under the default masks becomes 0, 0,
      // 255.
      d[0] = blue.Of(pixel);
      d[1] = green.Of(pixel);
      d[2] = red.Of(pixel);
      if (alpha_mask != 0) (*alpha)[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = level.Of(pixel);
    }
  }
  return out;
}

// Run-length codes of 8 or 4-bit rows (bottom-up) into plain rows. A run
// repeats its byte (RLE8) or alternates its two nibbles (RLE4); a literal
// stretch takes bytes or nibbles (high first), padded to a word; 0 0 ends a
// line, 0 1 the picture, 0 2 dx dy moves.
std::vector<std::uint8_t> DecodeRunLengths(std::span<const std::uint8_t> codes, std::int32_t width, std::int32_t height,
                                           int bits, const char* name) {
  const std::int32_t stride = DibRowBytes(bits, width);
  // Pixels that the codes skip, by a move or an early end of line, keep index 0.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), 0);
  std::int32_t x = 0, y = 0;
  std::size_t i = 0;
  auto need = [&](std::size_t n) {
    // i does not pass codes.size(), since each advance follows a need() for that many bytes; the
    // subtraction therefore cannot wrap.
    if (codes.size() - i < n) Bad(std::string(name) + " codes cut short");
  };
  auto check = [&](std::int32_t n) {
    // Has to pass before put, which writes without checks of its own. A line end may carry y to
    // the height or beyond; that is an error only once a run or literal follows.
    if (y >= height || x < 0 || n > width - x) Bad(std::string(name) + " run outside the image");
  };
  auto put = [&](std::int32_t px, std::uint8_t v) {
    std::uint8_t& b = out[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                          static_cast<std::size_t>(bits == 8 ? px : px / 2)];
    if (bits == 8) {
      b = v;
    } else {
      // An even column is the high nibble. The other nibble of the byte is kept, as it may already
      // hold a neighbour.
      b = (px & 1) ? static_cast<std::uint8_t>((b & 0xF0) | v) : static_cast<std::uint8_t>((b & 0x0F) | v << 4);
    }
  };
  // Pixel k of a byte's worth: the byte itself, or its high then low nibble.
  auto part = [bits](std::uint8_t b, std::int32_t k) {
    // k counts from the start of the run, not from the column, so the RLE4 codes 5, 0x12 at column
    // 1 put 1 2 1 2 1 in columns 1 to 5.
    return bits == 8 ? b : static_cast<std::uint8_t>((k & 1) ? b & 0x0F : b >> 4);
  };
  while (i < codes.size()) {
    need(2);
    const std::uint8_t n = codes[i], v = codes[i + 1];
    i += 2;
    if (n > 0) {
      check(n);
      for (std::int32_t k = 0; k < n; ++k) put(x + k, part(v, k));
      x += n;
    } else if (v == 0) {
      x = 0, ++y;
    } else if (v == 1) {
      return out;
    } else if (v == 2) {
      need(2);
      // Both distances are unsigned, so a move goes only forward in stored order.
      x += codes[i], y += codes[i + 1];
      i += 2;
      // Landing exactly on the width or height is accepted, because a line or picture end may
      // follow.
      if (x > width || y > height) Bad(std::string(name) + " delta outside the image");
    } else {
      // v is at least 3 here, the lower values being escapes. Five RLE4 pixels take 3 bytes,
      // padded to 4.
      const std::size_t bytes = bits == 8 ? v : (v + 1u) / 2;
      const std::size_t padded = (bytes + 1u) & ~std::size_t{1};
      need(padded);
      check(v);
      for (std::int32_t k = 0; k < v; ++k) put(x + k, part(codes[i + static_cast<std::size_t>(bits == 8 ? k : k / 2)], k));
      x += v;
      i += padded;
    }
  }
  // Codes that run out without an end-of-picture mark are accepted, and the remaining rows stay 0.
  return out;
}

// Parses a packed DIB whose bits start at bits_at (past the palette) or, for
// kAfterPalette, right after the palette.
Dib Parse(std::span<const std::uint8_t> data, std::size_t bits_at) {
  // Covers the fixed-offset reads below, the last of which ends at byte 40.
  if (data.size() < kDibHeaderSize) Bad("header cut short");
  Dib dib;
  DibHeader& h = dib.header;
  h.size = U32(data, 0);
  if (h.size < kDibHeaderSize || h.size > data.size()) Bad("header size");
  h.width = static_cast<std::int32_t>(U32(data, 4));
  std::int32_t height = static_cast<std::int32_t>(U32(data, 8));
  h.planes = U16(data, 12);
  h.bit_count = U16(data, 14);
  h.compression = U32(data, 16);
  h.size_image = U32(data, 20);
  h.x_pels_per_meter = static_cast<std::int32_t>(U32(data, 24));
  h.y_pels_per_meter = static_cast<std::int32_t>(U32(data, 28));
  h.clr_used = U32(data, 32);
  h.clr_important = U32(data, 36);

  if (h.width < 1 || h.width > kMaxSide) Bad("width");
  // Also rejects the most negative 32-bit value, which could not be negated below.
  if (height == 0 || height < -kMaxSide || height > kMaxSide) Bad("height");
  dib.top_down = height < 0;
  h.height = height < 0 ? -height : height;
  if (h.planes != 1) Bad("planes");
  const bool packed = h.bit_count == 16 || h.bit_count == 32;
  if (h.bit_count != 1 && h.bit_count != 4 && h.bit_count != 8 && h.bit_count != 24 && !packed) Bad("bit count");
  if (h.compression == kBiRle8) {
    if (h.bit_count != 8 || dib.top_down) Bad("RLE8 needs 8 bits, bottom-up");
  } else if (h.compression == kBiRle4) {
    if (h.bit_count != 4 || dib.top_down) Bad("RLE4 needs 4 bits, bottom-up");
  } else if (h.compression == kBiBitfields) {
    if (!packed) Bad("bit fields need 16 or 32 bits");
  } else if (h.compression != kBiRgb) {
    Bad("compression");
  }
  // The bit count is already checked, so the shift is at most 8.
  std::uint32_t most = h.bit_count <= 8 ? 1u << h.bit_count : 256u;
  if (h.clr_used > most) Bad("colour count");

  // Packed pixels: the colour masks (after a 40-byte header, or inside a
  // longer one), else five bits a colour for 16 bits and eight for 32.
  std::uint32_t masks[3] = {h.bit_count == 16 ? 0x7C00u : 0xFF0000u, h.bit_count == 16 ? 0x03E0u : 0x00FF00u,
                            h.bit_count == 16 ? 0x001Fu : 0x0000FFu};
  std::size_t masks_after_header = 0;
  // The alpha: by the mask of a header that has one (56 bytes and more), else
  // the fourth byte of plain 32-bit pixels unless every one of them is 0 (as
  // writers that leave it unused store it).
  std::uint32_t alpha_mask = 0;
  bool alpha_guessed = false;
  if (h.compression == kBiBitfields) {
    // A header of 52 bytes or more holds the three colour masks at offset 40; a shorter one has
    // them right behind it.
    const std::size_t masks_at = h.size >= kDibHeaderSize + 12 ? kDibHeaderSize : h.size;
    if (masks_at + 12 > data.size()) Bad("colour masks past the data");
    for (int c = 0; c < 3; ++c) masks[c] = U32(data, masks_at + 4 * static_cast<std::size_t>(c));
    // Moves the start of the palette past the 12 mask bytes.
    if (h.size < kDibHeaderSize + 12) masks_after_header = 12;
    // The alpha mask is the fourth one, at offset 52, so the header has to reach 56 bytes.
    if (h.size >= kDibHeaderSize + 16) alpha_mask = U32(data, kDibHeaderSize + 12);
  } else if (h.bit_count == 32 && h.compression == kBiRgb) {
    alpha_mask = 0xFF000000u;
    // Marks the alpha as provisional: it is dropped after conversion if it is 0 in every pixel.
    // One taken from a header mask is kept even then.
    alpha_guessed = true;
  }

  std::size_t palette_at = h.size + masks_after_header;
  std::size_t colours = DibPaletteSize(h);
  std::size_t palette_end = palette_at + 4 * colours;
  // colours is at most 256 by the check above, so the sum stays small and the palette reads below
  // are in range.
  if (palette_end > data.size()) Bad("palette past the data");
  dib.palette.resize(colours);
  for (std::size_t i = 0; i < colours; ++i) {
    const std::uint8_t* q = &data[palette_at + 4 * i];
    dib.palette[i] = {q[0], q[1], q[2], q[3]};
  }
  if (bits_at == kAfterPalette) bits_at = palette_end;
  // A gap between palette and bits is allowed, an overlap is not.
  if (bits_at < palette_end || bits_at > data.size()) Bad("bits offset");

  // The size of the stored rows at the original bit count, or of the decoded rows for run-length
  // data. The packed branch recomputes it.
  std::int64_t bytes = static_cast<std::int64_t>(dib.RowBytes()) * h.height;
  if (bytes > kMaxBytes) Bad("too large");
  std::span<const std::uint8_t> rest = data.subspan(bits_at);
  if (packed) {
    // Kept as 24-bit rows; the optimisation palette such files may carry is dropped.
    if (static_cast<std::int64_t>(rest.size()) < bytes) Bad("bits cut short");
    // Saved before the header changes, since RowBytes follows h.bit_count from the next line on
    // while the source rows still have the old depth.
    const int bit_count = h.bit_count;
    h.bit_count = 24;
    bytes = static_cast<std::int64_t>(dib.RowBytes()) * h.height;
    // Checked again because 16-bit rows grow by about half: a source just under the limit would
    // need some 96 MB as 24-bit rows.
    if (bytes > kMaxBytes) Bad("too large");
    dib.bits = PackedToRgb24(rest, h.width, h.height, bit_count, masks, alpha_mask, &dib.alpha);
    if (alpha_guessed && std::all_of(dib.alpha.begin(), dib.alpha.end(), [](std::uint8_t a) { return a == 0; })) {
      dib.alpha.clear();
    }
    dib.palette.clear();
    h.clr_used = 0;
    h.clr_important = 0;
  } else if (h.compression == kBiRle4) {
    // A size of 0 means that the header gives none, so the codes may use all the remaining data.
    std::size_t n = h.size_image ? h.size_image : rest.size();
    if (n > rest.size()) Bad("compressed size past the data");
    dib.bits = DecodeRunLengths(rest.first(n), h.width, h.height, 4, "RLE4");
  } else if (h.compression == kBiRle8) {
    std::size_t n = h.size_image ? h.size_image : rest.size();
    if (n > rest.size()) Bad("compressed size past the data");
    dib.bits = DecodeRle8(rest.first(n), h.width, h.height);
  } else {
    if (static_cast<std::int64_t>(rest.size()) < bytes) Bad("bits cut short");
    dib.bits.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(bytes));
  }
  // From here on the header describes the plain rows now in bits, not the source. size_image fits
  // 32 bits because bytes is capped at 2^26.
  h.compression = kBiRgb;
  h.size = kDibHeaderSize;
  h.size_image = static_cast<std::uint32_t>(bytes);
  return dib;
}

// Appends to whatever `out` already holds, which lets WriteBmpFile put its file header first. The
// codes are made before the header because their length is one of its fields; the refusal of an
// unsuitable Dib also comes before anything is appended.
void AppendPackedDib(std::vector<std::uint8_t>& out, const Dib& dib, bool rle8) {
  const DibHeader& h = dib.header;
  std::vector<std::uint8_t> codes;
  if (rle8) {
    if (h.bit_count != 8 || dib.top_down) throw CArchiveException(CArchiveException::kGeneric, "RLE8 needs 8 bits, bottom-up");
    codes = EncodeRle8(dib);
  }
  Put32(out, kDibHeaderSize);
  Put32(out, static_cast<std::uint32_t>(h.width));
  Put32(out, static_cast<std::uint32_t>(dib.top_down ? -h.height : h.height));
  Put16(out, 1);
  Put16(out, h.bit_count);
  Put32(out, rle8 ? kBiRle8 : kBiRgb);
  Put32(out, static_cast<std::uint32_t>(rle8 ? codes.size() : dib.bits.size()));
  Put32(out, static_cast<std::uint32_t>(h.x_pels_per_meter));
  Put32(out, static_cast<std::uint32_t>(h.y_pels_per_meter));
  // Written from the palette itself and not from clr_used, so the count matches the entries that
  // follow.
  Put32(out, static_cast<std::uint32_t>(dib.palette.size()));
  Put32(out, h.clr_important);
  for (const RgbQuad& q : dib.palette) out.insert(out.end(), {q.blue, q.green, q.red, q.reserved});
  const auto& body = rle8 ? codes : dib.bits;
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

std::int32_t Dib::RowBytes() const { return DibRowBytes(header.bit_count, header.width); }

const std::uint8_t* Dib::AlphaRow(std::int32_t y) const {
  // In a bottom-up image of height 10, row 0 from the top is stored row 9. y is not checked. Alpha
  // rows are exactly width bytes long, unlike those of Row, which step by RowBytes.
  const std::int32_t stored = top_down ? y : header.height - 1 - y;
  return alpha.data() + static_cast<std::size_t>(stored) * static_cast<std::size_t>(header.width);
}

const std::uint8_t* Dib::Row(std::int32_t y) const {
  std::int32_t stored = top_down ? y : header.height - 1 - y;
  return bits.data() + static_cast<std::size_t>(stored) * static_cast<std::size_t>(RowBytes());
}

// Casting the const away is allowed because this overload runs only on a non-const Dib.
std::uint8_t* Dib::Row(std::int32_t y) { return const_cast<std::uint8_t*>(static_cast<const Dib*>(this)->Row(y)); }

Dib MakeDib(std::int32_t width, std::int32_t height, std::int32_t bit_count, bool top_down) {
  Dib dib;
  dib.header.width = width;
  dib.header.height = height;
  dib.header.bit_count = static_cast<std::uint16_t>(bit_count);
  dib.top_down = top_down;
  if (bit_count <= 8) {
    std::uint32_t n = 1u << bit_count;
    for (std::uint32_t i = 0; i < n; ++i) {
      // Spreads the entries evenly from black to white: at 4 bits the step is 255 / 15 = 17, at 1
      // bit the two entries are 0 and 255.
      auto v = static_cast<std::uint8_t>(i * 255 / (n - 1));
      dib.palette.push_back({v, v, v, 0});
    }
    dib.header.clr_used = n;
  }
  dib.bits.assign(static_cast<std::size_t>(dib.RowBytes()) * static_cast<std::size_t>(height), 0);
  dib.header.size_image = static_cast<std::uint32_t>(dib.bits.size());
  return dib;
}

std::uint32_t DibPaletteSize(const DibHeader& header) {
  if (header.clr_used) return header.clr_used;
  return header.bit_count <= 8 ? 1u << header.bit_count : 0;
}

Dib ParsePackedDib(std::span<const std::uint8_t> data) { return Parse(data, kAfterPalette); }

Dib ParseBmpFile(std::span<const std::uint8_t> data) {
  if (data.size() < kBmpFileHeaderSize || data[0] != 'B' || data[1] != 'M') Bad("not a bitmap file");
  std::uint32_t offset = U32(data, 10);
  // The offset counts from the start of the file. The lower bound keeps the subtraction below from
  // wrapping; whether the offset clears the palette is left to Parse.
  if (offset < kBmpFileHeaderSize || offset > data.size()) Bad("bits offset");
  return Parse(data.subspan(kBmpFileHeaderSize), offset - kBmpFileHeaderSize);
}

std::vector<std::uint8_t> WritePackedDib(const Dib& dib, bool rle8) {
  std::vector<std::uint8_t> out;
  AppendPackedDib(out, dib, rle8);
  return out;
}

std::vector<std::uint8_t> WriteBmpFile(const Dib& dib, bool rle8) {
  std::vector<std::uint8_t> out = {'B', 'M'};
  // Holds the place of the file size, which is filled in at the end; the next four bytes are the
  // reserved fields.
  Put32(out, 0);
  Put32(out, 0);
  // With 256 palette entries the bits start at 14 + 40 + 1024 = 1078.
  Put32(out, static_cast<std::uint32_t>(kBmpFileHeaderSize + kDibHeaderSize + 4 * dib.palette.size()));
  AppendPackedDib(out, dib, rle8);
  // Known only now, since the length of run-length codes depends on the pixels.
  std::uint32_t size = static_cast<std::uint32_t>(out.size());
  std::memcpy(&out[2], &size, 4);
  return out;
}

// Expects 8-bit rows, reading one byte a pixel, and does not check this itself. Each row is coded
// separately, so no run crosses a row end. The row 5 5 5 7 8 9 9 becomes 3 5, 1 7, 1 8, 2 9 and
// then the line end.
std::vector<std::uint8_t> EncodeRle8(const Dib& dib) {
  std::vector<std::uint8_t> out;
  const std::int32_t w = dib.Width(), h = dib.Height(), stride = dib.RowBytes();
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = dib.bits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    std::int32_t x = 0;
    while (x < w) {
      // Runs stop at 255, the most a count byte can hold; a longer one continues as a new run.
      std::int32_t run = 1;
      while (x + run < w && run < 255 && row[x + run] == row[x]) ++run;
      if (run >= 2) {
        out.push_back(static_cast<std::uint8_t>(run));
        out.push_back(row[x]);
        x += run;
        continue;
      }
      // A literal stretch up to the next pair of equal bytes.
      std::int32_t lit = 1;
      while (x + lit < w && lit < 255 && !(x + lit + 1 < w && row[x + lit] == row[x + lit + 1])) ++lit;
      // A literal of 1 or 2 pixels cannot be written as such, because 0 1 and 0 2 mean end of
      // picture and move. Those pixels go out as runs of one.
      if (lit < 3) {
        for (std::int32_t i = 0; i < lit; ++i) out.insert(out.end(), {1, row[x + i]});
      } else {
        out.insert(out.end(), {0, static_cast<std::uint8_t>(lit)});
        out.insert(out.end(), row + x, row + x + lit);
        // Keeps literals word-aligned, as the decoder skips the padded length.
        if (lit & 1) out.push_back(0);
      }
      x += lit;
    }
    // The last row gets the end-of-picture code in place of a line end.
    out.insert(out.end(), {0, static_cast<std::uint8_t>(y + 1 == h ? 1 : 0)});
  }
  return out;
}

std::vector<std::uint8_t> DecodeRle8(std::span<const std::uint8_t> codes, std::int32_t width, std::int32_t height) {
  return DecodeRunLengths(codes, width, height, 8, "RLE8");
}

}  // namespace mosaro
