#pragma once
// What the two sides of startup_memory share: how a started program waits
// for its first idle and reads the memory it holds, and how it describes its
// tool bar to the yardstick. Header only: the yardstick links Qt alone.

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QToolBar>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace mosaro::bench {

// The process's resident kilobytes (files mapped, its own memory and shared
// memory, as the system counts them).
inline std::uint64_t ResidentKb() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Rss:", 0) == 0) return std::strtoull(line.c_str() + 4, nullptr, 10);
  }
  return 0;
}

// Runs the event loop until the process is idle: at least a second, then
// until its resident size has not changed for half a second (at most ten
// seconds in all). Its resident kilobytes then.
inline std::uint64_t ResidentAfterFirstIdle() {
  QElapsedTimer since;
  since.start();
  std::uint64_t last = 0;
  qint64 steady_from = 0;
  while (since.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const std::uint64_t now = ResidentKb();
    if (now != last) {
      last = now;
      steady_from = since.elapsed();
    }
    if (since.elapsed() >= 1000 && since.elapsed() - steady_from >= 500) break;
  }
  return last;
}

// The tool bar as words: "|" for a separator, "icon:NAME" for a button with
// the theme's picture NAME, "text:TEXT" for one without (spaces as "_").
inline std::string DescribeToolBar(const QToolBar& bar) {
  std::string words;
  for (const QAction* action : bar.actions()) {
    if (!action->isVisible()) continue;
    QString word;
    if (action->isSeparator()) {
      word = "|";
    } else if (!action->icon().name().isEmpty()) {
      word = "icon:" + action->icon().name();
    } else {
      word = "text:" + QString(action->text()).replace(' ', '_');
    }
    if (!words.empty()) words += ' ';
    words += word.toStdString();
  }
  return words;
}

}  // namespace mosaro::bench
