// The user guide's pictures of the real windows: the main window with a
// movie, the palettes, a few dialogs, the File Browser and the time bar.
// scripts/screenshot runs this under Xvfb with MOSARO_GUIDE_PICTURES set to
// docs/pictures, where the pixels come from the X server's screen; elsewhere
// the windows' own rendering goes to the journey's folder. Each picture is
// saved small: at most 720 pixels wide, in 256 colours.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <filesystem>

#include "browser/file_browser.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

constexpr CommandId kFileBrowser = 33091;
constexpr CommandId kOnionskin = 33067;
constexpr CommandId kPreferences = 30000;
constexpr int kWidest = 720;

class GuidePictures : public Journey {
 protected:
  GuidePictures() {
    const QByteArray dir = qgetenv("MOSARO_GUIDE_PICTURES");
    folder_ = dir.isEmpty() ? QString::fromStdString(Files().Path().string()) : QString::fromLocal8Bit(dir);
    QDir().mkpath(folder_);
  }

  // The widget's pixels (from the screen on a real display), scaled down
  // to kWidest and reduced to 256 colours, saved as name.png.
  void Save(QWidget* widget, const QString& name) {
    ASSERT_NE(widget, nullptr) << name.toStdString();
    ASSERT_TRUE(widget->isVisible()) << name.toStdString();
    Settle();
    QTest::qWait(200);
    Settle();
    QPixmap pixmap;
    if (QGuiApplication::platformName() == "xcb") {
      const QPoint at = widget->mapToGlobal(QPoint(0, 0));
      pixmap = widget->screen()->grabWindow(0, at.x(), at.y(), widget->width(), widget->height());
    } else {
      pixmap = widget->grab();
    }
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    if (image.width() > kWidest) image = image.scaledToWidth(kWidest, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    const QString path = QDir(folder_).filePath(name + ".png");
    ASSERT_TRUE(image.save(path, "PNG", 0)) << path.toStdString();
    saved_.push_back(path);
  }
  // The dialog that the menu command (or the key with Ctrl) opens,
  // pictured and cancelled.
  void SaveDialog(CommandId command, int key, const QString& name) {
    AnswerNextDialog([this, name](QDialog& dialog) {
      Save(&dialog, name);
      dialog.reject();
    });
    if (key) {
      PressKey(key, Qt::ControlModifier);
    } else {
      ASSERT_TRUE(PickMenuItem(command)) << name.toStdString();
    }
    ASSERT_TRUE(DialogWasAnswered()) << name.toStdString();
  }

  QString folder_;
  std::vector<QString> saved_;
};

TEST_F(GuidePictures, TheGuidesWindowsArePictured) {
  views::CMainFrame& frame = MainFrame();
  frame.show();
  frame.raise();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  MakeTestPattern("walk.avi", "160x120", 12);
  MakeTestPattern("intro.avi", "160x120", 6);
  ASSERT_NE(OpenTestPattern("clip.avi", "240x180", 10), nullptr);
  frame.resize(900, 600);
  if (QMdiSubWindow* movie = frame.Client()->activeSubWindow()) movie->setGeometry(0, 0, 520, 400);
  PressKey(Qt::Key_Right);
  Save(&frame, "main-window");
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  Save(frame.GetTimeBar() ? frame.GetTimeBar() : view->parentWidget(), "time-bar");

  for (const auto& [panel, name] : {std::pair{frame.GetToolPanel(), "tool-panel"},
                                    {frame.GetPaintControlPanel(), "paint-control-panel"},
                                    {frame.GetColorSelector(), "color-selector"},
                                    {frame.GetPremixedColors(), "premixed-colors"}}) {
    ASSERT_NE(panel, nullptr) << name;
    panel->show();
    panel->raise();
    Save(panel, name);
  }

  SaveDialog(kOnionskin, 0, "onionskin-dialog");
  SaveDialog(0, Qt::Key_B, "brushes-dialog");
  SaveDialog(0, Qt::Key_H, "gradients-dialog");
  SaveDialog(kPreferences, 0, "preferences-dialog");

  ASSERT_TRUE(PickMenuItem(kFileBrowser));
  auto* browser = dynamic_cast<browser::CFileBrowser*>(frame.GetFileBrowser());
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(browser->GoToDirectory(Files().Path()));
  QComboBox* types = frame.FileTypeCombo();
  ASSERT_NE(types, nullptr);
  const int all = types->findText("All Media Types");
  ASSERT_GE(all, 0);
  types->setCurrentIndex(all);
  emit types->activated(all);
  // Its movie-like window inside the main window, or a window of its own.
  QWidget* shown = browser;
  while (shown->parentWidget() && !qobject_cast<QMdiSubWindow*>(shown) && !shown->isWindow()) shown = shown->parentWidget();
  shown->resize(640, 300);
  Save(shown, "file-browser");

  for (const QString& path : saved_) {
    const QImage saved(path);
    EXPECT_FALSE(saved.isNull()) << path.toStdString();
    EXPECT_LE(saved.width(), kWidest) << path.toStdString();
    EXPECT_LE(saved.colorCount(), 256) << path.toStdString();
  }
}

}  // namespace
}  // namespace mosaro::test
