// view_repaint: the movie view's display of an opaque 1280 x 720 frame at
// zoom 0 and 2x (ComposeAndDraw into the backing image) against
// QPainter::drawImage of the same premultiplied pixels into an image of the
// backing format and the same target rectangle, without smoothing. The
// pixels must be equal. Both use threads: the view draws large areas in
// bands on the image engine's pool, QPainter on Qt's global pool, which is
// given as many threads (MOSARO_THREADS=1 puts both on one). A note before
// each line gives the threads each side really ran on.
//
// display_layers: a 512 x 512 display of frame 2 with the onion skin of the
// two frames before (its cache rebuilt at every run), the mask tint and the
// alpha pattern, against pixman 0.42 OVER on the same pixels: the onion
// frames (the later one keyed beforehand) into a cache, the keyed frame over
// it, the solid tint (170, 0, 0, 170) through the a8 mask over that, the
// result over the checkerboard into an image of the backing format. Equal
// within 1 first. display_layers_1t runs both on one thread; in
// display_layers the view uses the image engine's pool while pixman, which
// has no threads, stays on one.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pixman.h>
#include <vector>

#include "bench_support.h"
#include "core/com_object.h"
#include "core/exceptions.h"
#include "core/interfaces/pict.h"
#include "platform/imaging/filter.h"
#include "platform/picture/picture.h"
#include "platform/picture/picture_ops.h"
#include "platform/ui/device_context.h"
#include "platform/ui/document.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_time_edit.h"
#include "views/frame_view.h"
#include "views/tests/still_view_host.h"
#include "views/key_colour_filter.h"

namespace mosaro {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

ComPtr<IPict> Frame() {
  ComPtr<IPict> picture;
  ThrowIfFailed(CreatePicture(kPictKindColor, kWidth, kHeight, picture.Out()));
  ComPtr<IPictAccess> access;
  ThrowIfFailed(picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()));
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = access->GetRunPointerForWrite(0, y, kWidth);
    for (int x = 0; x < kWidth; ++x) {
      row[4 * x] = static_cast<std::uint8_t>(x * 7 + y);
      row[4 * x + 1] = static_cast<std::uint8_t>(x ^ y);
      row[4 * x + 2] = static_cast<std::uint8_t>(y * 3);
      row[4 * x + 3] = 255;
    }
  }
  return picture;
}

constexpr int kLayers = 512;

// Frame f of the layered display: white (the key) with a coloured square
// that moves with f, and a gradient band.
std::vector<std::uint8_t> LayerFrame(int f) {
  std::vector<std::uint8_t> px(std::size_t(kLayers) * kLayers * 4, 255);
  for (int y = 0; y < kLayers; ++y) {
    for (int x = 0; x < kLayers; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * kLayers + x) * 4];
      const bool square = x >= 60 + 80 * f && x < 260 + 80 * f && y >= 100 && y < 300;
      const bool band = y >= 380 && y < 420;
      if (square) p[0] = std::uint8_t(40 * f + 20), p[1] = std::uint8_t(x), p[2] = std::uint8_t(y);
      if (band) p[0] = std::uint8_t(x / 2), p[1] = std::uint8_t(255 - x / 2), p[2] = 90;
    }
  }
  return px;
}

ComPtr<IPict> PictureOf(const Guid& kind, const std::vector<std::uint8_t>& bytes, int w, int h) {
  ComPtr<IPict> picture;
  ThrowIfFailed(CreatePicture(kind, w, h, picture.Out()));
  ComPtr<IPictAccess> access;
  ThrowIfFailed(picture->OpenAccess(kind, kPictAccessWrite, access.Out()));
  const int bpp = picture->GetBytesPerPixel();
  for (int y = 0; y < h; ++y) access->WriteRun(&bytes[std::size_t(y) * w * bpp], 0, y, w);
  return picture;
}

// Premultiplied RGBA bytes as pixman's a8r8g8b8 words.
std::vector<std::uint32_t> Words(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint32_t> out(rgba.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t* p = &rgba[i * 4];
    out[i] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
  }
  return out;
}

std::vector<std::uint8_t> Keyed(std::vector<std::uint8_t> rgba, std::uint16_t level) {
  for (std::size_t i = 0; i < rgba.size(); i += 4) views::KeyPixel(&rgba[i], {255, 255, 255}, level);
  return rgba;
}

void DisplayLayers(test::StillViewApp& app) {
  test::StillViewDocument document(app, {kWidth, kHeight}, "bench.avi");
  auto& layer = *document.movie->engine->image_layer;
  layer.width = layer.height = kLayers;
  layer.frames = 3;
  std::vector<std::vector<std::uint8_t>> bytes;
  std::vector<ComPtr<IPict>> frames;
  for (int f = 0; f < 3; ++f) {
    bytes.push_back(LayerFrame(f));
    frames.push_back(PictureOf(kPictKindColor, bytes.back(), kLayers, kLayers));
  }
  ComPtr<test::RecordingTimeEdit> reader(NewComObject<test::RecordingTimeEdit>());
  IEditEngine* engine = document.movie->engine.get();
  reader->frame_at = [&](double t) -> IPict* {
    IPict* p = frames[static_cast<std::size_t>(std::clamp(engine->TimeToFrame(t), 0, 2))].get();
    p->AddRef();
    return p;
  };
  layer.frame_reader = reader.get();
  std::vector<std::uint8_t> mask_bytes(std::size_t(kLayers) * kLayers);
  for (int y = 0; y < kLayers; ++y)
    for (int x = 0; x < kLayers; ++x) mask_bytes[std::size_t(y) * kLayers + x] = std::uint8_t((x + y) / 4);
  ComPtr<IPict> mask = PictureOf(kPictKindMatte, mask_bytes, kLayers, kLayers);

  views::CFrameView view(&document, nullptr);
  view.resize(kLayers + 8, kLayers + 8);
  view.OnInitialUpdate();
  view.SetViewTime(engine->FrameToTime(2));
  view.RecalcLayout(false);
  view.ShowOnionSkin(true);
  view.ShowAlpha(true);
  QImage ours(kLayers + 8, kLayers + 8, QImage::Format_RGB32);
  ours.fill(Qt::white);
  const QPoint o = view.GetImageOrigin();
  const auto run_ours = [&] {
    view.SetOnionSkinSettings(view.GetOnionSkinSettings());  // the cache is stale
    ui::DeviceContext dc(&ours);
    view.ComposeAndDraw({0, 0, kLayers, kLayers}, frames[2].get(), 0, 0, mask.get(), 0, 0, dc);
  };

  // pixman: the same layers, keyed beforehand (level 150 / 2 for two onion
  // frames, as the view keys them).
  std::vector<std::uint32_t> first = Words(bytes[0]);
  std::vector<std::uint32_t> second = Words(Keyed(bytes[1], 75));
  std::vector<std::uint32_t> main_keyed = Words(Keyed(bytes[2], 75));
  std::vector<std::uint32_t> cache(first.size()), work(first.size());
  ComPtr<IPict> checker;
  ThrowIfFailed(CreatePatternPicture(kLayers, kLayers, {0, 0}, 4 | (4u << 16), {0, 0, 0, 255}, {255, 255, 255, 255},
                                     checker.Out()));
  std::vector<std::uint8_t> checker_bytes(std::size_t(kLayers) * kLayers * 4);
  {
    ComPtr<IPictAccess> access;
    ThrowIfFailed(checker->OpenAccess(kPictKindColor, kPictAccessRead, access.Out()));
    for (int y = 0; y < kLayers; ++y)
      std::memcpy(&checker_bytes[std::size_t(y) * kLayers * 4], access->GetRunPointer(0, y, kLayers), 4 * kLayers);
  }
  std::vector<std::uint32_t> checker_words = Words(checker_bytes);
  QImage ref(kLayers + 8, kLayers + 8, QImage::Format_RGB32);
  ref.fill(Qt::white);
  const auto image = [](std::vector<std::uint32_t>& words, pixman_format_code_t format = PIXMAN_a8r8g8b8) {
    return pixman_image_create_bits(format, kLayers, kLayers, words.data(), kLayers * 4);
  };
  pixman_image_t* first_image = image(first);
  pixman_image_t* second_image = image(second);
  pixman_image_t* main_image = image(main_keyed);
  pixman_image_t* cache_image = image(cache);
  pixman_image_t* work_image = image(work);
  pixman_image_t* checker_image = image(checker_words);
  pixman_image_t* mask_image =
      pixman_image_create_bits(PIXMAN_a8, kLayers, kLayers, reinterpret_cast<std::uint32_t*>(mask_bytes.data()), kLayers);
  const pixman_color_t tint{0xAAAA, 0, 0, 0xAAAA};
  pixman_image_t* solid = pixman_image_create_solid_fill(&tint);
  pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, ref.width(), ref.height(),
                                                    reinterpret_cast<std::uint32_t*>(ref.bits()), ref.bytesPerLine());
  const auto run_ref = [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, first_image, nullptr, cache_image, 0, 0, 0, 0, 0, 0, kLayers, kLayers);
    pixman_image_composite32(PIXMAN_OP_OVER, second_image, nullptr, cache_image, 0, 0, 0, 0, 0, 0, kLayers, kLayers);
    pixman_image_composite32(PIXMAN_OP_SRC, cache_image, nullptr, work_image, 0, 0, 0, 0, 0, 0, kLayers, kLayers);
    pixman_image_composite32(PIXMAN_OP_OVER, main_image, nullptr, work_image, 0, 0, 0, 0, 0, 0, kLayers, kLayers);
    pixman_image_composite32(PIXMAN_OP_OVER, solid, mask_image, work_image, 0, 0, 0, 0, 0, 0, kLayers, kLayers);
    pixman_image_composite32(PIXMAN_OP_SRC, checker_image, nullptr, target, 0, 0, 0, 0, o.x(), o.y(), kLayers,
                             kLayers);
    pixman_image_composite32(PIXMAN_OP_OVER, work_image, nullptr, target, 0, 0, 0, 0, o.x(), o.y(), kLayers, kLayers);
  };
  // display_layers_1t: both on one thread. display_layers: the view's
  // filters and its drawing in bands on the image engine's threads, pixman
  // on one (it has no threads of its own).
  const int pool = VxThreadCount();
  for (const bool one_thread : {true, false}) {
    const int threads = one_thread ? 1 : pool;
    const std::string name = one_thread ? "display_layers_1t" : "display_layers";
    VxSetThreadCount(threads);
    ours.fill(Qt::white);
    ref.fill(Qt::white);
    run_ours();
    run_ref();
    bool same = true;
    for (int y = 0; y < kLayers && same; ++y) {
      for (int x = 0; x < kLayers && same; ++x) {
        const QRgb a = ours.pixel(o.x() + x, o.y() + y), b = ref.pixel(o.x() + x, o.y() + y);
        same = std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
               std::abs(qBlue(a) - qBlue(b)) <= 1;
        if (!same) {
          char where[96];
          std::snprintf(where, sizeof where, "pixel %d,%d ours %08x pixman %08x", x, y, a, b);
          bench::ReportMismatch(name, where);
        }
      }
    }
    if (same) {
      bench::ReportRatio(name, bench::TimePaired(run_ours, run_ref), threads, 1,
                         "pixman 0.42 OVER of the onion frames, the tint through the mask and the checkerboard");
    }
  }
  VxSetThreadCount(pool);
  for (pixman_image_t* i : {first_image, second_image, main_image, cache_image, work_image, checker_image, mask_image,
                            solid, target})
    pixman_image_unref(i);
}

}  // namespace
}  // namespace mosaro

int main(int argc, char** argv) {
  using namespace mosaro;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  QThreadPool::globalInstance()->setMaxThreadCount(VxThreadCount());
  test::StillViewApp app;
  test::StillViewDocument document(app, {kWidth, kHeight}, "bench.avi");
  ComPtr<IPict> frame = Frame();
  // The same pixels as a premultiplied image for the yardstick.
  QImage source(kWidth, kHeight, QImage::Format_RGBA8888_Premultiplied);
  {
    ComPtr<IPictAccess> access;
    ThrowIfFailed(frame->OpenAccess(kPictKindColor, kPictAccessRead, access.Out()));
    for (int y = 0; y < kHeight; ++y) std::memcpy(source.scanLine(y), access->GetRunPointer(0, y, kWidth), 4 * kWidth);
  }
  for (const int zoom : {0, 1}) {
    views::CFrameView view(&document, nullptr);
    const int scale = 1 << zoom;
    view.resize(kWidth * scale + 8, kHeight * scale + 8);
    view.OnInitialUpdate();
    view.SetZoomAround(static_cast<std::int16_t>(zoom), kWidth / 2.0, kHeight / 2.0);
    view.RecalcLayout(false);
    const QSize canvas(kWidth * scale + 8, kHeight * scale + 8);
    QImage ours(canvas, QImage::Format_RGB32);
    QImage ref(canvas, QImage::Format_RGB32);
    ours.fill(Qt::white);
    ref.fill(Qt::white);
    const QPoint o = view.GetImageOrigin();
    const QRect target(o, QSize(kWidth * scale, kHeight * scale));
    const auto run_ours = [&] {
      ui::DeviceContext dc(&ours);
      view.ComposeAndDraw({0, 0, kWidth, kHeight}, frame.get(), 0, 0, nullptr, 0, 0, dc);
    };
    const auto run_ref = [&] {
      QPainter painter(&ref);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      painter.drawImage(target, source);
    };
    run_ours();
    run_ref();
    const std::string name = zoom == 0 ? "view_repaint" : "view_repaint_2x";
    if (ours != ref) {
      bench::ReportMismatch(name, "pixels differ");
      continue;
    }
    // The view draws large areas in bands on the image engine's threads;
    // QPainter draws large images on Qt's thread pool.
    bench::ReportNote(name + ": threads that did work: ours " + std::to_string(bench::ThreadsThatRan(run_ours, 50)) +
                      ", QPainter " + std::to_string(bench::ThreadsThatRan(run_ref, 50)) +
                      " (its calling thread among them)");
    bench::ReportRatio(name, bench::TimePaired(run_ours, run_ref), VxThreadCount(),
                       QThreadPool::globalInstance()->maxThreadCount(), "QPainter::drawImage");
  }
  DisplayLayers(app);
  return 0;
}
