// The file browser: opened from File > Browser..., pointed at a folder of
// movies and pictures by typing it, its thumbnails, the sort box, a
// double-click that opens a movie, and closing and reopening it.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <fstream>

#include "app/movie_doc.h"
#include "browser/file_browser.h"
#include "browser/playback_window.h"
#include "browser/tests/media_fixtures.h"
#include "tests/journeys/journey.h"
#include "platform/ui/command_items.h"
#include "views/main_frame.h"
#include "views/tool_bars.h"

namespace mosaro::test {
namespace {

namespace fs = std::filesystem;

constexpr CommandId kFileBrowser = 33091;
constexpr CommandId kWindowFileBrowser = 30129;

class FileBrowserJourney : public Journey {
 protected:
  FileBrowserJourney() : folder(Files().Path() / "media") {
    fs::create_directories(folder / "sub");
    WriteAviFixture(folder / "clip.avi", 160, 120, 5);
    WriteFlcFixture(folder / "anim.flc", 64, 48, 4);
    WriteBmpFixture(folder / "still.bmp", 40, 30);
    WriteBmpFixture(folder / "pic.gif", 40, 30);
    std::ofstream(folder / "broken.avi") << "RIFF not really";
    WriteBmpFixture(folder / ".hidden.bmp", 4, 4);
  }

  browser::CFileBrowser* Browser() {
    return dynamic_cast<browser::CFileBrowser*>(MainFrame().GetFileBrowser());
  }

  // What a user picks in a combo box of the browser tool bar.
  void Pick(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
    Settle();
  }

  QRgb ThumbCentre(browser::CFileBrowser& b, int index) {
    b.repaint();
    const QRect cell = b.Geometry().ItemRect(index);
    return b.Backing().pixel(cell.left() + 6 + 40, cell.top() + 6 + 30) & 0xFFFFFF;
  }

  std::vector<std::string> Names(browser::CFileBrowser& b) {
    std::vector<std::string> names;
    for (int i = 0; i < b.Files().Size(); ++i) names.push_back(b.Files().At(i)->name);
    return names;
  }

  fs::path folder;
};

TEST_F(FileBrowserJourney, ShowsAFoldersMediaAsThumbnailsSortsThemAndOpensOne) {
  ASSERT_TRUE(PickMenuItem(kFileBrowser));
  browser::CFileBrowser* b = Browser();
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->Frame()->isVisible());
  EXPECT_EQ(b->Frame()->windowTitle().toStdString(), "File Browser");
  EXPECT_TRUE(MainFrame().BrowserToolBar()->isVisible());
  EXPECT_EQ(b->GridWidth() % browser::CFileBrowser::kCellWidth, 0);  // whole cells

  // The user types the folder into the file-name box.
  QLineEdit* edit = b->NameBox()->lineEdit();
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromStdString(folder.string()));
  QTest::keyClick(edit, Qt::Key_Return);
  Settle();
  EXPECT_EQ(b->Folder(), folder);
  Pick(MainFrame().FileTypeCombo(), "All Media Types");
  EXPECT_EQ(Names(*b), (std::vector<std::string>{"anim.flc", "broken.avi", "clip.avi", "pic.gif", "still.bmp"}));

  // Thumbnails: the first frame, crosses on the GIF and the damaged AVI.
  EXPECT_EQ(ThumbCentre(*b, 2), 0x282828u);
  EXPECT_EQ(ThumbCentre(*b, 4), 0x808080u);
  EXPECT_NE(ThumbCentre(*b, 0), 0u);
  EXPECT_EQ(ThumbCentre(*b, 1), 0u);
  EXPECT_EQ(ThumbCentre(*b, 3), 0u);

  Pick(MainFrame().SortCombo(), "Media Type");
  EXPECT_EQ(Names(*b), (std::vector<std::string>{"broken.avi", "clip.avi", "still.bmp", "anim.flc", "pic.gif"}));

  // A click selects and shows the file's size in the status bar; a
  // double-click opens it.
  const QPoint centre = b->Geometry().ItemRect(1).center();
  QTest::mouseClick(b, Qt::LeftButton, {}, centre);
  QTest::mouseClick(b, Qt::LeftButton, {}, centre);  // the first click may only activate
  Settle();
  EXPECT_EQ(b->Selection(), 1);
  EXPECT_EQ(b->StatusText().substr(0, 20), "160 x 120, 5 frames,");
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });  // the opening asks about a key colour
  QTest::mouseDClick(b, Qt::LeftButton, {}, centre);
  Settle();
  ASSERT_NE(ActiveDocument(), nullptr);
  EXPECT_EQ(ActiveDocument()->PathName(), (folder / "clip.avi").string());
  EXPECT_EQ(FrameOf(0).pixel(10, 10) & 0xFFFFFF, 0x282828u);
}

TEST_F(FileBrowserJourney, PlayShowsTheSelectedMovieInAWindowOfItsOwn) {
  WriteAviFixture(folder / "wide.avi", 1000, 800, 2);
  ASSERT_TRUE(PickMenuItem(kFileBrowser));
  browser::CFileBrowser* b = Browser();
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->GoToDirectory(folder));
  Pick(MainFrame().FileTypeCombo(), "All Media Types");
  const auto select = [&](const std::string& name) {
    const std::vector<std::string> names = Names(*b);
    const auto at = std::find(names.begin(), names.end(), name);
    ASSERT_NE(at, names.end()) << name;
    b->SetSelection(static_cast<int>(at - names.begin()));
  };
  // The Play button of the browser tool bar, as a click on it runs it.
  const auto play_button = [&]() -> QAction* {
    for (QAction* action : MainFrame().BrowserToolBar()->actions()) {
      if (ui::CommandIdOf(action) == 234) {
        ui::UpdateCommandItems({action}, MainFrame());
        return action;
      }
    }
    return nullptr;
  };
  const auto windows = [&] {
    std::vector<browser::CPlaybackWindow*> found;
    for (QWidget* w : b->Frame()->findChildren<QWidget*>()) {
      if (auto* window = dynamic_cast<browser::CPlaybackWindow*>(w)) found.push_back(window);
    }
    return found;
  };

  select("broken.avi");
  ASSERT_NE(play_button(), nullptr);
  EXPECT_FALSE(play_button()->isEnabled());

  select("clip.avi");
  ASSERT_TRUE(play_button()->isEnabled());
  play_button()->trigger();
  Settle();
  ASSERT_EQ(windows().size(), 1u);
  browser::CPlaybackWindow* window = windows().front();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle().toStdString(), "clip.avi");
  EXPECT_EQ(window->ZoomHalvings(), 0);
  EXPECT_TRUE(window->IsPlaying());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->IsPlaying(); }, 3000)) << "five frames at 15 a second";
  const QRgb shown = window->Picture().pixel(80, 60) & 0xFFFFFF;
  EXPECT_TRUE(shown >= 0x282828u && shown <= 0x2C2C2Cu && (shown & 0xFF) == (shown >> 16)) << std::hex << shown;
  EXPECT_TRUE(window->StatusText().startsWith("Stopped"));
  window->close();
  Settle();
  EXPECT_TRUE(windows().empty());

  // Larger than the screen: halved until it fits.
  select("wide.avi");
  play_button()->trigger();
  Settle();
  ASSERT_EQ(windows().size(), 1u);
  window = windows().front();
  const QSize screen = window->screen()->availableGeometry().size();
  EXPECT_GE(window->ZoomHalvings(), 1);
  EXPECT_LE(window->width(), screen.width());
  EXPECT_LE(window->height(), screen.height());
  EXPECT_EQ(window->Picture().size(), QSize(1000, 800) / (1 << window->ZoomHalvings()));
}

TEST_F(FileBrowserJourney, ClosingHidesTheBrowserAndTheWindowMenuBringsItBackAsItWas) {
  ASSERT_TRUE(PickMenuItem(kFileBrowser));
  browser::CFileBrowser* b = Browser();
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->GoToDirectory(folder));
  b->SetSelection(1);
  // Its system menu's Close shows no key: closing only hides it.
  QMenu* system_menu = qobject_cast<QMdiSubWindow*>(b->Frame())->systemMenu();
  ASSERT_NE(system_menu, nullptr);
  emit system_menu->aboutToShow();
  EXPECT_TRUE(system_menu->actions().back()->shortcut().isEmpty());
  b->Frame()->close();
  Settle();
  EXPECT_FALSE(b->Frame()->isVisible());
  EXPECT_EQ(Browser(), b);  // hidden, not gone
  EXPECT_TRUE(MainFrame().MovieToolBar()->isVisible());
  ASSERT_TRUE(PickMenuItem(kWindowFileBrowser));
  EXPECT_TRUE(b->Frame()->isVisible());
  EXPECT_EQ(b->Folder(), folder);
  EXPECT_EQ(b->Selection(), 1);
  EXPECT_TRUE(MainFrame().BrowserToolBar()->isVisible());
}

TEST_F(FileBrowserJourney, TheToolBarAndTheMenusFollowTheActiveWindow) {
  constexpr CommandId kFileSave = 57603;
  constexpr CommandId kFirstWindowItem = 35300;
  ASSERT_TRUE(PickMenuItem(kFileBrowser));
  browser::CFileBrowser* b = Browser();
  ASSERT_NE(b, nullptr);
  const auto movie_bar_shown = [this] {
    return MainFrame().MovieToolBar()->isVisible() && !MainFrame().BrowserToolBar()->isVisible();
  };
  const auto browser_bar_shown = [this] {
    return !MainFrame().MovieToolBar()->isVisible() && MainFrame().BrowserToolBar()->isVisible();
  };
  EXPECT_TRUE(browser_bar_shown());
  EXPECT_FALSE(IsMenuItemEnabled(kFileSave));

  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  CMovieDoc* document = OpenThroughFileMenu((folder / "clip.avi").string());
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(movie_bar_shown());
  EXPECT_TRUE(IsMenuItemEnabled(kFileSave));

  // A click on the browser makes it the active window.
  MainFrame().Client()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(b->Frame()));
  Settle();
  EXPECT_TRUE(browser_bar_shown());
  EXPECT_EQ(ActiveDocument(), nullptr);
  EXPECT_FALSE(IsMenuItemEnabled(kFileSave));

  // The Window menu's item brings the movie back, with its tool bar.
  emit MainFrame().WindowMenu()->aboutToShow();  // the menu lists the windows as it opens
  ASSERT_TRUE(PickMenuItem(kFirstWindowItem));
  EXPECT_EQ(ActiveDocument(), document);
  EXPECT_TRUE(movie_bar_shown());
  EXPECT_TRUE(IsMenuItemEnabled(kFileSave));
}

TEST_F(FileBrowserJourney, ABrowserLeftOpenComesBackAtTheNextStart) {
  ASSERT_TRUE(PickMenuItem(kFileBrowser));
  ASSERT_NE(Browser(), nullptr);
  const int columns = Browser()->Columns();
  Restart();
  browser::CFileBrowser* b = Browser();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->Frame()->isVisible());
  EXPECT_EQ(b->Columns(), columns);

  b->Frame()->close();  // closed (hidden) at the end: not reopened
  Settle();
  Restart();
  EXPECT_EQ(Browser(), nullptr);
}

}  // namespace
}  // namespace mosaro::test
