// DIB readers: packed DIBs (clipboard) and ".bmp" files. A DIB that reads
// must write and read back to the same rows (checked up to 1 MB of rows, so
// that large valid inputs do not slow the search).
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/exceptions.h"
#include "platform/dib/dib.h"

namespace {

void Check(const mosaro::Dib& dib) {
  if (dib.bits.size() > (1u << 20)) return;
  mosaro::Dib again = mosaro::ParsePackedDib(mosaro::WritePackedDib(dib));
  if (again.bits != dib.bits || again.palette != dib.palette) std::abort();
  if (dib.BitCount() == 8 && !dib.top_down) {
    mosaro::Dib rle = mosaro::ParsePackedDib(mosaro::WritePackedDib(dib, true));
    // RLE rows drop the padding bytes of each row.
    for (std::int32_t y = 0; y < dib.Height(); ++y)
      for (std::int32_t x = 0; x < dib.Width(); ++x)
        if (rle.Row(y)[x] != dib.Row(y)[x]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  try {
    Check(mosaro::ParsePackedDib(bytes));
  } catch (const mosaro::CArchiveException&) {
  }
  try {
    Check(mosaro::ParseBmpFile(bytes));
  } catch (const mosaro::CArchiveException&) {
  }
  return 0;
}
