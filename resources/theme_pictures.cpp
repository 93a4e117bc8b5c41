#include "resources/theme_pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QSysInfo>
#include <QtMath>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace mosaro {
namespace {

// A folder of the theme, as its index describes it.
struct ThemeDir {
  enum class Type { kFixed, kScalable, kThreshold };
  QString path;  // relative to the theme's folder ("actions/16")
  int size = 0, min = 0, max = 0, threshold = 2, scale = 1;
  Type type = Type::kThreshold;
};

// Whether a folder fits a size exactly, and how far it is from it: the
// rules of the toolkit's own lookup (first exact fit, else the nearest).
bool Fits(const ThemeDir& dir, int size, int scale) {
  if (dir.scale != scale) return false;
  switch (dir.type) {
    case ThemeDir::Type::kFixed: return dir.size == size;
    case ThemeDir::Type::kScalable: return size >= dir.min && size <= dir.max;
    case ThemeDir::Type::kThreshold: return size >= dir.size - dir.threshold && size <= dir.size + dir.threshold;
  }
  return false;
}

int Distance(const ThemeDir& dir, int size, int scale) {
  const int scaled = size * scale;
  switch (dir.type) {
    case ThemeDir::Type::kFixed: return std::abs(dir.size * dir.scale - scaled);
    case ThemeDir::Type::kScalable:
      if (scaled < dir.min * dir.scale) return dir.min * dir.scale - scaled;
      if (scaled > dir.max * dir.scale) return scaled - dir.max * dir.scale;
      return 0;
    case ThemeDir::Type::kThreshold:
      if (scaled < (dir.size - dir.threshold) * dir.scale) return dir.min * dir.scale - scaled;
      if (scaled > (dir.size + dir.threshold) * dir.scale) return scaled - dir.max * dir.scale;
      return 0;
  }
  return INT_MAX;
}

// The theme's folders from its index: every section with a size, in the
// order of their keys ("actions/16/Size"), which is the order the toolkit
// reads them in.
std::vector<ThemeDir> ReadIndex(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return {};
  std::map<QString, ThemeDir> sections;
  ThemeDir* current = nullptr;
  const QByteArray text = in.readAll();
  // Line by line in place: an index holds hundreds of lines, most of them
  // the theme's name in other languages.
  for (QByteArrayView rest(text); !rest.isEmpty();) {
    const qsizetype newline = rest.indexOf('\n');
    const QByteArrayView line = (newline < 0 ? rest : rest.first(newline)).trimmed();
    rest = newline < 0 ? QByteArrayView() : rest.sliced(newline + 1);
    if (line.isEmpty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const qsizetype end = line.indexOf(']');
      const QString section = QString::fromUtf8(end < 0 ? line.sliced(1) : line.sliced(1, end - 1));
      current = section == "Icon Theme" ? nullptr : &sections[section];
      if (current) current->path = section;
      continue;
    }
    if (!current) continue;
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0) continue;
    const QByteArrayView key = line.first(equals).trimmed();
    const QByteArrayView value = line.sliced(equals + 1).trimmed();
    bool number = false;
    const int n = value.toInt(&number);
    if (key == "Size") {
      current->size = number ? n : 0;
    } else if (key == "Type") {
      current->type = value == "Fixed"      ? ThemeDir::Type::kFixed
                      : value == "Scalable" ? ThemeDir::Type::kScalable
                                            : ThemeDir::Type::kThreshold;
    } else if (key == "MinSize" && number) {
      current->min = n;
    } else if (key == "MaxSize" && number) {
      current->max = n;
    } else if (key == "Threshold" && number) {
      current->threshold = n;
    } else if (key == "Scale" && number) {
      current->scale = n;
    }
  }
  std::map<QString, ThemeDir> by_key;
  for (auto& [section, dir] : sections) {
    if (dir.size == 0) continue;
    if (dir.min == 0) dir.min = dir.size;
    if (dir.max == 0) dir.max = dir.size;
    by_key.emplace(section + "/Size", std::move(dir));
  }
  std::vector<ThemeDir> dirs;
  for (auto& [key, dir] : by_key) dirs.push_back(std::move(dir));
  return dirs;
}

std::optional<timespec> ModifiedAt(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  return st.st_mtim;
}

bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The theme's icon cache (big-endian): a header, a hash table of icon names
// and, for each name, the indices of the folders holding it with the kinds
// of file there. The file is read in pieces as they are needed, each piece
// once and large enough for a name's entry, its text and its folder list
// together (they lie side by side): a start looks up some fifty names, and
// holds only what those touched. Every offset is checked before it is read;
// a cache that does not hold together counts as none.
class IconCache {
 public:
  bool Open(const QString& theme_folder) {
    const QString name = theme_folder + "/icon-theme.cache";
    const std::optional<timespec> written = ModifiedAt(name);
    const std::optional<timespec> folder = ModifiedAt(theme_folder);
    if (!written || !folder || Later(*folder, *written)) return false;
    file_.setFileName(name);
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file_.size() < 12) return false;
    size_ = static_cast<quint32>(std::min<qint64>(file_.size(), UINT32_MAX));
    if (Read16(0) != 1 || Read16(2) != 0) return Fail();
    // The hash table in one piece: every look-up reads one of its buckets.
    const quint32 table = Read32(4);
    const quint32 buckets = Read32(table);
    if (!valid_ || buckets > (size_ - table) / 4) return Fail();
    Hold(table, 4 + buckets * 4);
    const quint32 list = Read32(8);
    const quint32 count = Read32(list);
    if (!valid_ || count > (size_ - list) / 4) return Fail();
    // The folders are looked at from the theme's folder, not by full path.
    const int at = ::open(QFile::encodeName(theme_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return Fail();
    for (quint32 i = 0; i < count && valid_; ++i) {
      std::optional<std::string_view> dir = String(Read32(list + 4 + 4 * i));
      if (!valid_ || !dir) {
        Fail();
        break;
      }
      dirs_.emplace_back(*dir);
      // A folder changed after the cache was written: the cache is stale.
      struct stat st {};
      if (::fstatat(at, dirs_.back().c_str(), &st, 0) == 0 && Later(st.st_mtim, *written)) Fail();
    }
    ::close(at);
    return valid_;
  }

  // The folders holding `name` (as indices into Dirs()) with the kinds of
  // file in each (bit 2: SVG, bit 4: PNG, bit 1: XPM), in the cache's
  // order; nullopt when the cache turns out damaged.
  std::optional<std::vector<std::pair<quint16, int>>> Lookup(const QByteArray& name) {
    std::vector<std::pair<quint16, int>> found;
    if (name.isEmpty()) return found;
    quint32 hash = static_cast<quint32>(static_cast<signed char>(name[0]));
    for (qsizetype i = 1; i < name.size(); ++i) hash = (hash << 5) - hash + static_cast<quint32>(static_cast<signed char>(name[i]));
    const quint32 table = Read32(4);
    const quint32 buckets = Read32(table);
    if (!valid_ || buckets == 0 || buckets > (size_ - table) / 4) return std::nullopt;
    quint32 icon = Read32(table + 4 + (hash % buckets) * 4);
    const std::string_view wanted(name.constData(), static_cast<std::size_t>(name.size()));
    for (int guard = 0; icon != 0xffffffff && valid_ && guard < 100000; ++guard) {
      const std::optional<std::string_view> candidate = String(Read32(icon + 4));
      if (candidate && *candidate == wanted) {
        const quint32 images = Read32(icon + 8);
        const quint32 count = Read32(images);
        if (!valid_ || count > (size_ - images) / 8) return std::nullopt;
        for (quint32 j = 0; j < count; ++j) {
          const quint16 dir = Read16(images + 4 + 8 * j);
          const quint16 flags = Read16(images + 6 + 8 * j);
          if (dir >= dirs_.size()) return std::nullopt;
          found.emplace_back(dir, flags);
        }
        return valid_ ? std::optional(found) : std::nullopt;
      }
      icon = Read32(icon);
    }
    return valid_ ? std::optional(found) : std::nullopt;
  }

  // The folders the cache names, relative to the theme's folder.
  const std::vector<std::string>& Dirs() const { return dirs_; }

 private:
  // The least read at a time.
  static constexpr quint32 kPiece = 512;

  bool Fail() {
    valid_ = false;
    pieces_.clear();
    return false;
  }
  // The bytes held from `at` on: the piece holding `at` when one does,
  // with at least `count` bytes after it, else a new piece read there of
  // at least `count` bytes. Empty, and the cache damaged, past its end or
  // when the file cannot be read.
  std::string_view Hold(quint32 at, quint32 count) {
    if (!valid_ || size_ < count || at > size_ - count) {
      Fail();
      return {};
    }
    auto held = pieces_.upper_bound(at);
    if (held != pieces_.begin()) {
      --held;
      const quint64 offset = at - held->first;
      const quint64 size = static_cast<quint64>(held->second.size());
      if (offset + count <= size) return View(held->second).substr(offset);
    }
    const quint32 size = std::min(std::max(count, kPiece), size_ - at);
    QByteArray piece(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (::pread(file_.handle(), piece.data(), size, static_cast<off_t>(at)) != static_cast<ssize_t>(size)) {
      Fail();
      return {};
    }
    QByteArray& kept = pieces_[at];
    if (kept.size() < piece.size()) kept = std::move(piece);
    return View(kept);
  }
  static std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
  }
  // A number at `at`; 0, and the cache damaged, past its end.
  quint16 Read16(quint32 at) {
    const auto* b = reinterpret_cast<const uchar*>(Hold(at, 2).data());
    if (!b) return 0;
    return static_cast<quint16>(b[0] << 8 | b[1]);
  }
  quint32 Read32(quint32 at) {
    const auto* b = reinterpret_cast<const uchar*>(Hold(at, 4).data());
    if (!b) return 0;
    return static_cast<quint32>(b[0]) << 24 | static_cast<quint32>(b[1]) << 16 | static_cast<quint32>(b[2]) << 8 | b[3];
  }
  // A terminated string at `at`, or nullopt (one running to the file's
  // end). It points into a piece held.
  std::optional<std::string_view> String(quint32 at) {
    if (!valid_ || at >= size_) return std::nullopt;
    // What is held from `at` on first, then ever larger pieces.
    for (quint32 count = 1;;) {
      const std::string_view from = Hold(at, count);
      if (!valid_) return std::nullopt;
      const std::size_t end = from.find('\0');
      if (end != std::string_view::npos) return from.substr(0, end);
      if (from.size() >= size_ - at) return std::nullopt;
      count = static_cast<quint32>(std::min<quint64>(static_cast<quint64>(from.size()) * 2, size_ - at));
    }
  }

  QFile file_;
  std::map<quint32, QByteArray> pieces_;  // by offset
  quint32 size_ = 0;
  bool valid_ = true;
  std::vector<std::string> dirs_;
};

struct Theme {
  QString folder;  // <themes folder>/<theme>
  std::vector<ThemeDir> dirs;
  QHash<QString, const ThemeDir*> by_path;
  IconCache cache;
  bool exists = false;  // the theme's folder, when first asked for
  bool usable = false;  // the index and the cache were read
  // What the cache said of each name asked for (a start asks twice: to
  // draw ahead, then for the icon).
  QHash<QString, std::optional<std::vector<std::pair<quint16, int>>>> held;
  // For each folder the cache names: its folder of the index (nullptr:
  // none) and its path with a slash after it.
  std::vector<std::pair<const ThemeDir*, QString>> cache_dirs;
};

// The theme pictures drawn in this run or an earlier one (the caller keeps
// them on disk between runs), by SVG file and device size. An entry stands
// for the file as it was when drawn (its size and time of change): a file
// changed since is drawn again.
struct FileStamp {
  qint64 size = -1, seconds = 0, nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> StampOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

struct KeptPicture {
  FileStamp stamp;
  QImage image;  // premultiplied ARGB32
  bool used = false;  // drawn or read in this run
};

struct PictureStore {
  std::map<std::tuple<QString, int, int>, KeptPicture> pictures;
  bool changed = false;
  std::function<void()> listener;
};

PictureStore& Store() {
  static PictureStore store;
  return store;
}

// What is kept at most; pictures of this run go first.
constexpr std::size_t kMostKept = 512;

// The cache's bytes: a header naming the format and the toolkit's version
// (another version may draw differently), then one record per picture,
// each with its length and a checksum of its own, so that a damaged record
// is passed over alone.
constexpr char kCacheMagic[8] = {'M', 'O', 'S', 'P', 'I', 'C', 'S', '1'};

QByteArray CacheHeader() {
  QByteArray header(kCacheMagic, sizeof kCacheMagic);
  header += QByteArray(qVersion());
  header += QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "-le" : "-be";
  header += '\n';
  return header;
}

quint64 Checksum(const char* data, qsizetype size) {
  quint64 hash = 1469598103934665603ull;
  for (qsizetype i = 0; i < size; ++i) hash = (hash ^ static_cast<uchar>(data[i])) * 1099511628211ull;
  return hash;
}

template <typename T>
void Put(QByteArray& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool Take(const char*& at, const char* end, T& value) {
  if (end - at < static_cast<std::ptrdiff_t>(sizeof value)) return false;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return true;
}

// One record's body: file, stamp, asked size, image size and pixels.
bool ReadRecord(const char* at, const char* end) {
  quint32 path_size = 0;
  FileStamp stamp;
  qint32 asked_w = 0, asked_h = 0, w = 0, h = 0;
  if (!Take(at, end, path_size) || path_size > 4096 || end - at < path_size) return false;
  const QString path = QString::fromUtf8(at, path_size);
  at += path_size;
  if (!Take(at, end, stamp.size) || !Take(at, end, stamp.seconds) || !Take(at, end, stamp.nanoseconds) ||
      !Take(at, end, asked_w) || !Take(at, end, asked_h) || !Take(at, end, w) || !Take(at, end, h)) {
    return false;
  }
  if (w <= 0 || h <= 0 || w > 1024 || h > 1024 || end - at != static_cast<std::ptrdiff_t>(w) * h * 4) return false;
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(y), at + static_cast<std::ptrdiff_t>(y) * w * 4, static_cast<std::size_t>(w) * 4);
  Store().pictures[{path, asked_w, asked_h}] = {stamp, std::move(image), false};
  return true;
}

QByteArray Record(const QString& path, int asked_w, int asked_h, const KeptPicture& kept) {
  QByteArray body;
  const QByteArray file = path.toUtf8();
  Put(body, static_cast<quint32>(file.size()));
  body += file;
  Put(body, kept.stamp.size);
  Put(body, kept.stamp.seconds);
  Put(body, kept.stamp.nanoseconds);
  for (const int n : {asked_w, asked_h, kept.image.width(), kept.image.height()}) Put(body, static_cast<qint32>(n));
  for (int y = 0; y < kept.image.height(); ++y) {
    body.append(reinterpret_cast<const char*>(kept.image.constScanLine(y)), static_cast<qsizetype>(kept.image.width()) * 4);
  }
  QByteArray record;
  Put(record, static_cast<quint32>(body.size()));
  Put(record, Checksum(body.constData(), body.size()));
  return record + body;
}

// The picture of `file` at `asked` device pixels as drawn before, if the
// file is still the one drawn.
std::optional<QImage> KeptImage(const QString& file, const QSize& asked, const std::optional<FileStamp>& stamp) {
  auto found = Store().pictures.find({file, asked.width(), asked.height()});
  if (found == Store().pictures.end() || !stamp || found->second.stamp != *stamp) return std::nullopt;
  found->second.used = true;
  return found->second.image;
}

void Keep(const QString& file, const QSize& asked, const std::optional<FileStamp>& stamp, const QImage& image) {
  if (!stamp) return;
  Store().pictures[{file, asked.width(), asked.height()}] = {*stamp, image, true};
  if (Store().changed) return;
  Store().changed = true;
  if (Store().listener) Store().listener();
}

// An SVG file drawn at `size` (device pixels) keeping its proportions, as
// a theme icon is; nullopt when that leaves nothing to draw.
std::optional<QImage> DrawSvg(QSvgRenderer& renderer, const QSize& size) {
  QSize shown = renderer.defaultSize();
  if (!shown.isNull()) shown.scale(size, Qt::KeepAspectRatio);
  if (shown.isEmpty()) return std::nullopt;
  QImage image(shown, QImage::Format_ARGB32_Premultiplied);
  image.fill(0);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  return image;
}

// Pictures drawn ahead on a worker thread (PrepareThemePictures), by SVG
// file: the worker reads and draws each file at the sizes asked for while
// the window is still being built; the first ask of a picture takes it
// from here instead of drawing it on the spot, waiting for the worker only
// when it is drawing that very file (one it has not begun is drawn on the
// spot, so a busy machine never makes a start wait longer). QImage and
// QSvgRenderer only: no QPixmap off the GUI thread.
struct PreparedFile {
  enum State { kWaiting, kDrawing, kDrawn, kTaken };
  PreparedFile(FileStamp stamp, QSize size) : stamp(stamp), sizes{size}, drawn(finished.get_future().share()) {}
  const FileStamp stamp;
  std::vector<QSize> sizes;
  std::atomic<int> state{kWaiting};
  std::map<std::pair<int, int>, QImage> images;  // the worker's, once kDrawn
  std::promise<void> finished;
  std::shared_future<void> drawn;
};

struct PreparedPictures {
  std::map<QString, std::shared_ptr<PreparedFile>> files;
  std::thread worker;

  void Finish() {
    if (worker.joinable()) worker.join();
  }
  void Clear() {
    Finish();
    files.clear();
  }
  ~PreparedPictures() { Finish(); }
};

PreparedPictures& Prepared() {
  static PreparedPictures prepared;
  return prepared;
}

// The worker's drawing of every file it has not been forestalled on.
void DrawAhead(const std::vector<std::pair<QString, std::shared_ptr<PreparedFile>>>& jobs) {
  for (const auto& [file, ahead] : jobs) {
    int waiting = PreparedFile::kWaiting;
    if (!ahead->state.compare_exchange_strong(waiting, PreparedFile::kDrawing)) continue;
    QSvgRenderer renderer(file);
    // One that cannot be read is left to the GUI thread, which falls back.
    if (renderer.isValid()) {
      for (const QSize& size : ahead->sizes) {
        if (std::optional<QImage> image = DrawSvg(renderer, size)) {
          ahead->images.emplace(std::make_pair(size.width(), size.height()), std::move(*image));
        }
      }
    }
    ahead->state = PreparedFile::kDrawn;
    ahead->finished.set_value();
  }
}

// The picture of `file` at `size` drawn ahead, if it was asked for with the
// file as it is now.
std::optional<QImage> PreparedImage(const QString& file, const QSize& size, const std::optional<FileStamp>& stamp) {
  PreparedPictures& prepared = Prepared();
  auto found = prepared.files.find(file);
  if (found == prepared.files.end() || !stamp || found->second->stamp != *stamp) return std::nullopt;
  PreparedFile& ahead = *found->second;
  int waiting = PreparedFile::kWaiting;
  if (ahead.state.compare_exchange_strong(waiting, PreparedFile::kTaken) || waiting == PreparedFile::kTaken) {
    return std::nullopt;
  }
  ahead.drawn.wait();
  const auto image = ahead.images.find({size.width(), size.height()});
  if (image == ahead.images.end()) return std::nullopt;
  return image->second;
}

// A theme icon's SVG files in the folders that hold it, drawn as the
// toolkit's theme icons are: the folder nearest the size and scale asked
// for, its SVG drawn at that size keeping its proportions, other modes made
// from it by the style.
class ThemePictureEngine : public QIconEngine {
 public:
  struct Entry {
    ThemeDir dir;
    QString file;
    // The file's stamp, taken when first drawn (nullopt inside: gone).
    mutable std::optional<std::optional<FileStamp>> stamp{};
  };
  ThemePictureEngine(QString name, std::vector<Entry> entries) : name_(std::move(name)), entries_(std::move(entries)) {}

  // The entry drawn for `size` at `scale`: the first that fits exactly,
  // else the nearest; -1 for none.
  static int EntryOf(const std::vector<Entry>& entries, const QSize& size, int scale) {
    const int side = std::min(size.width(), size.height());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (Fits(entries[i].dir, side, scale)) return static_cast<int>(i);
    }
    int best = -1, nearest = INT_MAX;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const int d = Distance(entries[i].dir, side, scale);
      if (d < nearest) {
        nearest = d;
        best = static_cast<int>(i);
      }
    }
    return best;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal dpr = painter->device()->devicePixelRatio();
    painter->drawPixmap(rect, scaledPixmap(rect.size() * dpr, mode, state, dpr));
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Draw(EntryFor(size, 1), size, 1, mode, state);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    const int whole = qCeil(scale);
    return Draw(EntryFor(size / whole, whole), size, scale, mode, state);
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int entry = EntryFor(size, 1);
    if (entry < 0) return {};
    const ThemeDir& dir = entries_[static_cast<std::size_t>(entry)].dir;
    if (dir.type == ThemeDir::Type::kScalable) return size;
    const int side = std::min(dir.size, std::min(size.width(), size.height()));
    return {side, side};
  }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const Entry& e : entries_) sizes.append(QSize(e.dir.size, e.dir.size));
    return sizes;
  }

  QIconEngine* clone() const override { return new ThemePictureEngine(name_, entries_); }
  QString iconName() override { return name_; }
  bool isNull() override { return entries_.empty(); }
  QString key() const override { return "mosaro-theme-picture"; }

 private:
  int EntryFor(const QSize& size, int scale) const { return EntryOf(entries_, size, scale); }

  // The picture of an entry at `size` (device pixels). A file the cache
  // names but that cannot be read is left to the toolkit's loader.
  QPixmap Draw(int entry, const QSize& size, qreal scale, QIcon::Mode mode, QIcon::State state) {
    if (entry < 0) return {};
    const auto key = std::make_tuple(entry, size.width(), size.height(), static_cast<int>(mode));
    if (auto found = drawn_.find(key); found != drawn_.end()) return found->second;
    const Entry& file = entries_[static_cast<std::size_t>(entry)];
    if (!file.stamp) file.stamp = StampOf(file.file);
    std::optional<QImage> image = KeptImage(file.file, size, *file.stamp);
    if (!image) {
      image = PreparedImage(file.file, size, *file.stamp);
      if (!image) {
        std::unique_ptr<QSvgRenderer>& renderer = renderers_[entry];
        if (!renderer) renderer = std::make_unique<QSvgRenderer>(file.file);
        if (!renderer->isValid()) return QIcon::fromTheme(name_).pixmap(size / scale, scale, mode, state);
        image = DrawSvg(*renderer, size);
        if (!image) return {};
      }
      Keep(file.file, size, *file.stamp, *image);
    }
    QPixmap pixmap = QPixmap::fromImage(*image);
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
      QStyleOption option(0);
      option.palette = QGuiApplication::palette();
      const QPixmap made = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
      if (!made.isNull()) pixmap = made;
    }
    if (drawn_.size() > 32) drawn_.clear();
    drawn_.emplace(key, pixmap);
    return pixmap;
  }

  QString name_;
  std::vector<Entry> entries_;
  std::map<int, std::unique_ptr<QSvgRenderer>> renderers_;
  std::map<std::tuple<int, int, int, int>, QPixmap> drawn_;
};

std::map<std::pair<QString, QString>, std::unique_ptr<Theme>>& Themes() {
  static std::map<std::pair<QString, QString>, std::unique_ptr<Theme>> themes;
  return themes;
}

Theme& ThemeOf(const QString& folder, const QString& name) {
  std::unique_ptr<Theme>& theme = Themes()[{folder, name}];
  if (!theme) {
    theme = std::make_unique<Theme>();
    theme->folder = folder + "/" + name;
    theme->exists = QFile::exists(theme->folder);
    theme->dirs = ReadIndex(theme->folder + "/index.theme");
    for (const ThemeDir& dir : theme->dirs) theme->by_path.insert(dir.path, &dir);
    theme->usable = !theme->dirs.empty() && theme->cache.Open(theme->folder);
    if (theme->usable) {
      for (const std::string& path : theme->cache.Dirs()) {
        const ThemeDir* dir = theme->by_path.value(QString::fromStdString(path));
        theme->cache_dirs.emplace_back(dir, dir ? theme->folder + "/" + dir->path + "/" : QString());
      }
    }
  }
  return *theme;
}

// The SVG files of `name` in a usable theme; empty when the toolkit's own
// lookup must answer.
std::vector<ThemePictureEngine::Entry> ThemeEntries(Theme& theme, const QString& name) {
  if (!theme.usable) return {};
  auto known = theme.held.find(name);
  if (known == theme.held.end()) known = theme.held.insert(name, theme.cache.Lookup(name.toUtf8()));
  const std::optional<std::vector<std::pair<quint16, int>>>& held = *known;
  if (!held) {
    theme.usable = false;
    return {};
  }
  std::vector<ThemePictureEngine::Entry> entries;
  for (const auto& [index, kinds] : *held) {
    const auto& [dir, prefix] = theme.cache_dirs[index];
    if (!dir) continue;
    // A PNG comes before an SVG in the same folder: the toolkit's own
    // loader draws those.
    if (kinds & 4) return {};
    if (kinds & 2) {
      QString file;
      file.reserve(prefix.size() + name.size() + 4);
      file += prefix;
      file += name;
      file += QLatin1String(".svg");
      entries.push_back({*dir, std::move(file)});
    }
  }
  // None: not the theme's own, and the toolkit looks further (shorter
  // names, the themes it inherits).
  return entries;
}

}  // namespace

QIcon ThemeIcon(const QString& folder, const QString& theme_name, const QString& name) {
  Theme& theme = ThemeOf(folder, theme_name);
  if (!theme.exists) return {};
  // The toolkit's theme is ours too: it answers where the cache cannot, and
  // whatever else asks it for icons gets the same theme.
  if (QIcon::themeSearchPaths() != QStringList{folder}) QIcon::setThemeSearchPaths({folder});
  if (QIcon::themeName() != theme_name) QIcon::setThemeName(theme_name);
  std::vector<ThemePictureEngine::Entry> entries = ThemeEntries(theme, name);
  if (entries.empty()) return QIcon::fromTheme(name);
  return QIcon(new ThemePictureEngine(name, std::move(entries)));
}

void PrepareThemePictures(const QString& folder, const QString& theme_name,
                          const std::vector<std::pair<QString, QSize>>& wanted, qreal scale) {
  PreparedPictures& prepared = Prepared();
  prepared.Clear();
  Theme& theme = ThemeOf(folder, theme_name);
  if (!theme.exists) return;
  // The device size and the entry the engine picks for each: QIcon asks
  // pixmap(size) at scale 1 or less, scaledPixmap(size * scale) above.
  const bool scaled = scale > 1;
  const int whole = scaled ? qCeil(scale) : 1;
  std::vector<std::pair<QString, std::shared_ptr<PreparedFile>>> jobs;
  for (const auto& [name, logical] : wanted) {
    const std::vector<ThemePictureEngine::Entry> entries = ThemeEntries(theme, name);
    const QSize size = scaled ? logical * scale : logical;
    const int entry = ThemePictureEngine::EntryOf(entries, size / whole, whole);
    if (entry < 0) continue;
    const QString& file = entries[static_cast<std::size_t>(entry)].file;
    const std::optional<FileStamp> stamp = StampOf(file);
    if (!stamp) continue;
    // An earlier start kept what this one shows: nothing is drawn ahead
    // (what it did not keep, it did not show).
    const auto kept = Store().pictures.find({file, size.width(), size.height()});
    if (kept != Store().pictures.end() && kept->second.stamp == *stamp) {
      prepared.files.clear();
      return;
    }
    std::shared_ptr<PreparedFile>& ahead = prepared.files[file];
    if (!ahead) {
      ahead = std::make_shared<PreparedFile>(*stamp, size);
      jobs.emplace_back(file, ahead);  // in the order asked
    } else if (std::find(ahead->sizes.begin(), ahead->sizes.end(), size) == ahead->sizes.end()) {
      ahead->sizes.push_back(size);
    }
  }
  if (jobs.empty()) return;
  prepared.worker = std::thread([jobs = std::move(jobs)] { DrawAhead(jobs); });
  // Before the application goes: the worker draws with its fonts.
  static const bool joined_at_exit = [] {
    qAddPostRoutine(FinishPreparedThemePictures);
    return true;
  }();
  (void)joined_at_exit;
}

void FinishPreparedThemePictures() { Prepared().Finish(); }

void ForgetThemeIndexes() {
  Prepared().Clear();
  Themes().clear();
}


void ReadThemePictureCache(const QByteArray& bytes) {
  Prepared().Clear();
  Store().pictures.clear();
  Store().changed = false;
  const QByteArray header = CacheHeader();
  if (!bytes.startsWith(header)) return;
  const char* at = bytes.constData() + header.size();
  const char* end = bytes.constData() + bytes.size();
  while (end - at > 0) {
    quint32 size = 0;
    quint64 sum = 0;
    // A record cut short ends the cache; one whose checksum fails is
    // passed over.
    if (!Take(at, end, size) || !Take(at, end, sum) || end - at < size) break;
    if (Checksum(at, size) == sum) ReadRecord(at, at + size);
    at += size;
  }
}

QByteArray ThemePictureCacheBytes() {
  QByteArray out = CacheHeader();
  std::size_t kept = 0;
  for (const bool used : {true, false}) {
    for (const auto& [key, picture] : Store().pictures) {
      if (picture.used != used || kept == kMostKept) continue;
      out += Record(std::get<0>(key), std::get<1>(key), std::get<2>(key), picture);
      ++kept;
    }
  }
  Store().changed = false;
  return out;
}

bool ThemePictureCacheChanged() { return Store().changed; }

void SetThemePictureCacheListener(std::function<void()> changed) { Store().listener = std::move(changed); }

}  // namespace mosaro
