// Windows open where the user sees them: movie windows inside the MDI area,
// sized to their frame when it fits and with scroll bars when it does not,
// each new one where it does not hide the last; the file browser inside the
// area; the main window, the panels and Tool Properties inside the screen's
// work area.

#include <QDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include "app/movie_doc.h"
#include "browser/tests/media_fixtures.h"
#include "tests/journeys/journey.h"
#include "views/file_browser_link.h"
#include "views/frame_view.h"
#include "views/main_frame.h"
#include "views/movie_frame.h"
#include "views/stretch_scroll.h"
#include "views/system_metrics.h"

namespace mosaro::test {
namespace {

// Menu command ids that the last test passes to PickMenuItem to open the file browser and Tool
// Properties.
constexpr CommandId kFileBrowser = 33091;
constexpr CommandId kToolProperties = 30085;

// Writes a two-frame clip of a chosen size, opens it through the File menu and lets the tests
// compare the resulting window with the room it has. Two coordinate systems are in play: a
// subwindow's geometry() is relative to the MDI viewport and goes with Area(), while the
// frameGeometry() of a top-level window is in screen coordinates and goes with WorkArea().
class WindowsInSight : public Journey {
 protected:
  CMovieDoc* OpenAvi(const std::string& name, int width, int height) {
    const std::filesystem::path path = Files().Path() / name;
    WriteAviFixture(path, width, height, 2);
    return Open(path);
  }
  CMovieDoc* OpenFlc(const std::string& name, int width, int height) {
    const std::filesystem::path path = Files().Path() / name;
    WriteFlcFixture(path, width, height, 2);
    return Open(path);
  }
  CMovieDoc* Open(const std::filesystem::path& path) {
    // The answer is set up before the open, because a modal dialog that comes up during it would
    // hold the test until something closes it.
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    CMovieDoc* document = OpenThroughFileMenu(path.string());
    Settle();
    return document;
  }
  QMdiSubWindow* ActiveWindow() { return MainFrame().Client()->activeSubWindow(); }
  // Starts at (0, 0), so the corner of the area is the same point the cascade test expects for the
  // first window.
  QRect Area() { return MainFrame().Client()->viewport()->rect(); }
  QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  // 0 is the horizontal bar and 1 the vertical one. Null when no child is active or the active one
  // is not a CWispFrame.
  views::CStretchScroll* Bar(int which) {
    auto* frame = dynamic_cast<views::CWispFrame*>(MainFrame().ActiveChild());
    return frame ? frame->GetScrollBar(which) : nullptr;
  }
  // A missing, disabled or hidden bar counts as not shown, so a false answer does not tell these
  // cases apart.
  bool BarShown(int which) {
    views::CStretchScroll* bar = Bar(which);
    return bar && bar->isEnabled() && bar->isVisible();
  }
};

TEST_F(WindowsInSight, AMovieThatFitsShowsItsWholeFrameWithoutScrollBars) {
  // The first window stays open while the second movie opens, so the larger one is also placed
  // with another window already in the area.
  for (const QSize size : {QSize(64, 48), QSize(320, 240)}) {
    ASSERT_NE(OpenAvi("fits" + std::to_string(size.width()) + ".avi", size.width(), size.height()), nullptr);
    QMdiSubWindow* window = ActiveWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Area().contains(window->geometry())) << size.width();
    views::CFrameView* view = ActiveView();
    // A frame narrower than the window's title bar is centred in the view.
    EXPECT_EQ(view->height(), size.height()) << size.width();
    EXPECT_GE(view->width(), size.width()) << size.width();
    // Height and width alone would not show a shifted picture, so both extreme pixels are mapped
    // into the view: for 64x48 these are (0, 0) and (63, 47).
    EXPECT_TRUE(view->rect().contains(view->ImageToClient({0, 0}))) << size.width();
    EXPECT_TRUE(view->rect().contains(view->ImageToClient({size.width() - 1, size.height() - 1}))) << size.width();
    EXPECT_FALSE(BarShown(0)) << size.width();
    EXPECT_FALSE(BarShown(1)) << size.width();
  }
}

TEST_F(WindowsInSight, AMovieTallerOrWiderThanTheAreaOpensInsideItWithScrollBars) {
  struct Case {
    const char* name;
    QSize size;
    bool flc;
  };
  // The clip sizes derive from the area, so the cases overflow on whatever screen the test runs.
  // With an area of 1000x700 they would be 1200x100, 200x800 and 1100x800.
  const QSize area = Area().size();
  for (const Case& c : {Case{"wide.flc", QSize(area.width() + 200, 100), true},
                        Case{"tall.avi", QSize(200, area.height() + 100), false},
                        Case{"big.avi", area + QSize(100, 100), false}}) {
    CMovieDoc* document =
        c.flc ? OpenFlc(c.name, c.size.width(), c.size.height()) : OpenAvi(c.name, c.size.width(), c.size.height());
    ASSERT_NE(document, nullptr) << c.name;
    QMdiSubWindow* window = ActiveWindow();
    EXPECT_TRUE(Area().contains(window->geometry())) << c.name;
    views::CFrameView* view = ActiveView();
    // The expected bars follow from the view as it was laid out, not from the area: the window's
    // frame and a bar in one direction take room that the other direction may then lack.
    const bool wider = c.size.width() > view->width(), taller = c.size.height() > view->height();
    // Without this check a view larger than the clip would pass the two comparisons below with no
    // bar at all.
    EXPECT_TRUE(wider || taller) << c.name;
    EXPECT_EQ(BarShown(0), wider) << c.name;
    EXPECT_EQ(BarShown(1), taller) << c.name;
    // Scrolled to its far corner, the frame's last pixels are in the view.
    using Bar = views::CStretchScroll;
    // kSbBottom means the far end in both directions. A direction that fits has nothing to scroll
    // and gets no message.
    if (wider) view->OnScrollMessage(Bar::kWmHScroll, Bar::kSbBottom);
    if (taller) view->OnScrollMessage(Bar::kWmVScroll, Bar::kSbBottom);
    Settle();
    const QPoint corner = view->ImageToClient({c.size.width() - 1, c.size.height() - 1});
    EXPECT_TRUE(view->rect().contains(corner)) << c.name << " " << corner.x() << "," << corner.y();
    // Closed so that the next case opens in an empty area and not one step down the cascade.
    window->close();
    Settle();
  }
}

TEST_F(WindowsInSight, EachNewMovieWindowOpensDownTheCascadeInsideTheArea) {
  std::vector<QRect> placed;
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(OpenAvi("m" + std::to_string(i) + ".avi", 320, 240), nullptr);
    // Read right after each open, while the new window is still the active one.
    placed.push_back(ActiveWindow()->geometry());
    EXPECT_TRUE(Area().contains(placed.back())) << i;
  }
  // Down the cascade: each one's title bar below the last one's, both seen.
  EXPECT_EQ(placed[0].topLeft(), QPoint(0, 0));
  // One caption height down and right leaves the title bar of the window underneath uncovered.
  const int step = views::CaptionHeight();
  for (std::size_t i = 1; i < placed.size(); ++i) {
    const QPoint want = placed[i - 1].topLeft() + QPoint(step, step);
    // The window's own size decides whether the next step still fits. With a step of 25 the
    // windows go to (0,0), (25,25) and (50,50); if one at (75,75) would stick out of the area, it
    // is expected back at (0,0).
    if (Area().contains(QRect(want, placed[i].size()))) {
      EXPECT_EQ(placed[i].topLeft(), want) << i;
    } else {
      EXPECT_EQ(placed[i].topLeft(), QPoint(0, 0)) << i << ": back at the corner";
    }
  }
}

TEST_F(WindowsInSight, TheBrowserThePanelsAndToolPropertiesOpenInsideTheWorkArea) {
  ASSERT_NE(OpenAvi("clip.avi", 160, 120), nullptr);
  EXPECT_TRUE(WorkArea().contains(MainFrame().frameGeometry()));
  ASSERT_TRUE(PickMenuItem(kFileBrowser));
  // The browser object may not exist, so it is tested before its frame is asked for; the assertion
  // below then reports either one missing.
  QWidget* browser = MainFrame().GetFileBrowser() ? MainFrame().GetFileBrowser()->Frame() : nullptr;
  ASSERT_NE(browser, nullptr);
  // The browser is measured against the MDI area, as the movie windows are, and not against the
  // screen.
  EXPECT_TRUE(Area().contains(browser->geometry()));
  for (int panel = 0; panel < views::kPanelCount; ++panel) {
    QWidget* window = MainFrame().GetPanel(static_cast<views::PanelIndex>(panel));
    // A panel that was not created or is hidden has no place on the screen to check.
    if (window && window->isVisible()) {
      EXPECT_TRUE(WorkArea().contains(window->frameGeometry())) << panel;
    }
  }
  ASSERT_TRUE(PickMenuItem(kToolProperties));
  QWidget* properties = MainFrame().GetToolPropertiesWindow();
  ASSERT_NE(properties, nullptr);
  EXPECT_TRUE(WorkArea().contains(properties->frameGeometry()))
      << properties->frameGeometry().x() << "," << properties->frameGeometry().y() << " "
      << properties->frameGeometry().width() << "x" << properties->frameGeometry().height();
}

}  // namespace
}  // namespace mosaro::test
