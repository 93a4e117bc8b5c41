#pragma once
// The program's side of the image engine: the guards that keep the engine and
// its colour-space repository entered while any module uses them, the packed
// colour of the selection filters, and sample access by rows.
//
// Every module that uses the engine owns one static instance of each guard.
// The first guard enters the repository, the last one to go leaves it.

#include <cstdint>

#include "platform/imaging/image.h"

namespace mosaro {

class ColorSpaceLibInit {
 public:
  ColorSpaceLibInit();
  ~ColorSpaceLibInit();
  ColorSpaceLibInit(const ColorSpaceLibInit&) = delete;
  ColorSpaceLibInit& operator=(const ColorSpaceLibInit&) = delete;
  // Start-up only: hands the repository a routine that always answers 1.
  static void SetCallback();
};

class ImageEngineLibInit {
 public:
  ImageEngineLibInit();
  ~ImageEngineLibInit();
  ImageEngineLibInit(const ImageEngineLibInit&) = delete;
  ImageEngineLibInit& operator=(const ImageEngineLibInit&) = delete;
  // Start-up only: (16384, 0) to the repository, and the cache budget.
  static void Configure();
  static void SetMemoryLimit(std::int64_t bytes);
};

// red | green << 8 | blue << 16 | 0xFF000000.
constexpr std::uint32_t MakeOpaqueColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return red | static_cast<std::uint32_t>(green) << 8 | static_cast<std::uint32_t>(blue) << 16 | 0xFF000000u;
}

// Samples of an image by row and position, which must lie inside the image.
// 1-bit images: the bit of the position in its 32-bit word (kVxBitShift);
// 8-bit: the byte at the position; 32-bit: the 32-bit value at the position.
// Setting and clearing copy a shared image first (copy-on-write).
int ReadImageBit(const VXIMG& image, std::int32_t row, std::int32_t position);
void SetImageBit(VXIMG& image, std::int32_t row, std::int32_t position);
void ClearImageBit(VXIMG& image, std::int32_t row, std::int32_t position);
std::uint8_t ReadImageByte(const VXIMG& image, std::int32_t row, std::int32_t position);
std::uint32_t ReadImageLong(const VXIMG& image, std::int32_t row, std::int32_t position);

}  // namespace mosaro
