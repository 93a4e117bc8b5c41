// The yardstick of startup_memory: a Qt program on the same Qt, platform and
// icon theme as the editor, showing an empty QMainWindow with the editor's
// movie tool bar (the same buttons with the theme's pictures of the same
// names, the same separators and picture size) at the given outer size.
// Prints "WIDTH HEIGHT BUTTONS" once shown (its window's outer size and its
// buttons) and runs until ended.
//
//   startup_memory_yardstick WIDTH HEIGHT THEME_FOLDER THEME ICON_SIZE WORD...
// the words as DescribeToolBar gives them.

#include <QApplication>
#include <QMainWindow>
#include <QToolBar>
#include <cstdio>
#include <cstdlib>

#include "startup_memory.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 6) return 2;
  QIcon::setThemeSearchPaths({QString::fromLocal8Bit(argv[3])});
  QIcon::setThemeName(QString::fromLocal8Bit(argv[4]));
  QMainWindow window;
  QToolBar* bar = window.addToolBar("Movie");
  const int icon = std::atoi(argv[5]);
  bar->setIconSize(QSize(icon, icon));
  int buttons = 0;
  for (int i = 6; i < argc; ++i) {
    const QString word = QString::fromLocal8Bit(argv[i]);
    if (word == "|") {
      bar->addSeparator();
    } else if (word.startsWith("icon:")) {
      bar->addAction(QIcon::fromTheme(word.mid(5)), word.mid(5));
      ++buttons;
    } else {
      bar->addAction(word.mid(5).replace('_', ' '));
      ++buttons;
    }
  }
  // The size is the window's outer size, its frame included, as the
  // editor's stored place gives it.
  window.winId();
  const QSize frame = window.frameGeometry().size() - window.size();
  window.resize(std::atoi(argv[1]) - frame.width(), std::atoi(argv[2]) - frame.height());
  window.show();
  QCoreApplication::processEvents();
  const QSize outer = window.frameGeometry().size();
  std::printf("%d %d %d\n", outer.width(), outer.height(), buttons);
  std::fflush(stdout);
  // It runs on until the benchmark, having measured it, ends it.
  return app.exec();
}
