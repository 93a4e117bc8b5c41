// Pictures made from clipboard or drop data: device-independent bitmaps of 8
// and 24 bits in either row order give the same picture, data without a
// picture give none, and damaged bits give none either.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/clip_formats.h"
#include "core/exceptions.h"
#include "core/interfaces/pict.h"
#include "model/clipboard_formats.h"
#include "platform/dib/dib.h"
#include "tests/support/test_data_object.h"

namespace mosaro {
namespace {

constexpr int kW = 5;
constexpr int kH = 3;

RgbQuad ColourAt(int x, int y) {
  return RgbQuad{static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(40 * y),
                 static_cast<std::uint8_t>(200 + x + y), 0};
}

// A kW x kH DIB whose pixel (x, y) shows ColourAt(x, y).
ClipBytes PackedDib(int bits, bool top_down) {
  Dib dib = MakeDib(kW, kH, bits, top_down);
  for (int y = 0; y < kH; ++y) {
    std::uint8_t* row = dib.Row(y);
    for (int x = 0; x < kW; ++x) {
      const RgbQuad c = ColourAt(x, y);
      if (bits == 8) {
        // Each pixel its own palette entry, stored back to front.
        const int index = 255 - (y * kW + x);
        dib.palette[static_cast<std::size_t>(index)] = c;
        row[x] = static_cast<std::uint8_t>(index);
      } else {
        row[x * 3] = c.blue;
        row[x * 3 + 1] = c.green;
        row[x * 3 + 2] = c.red;
      }
    }
  }
  return WritePackedDib(dib);
}

TEST(PictureImport, DibsOfEightAndTwentyFourBitsInEitherRowOrderGiveTheSamePicture) {
  for (const int bits : {8, 24}) {
    for (const bool top_down : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (top_down ? " top-down" : " bottom-up"));
      test::TestDataObject data;
      data.formats[kCfDib] = PackedDib(bits, top_down);
      data.formats[kCfText] = {'x'};
      data.ours = false;
      ASSERT_TRUE(OffersPicture(data));
      ComPtr<IPict> picture;
      ASSERT_EQ(CreatePictureFromDataObject(data, picture.Out()), S_OK);
      ASSERT_TRUE(picture);
      ASSERT_EQ(picture->GetWidth(), kW);
      ASSERT_EQ(picture->GetHeight(), kH);
      ComPtr<IPictAccess> access;
      ASSERT_EQ(picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out()), S_OK);
      int wrong = 0;
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const std::uint8_t* p = access->GetPixelPointer(x, y);
          const RgbQuad c = ColourAt(x, y);
          wrong += p[0] != c.red || p[1] != c.green || p[2] != c.blue || p[3] != 255;
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(PictureImport, DataWithoutAPictureGiveNone) {
  test::TestDataObject text;
  text.formats[kCfText] = {'h', 'i'};
  text.formats[RegisterClipboardFormat("Wisplet Shape")] = {1, 2, 3};
  EXPECT_FALSE(OffersPicture(text));
  ComPtr<IPict> picture;
  EXPECT_TRUE(Failed(CreatePictureFromDataObject(text, picture.Out())));
  EXPECT_FALSE(picture);
}

TEST(PictureImport, DamagedBitsMakeNoPicture) {
  ClipBytes cut = PackedDib(24, false);
  cut.resize(cut.size() - 4);
  ClipBytes bad_depth = PackedDib(24, false);
  bad_depth[14] = 7;
  for (const ClipBytes& bytes : {cut, bad_depth, ClipBytes{40, 0, 0, 0, 1}, ClipBytes{}}) {
    test::TestDataObject data;
    data.formats[kCfDib] = bytes;
    ComPtr<IPict> picture;
    EXPECT_THROW(CreatePictureFromDataObject(data, picture.Out()), CArchiveException);
    EXPECT_FALSE(picture);
  }
}

// A packed 8-bit DIB header claiming width x height, with one palette entry
// and the given codes (or bits) after it.
ClipBytes DibClaiming(std::int32_t width, std::int32_t height, std::uint32_t compression, ClipBytes codes) {
  ClipBytes b(44 + codes.size(), 0);
  const auto put = [&b](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, 40, 4);
  put(4, static_cast<std::uint32_t>(width), 4);
  put(8, static_cast<std::uint32_t>(height), 4);
  put(12, 1, 2);
  put(14, 8, 2);
  put(16, compression, 4);
  put(20, static_cast<std::uint32_t>(codes.size()), 4);
  put(32, 1, 4);
  std::copy(codes.begin(), codes.end(), b.begin() + 44);
  return b;
}

// A picture from outside is refused from its header before it is decoded:
// past the pixels the program pastes, or a run-length DIB claiming far more
// pixels than its few bytes can honestly carry. An honest coded picture of a
// plain colour still comes in.
TEST(PictureImport, OversizedAndRunLengthBombDibsAreRefusedBeforeDecoding) {
  Dib plain = MakeDib(1500, 1000, 8);
  const ClipBytes honest = WritePackedDib(plain, true);
  struct Case {
    const char* what;
    ClipBytes bytes;
    bool refused;
  } cases[] = {
      {"RLE8 of 8198 x 4106 in a few bytes", DibClaiming(8198, 4106, 1, {0, 1}), true},
      {"RLE8 top-down claim", DibClaiming(8198, -4106, 1, {0, 1}), true},
      {"plain bits past the pasted pixels", DibClaiming(9000, 8000, 0, {}), true},
      {"an honest coded plain picture", honest, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestDataObject data;
    data.formats[kCfDib] = c.bytes;
    ComPtr<IPict> picture;
    if (c.refused) {
      EXPECT_THROW(CreatePictureFromDataObject(data, picture.Out()), CArchiveException);
      EXPECT_FALSE(picture);
    } else {
      ASSERT_EQ(CreatePictureFromDataObject(data, picture.Out()), S_OK);
      EXPECT_EQ(picture->GetWidth(), 1500);
    }
  }
}

}  // namespace
}  // namespace mosaro
