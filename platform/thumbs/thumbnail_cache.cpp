/*
 * Keeps movie thumbnails in two layers: images in memory under numeric ids, and one file per frame
 * below a directory for the size and the movie stamp. A fetch tries the client's map from time to
 * id, then the file, and only then the renderer, whose result is saved. The cache owns the images,
 * while a client owns the ids of one size and one stamp at a time and gives them back when it
 * ends. Edits to the movie's timeline drop or shift both layers together; the file half needs the
 * stamp that the first fetch sets.
 */
#include "platform/thumbs/thumbnail_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/user_folders.h"
#include "platform/picture/draw_target.h"
#include "platform/save/save_file.h"

namespace mosaro {
namespace {

namespace fs = std::filesystem;

// In seconds, and far below the microsecond between neighbouring keys, so it absorbs
// floating-point error without reaching the next key.
constexpr double kEps = 1e-10;
constexpr char kMagic[4] = {'M', 'T', 'H', 'B'};
constexpr const char* kExtension = ".thumb";

using Key = std::int64_t;

// Whole microseconds make times equal that differ by rounding: 0.3 and 0.1 + 0.2 both give 300000.
Key KeyOf(double time) { return std::llround(time * 1e6); }
double TimeOf(Key key) { return static_cast<double>(key) / 1e6; }
bool InRange(Key key, double from, double to) {
  const double t = TimeOf(key);
  return t >= from - kEps && t <= to + kEps;
}

// Premultiplied pixels land scaled into the destination, clipped to the image.
class ImageTarget final : public DrawTarget {
 public:
  // Keeps a reference, so the image must outlive the target and already hold width x height x 4
  // bytes.
  explicit ImageTarget(ThumbnailImage& image) : image_(image) {}

  void DrawPixels(const PixelsView& pixels, const DrawRect& dest) override {
    // Besides skipping empty draws, this keeps the divisions by the destination's size below from
    // dividing by zero.
    if (!pixels.data || pixels.width <= 0 || pixels.height <= 0 || dest.width <= 0 || dest.height <= 0) return;
    const std::int32_t x0 = std::max(dest.x, 0);
    const std::int32_t y0 = std::max(dest.y, 0);
    const std::int32_t x1 = std::min(dest.x + dest.width, image_.width);
    const std::int32_t y1 = std::min(dest.y + dest.height, image_.height);
    for (std::int32_t y = y0; y < y1; ++y) {
      // Picks the nearest source row at or before the position, counted from the unclipped
      // destination so that clipping does not shift the picture. Two rows drawn over four are read
      // as 0, 0, 1, 1.
      const std::int64_t sy = std::int64_t{y - dest.y} * pixels.height / dest.height;
      const std::uint8_t* row = pixels.data + sy * pixels.stride;
      for (std::int32_t x = x0; x < x1; ++x) {
        const std::int64_t sx = std::int64_t{x - dest.x} * pixels.width / dest.width;
        const std::uint8_t* s = row + sx * 4;
        std::uint8_t* d = &image_.pixels[(static_cast<std::size_t>(y) * image_.width + x) * 4];
        const int keep = 255 - s[3];
        // The source is already multiplied by its alpha, so only the old pixel is weighted; adding
        // 127 rounds the division. With no colour above its alpha the sum cannot pass 255.
        for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>(s[c] + (d[c] * keep + 127) / 255);
      }
    }
  }

 private:
  ThumbnailImage& image_;
};

// Lowest byte first whatever the machine's byte order, matching GetU32.
void PutU32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 24)};
  out.append(bytes, 4);
}

std::uint32_t GetU32(const unsigned char* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// The file's thumbnail when it holds one of exactly that size.
std::optional<ThumbnailImage> Load(const fs::path& path, std::int32_t width, std::int32_t height) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Magic, width and height, four bytes each. A short or differing header counts as a miss, which
  // makes Fetch render again.
  unsigned char header[12];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  if (!std::equal(kMagic, kMagic + 4, header)) return std::nullopt;
  if (GetU32(header + 4) != static_cast<std::uint32_t>(width) ||
      GetU32(header + 8) != static_cast<std::uint32_t>(height))
    return std::nullopt;
  // Sized from the request, not from the file, so a damaged header cannot decide how much is
  // allocated.
  ThumbnailImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  if (!in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size())))
    return std::nullopt;
  return image;
}

// Saved whole, so a reader never sees half a file; a cache file that cannot
// be written is only a thumbnail drawn again next time.
void Save(const fs::path& path, const ThumbnailImage& image) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return;
  std::string header(kMagic, 4);
  PutU32(header, static_cast<std::uint32_t>(image.width));
  PutU32(header, static_cast<std::uint32_t>(image.height));
  try {
    FileSave save(path);
    save.Write(header.data(), header.size());
    save.Write(image.pixels.data(), image.pixels.size());
    save.Commit();
  } catch (const SaveError&) {
  }
}

// The keys of the thumbnail files in a directory, ascending.
std::vector<Key> FileKeys(const fs::path& directory) {
  // A directory that does not exist sets the error and yields an empty list. Gathering the keys
  // first lets callers delete and rename files without disturbing the iteration.
  std::vector<Key> keys;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (path.extension() != kExtension) continue;
    const std::string stem = path.stem().string();
    char* stop = nullptr;
    const long long key = std::strtoll(stem.c_str(), &stop, 10);
    // The number must fill the whole stem, so a name such as 12a.thumb is passed over.
    if (!stem.empty() && stop && *stop == '\0') keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

class CThumbnailCache final : public CComObject<IThumbnailCache> {
 public:
  explicit CThumbnailCache(fs::path directory) : directory_(std::move(directory)) {}

  IThumbnailClient* CreateClient(std::int32_t width, std::int32_t height, ThumbnailRenderer render) override;
  const ThumbnailImage* GetImage(std::uint32_t id) override {
    // The pointer stays good while other images are added, since an unordered_map does not move
    // its elements, and ends when the id is forgotten.
    auto it = images_.find(id);
    return it == images_.end() ? nullptr : &it->second;
  }

  std::uint32_t GetMemoryUse() override {
    std::uint64_t bytes = 0;
    for (const auto& [id, image] : images_) bytes += image.pixels.size();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, UINT32_MAX));
  }
  std::int32_t GetFileUse() override {
    std::error_code error;
    if (!fs::exists(directory_, error)) return error ? -1 : 0;
    std::uint64_t bytes = 0;
    for (fs::recursive_directory_iterator it(directory_, error), end; !error && it != end; it.increment(error)) {
      std::error_code size_error;
      if (it->is_regular_file(size_error)) bytes += it->file_size(size_error);
    }
    if (error) return -1;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(bytes, INT32_MAX));
  }

  const fs::path& Directory() const { return directory_; }
  std::uint32_t Add(ThumbnailImage image) {
    // Skips 0 when the counter wraps, because Fetch answers 0 for a failed render.
    if (++last_id_ == 0) ++last_id_;
    images_[last_id_] = std::move(image);
    return last_id_;
  }
  void Forget(std::uint32_t id) { images_.erase(id); }

 private:
  fs::path directory_;
  std::unordered_map<std::uint32_t, ThumbnailImage> images_;
  std::uint32_t last_id_ = 0;
};

class CThumbnailClient final : public CComObject<IThumbnailClient> {
 public:
  CThumbnailClient(CThumbnailCache* cache, std::int32_t width, std::int32_t height, ThumbnailRenderer render)
      : cache_(ComPtr<CThumbnailCache>::Share(cache)), width_(width), height_(height), render_(std::move(render)) {}
  ~CThumbnailClient() override {
    // Frees the memory images but leaves the files, from which a later client can load.
    for (const auto& [key, id] : entries_) cache_->Forget(id);
  }

  std::int32_t GetWidth() override { return width_; }
  std::int32_t GetHeight() override { return height_; }

  // The start time alone identifies a thumbnail; the end time plays no part.
  std::uint32_t Fetch(std::uint32_t movie, double t0, double) override {
    // Must come before the lookup: entries are keyed by time alone, so those of another movie
    // would otherwise match.
    if (!stamp_ || *stamp_ != movie) {
      ForgetAll();
      stamp_ = movie;
    }
    const Key key = KeyOf(t0);
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    const fs::path path = FilePath(key);
    std::optional<ThumbnailImage> image = Load(path, width_, height_);
    if (!image) {
      image = Render(t0);
      // Nothing is recorded on failure, so the next fetch tries again.
      if (!image) return 0;
      // Saved before the image is moved into the cache below.
      Save(path, *image);
    }
    const std::uint32_t id = cache_->Add(std::move(*image));
    entries_[key] = id;
    return id;
  }

  void Drop(double from, double to) override {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (InRange(it->first, from, to)) {
        cache_->Forget(it->second);
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
    if (!stamp_) return;
    std::error_code error;
    // The directory is listed because it may hold frames this client has not fetched.
    for (Key key : FileKeys(StampDirectory()))
      if (InRange(key, from, to)) fs::remove(FilePath(key), error);
  }

  void Remove(double from, double last, double length) override {
    // Clears the range first so that later frames can move into it: removing 0.1 to 0.2 with
    // length 0.2 brings 0.3 to 0.1.
    Drop(from, last);
    Move([&](Key key) { return TimeOf(key) > last + kEps; }, -length);
  }

  void Insert(double at, double length) override {
    // A frame starting exactly at the insertion point moves too.
    Move([&](Key key) { return TimeOf(key) >= at - kEps; }, length);
  }

 private:
  // Needs a stamp, so callers check for one or set it first. Eight hex digits and the closing null
  // fill the buffer.
  fs::path StampDirectory() const {
    char stamp[9];
    std::snprintf(stamp, sizeof stamp, "%08x", static_cast<unsigned>(*stamp_));
    return cache_->Directory() / (std::to_string(width_) + "x" + std::to_string(height_)) / stamp;
  }
  fs::path FilePath(Key key) const { return StampDirectory() / (std::to_string(key) + kExtension); }

  std::optional<ThumbnailImage> Render(double time) {
    // Starts as zeros, so whatever the renderer leaves undrawn stays transparent.
    ThumbnailImage image{width_, height_, std::vector<std::uint8_t>(static_cast<std::size_t>(width_) * height_ * 4)};
    ImageTarget target(image);
    if (!render_ || render_(target, time) == 0) return std::nullopt;
    return image;
  }

  // The files stay, so a return to an earlier stamp can find them again.
  void ForgetAll() {
    for (const auto& [key, id] : entries_) cache_->Forget(id);
    entries_.clear();
  }

  // Moves the thumbnails that `moves` picks by delta seconds, in memory and
  // on disk; files are renamed in the order that never lands on one still to
  // move.
  template <class Pick>
  void Move(Pick moves, double delta) {
    // Built apart from the old map, so a shifted key cannot overwrite an entry not yet visited.
    std::map<Key, std::uint32_t> moved;
    for (const auto& [key, id] : entries_) moved[moves(key) ? KeyOf(TimeOf(key) + delta) : key] = id;
    entries_ = std::move(moved);
    if (!stamp_) return;
    std::vector<Key> keys = FileKeys(StampDirectory());
    // Keys come in ascending order, which suits a move to earlier times. For a later one, with
    // files at 0.0 and 0.2 moving by 0.2, starting with 0.0 would replace the file at 0.2.
    if (delta > 0) std::reverse(keys.begin(), keys.end());
    std::error_code error;
    for (Key key : keys)
      if (moves(key)) fs::rename(FilePath(key), FilePath(KeyOf(TimeOf(key) + delta)), error);
  }

  // Holds the cache so that the destructor can still give its ids back.
  ComPtr<CThumbnailCache> cache_;
  std::int32_t width_;
  std::int32_t height_;
  ThumbnailRenderer render_;
  std::optional<std::uint32_t> stamp_;
  std::map<Key, std::uint32_t> entries_;
};

IThumbnailClient* CThumbnailCache::CreateClient(std::int32_t width, std::int32_t height, ThumbnailRenderer render) {
  // The buffer sizes computed from width and height rely on both being positive.
  if (width <= 0 || height <= 0) return nullptr;
  return NewComObject<CThumbnailClient>(this, width, height, std::move(render));
}

}  // namespace

fs::path DefaultThumbnailDirectory() {
  // Only names the directory; Save creates folders when a first thumbnail is written.
  return CacheHome() / "mosaro";
}

IThumbnailCache* CreateThumbnailCache(const fs::path& directory) { return NewComObject<CThumbnailCache>(directory); }

}  // namespace mosaro
