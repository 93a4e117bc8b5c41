/*
 * Links file names and file contents to the code that writes and reads movies and pictures. For
 * writing, a lookup by extension yields a shared, stateless handler; the caller offers it streams
 * one by one through TakesStream, then passes the accepted ones to Write in the same order. FLIC,
 * still and WAVE output is built in memory and goes through SavedTogether, while AVI and QuickTime
 * output is left to their own writers. For reading, the first bytes choose between the on-demand
 * AVI and QuickTime readers and a whole read, whose bytes are then matched against the known
 * kinds. Decoded pictures, a numbered series included, end up in StoreOfStills as one video stream
 * with an optional alpha stream.
 */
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
  // Takes the number of files about to be added. Above 256 the soft descriptor limit is raised to
  // the hard one, and it stays raised for the whole process. The result of setrlimit is not looked
  // at.
  explicit SavedTogether(std::size_t count) {
    // Each pending file holds a descriptor until the end: make room for a long series.
    rlimit limit{};
    if (count > 256 && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
  }
  // Opens a pending file for path and writes all its bytes, without committing it. If this throws,
  // the caller leaves before reaching Commit, so none of the files added earlier is committed
  // either.
  void Add(const std::string& path, const Bytes& bytes) {
    Guarded(path, [&] {
      saves_.push_back(std::make_unique<FileSave>(path));
      saves_.back()->Write(bytes.data(), bytes.size());
    });
  }
  // Call once, after the last Add. Files are committed in the order they were added.
  void Commit() {
    for (auto& save : saves_) Guarded(save->Target().string(), [&] { save->Commit(); });
  }

 private:
  // Runs a save step and turns a SaveError into the MovieError that callers of this module expect,
  // with the path and the system's reason in its text. Other exceptions pass through unchanged.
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

// Accepts a video stream only while no video stream has been taken. Sound and other types are
// refused, so a handler that relies on this alone gets exactly one stream.
bool OneVideoStream(const AviStreamInfo& info, std::span<const AviStreamInfo> taken) {
  return info.type == kStreamTypeVideo &&
         std::none_of(taken.begin(), taken.end(), [](const AviStreamInfo& t) { return t.type == kStreamTypeVideo; });
}

class AviHandler final : public FileHandler {
 public:
  bool TakesStream(const AviStreamInfo&, std::span<const AviStreamInfo>) const override { return true; }
  // Copies each stream's content into a temporary store and lets the AVI writer lay it out. order
  // holds the store's index of each stream in the order given, so the file keeps the caller's
  // stream order.
  void Write(std::span<IAVIStream* const> streams, const std::string& path) const override {
    MovieStore store;
    std::vector<int> order;
    for (IAVIStream* s : streams) {
      StreamContent c = ReadStreamContent(s);
      store.AddStream(c.info, std::move(c.format));
      // AddStream appends, so the new stream is the last one. Its index is needed at once to
      // insert the pieces into that same stream.
      order.push_back(store.StreamCount() - 1);
      store.Insert(order.back(), 0, std::move(c.pieces));
    }
    WriteAviFile(store, order, path);
  }
};

class FlicHandler final : public FileHandler {
 public:
  // True selects the FLI form, false FLC; the flag is handed to WriteFlic unchanged.
  explicit FlicHandler(bool fli) : fli_(fli) {}
  bool TakesStream(const AviStreamInfo& info, std::span<const AviStreamInfo> taken) const override {
    return OneVideoStream(info, taken);
  }
  void Write(std::span<IAVIStream* const> streams, const std::string& path) const override {
    SavedTogether file(1);
    // The FLIC bytes are complete before Add opens anything, so a movie that WriteFlic refuses
    // fails without a pending file. streams must hold at least one stream.
    file.Add(path, WriteFlic(streams.front(), fli_));
    file.Commit();
  }

 private:
  bool fli_;
};

// This name is the only mark that tells an alpha stream from a picture stream here. StoreOfStills
// sets it and IsAlpha looks for it, so both must use the same text.
constexpr const char* kAlphaName = "Alpha Channel";

bool IsAlpha(const AviStreamInfo& info) { return info.type == kStreamTypeVideo && info.name == kAlphaName; }

// Writes pictures through one StillCodec; the codec's flags and function pointers decide what is
// possible. The same class therefore serves every still format.
class StillHandler final : public FileHandler {
 public:
  explicit StillHandler(const StillCodec& codec) : codec_(codec) {}
  // One image; beside it its alpha where the format keeps alpha.
  bool TakesStream(const AviStreamInfo& info, std::span<const AviStreamInfo> taken) const override {
    // An alpha stream needs a stream before it, which makes the first stream in Write the picture.
    // Offered first, alpha is refused; offered after the picture, it is taken once. For a codec
    // without alpha the name does not matter, and the stream is judged as ordinary video.
    if (codec_.writes_alpha && IsAlpha(info)) return !taken.empty() && std::none_of(taken.begin(), taken.end(), IsAlpha);
    return OneVideoStream(info, taken);
  }
  // Checks the frames, pairs them with alpha, then picks one of three layouts: a file per frame
  // for a numbered name, one file with all frames where the codec can hold several, or the first
  // frame alone.
  void Write(std::span<IAVIStream* const> streams, const std::string& path) const override {
    const StreamFrames frames(streams.front());
    if (frames.Count() < 1) throw MovieError(kErrorNoStream, "The movie has no frames to write.");
    // The check comes before any file is opened. Frames are not reduced to 256 colours here; the
    // write is refused instead.
    if (codec_.indexed_only && !frames.Indexed()) {
      throw MovieError(kErrorUnsupported, std::string(codec_.name) + " files hold pictures of 256 colours; these frames have more.");
    }
    std::optional<StreamFrames> alpha;
    // The first stream is the picture, so the search starts at the second. A stream whose Info
    // call fails is passed over.
    for (IAVIStream* s : streams.subspan(1)) {
      AviStreamInfo info;
      if (codec_.writes_alpha && Succeeded(s->Info(&info)) && IsAlpha(info)) alpha.emplace(s);
    }
    // Alpha is combined with the picture pixel by pixel, so both must have the same width and
    // height.
    if (alpha && (alpha->Width() != frames.Width() || alpha->Height() != frames.Height())) {
      throw MovieError(kErrorUnsupported, "The movie's alpha channel has another size than its frames.");
    }
    // Builds picture i with its alpha. When the alpha stream is shorter than the movie, the
    // pictures past its end go out without alpha from it.
    const auto frame = [&](std::int32_t i) {
      StillImage image = frames.Frame(i);
      if (alpha && i < alpha->Count()) image.alpha = AlphaOfFrame(alpha->Frame(i));
      return image;
    };
    const std::optional<SeriesName> series = ParseSeriesName(path);
    // A numbered name wins over a multi-frame codec: a GIF movie of three frames saved as "a1.gif"
    // gives a1, a2 and a3, while "a.gif" gives one file with three frames. A single frame takes
    // the plain path below.
    if (!series && codec_.encode_frames && frames.Count() > 1) {
      // All frames in one file.
      StillFrames all;
      all.rate = frames.Info().rate;
      all.scale = frames.Info().scale;
      for (std::int32_t i = 0; i < frames.Count(); ++i) all.frames.push_back(frame(i));
      SavedTogether file(1);
      file.Add(path, codec_.encode_frames(all));
      file.Commit();
      return;
    }
    // Without a series only frame 0 is written, even when the movie has more.
    const std::int32_t count = series ? frames.Count() : 1;
    SavedTogether files(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
      // The number starts at the one in the given name: "clip08.bmp" with three frames gives
      // clip08, clip09 and clip10. Each picture is encoded and added before the next is fetched,
      // and Commit waits for the last.
      files.Add(series ? SeriesPath(*series, series->first + static_cast<std::uint64_t>(i)) : path, codec_.encode(frame(i)));
    }
    files.Commit();
  }
  // Must name the files the way Write does, since both build them with ParseSeriesName and
  // SeriesPath. It looks at the name only, so a path without a number gives that one path whatever
  // the frame count.
  std::vector<std::string> TargetNames(const std::string& path, std::int32_t frame_count) const override {
    const std::optional<SeriesName> series = ParseSeriesName(path);
    if (!series) return {path};
    std::vector<std::string> names;
    // A count of zero or less still gives the first name.
    for (std::int32_t i = 0; i < std::max(frame_count, 1); ++i) {
      names.push_back(SeriesPath(*series, series->first + static_cast<std::uint64_t>(i)));
    }
    return names;
  }

 private:
  // Held by reference, so the codec must outlive the handler.
  const StillCodec& codec_;
};

// QuickTime: the image (with its alpha) and the sound.
class QuickTimeHandler final : public FileHandler {
 public:
  // One stream of each role; the alpha only beside an image.
  bool TakesStream(const AviStreamInfo& info, std::span<const AviStreamInfo> taken) const override {
    // The role is worked out from the stream's info each time, for the offered stream and for
    // those already taken, so no state is kept between calls.
    const QuickTimeRole role = QuickTimeRoleOf(info);
    const auto has = [&](QuickTimeRole r) {
      return std::any_of(taken.begin(), taken.end(), [r](const AviStreamInfo& t) { return QuickTimeRoleOf(t) == r; });
    };
    if (role == QuickTimeRole::kNone || has(role)) return false;
    // The order of offering matters: alpha offered before the image is refused, and nothing here
    // asks for it again.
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
    // Only the first audio stream is accepted, so Write can use the front stream without a search.
    return info.type == kStreamTypeAudio && taken.empty();
  }
  void Write(std::span<IAVIStream* const> streams, const std::string& path) const override {
    SavedTogether file(1);
    file.Add(path, WriteWaveBytes(streams.front()));
    file.Commit();
  }
};

// The handlers hold only fixed settings and their methods are const, so one object of each kind
// serves all callers. The lookups hand out pointers to these objects, which nobody has to free.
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
const StillHandler kPng(kPngCodec);
const QuickTimeHandler kQuickTime;
const WaveHandler kWave;

struct Registered {
  std::string_view extension;
  const FileHandler* handler;
};
// Several extensions may share a handler, as "flc" and "cel" do. An extension missing here makes
// FindFileHandler return null.
constexpr Registered kHandlers[] = {
    {"avi", &kAvi},  {"fli", &kFli},   {"flc", &kFlc},       {"cel", &kFlc},   {"bmp", &kBmp},
    {"dib", &kBmp},  {"rle", &kRle},   {"jpg", &kJpeg},      {"jpeg", &kJpeg}, {"tif", &kTiff},
    {"tiff", &kTiff}, {"gif", &kGif},  {"tga", &kTga},       {"pcx", &kPcx},   {"png", &kPng},
    {"mov", &kQuickTime}, {"wav", &kWave},
};

// Readers by content, in the order they are tried.
const StillCodec* const kSniffed[] = {&kPngCodec, &kBmpCodec, &kJpegCodec, &kTiffCodec, &kGifCodec, &kPcxCodec};

// The still codec an extension names (reading a file whose bytes are of no kind).
const StillCodec* CodecNamed(std::string_view extension) {
  struct Named {
    std::string_view extension;
    const StillCodec* codec;
  };
  // "rle" is read with the BMP codec although it is written with kRleCodec. This table serves
  // reading only and is separate from kHandlers, so a new still extension needs an entry in both.
  static constexpr Named kNamed[] = {
      {"bmp", &kBmpCodec}, {"dib", &kBmpCodec},  {"rle", &kBmpCodec}, {"jpg", &kJpegCodec}, {"jpeg", &kJpegCodec},
      {"tif", &kTiffCodec}, {"tiff", &kTiffCodec}, {"gif", &kGifCodec}, {"tga", &kTgaCodec}, {"pcx", &kPcxCodec},
      {"png", &kPngCodec},
  };
  for (const Named& n : kNamed) {
    if (EqualsIgnoringAsciiCase(n.extension, extension)) return n.codec;
  }
  return nullptr;
}

// Gives "bmp" for "/d/Clip.BMP" and an empty string for a name without an extension. The unsigned
// char parameter matters: tolower is undefined for negative char values.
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
  // A copy would close the same descriptor a second time, so copying is ruled out.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  // Reads up to size bytes at offset; the count read, or -1 with errno.
  ssize_t Read(std::uint8_t* out, std::size_t size, std::uint64_t offset) const {
    // pread may return fewer bytes than asked, so the loop goes on until the buffer is full or the
    // file ends. An interrupted call is repeated; a real error gives -1 even when some bytes had
    // arrived. The file position is not used.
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
  // A failed fstat counts as size 0, which makes ReadWhole return no bytes.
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
  // A file that became shorter after its size was taken gives fewer bytes; the buffer is cut to
  // what arrived so that no zero filling passes for content.
  bytes->resize(static_cast<std::size_t>(n));
  return bytes;
}

// A RIFF file carries its form at offset 8, after the tag and a 4-byte length, so 12 bytes are
// enough to decide. WAVE files share the first tag and differ only in the form.
bool LooksLikeAvi(std::span<const std::uint8_t> d) {
  return d.size() >= 12 && std::memcmp(d.data(), "RIFF", 4) == 0 && std::memcmp(d.data() + 8, "AVI ", 4) == 0;
}

// The still codec for bytes, or null when they are no picture file.
const StillCodec* StillCodecOf(std::span<const std::uint8_t> data, std::string_view extension) {
  // The first codec that recognises the bytes wins, whatever the extension says: a PNG named
  // "x.tga" is read as PNG. The extension counts only when no signature matched.
  for (const StillCodec* codec : kSniffed) {
    if (codec->sniff(data)) return codec;
  }
  return EqualsIgnoringAsciiCase(extension, "tga") ? &kTgaCodec : nullptr;
}

// One stream of the pictures: 8 bits when they share one palette, else 24;
// and their alpha beside it when one of them has alpha (the others opaque).
MovieStore StoreOfStills(StillFrames stills) {
  std::vector<StillImage>& list = stills.frames;
  // The test is strict: a single picture with more colours or with another palette turns the whole
  // stream to 24 bits, because a stream has one format for all its frames. The list must not be
  // empty, and its first picture sets the size for all.
  const bool indexed = std::all_of(list.begin(), list.end(), [&](const StillImage& s) {
    return s.indexed && s.palette == list.front().palette;
  });
  if (!indexed) {
    for (StillImage& s : list) s = ToRgb(s);
  }
  const std::int32_t width = list.front().width, height = list.front().height;
  AviStreamInfo info;
  info.type = kStreamTypeVideo;
  info.handler = kHandlerDib;
  info.rate = stills.rate;
  info.scale = stills.scale;
  info.frame = {0, 0, width, height};
  info.suggested_buffer_size = DibImageSize(width, height, indexed ? 8 : 24);
  MovieStore store;
  store.AddStream(info, StillFormat(list.front()));
  std::vector<Piece> pieces;
  // Each picture becomes one piece, so frame numbers in the stream equal positions in the list.
  for (const StillImage& s : list) pieces.push_back(WholePiece(std::make_shared<const Bytes>(StillToDibBits(s))));
  store.Insert(0, 0, std::move(pieces));
  if (std::any_of(list.begin(), list.end(), [](const StillImage& s) { return s.HasAlpha(); })) {
    // info is reused, so the alpha stream has the picture stream's rate, scale and frame rectangle
    // and runs in step with it. Only the name, the flags and the buffer size change.
    info.name = kAlphaName;
    info.flags = kStreamDisabled;
    info.suggested_buffer_size = DibImageSize(width, height, 8);
    store.AddStream(info, AlphaFormat(width, height));
    std::vector<Piece> levels;
    // Pictures without alpha get a piece too; leaving them out would shift the later alpha frames
    // against their pictures.
    for (const StillImage& s : list) levels.push_back(WholePiece(std::make_shared<const Bytes>(AlphaToDibBits(s))));
    store.Insert(1, 0, std::move(levels));
  }
  return store;
}

// Uses the codec's multi-frame decoder where it has one, which also supplies the timing. Otherwise
// the single picture becomes a list of one at kStillRate.
StillFrames DecodeAll(const StillCodec& codec, std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  if (codec.decode_frames) return codec.decode_frames(data, limits);
  StillFrames one;
  one.rate = kStillRate;
  one.frames.push_back(codec.decode(data, limits));
  return one;
}

// Never returns, which is why ReadUnknownBytes can end with this call and no return value.
[[noreturn]] void NotReadable(const std::string& name) {
  throw MovieError(kErrorOpen, name + " is not a movie or picture file that this program reads.");
}

// Bytes of a kind no reader knows: damaged when the name says they are of a
// kind we read (its reader says what is wrong), else not a file of ours.
MovieStore ReadUnknownBytes(SharedBytes data, std::string_view extension, const DecodeLimits& limits,
                            const std::string& name) {
  // A file named "photo.png" whose bytes match no signature still goes to the PNG decoder, so the
  // user gets that decoder's message instead of the general one.
  if (const StillCodec* codec = CodecNamed(extension)) return StoreOfStills(DecodeAll(*codec, *data, limits));
  const auto named = [extension](std::initializer_list<std::string_view> list) {
    return std::any_of(list.begin(), list.end(), [extension](std::string_view e) { return EqualsIgnoringAsciiCase(e, extension); });
  };
  if (named({"avi"})) return ReadAvi(data);
  if (named({"fli", "flc", "cel"})) return ReadFlic(*data, limits);
  if (named({"wav"})) return ReadWave(std::move(data), limits);
  // "mp4" and "m4v" can be read although no handler writes them.
  if (named({"mov", "mp4", "m4v"})) return ReadQuickTime(data, limits);
  NotReadable(name);
}

// Matches content first and the name last. The still codecs come after the movie and sound kinds
// because StillCodecOf accepts "tga" by extension alone, which would otherwise claim bytes that
// have a clear signature of another kind.
MovieStore ReadBytes(SharedBytes data, std::string_view extension, const DecodeLimits& limits, const std::string& name) {
  if (LooksLikeFlic(*data)) return ReadFlic(*data, limits);
  if (LooksLikeWave(*data)) return ReadWave(std::move(data), limits);
  if (LooksLikeQuickTime(*data)) return ReadQuickTime(data, limits);
  if (LooksLikeAvi(*data)) return ReadAvi(data);
  if (const StillCodec* codec = StillCodecOf(*data, extension)) return StoreOfStills(DecodeAll(*codec, *data, limits));
  return ReadUnknownBytes(std::move(data), extension, limits, name);
}

}  // namespace

std::vector<std::string> FileHandler::TargetNames(const std::string& path, std::int32_t) const { return {path}; }

// The extension comes without its dot, and the comparison ignores ASCII case. The returned handler
// is shared and must not be deleted.
const FileHandler* FindFileHandler(std::string_view extension) {
  for (const Registered& r : kHandlers) {
    if (EqualsIgnoringAsciiCase(r.extension, extension)) return r.handler;
  }
  return nullptr;
}

const FileHandler& AviFileHandler() { return kAvi; }

std::optional<bool> CompressorTakesBitCount(FourCC handler, int bit_count) {
  // For these three codes 8 bits gives true and 24 gives false. Any other code gives nullopt,
  // which callers must keep apart from false.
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
  // Eighteen digits stay below the 64-bit limit of about 1.8 * 10^19, so stoull cannot overflow. A
  // longer number, a name without final digits or one without an extension is not a series.
  if (digits == 0 || digits > 18 || !p.has_extension()) return std::nullopt;
  SeriesName name;
  name.extension = p.extension().string();
  name.digits = static_cast<int>(digits);
  name.first = std::stoull(stem.substr(stem.size() - digits));
  // The directory is joined back on, so SeriesPath needs only string joining. A name made of
  // digits alone works too: "/d/0001.bmp" gives the stem "/d/", the first number 1 and 4 digits.
  name.stem = (p.parent_path() / stem.substr(0, stem.size() - digits)).string();
  if (p.parent_path().empty()) name.stem = stem.substr(0, stem.size() - digits);
  return name;
}

std::string SeriesPath(const SeriesName& name, std::uint64_t number) {
  std::string digits = std::to_string(number);
  // Pads with zeros but never cuts: with 2 digits, 9 becomes "09" and 100 stays "100".
  if (digits.size() < static_cast<std::size_t>(name.digits)) digits.insert(0, static_cast<std::size_t>(name.digits) - digits.size(), '0');
  return name.stem + digits + name.extension;
}

MovieStore ReadMovieBytes(SharedBytes data, std::string_view extension, const DecodeLimits& limits) {
  // There is no path here, so error texts speak of "The file".
  return ReadBytes(std::move(data), extension, limits, "The file");
}

MovieStore ReadMovieFile(const std::string& path, AviCut* cut, const DecodeLimits& limits,
                         std::shared_ptr<const FileSource>* source) {
  // Sixteen bytes are enough to recognise the kinds read on demand without loading a file that may
  // be very large. In a shorter file the rest stays zero, which cannot match the AVI tags.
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
  // Still pictures are decoded here and not in ReadBytes because only this function knows the path
  // needed to look for the rest of a series. FLIC, WAVE and QuickTime bytes are ruled out first,
  // in line with the order in ReadBytes.
  const StillCodec* codec =
      LooksLikeFlic(*data) || LooksLikeWave(*data) || LooksLikeQuickTime(*data) ? nullptr : StillCodecOf(*data, extension);
  if (!codec) return ReadBytes(std::move(data), extension, limits, path);
  StillFrames stills = DecodeAll(*codec, *data, limits);
  // A file of several pictures is a movie of its own, never the start of a series.
  const std::optional<SeriesName> series = stills.frames.size() == 1 ? ParseSeriesName(path) : std::nullopt;
  if (series) {
    std::size_t held = stills.frames.back().pixels.size();
    const std::int32_t width = stills.frames.front().width, height = stills.frames.front().height;
    // Opens the next numbers until one is missing: from clip01, clip02 and clip03 are taken, and
    // without a clip04 a later clip05 is not seen.
    for (std::uint64_t n = series->first + 1;; ++n) {
      const std::string next = SeriesPath(*series, n);
      std::error_code error;
      // The error_code form does not throw, so a name that cannot be examined ends the series just
      // as a missing one does.
      if (!std::filesystem::is_regular_file(next, error)) break;
      SharedBytes bytes = ReadWhole(next);
      const StillCodec* next_codec = StillCodecOf(*bytes, extension);
      // Each file is recognised by its own content, so pictures of different formats can follow
      // one another. One that is no picture ends the series quietly, but a recognised picture that
      // fails to decode makes the whole read fail.
      if (!next_codec) break;
      StillImage image = next_codec->decode(*bytes, limits);
      if (image.width != width || image.height != height) break;
      // Later pictures are counted at three bytes a pixel index, since one differing palette makes
      // StoreOfStills turn the series to 24 bits. The limit is checked before the picture is kept.
      held += image.pixels.size() * 3 + image.alpha.size();
      if (held > limits.total_bytes) throw MovieError(kErrorOutOfMemory, "The picture series is too large to open.");
      stills.frames.push_back(std::move(image));
    }
  }
  return StoreOfStills(std::move(stills));
}

}  // namespace mosaro::movie
