/*
 * Checks the feedback that CPictData composes against a per-pixel formula worked out in the test.
 * Make and Pixels move tightly packed four-byte pixels into and out of pictures. One CPictData
 * gets a picture and a backdrop, then composes several placements in turn, and the expected bytes
 * come from the source arrays rather than from the pictures. Setup and SetBackdrop come before the
 * first ComposeFeedback.
 */
#include "platform/picture/pict_data.h"

#include <gtest/gtest.h>

#include "platform/picture/picture.h"

namespace mosaro {
namespace {

using Px = std::vector<std::uint8_t>;

ComPtr<IPict> Make(std::int32_t w, std::int32_t h, const Px& bytes) {
  ComPtr<IPict> p;
  EXPECT_EQ(CreatePicture(kPictKindColor, w, h, p.Out()), S_OK);
  ComPtr<IPictAccess> a;
  EXPECT_EQ(p->OpenAccess(kPictKindColor, kPictAccessWrite, a.Out()), S_OK);
  // bytes must hold 4 * w * h bytes without row padding, as row y is taken from offset 4 * y * w.
  for (std::int32_t y = 0; y < h; ++y) a->WriteRun(bytes.data() + static_cast<std::size_t>(4 * y * w), 0, y, w);
  return p;
}

Px Pixels(IPict* p) {
  ComPtr<IPictAccess> a;
  EXPECT_EQ(p->OpenAccess(kPictKindColor, kPictAccessRead, a.Out()), S_OK);
  Px out;
  for (std::int32_t y = 0; y < p->GetHeight(); ++y) {
    const std::uint8_t* run = a->GetRunPointer(0, y, p->GetWidth());
    out.insert(out.end(), run, run + 4 * p->GetWidth());
  }
  return out;
}

// The feedback is the picture "over" the backdrop at the placement: colour
// plus what is under it times (255 - alpha) / 255, rounded; under the frame's
// edges nothing lies under it. Rows of 21 pixels take the eight-pixel steps
// (opaque, mixed) and a tail; placements inside the backdrop, across its
// edges, and larger than the picture.
TEST(PictData, FeedbackIsThePictureOverTheBackdropAtThePlacement) {
  constexpr std::int32_t kBw = 40, kBh = 6, kPw = 21, kPh = 3;
  Px back(4 * kBw * kBh), pic(4 * kPw * kPh);
  for (std::size_t i = 0; i < back.size(); ++i) back[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(i * 31 + 7);
  for (std::int32_t y = 0; y < kPh; ++y) {
    for (std::int32_t x = 0; x < kPw; ++x) {
      // The first eight pixels are opaque, so a whole step sees only alpha 255; after them alpha
      // varies (x = 8, y = 0 gives 776 % 256 = 8).
      const int a = x < 8 ? 255 : (x * 97 + y * 13) % 256;
      std::uint8_t* p = &pic[static_cast<std::size_t>(4 * (y * kPw + x))];
      // At most three quarters of alpha, so the pixel is validly premultiplied and the sum below
      // cannot pass 255.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(a * (c + 1) / 4);
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  ComPtr<IPict> backdrop = Make(kBw, kBh, back);
  ComPtr<IPict> picture = Make(kPw, kPh, pic);
  ComPtr<CPictData> data(NewComObject<CPictData>());
  data->Setup(picture.get(), 0, 0, kPw, kPh, 1, 0, 0);
  data->SetBackdrop(nullptr, backdrop.get(), nullptr);
  struct Case {
    IntRect place;
  };
  // The first placement comes again at the end, after other sizes, so that anything left over from
  // an earlier call would show.
  for (const Case& c : {Case{{5, 2, 5 + kPw, 2 + kPh}}, Case{{-3, -1, -3 + kPw, -1 + kPh}},
                        Case{{30, 4, 30 + kPw, 4 + kPh}}, Case{{2, 1, 2 + kPw + 4, 1 + kPh + 2}},
                        Case{{5, 2, 5 + kPw, 2 + kPh}}}) {
    ComPtr<IPict> shown = data->ComposeFeedback(c.place);
    ASSERT_TRUE(shown);
    const Px got = Pixels(shown.get());
    const std::int32_t w = c.place.Width(), h = c.place.Height();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(4 * w * h));
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const std::int32_t bx = c.place.left + x, by = c.place.top + y;
        const bool in_back = bx >= 0 && by >= 0 && bx < kBw && by < kBh;
        const bool in_pic = x < kPw && y < kPh;
        for (int ch = 0; ch < 4; ++ch) {
          const unsigned under = in_back ? back[static_cast<std::size_t>(4 * (by * kBw + bx) + ch)] : 0;
          unsigned want = under;
          if (in_pic) {
            const std::uint8_t* s = &pic[static_cast<std::size_t>(4 * (y * kPw + x))];
            // Rounded division by 255 without a divide: under 100 and alpha 128 give 12700 + 128 =
            // 12828, then (12828 + 50) >> 8 = 50, where 12700 / 255 is 49.8.
            const unsigned v = under * (255u - s[3]) + 128;
            want = s[ch] + ((v + (v >> 8)) >> 8);
          }
          ASSERT_EQ(got[static_cast<std::size_t>(4 * (y * w + x) + ch)], want)
              << "place " << c.place.left << "," << c.place.top << " pixel " << x << "," << y << " byte " << ch;
        }
      }
    }
  }
}

}  // namespace
}  // namespace mosaro
