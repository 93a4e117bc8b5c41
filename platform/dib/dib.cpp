#include "platform/dib/dib.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/exceptions.h"
#include "platform/imaging/pixel_type.h"

namespace mosaro {
namespace {

constexpr std::int32_t kMaxSide = 65535;
constexpr std::int64_t kMaxBytes = std::int64_t{1} << 26;

[[noreturn]] void Bad(const std::string& why) {
  throw CArchiveException(CArchiveException::kInvalidFormat, "bad bitmap: " + why);
}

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

constexpr std::size_t kAfterPalette = static_cast<std::size_t>(-1);

// Parses a packed DIB whose bits start at bits_at (past the palette) or, for
// kAfterPalette, right after the palette.
Dib Parse(std::span<const std::uint8_t> data, std::size_t bits_at) {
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
  if (height == 0 || height < -kMaxSide || height > kMaxSide) Bad("height");
  dib.top_down = height < 0;
  h.height = height < 0 ? -height : height;
  if (h.planes != 1) Bad("planes");
  if (h.bit_count != 1 && h.bit_count != 4 && h.bit_count != 8 && h.bit_count != 24) Bad("bit count");
  if (h.compression == kBiRle8) {
    if (h.bit_count != 8 || dib.top_down) Bad("RLE8 needs 8 bits, bottom-up");
  } else if (h.compression != kBiRgb) {
    Bad("compression");
  }
  std::uint32_t most = h.bit_count <= 8 ? 1u << h.bit_count : 256u;
  if (h.clr_used > most) Bad("colour count");

  std::size_t palette_at = h.size;
  std::size_t colours = DibPaletteSize(h);
  std::size_t palette_end = palette_at + 4 * colours;
  if (palette_end > data.size()) Bad("palette past the data");
  dib.palette.resize(colours);
  for (std::size_t i = 0; i < colours; ++i) {
    const std::uint8_t* q = &data[palette_at + 4 * i];
    dib.palette[i] = {q[0], q[1], q[2], q[3]};
  }
  if (bits_at == kAfterPalette) bits_at = palette_end;
  if (bits_at < palette_end || bits_at > data.size()) Bad("bits offset");

  std::int64_t bytes = static_cast<std::int64_t>(dib.RowBytes()) * h.height;
  if (bytes > kMaxBytes) Bad("too large");
  std::span<const std::uint8_t> rest = data.subspan(bits_at);
  if (h.compression == kBiRle8) {
    std::size_t n = h.size_image ? h.size_image : rest.size();
    if (n > rest.size()) Bad("compressed size past the data");
    dib.bits = DecodeRle8(rest.first(n), h.width, h.height);
  } else {
    if (static_cast<std::int64_t>(rest.size()) < bytes) Bad("bits cut short");
    dib.bits.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(bytes));
  }
  h.compression = kBiRgb;
  h.size = kDibHeaderSize;
  h.size_image = static_cast<std::uint32_t>(bytes);
  return dib;
}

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
  Put32(out, static_cast<std::uint32_t>(dib.palette.size()));
  Put32(out, h.clr_important);
  for (const RgbQuad& q : dib.palette) out.insert(out.end(), {q.blue, q.green, q.red, q.reserved});
  const auto& body = rle8 ? codes : dib.bits;
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

std::int32_t Dib::RowBytes() const { return DibRowBytes(header.bit_count, header.width); }

const std::uint8_t* Dib::Row(std::int32_t y) const {
  std::int32_t stored = top_down ? y : header.height - 1 - y;
  return bits.data() + static_cast<std::size_t>(stored) * static_cast<std::size_t>(RowBytes());
}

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
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(kBmpFileHeaderSize + kDibHeaderSize + 4 * dib.palette.size()));
  AppendPackedDib(out, dib, rle8);
  std::uint32_t size = static_cast<std::uint32_t>(out.size());
  std::memcpy(&out[2], &size, 4);
  return out;
}

std::vector<std::uint8_t> EncodeRle8(const Dib& dib) {
  std::vector<std::uint8_t> out;
  const std::int32_t w = dib.Width(), h = dib.Height(), stride = dib.RowBytes();
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = dib.bits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    std::int32_t x = 0;
    while (x < w) {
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
      if (lit < 3) {
        for (std::int32_t i = 0; i < lit; ++i) out.insert(out.end(), {1, row[x + i]});
      } else {
        out.insert(out.end(), {0, static_cast<std::uint8_t>(lit)});
        out.insert(out.end(), row + x, row + x + lit);
        if (lit & 1) out.push_back(0);
      }
      x += lit;
    }
    out.insert(out.end(), {0, static_cast<std::uint8_t>(y + 1 == h ? 1 : 0)});
  }
  return out;
}

std::vector<std::uint8_t> DecodeRle8(std::span<const std::uint8_t> codes, std::int32_t width, std::int32_t height) {
  const std::int32_t stride = DibRowBytes(8, width);
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), 0);
  std::int32_t x = 0, y = 0;
  std::size_t i = 0;
  auto need = [&](std::size_t n) {
    if (codes.size() - i < n) Bad("RLE8 codes cut short");
  };
  auto at = [&](std::int32_t px, std::int32_t n) {
    if (y >= height || px < 0 || n > width - px) Bad("RLE8 run outside the image");
    return &bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(px)];
  };
  while (i < codes.size()) {
    need(2);
    std::uint8_t n = codes[i], v = codes[i + 1];
    i += 2;
    if (n > 0) {
      std::memset(at(x, n), v, n);
      x += n;
    } else if (v == 0) {
      x = 0, ++y;
    } else if (v == 1) {
      return bits;
    } else if (v == 2) {
      need(2);
      x += codes[i], y += codes[i + 1];
      i += 2;
      if (x > width || y > height) Bad("RLE8 delta outside the image");
    } else {
      std::size_t padded = (v + 1u) & ~1u;
      need(padded);
      std::memcpy(at(x, v), &codes[i], v);
      x += v;
      i += padded;
    }
  }
  return bits;
}

}  // namespace mosaro
