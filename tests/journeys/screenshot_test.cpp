// The main window as it shows: every tool-bar button shows a picture, not
// the plain button face. On a real display (the X server under Xvfb, at
// display scale 1 and 2: QT_SCALE_FACTOR) the pixels are read from the
// screen; offscreen, from the window's own rendering. With
// MOSARO_SCREENSHOT_DIR set, the picture is saved there for people to
// look at.

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "platform/ui/command_items.h"
#include "tests/journeys/journey.h"
#include "views/main_frame.h"
#include "views/tool_bars.h"

namespace mosaro::test {
namespace {

class ScreenshotJourney : public Journey {
 protected:
  // The window's pixels in device pixels, from the screen when there is a
  // real one.
  QImage Shot(QWidget* window) {
    Settle();
    QTest::qWait(300);
    Settle();
    QPixmap pixmap;
    if (QGuiApplication::platformName() == "xcb") {
      const QPoint at = window->mapToGlobal(QPoint(0, 0));
      pixmap = window->screen()->grabWindow(0, at.x(), at.y(), window->width(), window->height());
    } else {
      pixmap = window->grab();
    }
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
  }
};

// The pixels of a button that differ from the same place with no picture.
int DifferingPixels(const QImage& a, const QImage& b, const QRect& r) {
  int differing = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      differing += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 24;
    }
  }
  return differing;
}

TEST_F(ScreenshotJourney, EveryToolBarButtonShowsAPicture) {
  QWidget* window = &MainFrame();
  window->show();
  window->raise();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  views::WispToolBar* bar = MainFrame().MovieToolBar();
  ASSERT_TRUE(bar && bar->isVisible());
  const qreal scale = window->devicePixelRatioF();
  const QImage shown = Shot(window);
  ASSERT_FALSE(shown.isNull());
  ASSERT_EQ(shown.width(), qRound(window->width() * scale));
  if (const QByteArray dir = qgetenv("MOSARO_SCREENSHOT_DIR"); !dir.isEmpty()) {
    const QString path = QDir(QString::fromLocal8Bit(dir)).filePath(QString("main-window-%1x.png").arg(scale));
    EXPECT_TRUE(shown.save(path)) << path.toStdString();
  }

  // The same window with every button's picture taken away: the plain face.
  std::vector<std::pair<QAction*, QIcon>> pictures;
  for (QAction* action : bar->actions()) {
    if (action->isSeparator() || !ui::CommandIdOf(action)) continue;
    pictures.emplace_back(action, action->icon());
    action->setIcon(QIcon());
  }
  const QImage plain = Shot(window);
  for (auto& [action, icon] : pictures) action->setIcon(icon);
  ASSERT_EQ(plain.size(), shown.size());

  ASSERT_EQ(pictures.size(), 22u);
  for (const auto& [action, icon] : pictures) {
    QWidget* button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    const QRect logical(button->mapTo(window, QPoint(0, 0)), button->size());
    const QRect device(QPoint(qRound(logical.left() * scale), qRound(logical.top() * scale)),
                       QSize(qRound(logical.width() * scale), qRound(logical.height() * scale)));
    ASSERT_TRUE(shown.rect().contains(device)) << action->toolTip().toStdString();
    // A picture of at least a few pixels' worth at this scale.
    EXPECT_GE(DifferingPixels(shown, plain, device), qRound(12 * scale * scale)) << action->toolTip().toStdString();
  }
}

}  // namespace
}  // namespace mosaro::test
