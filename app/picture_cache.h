#pragma once
// The theme pictures the program has drawn, kept between runs in one file
// of the user's cache folder, so that a start draws only what is new: read
// when the program starts, written a few seconds after pictures were drawn
// anew (never while the program is starting) and when it ends.

#include <QTimer>
#include <filesystem>

namespace mosaro {

class PictureCacheFile {
 public:
  // Reads `file` (a missing or unreadable file keeps nothing).
  explicit PictureCacheFile(std::filesystem::path file);
  PictureCacheFile(const PictureCacheFile&) = delete;
  PictureCacheFile& operator=(const PictureCacheFile&) = delete;
  // Writes what is new.
  ~PictureCacheFile();

  // Writes the file now if a picture was drawn anew since it was read or
  // last written; a failed write keeps the file as it was (the pictures are
  // drawn again next time).
  void Save();

 private:
  std::filesystem::path file_;
  QTimer later_;
};

}  // namespace mosaro
