// view_repaint: the movie view's display of an opaque 1280 x 720 frame at
// zoom 0 and 2x (ComposeAndDraw into the backing image) against
// QPainter::drawImage of the same premultiplied pixels into an image of the
// backing format and the same target rectangle, without smoothing. The
// pixels must be equal.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstring>

#include "bench_support.h"
#include "core/com_object.h"
#include "core/exceptions.h"
#include "core/interfaces/pict.h"
#include "platform/picture/picture.h"
#include "platform/ui/device_context.h"
#include "platform/ui/document.h"
#include "tests/support/recording_document.h"
#include "views/frame_view.h"

namespace mosaro {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

class App final : public views::FrameViewApp {
 public:
  IMovieViewSite* GetActiveMovieView() const override { return nullptr; }
  void SetActiveMovieView(IMovieViewSite*) override {}
  IEditor* GetCurrentEditor() override { return nullptr; }
  tablet::TabletContext* GetTablet() override { return nullptr; }
  std::int32_t GetDialogVariable(std::string_view, std::int32_t fallback) override { return fallback; }
};

class Document final : public ui::Document, public views::FrameViewDocument {
 public:
  explicit Document(App& app) : app_(app) {
    movie->engine->image_layer->width = kWidth;
    movie->engine->image_layer->height = kHeight;
  }
  IMovieDocument* GetMovieInterface() override { return movie.get(); }
  FrameSize GetFrameSize() const override { return {kWidth, kHeight}; }
  void SetViewedTimes() override {}
  views::FrameViewApp& GetViewApp() override { return app_; }
  void StopPlayback() override {}
  ComPtr<test::RecordingMovieDocument> movie{NewComObject<test::RecordingMovieDocument>("bench.avi")};

 private:
  App& app_;
};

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

}  // namespace
}  // namespace mosaro

int main(int argc, char** argv) {
  using namespace mosaro;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  App app;
  Document document(app);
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
    bench::ReportRatio(name, bench::TimePaired(run_ours, run_ref), 1, 1, "QPainter::drawImage");
  }
  return 0;
}
