// The cost of one preview step of an edit mode:
//   rotate_step  one PointInput of the rotate mode on a 1280 x 720 view: the
//                box, its round handles and the preview of a 5,000-sample
//                object (a spiral) erased and drawn again (MapPoints and the outline
//                drawer), against QPainter with RasterOp_NotDestination
//                drawing the same figures (erase and draw) from points worked
//                out beforehand, on an image of the same format.
// Checked before timing: each side's figures drawn twice leave its image as
// it was, and the pixels one drawing inverts agree within 2 %. The edit mode
// draws on the calling thread; QPainter spreads its spans over Qt's global
// pool, given as many threads as the image engine's pool (MOSARO_THREADS=1
// puts it on one). A note gives the threads each side really ran on.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "bench_support.h"
#include "core/interfaces/movie_view_site.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/imaging/filter.h"
#include "platform/ui/device_context.h"
#include "shapers/edit_modes.h"
#include "shapers/path_outline_drawer.h"
#include "shapers/shaper.h"
#include "shapers/tests/shaper_fixture.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_view_site.h"

namespace {

using namespace mosaro;

constexpr int kWidth = 1280, kHeight = 720, kSamples = 5000;


// A spiral of samples about the origin, twelve turns out to 300 pixels.
CPointListPtr Spiral() {
  CPointListPtr list(CreatePointList());
  for (int i = 0; i < kSamples; ++i) {
    const double f = double(i) / kSamples;
    const double a = 2 * std::numbers::pi * 12 * f;
    const double r = 20 + 280 * f;
    list->Append({r * std::cos(a), 0.75 * r * std::sin(a)}, 0.0, 0.0);
  }
  return list;
}

// The figures one drawing of the feedback makes, in canvas points.
struct Figures {
  std::vector<QPoint> box, preview;
};

Figures FiguresOf(IMovieViewSite* view, IPointList* box, IPointList* preview) {
  Figures f;
  for (std::int32_t i = 0; i < box->GetCount(); ++i) {
    const IntPoint p = view->ImageToCanvas(box->GetPoint(i).x, box->GetPoint(i).y);
    f.box.emplace_back(p.x, p.y);
  }
  for (std::int32_t i = 0; i < preview->GetCount(); ++i) {
    const IntPoint p = view->ImageToCanvas(preview->GetPoint(i).x, preview->GetPoint(i).y);
    f.preview.emplace_back(p.x, p.y);
  }
  return f;
}

void PaintFigures(QPainter& painter, const Figures& f) {
  const int h = HandleHalfSize();
  painter.drawPolygon(f.box.data(), static_cast<int>(f.box.size()));
  // A pen-outlined QRect reaches one pixel past its width: 2h + 1 pixels.
  for (const QPoint& c : f.box) painter.drawEllipse(QRect(c.x() - h, c.y() - h, 2 * h, 2 * h));
  painter.drawPolygon(f.preview.data(), static_cast<int>(f.preview.size()));
}

void StartPainter(QPainter& painter, QImage& image) {
  painter.begin(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(Qt::NoBrush);
}

int Differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QThreadPool::globalInstance()->setMaxThreadCount(VxThreadCount());

  ComPtr<test::RecordingMovieDocument> document(NewComObject<test::RecordingMovieDocument>("doc", "", true));
  document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(kWidth, kHeight, 10, 0.1));
  ComPtr<test::RecordingAppHost> host(NewComObject<test::RecordingAppHost>());
  document->host = host.get();
  ComPtr<IShaper> shaper = CShaper::NewShaper<test::OutlinedKind>();
  CSettingsTablePtr settings(CreateSettingsTable());
  settings->SetValueAndRelease("timeMode", CreateShortValue(0), nullptr);
  settings->SetValueAndRelease("time", CreateDoubleValue(0.0), nullptr);
  settings->SetValueAndRelease("points", CreatePointListValue(Spiral()), nullptr);
  CPointListPtr path(CreatePointList());
  path->Append({640, 360}, 0.0, 0.0);
  settings->SetValueAndRelease("path", CreatePointListValue(path), nullptr);
  document->engine->SetActiveObject(true);
  document->engine->active_object->Init(settings, 1, shaper.get(), document.get());
  QueryAs<IShaperEdit>(shaper.get())->SetHost(document.get(), 1);

  ui::MemoryDC dc(kWidth, kHeight);
  dc.FillSolidRect(QRect(0, 0, kWidth, kHeight), ui::Rgb(90, 140, 200));
  ComPtr<test::RecordingViewSite> view(NewComObject<test::RecordingViewSite>(document.get()));
  view->dc = &dc;
  const QImage start = dc.Image().copy();

  ComPtr<CEditMode> mode(static_cast<CEditMode*>(CreateEditMode("rotate")));
  mode->BeginEdit(view.get());
  // The feedback as the view paints it, then a press on the corner 4.
  mode->Draw(dc);
  const RealPoint corner = mode->FeedbackOutline()->GetPoint(4);
  mode->OnButtonDown(view->ImageToCanvas(corner.x, corner.y), kKeyLeftButton, 0, 1.0);
  const RealPoint centre{640, 360};
  const auto drag_at = [&](double turn) { return centre + (corner - centre).Rotate(turn); };

  // What one step draws, worked out beforehand for the yardstick.
  mode->PointInput(drag_at(0.30), 1.0);
  CPointListPtr points(shaper->GetPointsAt(document->engine->active_object, 0.0));
  const auto figures_at = [&](double z) {
    CPointListPtr box = mode->HandleBox()->CopyRange(0, -1);
    TransformPointList(*box, {1, 1}, 0, 0, z, centre, {double(kWidth), double(kHeight)});
    CPointListPtr preview(shaper->MapPoints(document->engine->active_object, 0.0, points, {1, 1}, 0, 0, z));
    return FiguresOf(view.get(), box.get(), preview.get());
  };
  const Figures a = figures_at(mode->transform().z_rotation);
  mode->PointInput(drag_at(0.35), 1.0);
  const Figures b = figures_at(mode->transform().z_rotation);

  // Checks: twice leaves the image; one drawing inverts the same pixels.
  {
    ui::MemoryDC ours(kWidth, kHeight);
    ours.FillSolidRect(QRect(0, 0, kWidth, kHeight), ui::Rgb(90, 140, 200));
    const QImage clean = ours.Image().copy();
    CPointListPtr box = mode->FeedbackOutline()->CopyRange(0, -1);
    CPointListPtr preview(shaper->MapPoints(document->engine->active_object, 0.0, points, {1, 1}, 0, 0,
                                            mode->transform().z_rotation));
    PathOutlineDrawer drawer;
    const auto draw = [&] {
      drawer.DrawOutline(ours, view.get(), box.get(), true);
      drawer.DrawRoundHandles(ours, view.get(), box.get());
      drawer.DrawOutline(ours, view.get(), preview.get(), true);
    };
    draw();
    const int ours_inverted = Differing(ours.Image(), clean);
    draw();
    QImage ref = clean.copy();
    QPainter painter;
    StartPainter(painter, ref);
    PaintFigures(painter, b);
    painter.end();
    const int ref_inverted = Differing(ref, clean);
    StartPainter(painter, ref);
    PaintFigures(painter, b);
    painter.end();
    if (ours.Image() != clean || ref != clean) {
      bench::ReportMismatch("rotate_step", "a figure drawn twice changed the image");
      return 0;
    }
    if (std::abs(ours_inverted - ref_inverted) > 0.02 * ref_inverted) {
      bench::ReportMismatch("rotate_step", "inverted pixels " + std::to_string(ours_inverted) + " against " +
                                               std::to_string(ref_inverted));
      return 0;
    }
  }

  QImage ref = start.copy();
  bool flip = false;
  bool ref_flip = false;
  const auto run_ours = [&] {
    flip = !flip;
    mode->PointInput(drag_at(flip ? 0.30 : 0.35), 1.0);
  };
  const auto run_ref = [&] {
    ref_flip = !ref_flip;
    QPainter painter;
    StartPainter(painter, ref);
    PaintFigures(painter, ref_flip ? a : b);
    PaintFigures(painter, ref_flip ? b : a);
    painter.end();
  };
  bench::ReportNote("rotate_step: threads that did work: ours " + std::to_string(bench::ThreadsThatRan(run_ours, 50)) +
                    ", QPainter " + std::to_string(bench::ThreadsThatRan(run_ref, 50)) +
                    " (its calling thread among them)");
  const bench::PairedSeconds seconds = bench::TimePaired(run_ours, run_ref);
  bench::ReportRatio("rotate_step", seconds, 1, QThreadPool::globalInstance()->maxThreadCount(),
                     "QPainter RasterOp_NotDestination");
  mode->EndEdit(1);
  return 0;
}
