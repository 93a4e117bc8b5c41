#pragma once
// What the file browser needs of the application, installed by it when it
// makes the browser's document template.

#include <QPoint>
#include <functional>
#include <string>
#include <vector>

namespace mosaro {
class IThumbnailCache;
}

namespace mosaro::browser {

struct BrowserHost {
  // Opens the file as a document; false when it could not (the opener has
  // said why).
  std::function<bool(const std::string& path)> open_file;
  // The same, the new window centred at the point (main window client
  // coordinates).
  std::function<bool(const std::string& path, QPoint at)> open_file_at;
  // The paths of the open documents.
  std::function<std::vector<std::string>()> open_paths;
  std::function<IThumbnailCache*()> thumbnails;
  // The folder the browser starts in (empty: the working folder).
  std::function<std::string()> start_folder;
};

}  // namespace mosaro::browser
