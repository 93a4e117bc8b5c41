// The time bar under the tool bar: a click on a thumbnail makes its frame
// current, a drag across the strip sets the segment, and Undo takes both back.

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QTest>

#include "actions/action.h"
#include "actions/undo_history.h"
#include "core/interfaces/action.h"
#include "core/interfaces/settings.h"
#include "core/com_ptr.h"

#include "app/movie_doc.h"
#include "core/interfaces/edit_engine.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"
#include "views/time_bar.h"

// X11 last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace mosaro::test {
namespace {

class TimeBarJourney : public Journey {
 protected:
  views::CTimeBar* Bar() { return dynamic_cast<views::CTimeBar*>(MainFrame().GetTimeBar()); }
  // The middle of the film-strip cell that shows frame `label` (1-based).
  QPoint CellOf(int label) {
    const views::CTimeBar* bar = Bar();
    const int cell = bar->Scale().Cell();
    const QRect film = bar->Layout().film;
    return QPoint(film.left() + views::kCellGap + (label - 1) * cell + cell / 2, film.top() + film.height() / 2);
  }
  // Ten 64 x 48 frames at 10 a second with one second of a stereo tone.
  // Both sources end by themselves: a frame limit would end the file while
  // the tone was still being read, so that how much sound it held depended
  // on the load of the machine.
  std::string ToneClip(const std::string& name, int frequency, int rate) {
    return MakeFile(name, "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -f lavfi -i sine=frequency=" +
                              std::to_string(frequency) + ":sample_rate=" + std::to_string(rate) +
                              ":duration=1 -ac 2 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le {}");
  }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), Bar()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(Bar(), &event);
    Settle();
  }
};

TEST_F(TimeBarJourney, AClickSetsTheFrameADragTheSegmentAndUndoTakesBothBack) {
  const std::string clip = ToneClip("tone.avi", 440, 22050);
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  CMovieDoc* document = OpenThroughFileMenu(clip);
  ASSERT_NE(document, nullptr);
  Settle();
  views::CTimeBar* bar = Bar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->isEnabled());
  EXPECT_EQ(bar->GetView(), ActiveView());
  EXPECT_TRUE(bar->HasSound()) << "the tone's strip shows";
  IEditEngine* engine = document->GetEngine();
  const double old_start = engine->GetSegmentStart(), old_end = engine->GetSegmentEnd();
  // Time and segment changes are undone with the change of the movie before
  // them: the journey makes one first (ping-pong, 10 frames to 18).
  ComPtr<IAction> ping_pong(CreateAction(25, document->GetInterface(), 0, nullptr));
  App().GetHost()->Execute(ping_pong.get());
  Settle();
  ASSERT_EQ(engine->TimeToFrame(engine->GetMovieLength()), 18);

  const QPoint three = CellOf(3);
  Send(QEvent::MouseButtonPress, three, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, three, Qt::NoButton);
  EXPECT_NEAR(engine->GetCurrentTime(), 0.2, 1e-9);
  EXPECT_EQ(ActiveFrame(), 2);
  {
    CUndoHistory* history = document->GetInterface()->GetUndoHistory();
    CUndoHistory::Entry* last = history->FindEntry(history->FindGroupStart(history->GetNewestSequence()));
    ASSERT_TRUE(last && last->action);
    EXPECT_EQ(last->action->GetId(), 5);
    ISettingValue* time = last->action->GetParameters()->Lookup("time");
    ASSERT_NE(time, nullptr);
    EXPECT_NEAR(time->GetDouble(), 0.2, 1e-9);
  }

  Send(QEvent::MouseButtonPress, CellOf(8), Qt::LeftButton);
  Send(QEvent::MouseMove, CellOf(6), Qt::LeftButton);
  Send(QEvent::MouseMove, CellOf(4), Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, CellOf(4), Qt::NoButton);
  EXPECT_NEAR(engine->GetSegmentStart(), 0.3, 1e-9);
  EXPECT_NEAR(engine->GetSegmentEnd(), 0.7, 1e-9);
  EXPECT_EQ(bar->SegmentStartFrame(), 3);
  EXPECT_EQ(bar->SegmentEndFrame(), 7);

  // One Undo takes the drag and the click back (they do not change the
  // movie); the ping-pong stays.
  PressKey(Qt::Key_Z, Qt::ControlModifier);
  Settle();
  EXPECT_NEAR(engine->GetSegmentStart(), old_start, 1e-9);
  EXPECT_NEAR(engine->GetSegmentEnd(), old_end, 1e-9);
  EXPECT_NEAR(engine->GetCurrentTime(), 0.0, 1e-9);
  EXPECT_EQ(engine->TimeToFrame(engine->GetMovieLength()), 18);
  EXPECT_EQ(bar->SegmentEndFrame(), engine->TimeToFrame(old_end)) << "the bar follows at idle";

  // View > Film Strip hides the bar with its row, and shows it again.
  const int free_top = MainFrame().GetFreeClientRect().top();
  ASSERT_TRUE(PickMenuItem(30018));
  Settle();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(bar->parentWidget()->isVisible());
  EXPECT_LT(MainFrame().GetFreeClientRect().top(), free_top);
  ASSERT_TRUE(PickMenuItem(30018));
  Settle();
  EXPECT_TRUE(bar->isVisible());
}

// Counts the pixels of the colour in the rectangle of the bar's picture.
int CountColour(const QImage& image, const QRect& area, QRgb colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == colour;
  return n;
}

TEST_F(TimeBarJourney, TheSoundStripShowsAStereoToneAndTooMuchSoundDarkGrey) {
  struct Case {
    int rate;
    bool waveform;
  };
  for (const Case& c : {Case{22050, true}, Case{96000, false}}) {
    const std::string clip = ToneClip("tone" + std::to_string(c.rate) + ".avi", 300, c.rate);
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    ASSERT_NE(OpenThroughFileMenu(clip), nullptr);
    Settle();
    views::CTimeBar* bar = Bar();
    ASSERT_TRUE(bar->HasSound());
    bar->repaint();
    const QImage& picture = bar->Backing();
    const QRect sound = bar->Layout().sound;
    const QRect upper(sound.left(), sound.top() + 1, views::Width(sound), views::Height(sound) / 2 - 1);
    const QRect lower(sound.left(), sound.top() + views::Height(sound) / 2 + 1, views::Width(sound),
                      views::Height(sound) / 2 - 2);
    if (c.waveform) {
      EXPECT_GT(CountColour(picture, upper, qRgb(0, 0, 128)), 50);
      EXPECT_GT(CountColour(picture, lower, qRgb(255, 0, 0)), 50);
      EXPECT_EQ(CountColour(picture, lower, qRgb(0, 0, 128)), 0);
    } else {
      EXPECT_GT(CountColour(picture, upper, qRgb(64, 64, 64)), upper.width() * upper.height() / 2)
          << "more than 400,000 bytes to read";
    }
  }
}

// Holding Escape while the strip is drawn stops it: the cells not yet drawn
// stay grey until the next redraw. It needs a real X display (the ctest
// entry under Xvfb); offscreen it is skipped.
TEST_F(TimeBarJourney, HoldingEscapeStopsTheFilmStripAndTheNextRedrawFillsIt) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) GTEST_SKIP() << "no X display";
  const std::string clip = MakeFile("bars.avi",
                                    "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -frames:v 10 "
                                    "-c:v rawvideo -pix_fmt bgr24 {}");
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });  // Key Color
  ASSERT_NE(OpenThroughFileMenu(clip), nullptr);
  Settle();
  views::CTimeBar* bar = Bar();
  ASSERT_NE(bar, nullptr);
  const QPoint second = CellOf(2) - bar->Layout().film.topLeft();
  const auto second_cell_is_grey = [&] { return bar->FilmStripImage().pixel(second) == qRgb(192, 192, 192); };
  // The strip drawn again as a repaint draws it; under load the first
  // thumbnails may take a while, so a drawn strip is waited for.
  const auto redraw = [&] {
    QTest::qWait(20);  // past the host's 15 ms between questions
    bar->ResetFetchCount();
    bar->DropFilmStripCache();
    Settle();
  };
  const auto drawn_soon = [&] {
    for (int i = 0; i < 100; ++i) {
      redraw();
      if (!second_cell_is_grey()) return true;
    }
    return false;
  };
  ASSERT_TRUE(drawn_soon()) << "the thumbnail is drawn";

  // Held longer than the repeat delay under load: no repeats in between.
  XAutoRepeatOff(display);
  const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
  XTestFakeKeyEvent(display, escape, True, CurrentTime);
  XSync(display, False);
  redraw();  // the strip is painted with the key down
  EXPECT_EQ(bar->ThumbnailsFetched(), 0);
  EXPECT_TRUE(second_cell_is_grey());
  XTestFakeKeyEvent(display, escape, False, CurrentTime);
  XAutoRepeatOn(display);
  XSync(display, False);
  Settle();  // the key's events reach the program

  EXPECT_TRUE(drawn_soon());
  EXPECT_GT(bar->ThumbnailsFetched(), 0);
}

}  // namespace
}  // namespace mosaro::test
