/*
 * Serves a rectangle of a DIB as rows of an imaging filter, converting pixels as they are asked
 * for. CreateDibReadFilter maps the wanted depth to a pixel type, and ReadRows picks the output
 * layout by that type's code. For each pixel inside the DIB, Pixel unpacks the colour and, at
 * palette depths, the index; ReadRows then stores whichever of them the layout needs.
 */
#include "platform/picture/dib_read_filter.h"

#include <cstring>
#include <new>

#include "platform/imaging/filters.h"

namespace mosaro {
namespace {

class DibReadFilter final : public VXBANDFILTER {
 public:
  DibReadFilter(std::shared_ptr<const Dib> dib, VXPIXTYP type, VXPOINT origin, VXSIZE size)
      : VXBANDFILTER(0, 0), dib_(std::move(dib)), origin_(origin) {
    INIT(size, type, type.ColorSpace());
  }
  // ReadRows changes no member and writes just to the caller's rows, so calls can overlap.
  bool ConcurrentRows() const override { return true; }

  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    const std::int32_t w = SIZE().x, code = PIXTYP().GetCode();
    for (std::int32_t j = 0; j < count; ++j) {
      std::uint8_t* dst = out + j * stride;
      // Pixels outside the DIB are skipped below and keep this 0, alpha included; the 1-bit case
      // needs it too, as it just sets bits.
      std::memset(dst, 0, static_cast<std::size_t>(BYTESPERROW()));
      // The origin may be negative: at -2, output rows 0 and 1 stay clear and row 2 shows row 0 of
      // the DIB.
      std::int32_t sy = origin_.y + y + j;
      if (sy < 0 || sy >= dib_->Height()) continue;
      const std::uint8_t* row = dib_->Row(sy);
      for (std::int32_t x = 0; x < w; ++x) {
        std::int32_t sx = origin_.x + x;
        if (sx < 0 || sx >= dib_->Width()) continue;
        // Stays 0 for a 24-bit DIB, whose pixels have no index.
        std::uint32_t index = 0;
        std::uint8_t rgb[3];
        Pixel(row, sx, &index, rgb);
        switch (code) {
          case 0:
            std::memcpy(dst + 3 * x, rgb, 3);
            break;
          case 4:
            std::memcpy(dst + 4 * x, rgb, 3);
            dst[4 * x + 3] = 255;
            break;
          case 2:
            dst[x] = dib_->BitCount() <= 8 ? static_cast<std::uint8_t>(index) : VxLuma(rgb[0], rgb[1], rgb[2]);
            break;
          default: {
            bool set = dib_->BitCount() == 1 ? index != 0 : VxLuma(rgb[0], rgb[1], rgb[2]) >= 128;
            // The leftmost pixel is the top bit: pixel 10 is bit 0x20 of byte 1.
            if (set) dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
          }
        }
      }
    }
  }

 private:
  void Pixel(const std::uint8_t* row, std::int32_t x, std::uint32_t* index, std::uint8_t* rgb) const {
    const std::int32_t bits = dib_->BitCount();
    if (bits == 24) {
      const std::uint8_t* p = row + 3 * x;
      // DIB rows store blue first; the filter's pixels start with red.
      rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
      return;
    }
    // Counts on a depth that divides 8, so that pixels do not straddle bytes.
    std::int32_t per_byte = 8 / bits;
    std::uint32_t byte = row[x / per_byte];
    // The leftmost pixel sits in the highest bits: at 4 bits, pixel 4 is byte 2 shifted by 4 and
    // pixel 5 the same byte shifted by 0.
    std::int32_t shift = 8 - bits * (x % per_byte + 1);
    *index = (byte >> shift) & ((1u << bits) - 1);
    const auto& palette = dib_->palette;
    if (*index < palette.size()) {
      const RgbQuad& q = palette[*index];
      rgb[0] = q.red, rgb[1] = q.green, rgb[2] = q.blue;
    } else {
      rgb[0] = rgb[1] = rgb[2] = 0;
    }
  }

  std::shared_ptr<const Dib> dib_;
  VXPOINT origin_;
};

}  // namespace

HRESULT CreateDibReadFilter(std::shared_ptr<const Dib> dib, std::int32_t bits_per_pixel, std::int32_t x,
                            std::int32_t y, std::int32_t width, std::int32_t height, VXFilterPtr* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!dib || width < 0 || height < 0) return E_INVALIDARG;
  VXPIXTYP type;
  switch (bits_per_pixel) {
    case 24: type = kVxRgb24; break;
    case 32: type = kVxRgba; break;
    case 8: type = kVxGray; break;
    case 1: type = kVxBit; break;
    default: return E_INVALIDARG;
  }
  try {
    *out = std::make_unique<DibReadFilter>(std::move(dib), type, VXPOINT{x, y}, VXSIZE{width, height});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace mosaro
