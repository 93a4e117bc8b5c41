/*
 * Exercises the picture component through its public interfaces: creation, pixel access, kind
 * conversion, copying, cropping, filters and drawing. Most tests go one round: Make creates a
 * picture and writes packed bytes through a write access, an operation runs, and Pixels reads the
 * result back as packed bytes for comparison with literal values. Expected bytes are listed row by
 * row, four to a colour pixel and one to a matte, gray or mask pixel. The helpers report failures
 * with EXPECT, which doesn't stop a test, so steps whose output is used next are mostly checked
 * with ASSERT in the tests themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/imaging/filters.h"
#include "platform/picture/draw_target.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

using Px = std::vector<std::uint8_t>;

// With no bytes given the picture keeps the content CreatePicture gave it, which
// KindsSizesAndFailures shows to be zeros. Otherwise bytes must hold w * h pixels of the kind's
// size, since the loop reads that many without checking.
ComPtr<IPict> Make(const Guid& kind, std::int32_t w, std::int32_t h, const Px& bytes = {}) {
  ComPtr<IPict> p;
  EXPECT_EQ(CreatePicture(kind, w, h, p.Out()), S_OK);
  if (!bytes.empty()) {
    ComPtr<IPictAccess> a;
    EXPECT_EQ(p->OpenAccess(kind, kPictAccessWrite, a.Out()), S_OK);
    std::int32_t bpp = p->GetBytesPerPixel();
    // The input rows are packed, so row y starts at y * w * bpp: in a 2x2 colour picture row 1
    // starts at byte 8. Writing row by row leaves the picture free to space its own rows
    // differently.
    for (std::int32_t y = 0; y < h; ++y) a->WriteRun(bytes.data() + static_cast<std::size_t>(y * w * bpp), 0, y, w);
  }
  return p;
}

// Reads with the picture's own kind, so no conversion happens on the way out. Only width *
// bytes-per-pixel bytes are taken from each row, which keeps row padding out of the comparison.
Px Pixels(IPict* p) {
  ComPtr<IPictAccess> a;
  EXPECT_EQ(p->OpenAccess(p->GetKind(), kPictAccessRead, a.Out()), S_OK);
  Px out;
  for (std::int32_t y = 0; y < p->GetHeight(); ++y) {
    const std::uint8_t* run = a->GetRunPointer(0, y, p->GetWidth());
    out.insert(out.end(), run, run + p->GetWidth() * p->GetBytesPerPixel());
  }
  return out;
}

TEST(Picture, KindsSizesAndFailures) {
  struct Case {
    Guid kind;
    std::int32_t bpp, alpha;
  } cases[] = {{kPictKindColor, 4, 1}, {kPictKindMatte, 1, 0}, {kPictKindGray, 1, 0}, {kPictKindMask, 1, 0}};
  for (const auto& c : cases) {
    ComPtr<IPict> p = Make(c.kind, 3, 2);
    EXPECT_EQ(p->GetWidth(), 3);
    EXPECT_EQ(p->GetHeight(), 2);
    EXPECT_EQ(p->GetBytesPerPixel(), c.bpp);
    EXPECT_EQ(p->HasAlpha(), c.alpha);
    EXPECT_EQ(p->GetKind(), c.kind);
    // Six pixels of a new picture are zero: 24 bytes for colour, 6 for the one-byte kinds.
    EXPECT_EQ(Pixels(p), Px(static_cast<std::size_t>(6 * c.bpp), 0));
  }
  IPict* none = nullptr;
  // An access id is not a picture kind, so creation refuses it, as it does a negative width; the
  // out pointer stays null in both cases.
  EXPECT_EQ(CreatePicture(kPictAccessRgb, 1, 1, &none), E_INVALIDARG);
  EXPECT_EQ(CreatePicture(kPictKindColor, -1, 1, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
}

TEST(Picture, FromAnImageSharesItsPixels) {
  VXIMG grey(NEWVXFCONST({2, 1}, kVxGray, CSGRAY, VXPIXEL(42)));
  ComPtr<IPict> p;
  ASSERT_EQ(CreatePictureFromImage(kPictKindMask, grey, p.Out()), S_OK);
  EXPECT_EQ(Pixels(p), (Px{42, 42}));
  VXIMG back;
  ASSERT_EQ(p->GetImage(0, 0, 2, 1, 0, &back), S_OK);
  // Asking for the whole area hands back the very storage the picture was made from, so sharing
  // holds in both directions.
  EXPECT_TRUE(back.Shares(grey));
  // The kind's layout must match the image's type.
  ComPtr<IPict> none;
  EXPECT_EQ(CreatePictureFromImage(kPictKindColor, grey, none.Out()), E_INVALIDARG);
  EXPECT_EQ(CreatePictureFromImage(kPictKindMask, VXIMG({1, 1}, CSBITONAL, kVxBit), none.Out()), E_INVALIDARG);
}

TEST(Picture, RunPointersAddressRowsAStrideApart) {
  ComPtr<IPict> p = Make(kPictKindColor, 3, 2);
  ComPtr<IPictAccess> a;
  ASSERT_EQ(p->OpenAccess(kPictKindColor, kPictAccessWrite, a.Out()), S_OK);
  std::uint8_t* r0 = a->GetRunPointerForWrite(0, 0, 3);
  std::uint8_t* r1 = a->GetRunPointerForWrite(0, 1, 3);
  // Three colour pixels of four bytes make a stride of 12, without padding. Starting at x = 1 then
  // moves the pointer 4 bytes on.
  EXPECT_EQ(r1 - r0, 12);
  EXPECT_EQ(a->GetRunPointer(1, 1, 2), r1 + 4);
  EXPECT_EQ(a->GetRunPointer(2, 1, 2), nullptr);  // past the row
  // Height 2 allows rows 0 and 1 only.
  EXPECT_EQ(a->GetPixelPointer(0, 2), nullptr);
  const std::uint8_t px[4] = {1, 2, 3, 4};
  EXPECT_EQ(a->WritePixel(px, 2, 1), S_OK);
  std::uint8_t rgb[3];
  ComPtr<IPictAccess> colours;
  ASSERT_EQ(p->OpenAccess(kPictAccessRgb, kPictAccessRead, colours.Out()), S_OK);
  // The pixel was written through another access that is still open, so both accesses look at the
  // same pixels. GetRgb stores three bytes and leaves out the alpha of 4.
  EXPECT_EQ(colours->GetRgb(2, 1, rgb), S_OK);
  EXPECT_EQ(Px(rgb, rgb + 3), (Px{1, 2, 3}));
  ComPtr<IPict> owner(colours->GetPicture());
  EXPECT_EQ(owner.get(), p.get());
  // A read access writes nothing; a one-byte id does not fit a colour picture.
  EXPECT_EQ(colours->GetRunPointerForWrite(0, 0, 1), nullptr);
  EXPECT_EQ(colours->WritePixel(px, 0, 0), E_FAIL);
  ComPtr<IPictAccess> bytes;
  EXPECT_EQ(p->OpenAccess(kPictKindMatte, kPictAccessRead, bytes.Out()), E_NOINTERFACE);
  ComPtr<IPict> mask = Make(kPictKindMask, 1, 1);
  // Matte and mask both hold one byte a pixel, so a matte id opens a mask picture.
  EXPECT_EQ(mask->OpenAccess(kPictKindMatte, kPictAccessRead, bytes.Out()), S_OK);
}

TEST(Picture, CloneSharesUntilAWrite) {
  ComPtr<IPict> p = Make(kPictKindGray, 2, 1, {5, 6});
  ComPtr<IPict> copy;
  ASSERT_EQ(p->Clone(copy.Out()), S_OK);
  ComPtr<IPictAccess> a;
  ASSERT_EQ(copy->OpenAccess(kPictKindGray, kPictAccessWrite, a.Out()), S_OK);
  // Equal channels of 9 come out as gray 9. Only the clone may change: the write must not reach
  // the pixels of p.
  a->FillRect(0, 0, 1, 1, 9, 9, 9, 255);
  EXPECT_EQ(Pixels(p), (Px{5, 6}));
  EXPECT_EQ(Pixels(copy), (Px{9, 6}));
}

// Colour to matte or mask keeps just the alpha; colour to gray weighs the channels, as pure red
// gives 77 where a plain average would give 85. Matte and mask spread their byte over four
// channels, alpha included, while gray becomes an opaque colour with alpha 255.
TEST(Picture, KindConversions) {
  struct Case {
    Guid from;
    Px in;
    Guid to;
    Px out;
  } cases[] = {
      {kPictKindColor, {100, 50, 0, 200}, kPictKindMatte, {200}},
      {kPictKindColor, {100, 50, 0, 200}, kPictKindMask, {200}},
      {kPictKindColor, {255, 0, 0, 255}, kPictKindGray, {77}},
      {kPictKindMatte, {90}, kPictKindColor, {90, 90, 90, 90}},
      {kPictKindMask, {90}, kPictKindColor, {90, 90, 90, 90}},
      {kPictKindGray, {90}, kPictKindColor, {90, 90, 90, 255}},
      {kPictKindGray, {90}, kPictKindMatte, {90}},
  };
  for (const auto& c : cases) {
    ComPtr<IPict> src = Make(c.from, 1, 1, c.in);
    ComPtr<IPict> dst = Make(c.to, 1, 1);
    EXPECT_EQ(dst->CopyFrom(0, 0, 1, 1, src, 0, 0), S_OK);
    EXPECT_EQ(Pixels(dst), c.out);
  }
}

TEST(Picture, CopyFromClipsToBothPictures) {
  ComPtr<IPict> src = Make(kPictKindGray, 3, 1, {1, 2, 3});
  ComPtr<IPict> dst = Make(kPictKindGray, 3, 1);
  // Clipping the destination on the left moves the source start too: column -1 is lost, so source
  // columns 1 and 2 land in columns 0 and 1, and column 2 keeps its 0.
  EXPECT_EQ(dst->CopyFrom(-1, 0, 3, 1, src, 0, 0), S_OK);
  EXPECT_EQ(Pixels(dst), (Px{2, 3, 0}));
  // Only one column is left at x = 2, so a single pixel is copied, the 2 at source column 1.
  EXPECT_EQ(dst->CopyFrom(2, 0, 3, 1, src, 1, 0), S_OK);
  EXPECT_EQ(Pixels(dst), (Px{2, 3, 2}));
  // Within one picture, overlapping.
  EXPECT_EQ(src->CopyFrom(1, 0, 2, 1, src, 0, 0), S_OK);
  // The source pixels 1 and 2 must arrive as they were before the call; a plain forward copy would
  // read back its own output and give 1, 1, 1.
  EXPECT_EQ(Pixels(src), (Px{1, 1, 2}));
}

TEST(Picture, SizeCropClipAndImages) {
  ComPtr<IPict> p = Make(kPictKindColor, 2, 2, {1, 1, 1, 10, 2, 2, 2, 20, 3, 3, 3, 30, 4, 4, 4, 40});
  ComPtr<IPict> part;
  // The 5x5 request is cut to the picture, which leaves the one pixel at (1, 1).
  ASSERT_EQ(p->Crop(1, 1, 5, 5, part.Out()), S_OK);
  EXPECT_EQ(Pixels(part), (Px{4, 4, 4, 40}));
  std::int32_t x = -1, y = 1, w = 5, h = 5;
  // Columns -1 to 3 become 0 to 1 and rows 1 to 5 become row 1 alone, so the rectangle is
  // rewritten as 0, 1, 2, 1.
  EXPECT_EQ(p->ClipRect(&x, &y, &w, &h), 1);
  EXPECT_EQ((std::vector<std::int32_t>{x, y, w, h}), (std::vector<std::int32_t>{0, 1, 2, 1}));
  x = 3, y = 0, w = 1, h = 1;
  EXPECT_EQ(p->ClipRect(&x, &y, &w, &h), 0);

  VXIMG whole;
  ASSERT_EQ(p->GetImage(0, 0, 2, 2, 0, &whole), S_OK);
  EXPECT_EQ(whole.GetPixelType(), kVxRgba);
  ComPtr<IPictImage> image = QueryAs<IPictImage>(p.get());
  ASSERT_TRUE(image);
  VXIMG own;
  image->GetPictureImage(&own);
  EXPECT_TRUE(own.Shares(whole));
  EXPECT_EQ(image->GetImageBytes(), 16);
  VXIMG alpha;
  // With the flag set to 1 the alpha comes out as a gray image; column 1 holds the alphas 20 and
  // 40.
  ASSERT_EQ(p->GetImage(1, 0, 1, 2, 1, &alpha), S_OK);
  EXPECT_EQ(alpha.GetPixelType(), kVxGray);
  EXPECT_EQ(alpha.Row(0)[0], 20);
  EXPECT_EQ(alpha.Row(1)[0], 40);

  ASSERT_EQ(p->SetSize(3, 1), S_OK);
  // Resizing keeps the top-left pixels in place: row 1 is dropped and the new third column is
  // zero.
  EXPECT_EQ(Pixels(p), (Px{1, 1, 1, 10, 2, 2, 2, 20, 0, 0, 0, 0}));
}

TEST(Picture, ReadFilterAndRenderFilter) {
  ComPtr<IPict> p = Make(kPictKindColor, 2, 1, {10, 20, 30, 40, 50, 60, 70, 80});
  std::unique_ptr<VXFILTER> f;
  ASSERT_EQ(p->CreateReadFilter(0, 0, 2, 1, 0, &f), S_OK);
  // Render the inverse of the picture into itself: the reader keeps the old pixels.
  ASSERT_EQ(p->RenderFilter(NEWVXFBITWISE(std::move(f), nullptr, 3), 0, 0, 0), S_OK);
  // Alpha is inverted like the other channels: 40 becomes 215 and 80 becomes 175.
  EXPECT_EQ(Pixels(p), (Px{245, 235, 225, 215, 205, 195, 185, 175}));

  // A grey output into a colour picture: flag 0 grey, flag 1 matte.
  ComPtr<IPict> c = Make(kPictKindColor, 2, 1);
  ASSERT_EQ(c->RenderFilter(NEWVXFCONST({1, 1}, kVxGray, CSGRAY, VXPIXEL(90)), 1, 0, 0), S_OK);
  // The 1x1 output is placed at x = 1, so pixel 0 stays zero.
  EXPECT_EQ(Pixels(c), (Px{0, 0, 0, 0, 90, 90, 90, 255}));
  // The 5x5 output is clipped to the 2x1 picture. As matte, 90 fills alpha as well, where the gray
  // reading above gave 255.
  ASSERT_EQ(c->RenderFilter(NEWVXFCONST({5, 5}, kVxGray, CSGRAY, VXPIXEL(90)), 0, 0, 1), S_OK);
  EXPECT_EQ(Pixels(c), (Px{90, 90, 90, 90, 90, 90, 90, 90}));
  // A colour output into a matte takes alpha.
  ComPtr<IPict> m = Make(kPictKindMatte, 1, 1);
  ASSERT_EQ(m->RenderFilter(NEWVXFCONST({1, 1}, kVxRgba, CSRGB, VXPIXEL(1, 2, 3, 4)), 0, 0, 0), S_OK);
  EXPECT_EQ(Pixels(m), Px{4});
  EXPECT_EQ(m->RenderFilter(nullptr, 0, 0, 0), E_INVALIDARG);
}

// Keeps a packed copy of what Draw hands over, so a test can look at it after the call. Pixels of
// repeated calls add up in seen, while rect and width hold the last call's.
class RecordingTarget : public DrawTarget {
 public:
  void DrawPixels(const PixelsView& pixels, const DrawRect& dest) override {
    for (std::int32_t y = 0; y < pixels.height; ++y)
      seen.insert(seen.end(), pixels.data + y * pixels.stride, pixels.data + y * pixels.stride + 4 * pixels.width);
    rect = dest;
    width = pixels.width;
  }
  Px seen;
  DrawRect rect;
  std::int32_t width = 0;
};

TEST(Picture, DrawsPremultipliedRgbaIntoTheTarget) {
  RecordingTarget target;
  ComPtr<IPict> g = Make(kPictKindMatte, 2, 1, {7, 8});
  ASSERT_EQ(g->Draw(target, 10, 20, 40, 20, 1, 0, 1, 1), S_OK);
  // Only source pixel (1, 0) is drawn. A matte is shown as opaque grey, 8, 8, 8, 255, unlike its
  // conversion to a colour picture, which would give alpha 8.
  EXPECT_EQ(target.seen, (Px{8, 8, 8, 255}));
  EXPECT_EQ(target.rect.x, 10);
  EXPECT_EQ(target.rect.width, 40);
  // The view stays one pixel wide for a 40-wide rectangle, so stretching is left to the target.
  EXPECT_EQ(target.width, 1);
}

// A crop of the whole picture shares nothing the other side sees: writing
// into either leaves the other as it was.
TEST(Picture, AWholeCropIsACopyOfItsOwn) {
  ComPtr<IPict> p = Make(kPictKindColor, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  ComPtr<IPict> crop;
  ASSERT_EQ(p->Crop(0, 0, 2, 1, crop.Out()), S_OK);
  EXPECT_EQ(Pixels(crop.get()), Pixels(p.get()));
  ComPtr<IPictAccess> a;
  ASSERT_EQ(crop->OpenAccess(kPictKindColor, kPictAccessWrite, a.Out()), S_OK);
  a->FillRect(0, 0, 2, 1, 9, 9, 9, 9);
  a.Release();
  EXPECT_EQ(Pixels(p.get()), (Px{1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(p->OpenAccess(kPictKindColor, kPictAccessWrite, a.Out()), S_OK);
  // Now the other direction: a write to the original must leave the crop's nines alone.
  a->FillRect(0, 0, 1, 1, 0, 0, 0, 0);
  a.Release();
  EXPECT_EQ(Pixels(crop.get()), (Px{9, 9, 9, 9, 9, 9, 9, 9}));
}

// A filled rectangle of any width (whole blocks of sixteen pixels and the
// rest, one pixel, clipped at the edges) holds the colour and nothing beside
// it changes, in colour and one-byte pictures.
TEST(Picture, FillRectCoversExactlyItsRectangle) {
  constexpr std::int32_t kW = 90, kH = 6;
  // The widths lie around multiples of sixteen, such as 65 = 4 * 16 + 1. Two cases overhang: -4,
  // -1 40x3 covers columns 0 to 35 of rows 0 and 1, and 60, 4 50x9 covers columns 60 to 89 of rows
  // 4 and 5.
  struct Case {
    std::int32_t x, y, w, h;
  } cases[] = {{3, 1, 1, 1}, {1, 0, 15, 2}, {2, 1, 16, 3}, {5, 2, 17, 2}, {0, 0, 64, 1}, {7, 3, 65, 2},
               {-4, -1, 40, 3}, {60, 4, 50, 9}, {0, 0, kW, kH}};
  for (const Guid& kind : {kPictKindColor, kPictKindMatte}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                   std::to_string(c.h) + (kind == kPictKindColor ? " colour" : " matte"));
      const std::int32_t bpp = kind == kPictKindColor ? 4 : 1;
      Px before(static_cast<std::size_t>(kW * kH * bpp));
      // Stepping by 7, which is odd, gives 256 different values before repeating, so a stray write
      // beside the rectangle shows up.
      for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>(i * 7 + 1);
      ComPtr<IPict> p = Make(kind, kW, kH, before);
      ComPtr<IPictAccess> a;
      ASSERT_EQ(p->OpenAccess(kind, kPictAccessWrite, a.Out()), S_OK);
      ASSERT_EQ(a->FillRect(c.x, c.y, c.w, c.h, 200, 100, 50, 25), S_OK);
      a.Release();
      const std::uint8_t colour[4] = {200, 100, 50, 25};
      std::uint8_t value[4];
      // The colour is turned into the picture's kind first: a matte gets the alpha, 25.
      ConvertPictPixels(kPictKindColor, colour, kind, value, 1);
      Px expected = before;
      for (std::int32_t y = std::max(c.y, 0); y < std::min(c.y + c.h, kH); ++y) {
        for (std::int32_t x = std::max(c.x, 0); x < std::min(c.x + c.w, kW); ++x) {
          std::memcpy(&expected[static_cast<std::size_t>((y * kW + x) * bpp)], value, static_cast<std::size_t>(bpp));
        }
      }
      EXPECT_EQ(Pixels(p.get()), expected);
    }
  }
}

}  // namespace
}  // namespace mosaro
