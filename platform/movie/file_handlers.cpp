#include "platform/movie/file_handlers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ascii_case.h"
#include "platform/movie/avi_reader.h"
#include "platform/movie/avi_writer.h"
#include "platform/movie/flic.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/quicktime.h"
#include "platform/movie/sample_source.h"
#include "platform/movie/still_codecs.h"
#include "platform/movie/store_stream.h"
#include "platform/movie/stream_frames.h"
#include "platform/movie/wave.h"
#include "platform/save/save_file.h"

namespace mosaro::movie {

namespace {

// Frames of a series and of stills last this long.
constexpr std::uint32_t kStillRate = 15;

// Files written through the program's save routine and put in place
// together once every one of them is complete; a failure leaves every target
// as it was.
class SavedTogether {
 public:
  explicit SavedTogether(std::size_t count) {
    // Each pending file holds a descriptor until the end: make room for a long series.
    rlimit limit{};
    if (count > 256 && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
  }
  void Add(const std::string& path, const Bytes& bytes) {
    Guarded(path, [&] {
      saves_.push_back(std::make_unique<FileSave>(path));
      saves_.back()->Write(bytes.data(), bytes.size());
    });
  }
  void Commit() {
    for (auto& save : saves_) Guarded(save->Target().string(), [&] { save->Commit(); });
  }

 private:
  template <class Operation>
  static void Guarded(const std::string& path, Operation&& operation) {
    try {
      operation();
    } catch (const SaveError& e) {
      throw MovieError(kErrorWrite, "The file " + path + " cannot be written: " + std::strerror(e.Errno()) + ".");
    }
  }
  std::vector<std::unique_ptr<FileSave>> saves_;
};

bool OneVideoStream(const AviStreamInfo& info, std::span<const AviStreamInfo> taken) {
  return info.type == kStreamTypeVideo &&
         std::none_of(taken.begin(), taken.end(), [](const AviStreamInfo& t) { return t.type == kStreamTypeVideo; });
}

class AviHandler final : public FileHandler {
 public:
  bool TakesStream(const AviStreamInfo&, std::span<const AviStreamInfo>) const override { return true; }
  void Write(std::span<IAVIStream* const> streams, const std::string& path) const override {
    MovieStore store;
    std::vector<int> order;
    for (IAVIStream* s : streams) {
      StreamContent c = ReadStreamContent(s);
      store.AddStream(c.info, std::move(c.format));
      order.push_back(store.StreamCount() - 1);
      store.Insert(order.back(), 0, std::move(c.pieces));
    }
    WriteAviFile(store, order, path);
  }
};

class FlicHandler final : public FileHandler {
 public:
  explicit FlicHandler(bool fli) : fli_(fli) {}
  bool TakesStream(const AviStreamInfo& info, std::span<const AviStreamInfo> taken) const override {
    return OneVideoStream(info, taken);
  }
  void Write(std::span<IAVIStream* const> streams, const std::string& path) const override {
    SavedTogether file(1);
    file.Add(path, WriteFlic(streams.front(), fli_));
    file.Commit();
  }

 private:
  bool fli_;
};

class StillHandler final : public FileHandler {
 public:
  explicit StillHandler(const StillCodec& codec) : codec_(codec) {}
  bool TakesStream(const AviStreamInfo& info, std::span<const AviStreamInfo> taken) const override {
    return OneVideoStream(info, taken);
  }
  void Write(std::span<IAVIStream* const> streams, const std::string& path) const override {
    const StreamFrames frames(streams.front());
    if (frames.Count() < 1) throw MovieError(kErrorNoStream, "The movie has no frames to write.");
    if (codec_.indexed_only && !frames.Indexed()) {
      throw MovieError(kErrorUnsupported, std::string(codec_.name) + " files hold pictures of 256 colours; these frames have more.");
    }
    const std::optional<SeriesName> series = ParseSeriesName(path);
    const std::int32_t count = series ? frames.Count() : 1;
    SavedTogether files(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
      files.Add(series ? SeriesPath(*series, series->first + static_cast<std::uint64_t>(i)) : path, codec_.encode(frames.Frame(i)));
    }
    files.Commit();
  }
  std::vector<std::string> TargetNames(const std::string& path, std::int32_t frame_count) const override {
    const std::optional<SeriesName> series = ParseSeriesName(path);
    if (!series) return {path};
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < std::max(frame_count, 1); ++i) {
      names.push_back(SeriesPath(*series, series->first + static_cast<std::uint64_t>(i)));
    }
    return names;
  }

 private:
  const StillCodec& codec_;
};

// QuickTime: the image (with its alpha) and the sound.
class QuickTimeHandler final : public FileHandler {
 public:
  // One stream of each role; the alpha only beside an image.
  bool TakesStream(const AviStreamInfo& info, std::span<const AviStreamInfo> taken) const override {
    const QuickTimeRole role = QuickTimeRoleOf(info);
    const auto has = [&](QuickTimeRole r) {
      return std::any_of(taken.begin(), taken.end(), [r](const AviStreamInfo& t) { return QuickTimeRoleOf(t) == r; });
    };
    if (role == QuickTimeRole::kNone || has(role)) return false;
    return role != QuickTimeRole::kAlpha || has(QuickTimeRole::kImage);
  }
  void Write(std::span<IAVIStream* const> streams, const std::string& path) const override {
    WriteQuickTimeFile(streams, path);
  }
};

// WAVE: the sound alone.
class WaveHandler final : public FileHandler {
 public:
  bool TakesStream(const AviStreamInfo& info, std::span<const AviStreamInfo> taken) const override {
    return info.type == kStreamTypeAudio && taken.empty();
  }
  void Write(std::span<IAVIStream* const> streams, const std::string& path) const override {
    SavedTogether file(1);
    file.Add(path, WriteWaveBytes(streams.front()));
    file.Commit();
  }
};

const AviHandler kAvi;
const FlicHandler kFli(true);
const FlicHandler kFlc(false);
const StillHandler kBmp(kBmpCodec);
const StillHandler kRle(kRleCodec);
const StillHandler kJpeg(kJpegCodec);
const StillHandler kTiff(kTiffCodec);
const StillHandler kGif(kGifCodec);
const StillHandler kTga(kTgaCodec);
const StillHandler kPcx(kPcxCodec);
const QuickTimeHandler kQuickTime;
const WaveHandler kWave;

struct Registered {
  std::string_view extension;
  const FileHandler* handler;
};
constexpr Registered kHandlers[] = {
    {"avi", &kAvi}, {"fli", &kFli},  {"flc", &kFlc},  {"cel", &kFlc}, {"bmp", &kBmp}, {"dib", &kBmp},
    {"rle", &kRle}, {"jpg", &kJpeg}, {"tif", &kTiff}, {"gif", &kGif}, {"tga", &kTga}, {"pcx", &kPcx},
    {"mov", &kQuickTime}, {"wav", &kWave},
};

// Readers by content, in the order they are tried.
const StillCodec* const kSniffed[] = {&kBmpCodec, &kJpegCodec, &kTiffCodec, &kGifCodec, &kPcxCodec};

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// The descriptor of OpenRegularFile, closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : fd_(OpenRegularFile(path)) {}
  ~OpenFile() { ::close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  // Reads up to size bytes at offset; the count read, or -1 with errno.
  ssize_t Read(std::uint8_t* out, std::size_t size, std::uint64_t offset) const {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }
  std::uint64_t Size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }

 private:
  int fd_;
};

SharedBytes ReadWhole(const std::string& path) {
  const OpenFile file(path);
  // One read of the size the file has (a file still growing gives what was there).
  auto bytes = std::make_shared<Bytes>(static_cast<std::size_t>(file.Size()));
  const ssize_t n = file.Read(bytes->data(), bytes->size(), 0);
  if (n < 0) throw MovieError(kErrorOpen, "The file " + path + " cannot be read: " + std::strerror(errno) + ".");
  bytes->resize(static_cast<std::size_t>(n));
  return bytes;
}

bool LooksLikeAvi(std::span<const std::uint8_t> d) {
  return d.size() >= 12 && std::memcmp(d.data(), "RIFF", 4) == 0 && std::memcmp(d.data() + 8, "AVI ", 4) == 0;
}

// The still codec for bytes, or null when they are no picture file.
const StillCodec* StillCodecOf(std::span<const std::uint8_t> data, std::string_view extension) {
  for (const StillCodec* codec : kSniffed) {
    if (codec->sniff(data)) return codec;
  }
  return EqualsIgnoringAsciiCase(extension, "tga") ? &kTgaCodec : nullptr;
}

// One stream of the pictures: 8 bits when they share one palette, else 24.
MovieStore StoreOfStills(std::vector<StillImage> stills) {
  const bool indexed = std::all_of(stills.begin(), stills.end(), [&](const StillImage& s) {
    return s.indexed && s.palette == stills.front().palette;
  });
  if (!indexed) {
    for (StillImage& s : stills) s = ToRgb(s);
  }
  AviStreamInfo info;
  info.type = kStreamTypeVideo;
  info.handler = kHandlerDib;
  info.rate = kStillRate;
  info.scale = 1;
  info.frame = {0, 0, stills.front().width, stills.front().height};
  info.suggested_buffer_size = DibImageSize(stills.front().width, stills.front().height, indexed ? 8 : 24);
  MovieStore store;
  store.AddStream(info, StillFormat(stills.front()));
  std::vector<Piece> pieces;
  for (const StillImage& s : stills) pieces.push_back(WholePiece(std::make_shared<const Bytes>(StillToDibBits(s))));
  store.Insert(0, 0, std::move(pieces));
  return store;
}

}  // namespace

std::vector<std::string> FileHandler::TargetNames(const std::string& path, std::int32_t) const { return {path}; }

const FileHandler* FindFileHandler(std::string_view extension) {
  for (const Registered& r : kHandlers) {
    if (EqualsIgnoringAsciiCase(r.extension, extension)) return r.handler;
  }
  return nullptr;
}

const FileHandler& AviFileHandler() { return kAvi; }

std::optional<bool> CompressorTakesBitCount(FourCC handler, int bit_count) {
  for (FourCC eight_bit : {MakeFourCC("AFLI"), MakeFourCC("AFLC"), MakeFourCC("MRLE")}) {
    if (handler == eight_bit) return bit_count <= 8;
  }
  return std::nullopt;
}

std::optional<SeriesName> ParseSeriesName(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string stem = p.stem().string();
  std::size_t digits = 0;
  while (digits < stem.size() && std::isdigit(static_cast<unsigned char>(stem[stem.size() - 1 - digits]))) ++digits;
  if (digits == 0 || digits > 18 || !p.has_extension()) return std::nullopt;
  SeriesName name;
  name.extension = p.extension().string();
  name.digits = static_cast<int>(digits);
  name.first = std::stoull(stem.substr(stem.size() - digits));
  name.stem = (p.parent_path() / stem.substr(0, stem.size() - digits)).string();
  if (p.parent_path().empty()) name.stem = stem.substr(0, stem.size() - digits);
  return name;
}

std::string SeriesPath(const SeriesName& name, std::uint64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < static_cast<std::size_t>(name.digits)) digits.insert(0, static_cast<std::size_t>(name.digits) - digits.size(), '0');
  return name.stem + digits + name.extension;
}

MovieStore ReadMovieBytes(SharedBytes data, std::string_view extension, const DecodeLimits& limits) {
  if (LooksLikeFlic(*data)) return ReadFlic(*data, limits);
  if (LooksLikeWave(*data)) return ReadWave(std::move(data), limits);
  if (LooksLikeQuickTime(*data)) return ReadQuickTime(data, limits);
  if (const StillCodec* codec = LooksLikeAvi(*data) ? nullptr : StillCodecOf(*data, extension)) {
    std::vector<StillImage> stills;
    stills.push_back(codec->decode(*data, limits));
    return StoreOfStills(std::move(stills));
  }
  return ReadAvi(data);
}

MovieStore ReadMovieFile(const std::string& path, AviCut* cut, const DecodeLimits& limits,
                         std::shared_ptr<const FileSource>* source) {
  std::uint8_t start[16] = {};
  if (OpenFile(path).Read(start, sizeof start, 0) < 0) {
    throw MovieError(kErrorOpen, "The file " + path + " cannot be read: " + std::strerror(errno) + ".");
  }
  // AVI files keep the AVI reader's own way of reading the file.
  if (LooksLikeAvi(start)) return ReadAviFile(path, cut, source);
  // QuickTime and MP4 files too are read on demand.
  if (LooksLikeQuickTime(start)) return ReadQuickTimeFile(path, limits, source);
  SharedBytes data = ReadWhole(path);
  const std::string extension = LowerExtension(path);
  const StillCodec* codec =
      LooksLikeFlic(*data) || LooksLikeWave(*data) || LooksLikeQuickTime(*data) ? nullptr : StillCodecOf(*data, extension);
  if (!codec) return ReadMovieBytes(std::move(data), extension, limits);
  std::vector<StillImage> stills;
  stills.push_back(codec->decode(*data, limits));
  std::size_t held = stills.back().pixels.size();
  if (const std::optional<SeriesName> series = ParseSeriesName(path)) {
    for (std::uint64_t n = series->first + 1;; ++n) {
      const std::string next = SeriesPath(*series, n);
      std::error_code error;
      if (!std::filesystem::is_regular_file(next, error)) break;
      SharedBytes bytes = ReadWhole(next);
      const StillCodec* next_codec = StillCodecOf(*bytes, extension);
      if (!next_codec) break;
      StillImage image = next_codec->decode(*bytes, limits);
      if (image.width != stills.front().width || image.height != stills.front().height) break;
      held += image.pixels.size() * 3;
      if (held > limits.total_bytes) throw MovieError(kErrorOutOfMemory, "The picture series is too large to open.");
      stills.push_back(std::move(image));
    }
  }
  return StoreOfStills(std::move(stills));
}

}  // namespace mosaro::movie
