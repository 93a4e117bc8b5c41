#pragma once
// What the two sides of startup_memory share: how a process's resident
// memory is read, and how the program's tool bar is told to the yardstick.
// Header only: the yardstick links Qt alone.

#include <QAction>
#include <QIcon>
#include <QToolBar>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace mosaro::bench {

// The resident kilobytes of process `pid` ("self": this one): files mapped,
// its own memory and shared memory, as the system counts them.
inline std::uint64_t ResidentKb(const std::string& pid = "self") {
  std::ifstream rollup("/proc/" + pid + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Rss:", 0) == 0) return std::strtoull(line.c_str() + 4, nullptr, 10);
  }
  return 0;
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
