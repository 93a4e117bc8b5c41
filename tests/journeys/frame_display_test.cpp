// The movie view's display in the running program: the frame zoomed inside
// its border, a background render stepped on idle, a closed movie leaving
// no render behind, and File > Print writing one page.

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QFile>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTest>

#include "app/movie_doc.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/view_update_notifier.h"
#include "platform/ui/dialog_builder.h"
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
  // Settings > Onionskin...: Previous Frames, the count typed, OK.
  void ShowPreviousFramesThroughTheDialog(const char* frames) {
    AnswerNextDialog([frames](QDialog& dialog) {
      const auto item = [&dialog](int id) { return qobject_cast<QAbstractButton*>(ui::FindControl(&dialog, id)); };
      ASSERT_NE(item(1371), nullptr);
      item(1371)->click();  // Previous Frames
      auto* count = qobject_cast<QLineEdit*>(ui::FindControl(&dialog, 1374));
      ASSERT_NE(count, nullptr);
      count->setFocus(Qt::TabFocusReason);
      count->selectAll();
      QTest::keyClicks(count, frames);
      ASSERT_NE(item(1), nullptr);
      item(1)->click();
    });
    ASSERT_TRUE(PickMenuItem(33067));
    ASSERT_TRUE(DialogWasAnswered());
    Settle();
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

// Three frames of a white field, each with one square of its own colour at
// its own place: red on frame 1, green on frame 2, blue on frame 3.
struct Square {
  QRect at;
  QRgb colour;
};
const Square kSquares[] = {{QRect(0, 16, 16, 16), qRgb(255, 0, 0)},
                           {QRect(16, 16, 16, 16), qRgb(0, 255, 0)},
                           {QRect(32, 16, 16, 16), qRgb(0, 0, 255)}};

// A white pixel of the upper frame laid over `under` at the alpha.
QRgb KeyedOver(int alpha, QRgb under) {
  const auto mix = [alpha](int c) { return (255 * alpha + c * (255 - alpha) + 127) / 255; };
  return qRgb(mix(qRed(under)), mix(qGreen(under)), mix(qBlue(under)));
}

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 && std::abs(qBlue(a) - qBlue(b)) <= 3;
}

TEST_F(FrameDisplay, OnionSkinShowsThePreviousFramesThroughTheBackground) {
  const std::string path = MakeFile(
      "squares.avi",
      "ffmpeg -v error -f lavfi -i color=white:size=64x48:rate=10 -frames:v 3 -vf "
      "\"geq=r='if(between(Y,16,31)*between(X,16*N,16*N+15),255*eq(N,0),255)':"
      "g='if(between(Y,16,31)*between(X,16*N,16*N+15),255*eq(N,1),255)':"
      "b='if(between(Y,16,31)*between(X,16*N,16*N+15),255*eq(N,2),255)'\" "
      "-c:v rawvideo -pix_fmt bgr24 {}");
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  ASSERT_NE(OpenThroughFileMenu(path), nullptr);
  for (int f = 0; f < 3; ++f) {
    const QImage frame = FrameOf(f);
    ASSERT_EQ(frame.pixel(kSquares[f].at.center()) & 0xFFFFFF, kSquares[f].colour & 0xFFFFFF) << f;
  }
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  for (QWidget* w = view; w; w = w->parentWidget()) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) sub->resize(300, 250);
  }
  Settle();
  // What the window shows after it painted.
  const auto shown_at = [view](QPoint p) {
    view->repaint();
    return view->Backing().pixel(view->ImageToClient(p)) & 0xFFFFFF;
  };

  // View > Onionskin, then Settings > Onionskin with the two previous frames,
  // on the first frame (which has none before it).
  ASSERT_TRUE(PickMenuItem(views::kShowOnionSkin));
  ShowPreviousFramesThroughTheDialog("2");
  ASSERT_TRUE(view->IsOnionSkinShown());
  ASSERT_EQ(view->GetOnionBeforeFrames(), 2);
  EXPECT_EQ(shown_at(kSquares[0].at.center()), kSquares[0].colour & 0xFFFFFF);
  EXPECT_EQ(shown_at(kSquares[1].at.center()), 0xFFFFFFu);

  // Stepped to the last frame.
  PressKey(Qt::Key_End);
  ASSERT_EQ(ActiveFrame(), 2);
  // The older frame lies under the nearer one at 150 / 2, and the current
  // frame's background over both at 150 / 2 again; its own square stays.
  const QRgb white = qRgb(255, 255, 255);
  const QRgb cache_red = KeyedOver(75, kSquares[0].colour);
  EXPECT_TRUE(Near(shown_at(kSquares[0].at.center()), KeyedOver(75, cache_red)))
      << std::hex << shown_at(kSquares[0].at.center());
  EXPECT_TRUE(Near(shown_at(kSquares[1].at.center()), KeyedOver(75, kSquares[1].colour)))
      << std::hex << shown_at(kSquares[1].at.center());
  EXPECT_EQ(shown_at(kSquares[2].at.center()), kSquares[2].colour & 0xFFFFFF);
  EXPECT_EQ(shown_at({60, 2}), white & 0xFFFFFF);
  const QRgb shown_red = shown_at(kSquares[0].at.center()), shown_green = shown_at(kSquares[1].at.center());

  // The same at other zoom levels.
  for (const CommandId zoom : {30031, 30040, 30033, 30030}) {
    ASSERT_TRUE(PickMenuItem(zoom));
    EXPECT_EQ(shown_at(kSquares[0].at.center()), shown_red) << zoom;
    EXPECT_EQ(shown_at(kSquares[1].at.center()), shown_green) << zoom;
    EXPECT_EQ(shown_at(kSquares[2].at.center()), kSquares[2].colour & 0xFFFFFF) << zoom;
  }

  // Off again: the frame alone.
  ASSERT_TRUE(PickMenuItem(views::kShowOnionSkin));
  Settle();
  EXPECT_EQ(shown_at(kSquares[0].at.center()), 0xFFFFFFu);
  EXPECT_EQ(shown_at(kSquares[1].at.center()), 0xFFFFFFu);
}

// A clip like a user's (ffmpeg's test pattern) under the default white
// background: the onion frames show only where the current frame is exactly
// the background colour, and there only where the older frames differ from
// it. Everywhere else the view is the frame alone, which is why a clip with
// little pure white looks unchanged.
TEST_F(FrameDisplay, OnionSkinOfATestClipShowsOnlyThroughItsBackgroundPixels) {
  const std::string path = MakeFile(
      "pattern.avi", "ffmpeg -v error -f lavfi -i testsrc=size=96x72:rate=10 -frames:v 3 -c:v rawvideo -pix_fmt bgr24 {}");
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  ASSERT_NE(OpenThroughFileMenu(path), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  for (QWidget* w = view; w; w = w->parentWidget()) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) sub->resize(300, 250);
  }
  PressKey(Qt::Key_End);
  ASSERT_EQ(ActiveFrame(), 2);
  ASSERT_TRUE(PickMenuItem(views::kShowOnionSkin));
  ShowPreviousFramesThroughTheDialog("2");
  ASSERT_TRUE(view->IsOnionSkinShown());
  view->repaint();
  const QImage shown = view->Backing();
  const QImage older = FrameOf(0), nearer = FrameOf(1), current = FrameOf(2);
  const QRgb white = qRgb(255, 255, 255);
  const auto is_white = [white](QRgb p) { return (p & 0xFFFFFF) == (white & 0xFFFFFF); };
  int through = 0, differing = 0, older_not_white = 0;
  for (int y = 0; y < current.height(); ++y) {
    for (int x = 0; x < current.width(); ++x) {
      const QRgb at = shown.pixel(view->ImageToClient(QPoint(x, y))) & 0xFFFFFF;
      const QRgb frame = current.pixel(x, y);
      if (!is_white(frame)) {
        ASSERT_EQ(at, frame & 0xFFFFFF) << x << "," << y << ": the current frame covers the onion frames";
        continue;
      }
      ++through;
      // The nearer frame's white at 150 / 2 over the older one, the current
      // frame's white at 150 / 2 over both.
      const QRgb cache = is_white(nearer.pixel(x, y)) ? KeyedOver(75, older.pixel(x, y)) : nearer.pixel(x, y);
      ASSERT_TRUE(Near(at, KeyedOver(75, cache))) << x << "," << y << std::hex << ": " << at;
      differing += !is_white(at);
      older_not_white += !is_white(nearer.pixel(x, y)) || !is_white(older.pixel(x, y));
    }
  }
  EXPECT_GT(through, 0) << "the pattern has some pure white";
  EXPECT_LT(through, current.width() * current.height() / 4) << "and little of it";
  // The pattern's white lies still from frame to frame: the view shows the
  // frame alone there too.
  EXPECT_EQ(differing, older_not_white) << "where the older frames are white too, the view stays white";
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

// File > Print Setup... sets up the printer that File > Print then prints on.
TEST_F(FrameDisplay, PrintSetupChoosesThePageTheNextPrintUses) {
  ASSERT_NE(OpenFixture(), nullptr);
  int setups = 0;
  QPageLayout::Orientation printed = QPageLayout::Portrait;
  views::PrintServices old = views::SetPrintServices({[&printed](QPrinter& printer, QWidget*) {
                                                        printed = printer.pageLayout().orientation();
                                                        return false;
                                                      },
                                                      {},
                                                      [&setups](QPrinter& printer, QWidget*) {
                                                        ++setups;
                                                        printer.setPageOrientation(QPageLayout::Landscape);
                                                        return true;
                                                      }});
  ASSERT_TRUE(PickMenuItem(views::kFilePrintSetup));
  EXPECT_EQ(setups, 1);
  ASSERT_TRUE(PickMenuItem(views::kFilePrint));
  views::SetPrintServices(std::move(old));
  EXPECT_EQ(printed, QPageLayout::Landscape);
  views::SessionPrinter()->setPageOrientation(QPageLayout::Portrait);
}

}  // namespace
}  // namespace mosaro::test
