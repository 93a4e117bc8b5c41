#include "app/picture_cache.h"

#include <QFile>
#include <string_view>
#include <system_error>

#include "platform/save/save_file.h"
#include "resources/theme_pictures.h"

namespace mosaro {
namespace {

// Long enough for a start to draw all it shows before the file is written.
constexpr int kSaveDelayMs = 3000;
// A file larger than this is none of ours.
constexpr qint64 kLargestFile = 16 << 20;

}  // namespace

PictureCacheFile::PictureCacheFile(std::filesystem::path file) : file_(std::move(file)) {
  QFile in(QString::fromStdString(file_.string()));
  QByteArray bytes;
  if (in.open(QIODevice::ReadOnly) && in.size() <= kLargestFile) bytes = in.readAll();
  ReadThemePictureCache(bytes);
  later_.setSingleShot(true);
  later_.setInterval(kSaveDelayMs);
  QObject::connect(&later_, &QTimer::timeout, [this] { Save(); });
  SetThemePictureCacheListener([this] { later_.start(); });
}

PictureCacheFile::~PictureCacheFile() {
  SetThemePictureCacheListener(nullptr);
  Save();
}

void PictureCacheFile::Save() {
  later_.stop();
  if (!ThemePictureCacheChanged()) return;
  const QByteArray bytes = ThemePictureCacheBytes();
  try {
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    SaveFile(file_, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  } catch (const SaveError&) {
    // Only a cache: the next start draws the pictures again.
  }
}

}  // namespace mosaro
