#pragma once
// What the main window asks of the file browser while one exists: the
// browser registers itself with the main window and unregisters when it
// closes.

#include <string>

class QWidget;

namespace mosaro::views {

class FileBrowserLink {
 public:
  // Sets the patterns (separated by ";"), rescans and refreshes.
  virtual void SetFilePatterns(const std::string& patterns) = 0;
  // Selects the pattern in the browser's own list, adding it when absent.
  virtual void AddPatternChoice(const std::string& pattern) = 0;
  // 61296, 61297 or 61298; refreshes when the order changed.
  virtual void SetSortOrder(int sort_id) = 0;
  virtual int Columns() const = 0;
  // The browser's frame window.
  virtual QWidget* Frame() = 0;

 protected:
  ~FileBrowserLink() = default;
};

}  // namespace mosaro::views
