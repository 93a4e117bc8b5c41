// The film strip shows each frame as the view does: after a time-mode stroke
// painted over the segment, and after later edits of a single frame, each
// cell shows its frame's paint by the time the view has repainted.

#include <QDialog>

#include "app/app_commands.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/view_update_notifier.h"
#include "strokes/paintbrush_editor.h"
#include "tests/journeys/stroke_journey.h"
#include "views/time_bar.h"

namespace mosaro::test {
namespace {

class FilmStripJourney : public StrokeJourney {
 protected:
  views::CTimeBar* Bar() { return dynamic_cast<views::CTimeBar*>(MainFrame().GetTimeBar()); }
  // The cell of the frame (from 0) as the strip shows it now.
  QImage Cell(int frame) {
    views::CTimeBar* bar = Bar();
    Settle();
    bar->repaint();
    const views::TimeScale& scale = bar->Scale();
    const QImage strip = bar->FilmStripImage();
    return strip.copy(views::kCellGap + frame * scale.Cell(), 0, scale.thumbnail_width, strip.height());
  }
  // Pixels of the cell that are neither white, nor the strip's grey.
  static int PaintedPixels(const QImage& cell) {
    int n = 0;
    for (int y = 0; y < cell.height(); ++y) {
      for (int x = 0; x < cell.width(); ++x) {
        const QRgb p = cell.pixel(x, y) & 0xFFFFFF;
        n += p != 0xFFFFFF && p != 0xC0C0C0 ? 1 : 0;
      }
    }
    return n;
  }
  static int GreyPixels(const QImage& cell) {
    int n = 0;
    for (int y = 0; y < cell.height(); ++y)
      for (int x = 0; x < cell.width(); ++x) n += (cell.pixel(x, y) & 0xFFFFFF) == 0xC0C0C0 ? 1 : 0;
    return n;
  }
  // Idle passes until no frame of the movie waits for its background render.
  void IdleUntilRendered() {
    IViewUpdateNotifier* notifier = App().GetHost()->GetViewUpdateNotifier();
    IEditEngine* engine = ActiveDocument()->GetEngine();
    const auto pending = [&] {
      for (int f = 0; f < engine->TimeToFrame(engine->GetMovieLength()); ++f)
        if (notifier->HasFrame(ActiveDocument()->GetInterface(), engine->FrameToTime(f))) return true;
      return false;
    };
    for (int i = 0; i < 1000 && pending(); ++i) Settle();
    ASSERT_FALSE(pending());
    Settle();
  }
};

TEST_F(FilmStripJourney, ACellShowsItsFrameAfterATimeModeStrokeAndAfterLaterEdits) {
  ASSERT_NE(OpenClip(11), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(Bar(), nullptr);
  for (int f : {0, 5, 9}) {
    EXPECT_EQ(PaintedPixels(Cell(f)), 0) << f;
    EXPECT_EQ(GreyPixels(Cell(f)), 0) << f << ": a white frame shows white";
  }

  ASSERT_TRUE(PickMenuItem(kCommandWholeMovieSegment));
  ASSERT_TRUE(PickMenuItem(kCommandTimeMode));
  PressKey(Qt::Key_P);
  std::uint32_t clock = 0;
  SetPaintbrushClock([&clock] { return clock += 10; });
  PressAndMove(view, {4, 24}, {60, 24});
  Release(view, {60, 24});
  SetPaintbrushClock(nullptr);
  IdleUntilRendered();
  view->repaint();
  for (int f : {0, 5, 10}) {
    ASSERT_GT(PaintedInRow(FrameOf(f), 24), 0) << f;
    const QImage cell = Cell(f);
    EXPECT_GT(PaintedPixels(cell), 0) << f;
    EXPECT_EQ(GreyPixels(cell), 0) << f;
  }

  // The stroke rendered; then, in frame mode, two edits seen on frame 10
  // (from 1).
  ASSERT_TRUE(PickMenuItem(kCommandRender));
  IdleUntilRendered();
  for (int f : {0, 10}) EXPECT_GT(PaintedPixels(Cell(f)), 0) << f << " rendered";
  ASSERT_TRUE(PickMenuItem(kCommandTimeMode));
  PressKey(Qt::Key_Home);
  for (int i = 0; i < 9; ++i) PressKey(Qt::Key_Right);
  ASSERT_EQ(ActiveFrame(), 9);
  // Each edit rendered in turn: the cell follows both.
  int before = PaintedPixels(Cell(9));
  for (const int row : {42, 6}) {
    PressAndMove(view, {4, row}, {60, row});
    Release(view, {60, row});
    ASSERT_TRUE(PickMenuItem(kCommandRender));
    IdleUntilRendered();
    view->repaint();
    ASSERT_GT(PaintedInRow(FrameOf(9), row), 0) << row;
    const int now = PaintedPixels(Cell(9));
    EXPECT_GT(now, before) << row;
    before = now;
  }
}

}  // namespace
}  // namespace mosaro::test
