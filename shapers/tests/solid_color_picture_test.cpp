/*
 * Checks a picture that holds a single colour and reports -1 for both width and height. Each test
 * makes a fresh picture, sets a colour and an alpha, then reads it back directly, through a pixel
 * access or as an image of a requested size. An access shows the picture's current colour, so a
 * later SetColor is seen through an access that was opened before it.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/imaging/image.h"
#include "shapers/solid_color_picture.h"

namespace mosaro {
namespace {

TEST(SolidColorPictureTest, StoresTheColourPremultiplied) {
  ComPtr<CSolidColorPicture> picture = CreateSolidColorPicture();
  EXPECT_EQ(picture->GetColor(), (RGBAColor{0, 0, 0, 255}));
  const RGBColor orange{255, 128, 0};
  ASSERT_EQ(picture->SetColor(&orange, 128), S_OK);
  // Each channel agrees with (c + 1) * alpha >> 8: 255 becomes 256 * 128 >> 8 = 128, and 128
  // becomes 129 * 128 >> 8 = 64.
  EXPECT_EQ(picture->GetColor(), (RGBAColor{128, 64, 0, 128}));
  EXPECT_EQ(picture->GetWidth(), -1);
  EXPECT_EQ(picture->GetHeight(), -1);
}

TEST(SolidColorPictureTest, ReadsAnywhereGiveTheColourAndWritesChangeNothing) {
  ComPtr<CSolidColorPicture> picture = CreateSolidColorPicture();
  const RGBColor blue{0, 0, 255};
  picture->SetColor(&blue, 255);
  ComPtr<IPictAccess> access;
  ASSERT_EQ(picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()), S_OK);
  std::array<std::uint8_t, 12> run{};
  ASSERT_EQ(access->ReadRun(run.data(), 500, 9000, 3), S_OK);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(run[4 * i + 2], 255) << i;
    EXPECT_EQ(run[4 * i + 3], 255) << i;
  }
  const std::uint8_t red[4] = {255, 0, 0, 255};
  // The write reports success but is dropped, so the reads below still give blue; a run pointer
  // for writing is refused with null.
  EXPECT_EQ(access->WritePixel(red, 501, 3), S_OK);
  EXPECT_EQ(access->GetRunPointerForWrite(0, 0, 1), nullptr);
  const std::uint8_t* pixel = access->GetPixelPointer(501, 77);
  ASSERT_NE(pixel, nullptr);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[2], 255);
  // A colour change reaches what is read through an open access.
  const RGBColor green{0, 255, 0};
  picture->SetColor(&green, 255);
  EXPECT_EQ(access->GetPixelPointer(10, 10)[1], 255);

  // The copy of an unchanging colour is the picture itself.
  ComPtr<IPict> copy;
  ASSERT_EQ(picture->Clone(copy.Out()), S_OK);
  EXPECT_EQ(copy.get(), static_cast<IPict*>(picture.get()));
  ComPtr<IPictAccess> owner_access;
  ASSERT_EQ(picture->OpenAccess(kPictKindColor, kPictAccessRead, owner_access.Out()), S_OK);
  ComPtr<IPict> owner(owner_access->GetPicture());
  EXPECT_EQ(owner.get(), static_cast<IPict*>(picture.get()));
}

TEST(SolidColorPictureTest, ImagesOfAnySize) {
  ComPtr<CSolidColorPicture> picture = CreateSolidColorPicture();
  const RGBColor grey{100, 100, 100};
  picture->SetColor(&grey, 200);
  VXIMG image;
  ASSERT_EQ(picture->GetImage(5, 5, 7, 3, 0, &image), S_OK);
  EXPECT_EQ(image.GetSize().x, 7);
  EXPECT_EQ(image.GetSize().y, 3);
  // Row 2, column 6 is the last pixel of the 7 by 3 image, and 101 * 200 >> 8 is 78.
  EXPECT_EQ(image.Row(2)[4 * 6 + 0], (101 * 200) >> 8);
  EXPECT_EQ(image.Row(2)[4 * 6 + 3], 200);
  VXIMG alpha;
  ASSERT_EQ(picture->GetImage(0, 0, 2, 2, 1, &alpha), S_OK);
  // With 1 as the fifth argument the image has one byte a pixel, so index 1 is the second pixel.
  EXPECT_EQ(alpha.Row(1)[1], 200);
}

}  // namespace
}  // namespace mosaro
