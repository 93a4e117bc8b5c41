// The cost of one step of a drag over a movie view:
//   drag_feedback  one OnDragOver step moving a 320 x 240 feedback by 5
//                  pixels over a 1280 x 720 view: the backdrop painted over
//                  the old place and the picture (half transparent in part)
//                  composed over it at the new one, through the picture data
//                  and a device context on the view's kind of image, against
//                  pixman 0.42 on the same pixels (SRC of the old rectangle
//                  from the backdrop, then OVER of the picture at the new one).
// Checked before timing: both images agree within 1 in every channel after
// a run of steps.

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <pixman.h>
#include <vector>

#include "bench_support.h"
#include "core/com_object.h"
#include "core/interfaces/movie_view_site.h"
#include "platform/picture/pict_data.h"
#include "platform/picture/picture.h"
#include "platform/ui/device_context.h"

namespace {

using namespace mosaro;

constexpr int kW = 1280, kH = 720, kPw = 320, kPh = 240, kStep = 5;

// Draws pictures at zoom 1, as a view at 1x with nothing else shown does.
class PlainHost final : public CComObject<IToolHost> {
 public:
  void DrawPictureAsDisplayed(ui::DeviceContext& dc, IPict* picture, std::int32_t x, std::int32_t y, std::int32_t w,
                              std::int32_t h, std::int32_t px, std::int32_t py) override {
    picture->Draw(dc, x, y, w, h, px, py, w, h);
  }
  IntPoint ImageToView(IntPoint p) override { return p; }
  IntPoint ViewToImage(IntPoint p) override { return p; }
};

// Premultiplied RGBA bytes: the backdrop a pattern, the picture a gradient
// whose left half is half transparent.
std::vector<std::uint8_t> Backdrop() {
  std::vector<std::uint8_t> px(std::size_t(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * kW + x) * 4];
      p[0] = std::uint8_t(x * 7 + y), p[1] = std::uint8_t(y * 3), p[2] = std::uint8_t(x ^ y), p[3] = 255;
    }
  return px;
}

std::vector<std::uint8_t> Picture() {
  std::vector<std::uint8_t> px(std::size_t(kPw) * kPh * 4);
  for (int y = 0; y < kPh; ++y)
    for (int x = 0; x < kPw; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * kPw + x) * 4];
      const int a = x < kPw / 2 ? 128 : 255;
      p[0] = std::uint8_t(x * a / 320), p[1] = std::uint8_t(y * a / 240), p[2] = std::uint8_t(a / 2), p[3] = std::uint8_t(a);
    }
  return px;
}

ComPtr<IPict> PictureOf(const std::vector<std::uint8_t>& rgba, int w, int h) {
  ComPtr<IPict> p;
  if (Failed(CreatePicture(kPictKindColor, w, h, p.Out()))) std::abort();
  ComPtr<IPictAccess> access;
  p->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  for (int y = 0; y < h; ++y) access->WriteRun(&rgba[std::size_t(y) * w * 4], 0, y, w);
  return p;
}

// RGBA bytes to pixman's a8r8g8b8 words.
std::vector<std::uint32_t> Words(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint32_t> out(rgba.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t* p = &rgba[i * 4];
    out[i] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::vector<std::uint8_t> backdrop_bytes = Backdrop();
  const std::vector<std::uint8_t> picture_bytes = Picture();

  // Ours: the view's image, the picture data over the backdrop.
  ComPtr<IPict> backdrop = PictureOf(backdrop_bytes, kW, kH);
  ComPtr<IPict> picture = PictureOf(picture_bytes, kPw, kPh);
  QImage shown(kW, kH, QImage::Format_RGB32);
  ui::DeviceContext dc(&shown);
  backdrop->Draw(dc, 0, 0, kW, kH, 0, 0, kW, kH);
  ComPtr<PlainHost> host(NewComObject<PlainHost>());
  ComPtr<CPictData> data(NewComObject<CPictData>());
  data->Setup(picture.get(), 0, 0, kPw, kPh, 1, 0, 0);
  data->SetBackdrop(host.get(), backdrop.get(), nullptr);
  int ours_x = 100, ours_y = 100;
  const auto ours = [&] {
    ours_x = ours_x + kStep > kW - kPw ? 100 : ours_x + kStep;
    ours_y = ours_y + kStep > kH - kPh ? 100 : ours_y + kStep;
    data->SetPlacement(0, kPw, kPh, {ours_x, ours_y}, 0);
    data->DrawFeedback(dc);
  };

  // pixman on the same pixels.
  std::vector<std::uint32_t> back_words = Words(backdrop_bytes);
  std::vector<std::uint32_t> pic_words = Words(picture_bytes);
  std::vector<std::uint32_t> target_words = back_words;
  pixman_image_t* back = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, back_words.data(), kW * 4);
  pixman_image_t* pic = pixman_image_create_bits(PIXMAN_a8r8g8b8, kPw, kPh, pic_words.data(), kPw * 4);
  pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, target_words.data(), kW * 4);
  int ref_x = 100, ref_y = 100;
  bool ref_drawn = false;
  int old_x = 0, old_y = 0;
  const auto ref = [&] {
    ref_x = ref_x + kStep > kW - kPw ? 100 : ref_x + kStep;
    ref_y = ref_y + kStep > kH - kPh ? 100 : ref_y + kStep;
    if (ref_drawn) pixman_image_composite32(PIXMAN_OP_SRC, back, nullptr, target, old_x, old_y, 0, 0, old_x, old_y, kPw, kPh);
    pixman_image_composite32(PIXMAN_OP_OVER, pic, nullptr, target, 0, 0, 0, 0, ref_x, ref_y, kPw, kPh);
    old_x = ref_x, old_y = ref_y;
    ref_drawn = true;
  };

  for (int i = 0; i < 37; ++i) {
    ours();
    ref();
  }
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const QRgb a = shown.pixel(x, y);
      const std::uint32_t b = target_words[std::size_t(y) * kW + x];
      const int d[3] = {qRed(a) - int(b >> 16 & 0xFF), qGreen(a) - int(b >> 8 & 0xFF), qBlue(a) - int(b & 0xFF)};
      for (int c : d) {
        if (std::abs(c) > 1) {
          bench::ReportMismatch("drag_feedback", "pixel " + std::to_string(x) + "," + std::to_string(y));
          return 1;
        }
      }
    }
  const bench::PairedSeconds seconds = bench::TimePaired(ours, ref);
  bench::ReportRatio("drag_feedback", seconds, 1, 1, "pixman 0.42 SRC + OVER");
  pixman_image_unref(back);
  pixman_image_unref(pic);
  pixman_image_unref(target);
  return 0;
}
