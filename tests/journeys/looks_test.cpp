// How the windows look: the palettes' title bars name them, every window
// shows the program's icon, file dialogs and the file browser start in the
// folder of the last file opened or saved, and the main window's title names
// the active document.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/movie_doc.h"
#include "browser/file_browser.h"
#include "browser/tests/media_fixtures.h"
#include "palettes/palette_window.h"
#include "resources/pictures.h"
#include "tests/journeys/journey.h"
#include "views/file_browser_link.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

constexpr CommandId kFileBrowser = 33091, kFileSaveAs = 57604, kFileNew = 57600, kFileOpen = 57601;

class Looks : public Journey {
 protected:
  CMovieDoc* OpenClip(const std::filesystem::path& path, int frames) {
    WriteAviFixture(path, 64, 48, frames);
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    return OpenThroughFileMenu(path.string());
  }
  // The window's title bar as it is shown.
  static QImage TitleBar(QMdiSubWindow* sub) {
    const QImage whole = sub->grab().toImage();
    return whole.copy(0, 0, whole.width(), std::min(whole.height(), sub->contentsMargins().top()));
  }
};

TEST_F(Looks, EachPalettesTitleBarNamesIt) {
  const std::pair<views::PanelIndex, const char*> panels[] = {{views::kToolBoxPanel, "Tool Panel"},
                                                              {views::kColorPalettePanel, "Premixed Colors"},
                                                              {views::kColorSelectorPanel, "Color Selector"},
                                                              {views::kEnvironmentPanel, "Paint Control Panel"}};
  for (const auto& [index, name] : panels) {
    auto* panel = dynamic_cast<palettes::CWispPalette*>(MainFrame().GetPanel(index));
    ASSERT_NE(panel, nullptr) << name;
    EXPECT_EQ(panel->windowTitle().toStdString(), name);
    panel->show();
    Settle();
    panel->Invalidate();
    panel->repaint();
    // Light letters on the caption's dark blue, past the close box.
    const QImage& shown = panel->Backing();
    const palettes::PaletteGeometry& g = panel->Geometry();
    ASSERT_TRUE(g.side == palettes::kCaptionTop || g.side == palettes::kCaptionLeft) << name;
    const bool top = g.side == palettes::kCaptionTop;
    const QRect strip = top ? QRect(g.caption, 1, shown.width() - g.caption - 1, g.caption - 2)
                            : QRect(1, g.caption, g.caption - 2, shown.height() - g.caption - 1);
    int letters = 0;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
      for (int x = strip.left(); x <= strip.right(); ++x) letters += qRed(shown.pixel(x, y)) > 160 ? 1 : 0;
    EXPECT_GT(letters, 10) << name;
  }
}

TEST_F(Looks, EveryWindowShowsTheProgramsIcon) {
  const QImage icon = ProgramIcon().pixmap(32).toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(MainFrame().windowIcon().pixmap(32).toImage(), icon);
  ASSERT_NE(OpenClip(Files().Path() / "clip.avi", 3), nullptr);
  ASSERT_TRUE(PickMenuItem(kFileBrowser));
  // Each title bar looks the same once the program's icon is given to it
  // outright: it showed that icon already.
  for (QMdiSubWindow* sub : MainFrame().Client()->subWindowList()) {
    ASSERT_TRUE(sub->isVisible());
    const QImage shown = TitleBar(sub);
    sub->setWindowIcon(ProgramIcon());
    EXPECT_EQ(shown, TitleBar(sub)) << sub->windowTitle().toStdString();
  }
}

TEST_F(Looks, FileDialogsAndTheBrowserStartInTheFolderOfTheLastFileOpenedOrSaved) {
  // Nothing opened yet: the home folder, not the program's.
  Boxes().file_answers.push_back(FileDialogAnswer{"", 0});
  PickMenuItem(kFileOpen);
  ASSERT_FALSE(Boxes().file_requests.empty());
  EXPECT_EQ(std::filesystem::path(Boxes().file_requests.back().initial_path).lexically_normal(),
            std::filesystem::path(QDir::homePath().toStdString() + "/").lexically_normal());

  const std::filesystem::path folder = Files().Path() / "work";
  std::filesystem::create_directories(folder);
  ASSERT_NE(OpenClip(folder / "clip.avi", 3), nullptr);
  Boxes().file_answers.push_back(FileDialogAnswer{"", 0});
  PickMenuItem(kFileOpen);
  EXPECT_EQ(std::filesystem::path(Boxes().file_requests.back().initial_path).lexically_normal(),
            (folder / "").lexically_normal());

  // A new movie's Save As offers the last file's folder.
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  ASSERT_TRUE(PickMenuItem(kFileNew));
  Settle();
  Boxes().file_answers.push_back(FileDialogAnswer{"", 0});
  PickMenuItem(kFileSaveAs);
  EXPECT_EQ(std::filesystem::path(Boxes().file_requests.back().initial_path).parent_path(), folder);

  ASSERT_TRUE(PickMenuItem(kFileBrowser));
  auto* browser = dynamic_cast<browser::CFileBrowser*>(MainFrame().GetFileBrowser());
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->Folder(), folder);
}

TEST_F(Looks, TheMainWindowsTitleNamesTheActiveDocument) {
  EXPECT_EQ(MainFrame().windowTitle().toStdString(), "Mosaro Studio");
  ASSERT_NE(OpenClip(Files().Path() / "clip.avi", 30), nullptr);
  EXPECT_EQ(MainFrame().windowTitle().toStdString(), "clip.avi - frame 1 of 30 - Mosaro Studio");
  PressKey(Qt::Key_Right);
  EXPECT_EQ(MainFrame().windowTitle().toStdString(), "clip.avi - frame 2 of 30 - Mosaro Studio");
  ASSERT_TRUE(PickMenuItem(kFileBrowser));
  EXPECT_EQ(MainFrame().windowTitle().toStdString(), "File Browser - Mosaro Studio");
  MainFrame().GetFileBrowser()->Frame()->close();
  Settle();
  EXPECT_EQ(MainFrame().windowTitle().toStdString(), "clip.avi - frame 2 of 30 - Mosaro Studio");
  ASSERT_TRUE(PickMenuItem(57602));  // File > Close
  Settle();
  EXPECT_EQ(MainFrame().windowTitle().toStdString(), "Mosaro Studio");
}

}  // namespace
}  // namespace mosaro::test
