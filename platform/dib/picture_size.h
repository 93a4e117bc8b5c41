#pragma once
// The pixel size of pictures from outside (clipboard and drop data), read
// from their headers before anything is decoded, and the bounds a pasted
// picture must keep.
//
// Headers read: BMP files ("BM", then a packed DIB), packed DIBs (core and
// info headers; a negative height is top-down), PNG (IHDR), JPEG (the first
// start-of-frame marker) and GIF (the logical screen, grown to the first
// image's extent). Whatever the bytes claim to be, their content decides.
//
// Bounds: at most kMostPastedPixels pixels; and a run-length coded DIB, which
// can claim a huge picture in a few bytes, at most kFreeCodedPixels plus
// kCodedPixelsPerByte pixels for each byte of its data (runs of 255 pixels
// in two bytes give 127.5), so that the work of decoding stays in proportion
// to the bytes offered. A picture outside them raises CArchiveException
// (data that cannot be pasted, not a shortage of memory: no offer to discard
// the undo history and retry) and nothing is decoded.

#include <cstdint>
#include <optional>
#include <span>

namespace mosaro {

inline constexpr std::int64_t kMostPastedPixels = 64'000'000;
inline constexpr std::int64_t kFreeCodedPixels = std::int64_t{1} << 18;
inline constexpr std::int64_t kCodedPixelsPerByte = 128;

struct PictureSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool run_length_coded = false;  // a DIB of RLE4 or RLE8 codes
};

// The size the header claims; nullopt for bytes of no kind above, or a
// header cut short.
std::optional<PictureSize> PictureHeaderSize(std::span<const std::uint8_t> bytes);
std::optional<PictureSize> PackedDibHeaderSize(std::span<const std::uint8_t> packed);

// Raise CArchiveException for a picture outside the bounds; bytes of no
// known kind pass (their reader must bound itself).
void CheckPastedPicture(std::span<const std::uint8_t> bytes);
void CheckPastedDib(std::span<const std::uint8_t> packed);
// The pixel count bound alone, for a size learnt another way.
void CheckPastedPictureSize(std::int64_t width, std::int64_t height);

}  // namespace mosaro
