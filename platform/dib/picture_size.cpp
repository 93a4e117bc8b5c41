/*
 * Reads the width and height a picture claims from its leading bytes and weighs them against the
 * pasting limits. CheckPastedPicture finds a reader by signature, while CheckPastedDib goes
 * straight to the DIB reader, as a packed DIB has no signature. Either size goes on to CheckSize,
 * which applies the limits; a nullopt ends the check, so unread bytes pass.
 */
#include "platform/dib/picture_size.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/exceptions.h"

namespace mosaro {
namespace {

using Bytes = std::span<const std::uint8_t>;

// These four readers check no bounds: the caller first makes sure the last byte read lies inside
// b. Bytes 34 12 give 0x1234 here and 0x3412 in Big16.
std::uint32_t Little16(Bytes b, std::size_t at) { return b[at] | static_cast<std::uint32_t>(b[at + 1]) << 8; }
std::uint32_t Little32(Bytes b, std::size_t at) { return Little16(b, at) | Little16(b, at + 2) << 16; }
std::uint32_t Big16(Bytes b, std::size_t at) { return static_cast<std::uint32_t>(b[at]) << 8 | b[at + 1]; }
std::uint32_t Big32(Bytes b, std::size_t at) { return Big16(b, at) << 16 | Big16(b, at + 2); }

bool StartsWith(Bytes b, const char* text) {
  const std::size_t n = std::strlen(text);
  return b.size() >= n && std::memcmp(b.data(), text, n) == 0;
}

std::optional<PictureSize> PngSize(Bytes b) {
  // The 8-byte signature and a 4-byte chunk length precede the name at 12; width and height follow
  // at 16 and 20, hence 24 bytes.
  if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  return PictureSize{Big32(b, 16), Big32(b, 20)};
}

std::optional<PictureSize> JpegSize(Bytes b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    const std::size_t length = Big16(b, at + 2);
    // The three exclusions lie within the frame range but do not start a frame.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return std::nullopt;
      // Marker, length and one precision byte come before the height at 5 and the width at 7.
      return PictureSize{Big16(b, at + 7), Big16(b, at + 5)};
    }
    if (marker == 0xD9 || marker == 0xDA || length < 2) return std::nullopt;
    // The length counts its own two bytes but not the marker: a segment of length 16 at 2 leads to
    // 20.
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<PictureSize> GifSize(Bytes b) {
  if (b.size() < 13) return std::nullopt;
  PictureSize size{Little16(b, 6), Little16(b, 8)};
  std::size_t at = 13;
  // The low three bits give the colour table's size: 7 means 3 << 8 = 768 bytes, so the blocks
  // start at 781.
  if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
  // Extensions up to the first image descriptor.
  while (at < b.size()) {
    if (b[at] == 0x2C) {
      if (at + 9 > b.size()) break;
      size.width = std::max<std::int64_t>(size.width, Little16(b, at + 1) + Little16(b, at + 5));
      size.height = std::max<std::int64_t>(size.height, Little16(b, at + 3) + Little16(b, at + 7));
      break;
    }
    if (b[at] != 0x21 || at + 2 > b.size()) break;
    // Steps over introducer and label, then over sub-blocks, each a count byte and that many
    // bytes, up to a zero count. A count that runs past the end stops both loops and keeps the
    // size found so far.
    at += 2;
    while (at < b.size() && b[at] != 0) at += 1 + b[at];
    ++at;
  }
  return size;
}

}  // namespace

std::optional<PictureSize> PackedDibHeaderSize(Bytes b) {
  if (b.size() < 12) return std::nullopt;
  const std::uint32_t header = Little32(b, 0);
  if (header == 12) return PictureSize{Little16(b, 4), Little16(b, 6)};
  // Any other header is read as an info header: what claims a size is held
  // to it, whether or not the rest parses.
  if (b.size() < 20) return std::nullopt;
  const auto height = static_cast<std::int32_t>(Little32(b, 8));
  // Widened before negating, since the lowest 32-bit value has no positive counterpart in 32 bits.
  PictureSize size{static_cast<std::int32_t>(Little32(b, 4)), height < 0 ? -std::int64_t{height} : height};
  const std::uint32_t compression = Little32(b, 16);
  size.run_length_coded = compression == 1 || compression == 2;
  return size;
}

std::optional<PictureSize> PictureHeaderSize(Bytes b) {
  if (StartsWith(b, "BM") && b.size() >= 14) return PackedDibHeaderSize(b.subspan(14));
  if (StartsWith(b, "\x89PNG\r\n\x1a\n")) return PngSize(b);
  if (StartsWith(b, "\xFF\xD8\xFF")) return JpegSize(b);
  if (StartsWith(b, "GIF87a") || StartsWith(b, "GIF89a")) return GifSize(b);
  return std::nullopt;
}

void CheckPastedPictureSize(std::int64_t width, std::int64_t height) {
  if (width > 0 && height > 0 && width * height > kMostPastedPixels) {
    throw CArchiveException(CArchiveException::kInvalidFormat, "a picture of " + std::to_string(width) + " x " +
                                                                   std::to_string(height) +
                                                                   " pixels is larger than the program pastes");
  }
}

namespace {

void CheckSize(const PictureSize& size, std::size_t bytes) {
  CheckPastedPictureSize(size.width, size.height);
  // For 1000 bytes the allowance is 262144 + 128 * 1000 = 390144 pixels: 1000 x 390 passes, 1000 x
  // 391 is refused.
  if (size.run_length_coded && size.width > 0 && size.height > 0 &&
      size.width * size.height > kFreeCodedPixels + kCodedPixelsPerByte * static_cast<std::int64_t>(bytes)) {
    throw CArchiveException(CArchiveException::kInvalidFormat,
                            "a coded picture of " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                                " pixels in " + std::to_string(bytes) + " bytes is refused");
  }
}

}  // namespace

void CheckPastedPicture(Bytes bytes) {
  if (const std::optional<PictureSize> size = PictureHeaderSize(bytes)) CheckSize(*size, bytes.size());
}

void CheckPastedDib(Bytes packed) {
  if (const std::optional<PictureSize> size = PackedDibHeaderSize(packed)) CheckSize(*size, packed.size());
}

}  // namespace mosaro
