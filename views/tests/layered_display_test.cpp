// The movie view's layered display (onion skin, mask tint, alpha pattern)
// made on one thread, a band of rows at a time, against the same display made
// on the image engine's threads: the same pixels for the whole frame, a part
// whose edges fall inside bands and off the four-pixel grid, and at 2x, with
// and without the alpha pattern; and the bands kept to the context's clip.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/imaging/filter.h"
#include "platform/picture/picture.h"
#include "platform/ui/device_context.h"
#include "platform/ui/document.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_time_edit.h"
#include "views/frame_view.h"
#include "views/tests/still_view_host.h"

namespace mosaro::test {
namespace {

// Wide enough that one thread makes the frame in several bands.
constexpr int kW = 300, kH = 260;

// Frame f: the white key with a coloured square that moves with f, a
// half-transparent strip and a few pixels of every kind along a diagonal.
ComPtr<IPict> LayerFrame(int f) {
  ComPtr<IPict> picture;
  EXPECT_EQ(CreatePicture(kPictKindColor, kW, kH, picture.Out()), S_OK);
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  for (int y = 0; y < kH; ++y) {
    std::uint8_t* row = access->GetRunPointerForWrite(0, y, kW);
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* p = row + 4 * x;
      p[0] = p[1] = p[2] = p[3] = 255;
      if (x >= 20 + 60 * f && x < 140 + 60 * f && y >= 30 && y < 150)
        p[0] = std::uint8_t(40 * f + 20), p[1] = std::uint8_t(x), p[2] = std::uint8_t(y);
      if (y >= 190 && y < 230) p[0] = p[1] = p[2] = p[3] = std::uint8_t(x / 2);
      if ((x + y + f) % 37 == 0) p[0] = p[1] = p[2] = 255, p[3] = 255;
    }
  }
  return picture;
}

ComPtr<IPict> Mask() {
  ComPtr<IPict> mask;
  EXPECT_EQ(CreatePicture(kPictKindMatte, kW, kH, mask.Out()), S_OK);
  ComPtr<IPictAccess> access;
  mask->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out());
  for (int y = 0; y < kH; ++y) {
    std::uint8_t* row = access->GetRunPointerForWrite(0, y, kW);
    for (int x = 0; x < kW; ++x) row[x] = std::uint8_t((x * 3 + y) / 4);
  }
  return mask;
}

// Where two images of one size first differ, or "" where they agree.
std::string FirstDifference(const QImage& a, const QImage& b) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.pixel(x, y) & 0xFFFFFF) +
               " against " + std::to_string(b.pixel(x, y) & 0xFFFFFF);
  return {};
}

// A view over a three-frame movie, with the onion skin and the mask shown.
class LayeredDisplay : public ::testing::Test {
 protected:
  LayeredDisplay() {
    document.movie->engine->image_layer->frames = 3;
    for (int f = 0; f < 3; ++f) frames.push_back(LayerFrame(f));
    reader->frame_at = [&](double t) -> IPict* {
      IPict* p = frames[static_cast<std::size_t>(std::clamp(engine->TimeToFrame(t), 0, 2))].get();
      p->AddRef();
      return p;
    };
    document.movie->engine->image_layer->frame_reader = reader.get();
  }
  ~LayeredDisplay() override {
    VxSetThreadCount(pool);
    document.movie->engine->image_layer->frame_reader = nullptr;
  }

  // Frame 2's area displayed on a white canvas with the given threads, the
  // context's clip first cut by clip (canvas coordinates) where it is set.
  QImage Shown(int threads, std::int16_t zoom, const IntRect& area, bool alpha,
               const std::function<void(ui::DeviceContext&)>& clip = {}) {
    const int scale = 1 << zoom;
    VxSetThreadCount(threads);
    views::CFrameView view(&document, nullptr);
    view.resize(kW * scale + 8, kH * scale + 8);
    view.OnInitialUpdate();
    view.SetViewTime(engine->FrameToTime(2));
    view.SetZoomAround(zoom, kW / 2.0, kH / 2.0);
    view.RecalcLayout(false);
    view.ShowOnionSkin(true);
    view.ShowAlpha(alpha);
    QImage image(kW * scale + 8, kH * scale + 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      ui::DeviceContext dc(&image);
      if (clip) clip(dc);
      view.ComposeAndDraw(area, frames[2].get(), area.left, area.top, mask.get(), area.left, area.top, dc);
    }
    VxSetThreadCount(pool);
    return image;
  }

  StillViewApp app;
  StillViewDocument document{app, {kW, kH}, "layers.avi"};
  IEditEngine* engine = document.movie->engine.get();
  std::vector<ComPtr<IPict>> frames;
  ComPtr<RecordingTimeEdit> reader{NewComObject<RecordingTimeEdit>()};
  const ComPtr<IPict> mask = Mask();
  const int pool = VxThreadCount();
};

struct Case {
  const char* what;
  std::int16_t zoom;
  IntRect area;
};

TEST_F(LayeredDisplay, OneThreadInBandsShowsWhatThePoolShows) {
  const Case cases[] = {{"the whole frame", 0, {0, 0, kW, kH}},
                        {"a part", 0, {13, 61, 251, 203}},
                        {"the whole frame at 2x", 1, {0, 0, kW, kH}},
                        {"a part at 2x", 1, {7, 50, 230, 171}}};
  for (const Case& c : cases) {
    for (const bool alpha : {true, false}) {
      const std::string what = std::string(c.what) + (alpha ? " over the alpha pattern" : "");
      const QImage banded = Shown(1, c.zoom, c.area, alpha);
      const QImage pooled = Shown(std::max(pool, 4), c.zoom, c.area, alpha);
      EXPECT_EQ(FirstDifference(banded, pooled), "") << what;
      EXPECT_NE(banded.pixel(banded.width() / 2, banded.height() / 2), qRgb(255, 255, 255)) << what << " drew";
    }
  }
}

// The bands drawn by the pool's threads keep to the context's clip: inside
// it the pixels of the unclipped display, outside it the canvas untouched.
TEST_F(LayeredDisplay, BandsDrawOnlyInsideTheClip) {
  const IntRect area{13, 61, 251, 203};
  const QImage whole = Shown(1, 0, area, true);
  const QRect hole(60, 90, 70, 50), strip(0, 150, 400, 9);
  const auto cut = [&](ui::DeviceContext& dc) {
    dc.ExcludeClipRect(hole);
    dc.ExcludeClipRect(strip);
  };
  for (const int threads : {1, std::max(pool, 4)}) {
    const QImage clipped = Shown(threads, 0, area, true, cut);
    QImage expected = whole;
    for (const QRect& r : {hole, strip})
      for (int y = r.top(); y <= r.bottom() && y < expected.height(); ++y)
        for (int x = r.left(); x <= r.right() && x < expected.width(); ++x) expected.setPixel(x, y, qRgb(255, 255, 255));
    EXPECT_EQ(FirstDifference(clipped, expected), "") << threads << " threads";
  }
}

}  // namespace
}  // namespace mosaro::test
