// The sprite tool's blue silhouette of the last single stamp.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "core/interfaces/pict.h"
#include "platform/picture/picture.h"
#include "sprite_text/sprite_editor.h"

namespace mosaro {
namespace {

// Turns a three-pixel frame into its blue silhouette and compares every byte. The colour of the
// frame is dropped and its alpha is written to both the blue and the alpha byte, so the result
// stays premultiplied: (100, 20, 60, 128) becomes (0, 0, 128, 128). A null frame gives null.
TEST(BlueSilhouette, TheFrameShapeInPureBlueKeepsItsSoftEdge) {
  // Three pixels of a premultiplied frame: transparent, half covered, opaque.
  ComPtr<IPict> frame;
  ASSERT_EQ(CreatePicture(kPictKindColor, 3, 1, frame.Out()), S_OK);
  {
    // The inner block releases the write access before the silhouette is made from the frame.
    ComPtr<IPictAccess> access;
    ASSERT_EQ(frame->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()), S_OK);
    const std::uint8_t pixels[12] = {0, 0, 0, 0, 100, 20, 60, 128, 200, 40, 9, 255};
    ASSERT_EQ(access->WriteRun(pixels, 0, 0, 3), S_OK);
  }
  ComPtr<IPict> blue = BlueSilhouette(frame.get());
  ASSERT_NE(blue, nullptr);
  ASSERT_EQ(blue->GetWidth(), 3);
  ASSERT_EQ(blue->GetHeight(), 1);
  ComPtr<IPictAccess> access;
  ASSERT_EQ(blue->OpenAccess(kPictKindColor, kPictAccessRead, access.Out()), S_OK);
  const std::uint8_t* row = access->GetRunPointer(0, 0, 3);
  const std::array<std::uint8_t, 12> expected = {0, 0, 0, 0, 0, 0, 128, 128, 0, 0, 255, 255};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(row[i], expected[i]) << i;
  EXPECT_EQ(BlueSilhouette(nullptr), nullptr);
}

}  // namespace
}  // namespace mosaro
