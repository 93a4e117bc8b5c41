// Pictures from clipboard or drop data: the first byte says how the rest is
// offered (even: a packed DIB, as image data in memory; odd: a ".bmp" file,
// which the window tier turns into a packed DIB the same way), and the
// importer makes a picture of it. Damaged data must raise CArchiveException
// (or CMemoryException) and make nothing; a picture made has the DIB's size
// and shows its top-left pixel at (0, 0) whatever the DIB's row order.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/exceptions.h"
#include "core/interfaces/clipboard.h"
#include "core/interfaces/pict.h"
#include "model/clipboard_formats.h"
#include "platform/dib/dib.h"
#include "tests/support/test_data_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mosaro;
  if (size < 1) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  test::TestDataObject offered;
  offered.ours = false;
  try {
    offered.formats[kCfDib] = data[0] % 2 == 0 ? ClipBytes(rest.begin(), rest.end())
                                               : WritePackedDib(ParseBmpFile(rest));
  } catch (const CArchiveException&) {
    return 0;
  }
  ComPtr<IPict> picture;
  try {
    if (Failed(CreatePictureFromDataObject(offered, picture.Out()))) {
      if (picture) std::abort();
      return 0;
    }
  } catch (const CArchiveException&) {
    if (picture) std::abort();
    return 0;
  } catch (const CMemoryException&) {
    return 0;
  }
  if (!picture) std::abort();
  const Dib dib = ParsePackedDib(offered.formats[kCfDib]);
  if (picture->GetWidth() != dib.Width() || picture->GetHeight() != dib.Height()) std::abort();
  if (dib.BitCount() == 24) {
    ComPtr<IPictAccess> access;
    if (Failed(picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out()))) std::abort();
    const std::uint8_t* p = access->GetPixelPointer(0, 0);
    const std::uint8_t* q = dib.Row(0);
    if (p[0] != q[2] || p[1] != q[1] || p[2] != q[0] || p[3] != 255) std::abort();
  }
  return 0;
}
