/*
 * Keeps the imaging repositories entered while guards exist, and reads and writes single samples
 * in image rows. The colour-space guard raises the use count itself, while the engine guard just
 * calls VXENTER; both leave when their decrement finds the count at 1.
 */
#include "model/image_engine_glue.h"

#include <cstring>

#include "platform/imaging/pixel_type.h"
#include "platform/imaging/repository.h"

namespace mosaro {
namespace {

int AlwaysOne() { return 1; }

// Copying the bytes avoids an unaligned or wrongly typed read through the row pointer.
std::uint32_t LoadWord(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

}  // namespace

ColorSpaceLibInit::ColorSpaceLibInit() {
  // The repository must exist before its count can be raised.
  if (!CSREP()) CSINIT();
  ++*CSREP()->UseCount();
}

ColorSpaceLibInit::~ColorSpaceLibInit() {
  if (CSREPOSITORY* rep = CSREP()) {
    // The value before the decrement is compared, so 1 means this guard was the last.
    if ((*rep->UseCount())-- == 1) CSEXIT();
  }
}

void ColorSpaceLibInit::SetCallback() {
  if (CSREPOSITORY* rep = CSREP()) rep->SetCallback(&AlwaysOne);
}

ImageEngineLibInit::ImageEngineLibInit() { VXENTER(0, 128, 65536); }

ImageEngineLibInit::~ImageEngineLibInit() {
  if (VXREPOSITORY* rep = VXREP()) {
    if ((*rep->UseCount())-- == 1) VXEXIT();
  }
}

void ImageEngineLibInit::Configure() {
  if (VXREPOSITORY* rep = VXREP()) rep->Configure(16384, 0);
}

void ImageEngineLibInit::SetMemoryLimit(std::int64_t bytes) {
  if (VXREPOSITORY* rep = VXREP()) rep->SetMemoryLimit(bytes);
}

int ReadImageBit(const VXIMG& image, std::int32_t row, std::int32_t position) {
  // Position 37 lies in word 1 (byte offset 4) and uses entry 5 of the shift table.
  std::uint32_t word = LoadWord(image.Row(row) + 4 * (position >> 5));
  return static_cast<int>((word >> kVxBitShift[static_cast<std::size_t>(position & 31)]) & 1);
}

void SetImageBit(VXIMG& image, std::int32_t row, std::int32_t position) {
  std::uint8_t* p = image.MutableRow(row) + 4 * (position >> 5);
  std::uint32_t word = LoadWord(p) | kVxBitSetMask[static_cast<std::size_t>(position & 31)];
  std::memcpy(p, &word, 4);
}

void ClearImageBit(VXIMG& image, std::int32_t row, std::int32_t position) {
  std::uint8_t* p = image.MutableRow(row) + 4 * (position >> 5);
  std::uint32_t word = LoadWord(p) & kVxBitClearMask[static_cast<std::size_t>(position & 31)];
  std::memcpy(p, &word, 4);
}

std::uint8_t ReadImageByte(const VXIMG& image, std::int32_t row, std::int32_t position) {
  return image.Row(row)[position];
}

std::uint32_t ReadImageLong(const VXIMG& image, std::int32_t row, std::int32_t position) {
  // Widening the position before the multiplication keeps the byte offset from overflowing 32 bits
  // where pointers are wider.
  return LoadWord(image.Row(row) + 4 * static_cast<std::ptrdiff_t>(position));
}

}  // namespace mosaro
