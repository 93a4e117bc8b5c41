// The movie view's display in the running program: the frame zoomed inside
// its border, a background render stepped on idle, a closed movie leaving
// no render behind, and File > Print writing one page.

#include <QDialog>
#include <QFile>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTest>

#include "app/movie_doc.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/view_update_notifier.h"
#include "tests/journeys/journey.h"
#include "tests/support/recording_shaper.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

constexpr CommandId kZoom2x = 30031;
constexpr CommandId kClose = 57602;

class FrameDisplay : public Journey {
 protected:
  CMovieDoc* OpenFixture() {
    const std::string path = MakeFile(
        "four.avi", "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 4 -c:v rawvideo -pix_fmt bgr24 {}");
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    return OpenThroughFileMenu(path);
  }
  IViewUpdateNotifier* Notifier() { return App().GetHost()->GetViewUpdateNotifier(); }
  // Idle passes until the condition holds (a bounded number).
  template <class Done>
  void IdleUntil(Done done) {
    for (int i = 0; i < 100 && !done(); ++i) Settle();
  }
};

TEST_F(FrameDisplay, AtZoomTwoEachPixelShowsTwoByTwoInsideItsBorder) {
  MainFrame().resize(1024, 768);
  ASSERT_NE(OpenFixture(), nullptr);
  views::CFrameView* view = ActiveView();
  for (QWidget* w = view; w; w = w->parentWidget()) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) sub->resize(400, 300);
  }
  Settle();
  ASSERT_TRUE(PickMenuItem(kZoom2x));
  Settle();
  ASSERT_EQ(view->GetZoom(), 1);
  const QImage frame = FrameOf(0).convertToFormat(QImage::Format_RGB32);
  const QImage shown = view->RenderShown();
  const QPoint o = view->ImageToClient({0, 0});
  ASSERT_TRUE(QRect(QPoint(0, 0), shown.size()).contains(o + QPoint(130, 98)))
      << shown.width() << "x" << shown.height() << " at " << o.x() << "," << o.y();
  for (const QPoint p : {QPoint(0, 0), QPoint(10, 7), QPoint(31, 20)}) {
    const QRgb want = frame.pixel(p);
    for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
      EXPECT_EQ(shown.pixel(o + 2 * p + d), want) << p.x() << "," << p.y();
  }
  // The border: the inverse of the white background colour.
  EXPECT_EQ(shown.pixel(o - QPoint(1, 1)), qRgb(0, 0, 0));
  EXPECT_EQ(shown.pixel(o - QPoint(2, 2)), qRgb(0, 0, 0));
}

TEST_F(FrameDisplay, ABackgroundRenderStepsOnIdleAndAClosedMovieLeavesNone) {
  CMovieDoc* document = OpenFixture();
  ASSERT_NE(document, nullptr);
  ASSERT_NE(Notifier(), nullptr);
  ComPtr<RecordingStroke> stroke(NewComObject<RecordingStroke>());
  stroke->slices = {{S_OK, {0, 0, 8, 8}}, {S_OK, {8, 8, 16, 16}}, {S_FALSE, {}}};
  Notifier()->TakeRender(document->GetInterface(), 0.0, stroke.get());
  IdleUntil([&] { return !Notifier()->HasFrame(document->GetInterface(), 0.0); });
  EXPECT_EQ(stroke->steps, 3);
  EXPECT_EQ(stroke->RefCountForTesting(), 1u);

  ComPtr<RecordingStroke> endless(NewComObject<RecordingStroke>());
  endless->slices.assign(100000, {S_OK, {0, 0, 1, 1}});
  IMovieDocument* closing = document->GetInterface();
  Notifier()->TakeRender(closing, 0.1, endless.get());
  ASSERT_TRUE(PickMenuItem(kClose));
  Settle();
  EXPECT_FALSE(Notifier()->HasFrame(closing, 0.1));
  EXPECT_EQ(endless->RefCountForTesting(), 1u) << "the notifier let the stroke go";
}

TEST_F(FrameDisplay, PrintingToAFileGivesOnePage) {
  ASSERT_NE(OpenFixture(), nullptr);
  const std::string pdf = Files() / "printed.pdf";
  views::PrintServices old = views::SetPrintServices({[&pdf](QPrinter& printer, QWidget*) {
                                                        printer.setOutputFormat(QPrinter::PdfFormat);
                                                        printer.setOutputFileName(QString::fromStdString(pdf));
                                                        return true;
                                                      },
                                                      {}});
  ASSERT_TRUE(PickMenuItem(views::kFilePrint));
  views::SetPrintServices(std::move(old));
  QFile file(QString::fromStdString(pdf));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1)
      << "one page";
}

}  // namespace
}  // namespace mosaro::test
