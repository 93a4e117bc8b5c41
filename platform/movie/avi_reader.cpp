#include "platform/movie/avi_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/movie/foreign_decoder.h"
#include "platform/movie/riff.h"

namespace mosaro::movie {

namespace {

constexpr std::uint32_t kRiff = Tag("RIFF");
constexpr std::uint32_t kList = Tag("LIST");
constexpr std::uint16_t kWaveFormatPcm = 1;
constexpr int kMaxListDepth = 4;

struct ParsedStream {
  AviStreamInfo info;
  Bytes format;
  std::vector<Piece> pieces;
  bool has_header = false;
  bool plain = false;  // samples are kept as the file has them
  std::uint32_t frame_bytes = 0;  // plain video: bytes of one frame
  std::uint32_t claimed_length = 0;  // the length its header gives
};

class Parser {
 public:
  Parser(SharedData file, std::size_t size, bool take_cut) : file_(std::move(file)), size_(size), take_cut_(take_cut) {}

  // Whether a list or chunk ran past the end of the file and was read up to
  // the last whole sample.
  bool Cut() const { return cut_; }

  std::vector<ParsedStream> Run() {
    RiffCursor top({file_.get(), size_});
    bool first = true;
    while (top.Remaining() >= 8) {
      const std::uint32_t id = top.U32();
      std::uint32_t size = top.U32();
      if (!TakeCut(top, id == kRiff, size)) break;
      RiffCursor body(top.Take(size));
      top.SkipPad(size);
      if (id != kRiff) {
        if (first) ThrowBadFile("it does not start with a RIFF header");
        continue;
      }
      const std::uint32_t form = body.U32();
      if (first && form != Tag("AVI ")) ThrowBadFile("it is not an AVI file");
      if (!first && form != Tag("AVIX")) continue;
      ReadList(body, 0, first ? kAviBody : kExtensionBody);
      first = false;
    }
    if (first) ThrowBadFile("it is empty");
    if (!seen_header_) ThrowBadFile("it has no stream headers");
    return std::move(streams_);
  }

 private:
  enum Context { kAviBody, kExtensionBody, kHeader, kStreamHeader, kMovie };

  // A chunk that claims more bytes than the file has left, outside the
  // headers (which must be whole): a list keeps what it holds (size shrinks
  // to what is left), any other chunk ends the reading of its list (false).
  // Without take_cut_, or for a list too short for its type, the file is
  // refused as before.
  bool TakeCut(const RiffCursor& c, bool list, std::uint32_t& size) {
    if (size <= c.Remaining()) return true;
    if (!take_cut_ || (list && c.Remaining() < 4)) ThrowBadFile("a chunk runs past the end of its list");
    cut_ = true;
    if (!list) return false;
    size = static_cast<std::uint32_t>(c.Remaining());
    return true;
  }

  void ReadList(RiffCursor& c, int depth, Context context) {
    if (depth > kMaxListDepth) ThrowBadFile("its lists nest too deeply");
    while (c.Remaining() >= 8) {
      const std::uint32_t id = c.U32();
      std::uint32_t size = c.U32();
      if (context != kHeader && context != kStreamHeader && !TakeCut(c, id == kList, size)) break;
      const auto chunk = c.Take(size);
      const auto start = static_cast<std::size_t>(chunk.data() - file_.get());
      RiffCursor body(chunk);
      c.SkipPad(size);
      if (id == kList) {
        const std::uint32_t type = body.U32();
        if (type == Tag("hdrl") && context == kAviBody) {
          if (seen_header_) ThrowBadFile("it has two header lists");
          seen_header_ = true;
          ReadList(body, depth + 1, kHeader);
        } else if (type == Tag("strl") && context == kHeader) {
          if (static_cast<int>(streams_.size()) >= kMaxStreams) ThrowBadFile("it has too many streams");
          streams_.emplace_back();
          ReadList(body, depth + 1, kStreamHeader);
          FinishStreamHeader(streams_.back());
        } else if (type == Tag("movi") && (context == kAviBody || context == kExtensionBody)) {
          if (!seen_header_) ThrowBadFile("its samples come before its headers");
          ReadList(body, depth + 1, kMovie);
        } else if (type == Tag("rec ") && context == kMovie) {
          ReadList(body, depth + 1, kMovie);
        }
        continue;
      }
      if (context == kStreamHeader) {
        ReadStreamChunk(streams_.back(), id, body);
      } else if (context == kMovie) {
        ReadSample(id, start, size);
      }
    }
  }

  void ReadStreamChunk(ParsedStream& s, std::uint32_t id, RiffCursor& body) {
    if (id == Tag("strh")) {
      if (body.Remaining() < 48) ThrowBadFile("a stream header is too short");
      AviStreamInfo& i = s.info;
      i.type = body.U32();
      i.handler = body.U32();
      i.flags = body.U32();
      i.priority = body.U16();
      i.language = body.U16();
      i.initial_frames = body.U32();
      i.scale = body.U32();
      i.rate = body.U32();
      i.start = body.U32();
      s.claimed_length = body.U32();  // the store's length counts the chunks actually read
      i.suggested_buffer_size = body.U32();
      i.quality = static_cast<std::int32_t>(body.U32());
      i.sample_size = body.U32();
      if (body.Remaining() >= 8) {
        i.frame.left = body.I16();
        i.frame.top = body.I16();
        i.frame.right = body.I16();
        i.frame.bottom = body.I16();
      }
      if (i.rate == 0 || i.scale == 0) ThrowBadFile("a stream has a zero rate or scale");
      s.has_header = true;
    } else if (id == Tag("strf")) {
      auto bytes = body.Take(body.Remaining());
      s.format.assign(bytes.begin(), bytes.end());
    } else if (id == Tag("strn")) {
      auto bytes = body.Take(body.Remaining());
      std::string name(bytes.begin(), bytes.end());
      name = name.substr(0, name.find('\0'));
      s.info.name = name.substr(0, 63);
    }
  }

  void FinishStreamHeader(ParsedStream& s) {
    if (!s.has_header) ThrowBadFile("a stream list has no stream header");
    AviStreamInfo& i = s.info;
    if (i.type == kStreamTypeVideo) {
      auto header = ParseBitmapHeader(s.format);
      if (!header) ThrowBadFile("a video stream has no valid frame format");
      const std::int32_t rows = header->height < 0 ? -header->height : header->height;
      if (header->width <= 0 || header->width > kMaxFrameSide || rows <= 0 || rows > kMaxFrameSide) {
        ThrowBadFile("a video stream has an impossible frame size");
      }
      s.plain = IsPlainFrameFormat(*header);
      if (s.plain) s.frame_bytes = DibImageSize(header->width, header->height, header->bit_count);
      i.sample_size = 0;
      i.frame = {0, 0, header->width, rows};
    } else if (i.type == kStreamTypeAudio) {
      if (s.format.size() < 14) ThrowBadFile("an audio stream has no valid wave format");
      const std::uint16_t tag = static_cast<std::uint16_t>(s.format[0] | s.format[1] << 8);
      const std::uint16_t block = static_cast<std::uint16_t>(s.format[12] | s.format[13] << 8);
      s.plain = tag == kWaveFormatPcm && s.format.size() >= 16 && block > 0;
      if (s.plain) i.sample_size = block;
    } else {
      i.sample_size = 0;
      s.plain = true;
    }
  }

  // A sample chunk: two decimal digits of the stream number, then two letters.
  void ReadSample(std::uint32_t id, std::size_t offset, std::uint32_t size) {
    const auto d0 = static_cast<char>(id & 0xFF), d1 = static_cast<char>(id >> 8 & 0xFF);
    if (d0 < '0' || d0 > '9' || d1 < '0' || d1 > '9') return;
    const std::size_t index = static_cast<std::size_t>((d0 - '0') * 10 + (d1 - '0'));
    if (index >= streams_.size()) return;
    const auto k0 = static_cast<char>(id >> 16 & 0xFF), k1 = static_cast<char>(id >> 24 & 0xFF);
    if (k0 == 'p' && k1 == 'c') return;  // palette changes are not kept
    ParsedStream& s = streams_[index];
    Piece p;
    p.offset = offset;
    p.size = size;
    if (size > 0) p.data = file_;
    if (s.plain && s.info.type == kStreamTypeVideo && size > 0) {
      if (size < s.frame_bytes) ThrowBadFile("a frame is shorter than its format");
      p.size = s.frame_bytes;
    }
    if (s.info.sample_size > 0) {
      p.count = size / s.info.sample_size;
      p.size = p.count * s.info.sample_size;
      if (p.count == 0) return;
    }
    if (s.pieces.size() >= 0x7FFFFFFF) ThrowBadFile("a stream has too many samples");
    s.pieces.push_back(std::move(p));
  }

  SharedData file_;
  std::size_t size_;
  bool take_cut_;
  bool cut_ = false;
  std::vector<ParsedStream> streams_;
  bool seen_header_ = false;
};

}  // namespace

MovieStore ReadAvi(SharedData file, std::size_t size, AviCut* cut) {
  Parser parser(std::move(file), size, cut != nullptr);
  std::vector<ParsedStream> streams = parser.Run();
  MovieStore store;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> frames;  // read, claimed
  for (ParsedStream& s : streams) {
    if (!s.plain) {
      if (s.info.type == kStreamTypeVideo) {
        DecodeForeignVideo(s.info, s.format, s.pieces);
      } else {
        DecodeForeignAudio(s.info, s.format, s.pieces);
      }
    }
    if (s.info.type == kStreamTypeVideo && !frames) {
      const auto read = static_cast<std::uint32_t>(s.pieces.size());
      frames.emplace(read, std::max(read, s.claimed_length));
    }
    store.AddStream(s.info, std::move(s.format));
    store.Insert(store.StreamCount() - 1, 0, std::move(s.pieces));
  }
  if (cut) {
    *cut = {};
    cut->cut = parser.Cut();
    if (frames) std::tie(cut->frames_read, cut->frames_claimed) = *frames;
  }
  return store;
}

namespace {

// The bytes the system holds free in blocks of 2 MB or more (orders 9 and
// up of 4 KB pages), from /proc/buddyinfo; 0 when it cannot be read.
std::size_t FreeLargePageBytes() {
  const int fd = ::open("/proc/buddyinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[4096];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = 0;
  std::size_t total = 0;
  // Each line: "Node 0, zone   Normal" and then the free block counts of
  // orders 0 to 10.
  for (char* line = text; *line;) {
    char* end = std::strchr(line, '\n');
    if (end) *end = 0;
    if (char* counts = std::strstr(line, "zone")) {
      counts += 4;
      while (*counts == ' ') ++counts;
      while (*counts && *counts != ' ') ++counts;  // the zone's name
      for (int order = 0; *counts; ++order) {
        char* next = nullptr;
        const unsigned long long count = std::strtoull(counts, &next, 10);
        if (next == counts) break;
        if (order >= 9 && order < 20) total += static_cast<std::size_t>(count) << (12 + order);
        counts = next;
      }
    }
    if (!end) break;
    line = end + 1;
  }
  return total;
}

}  // namespace

MovieStore ReadAviFile(const std::string& path, AviCut* cut) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw MovieError(kErrorOpen, "The movie file " + path + " cannot be opened: " + std::strerror(errno) + ".");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw MovieError(kErrorOpen, "The movie file " + path + " is not a file.");
  }
  // One buffer for the whole file, not cleared first: every byte is read.
  // Its pages are made in large batches, far cheaper than one fault per page
  // as the read fills it: a large file gets large pages (2 MB, on a 2 MB
  // boundary), made and filled a page at a time while they are in the cache,
  // when the system has enough of them free (making them would stall for
  // memory to be compacted); else small pages all made up front.
  const auto size = static_cast<std::size_t>(st.st_size);
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  const bool large = size >= 8 * kLargePage && FreeLargePageBytes() >= size + 32 * kLargePage;
  const std::size_t length = (size ? size : 1) + (large ? kLargePage : 0);
  void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (large ? 0 : MAP_POPULATE),
                        -1, 0);
  if (memory == MAP_FAILED) {
    ::close(fd);
    throw MovieError(kErrorOutOfMemory, "There is not enough memory to read the movie file " + path + ".");
  }
  std::shared_ptr<std::uint8_t> mapping(static_cast<std::uint8_t*>(memory),
                                        [length](std::uint8_t* p) { ::munmap(p, length); });
  std::uint8_t* start = mapping.get();
  if (large) {
    start += (kLargePage - reinterpret_cast<std::uintptr_t>(start) % kLargePage) % kLargePage;
    ::madvise(start, size, MADV_HUGEPAGE);
  }
  std::shared_ptr<std::uint8_t> bytes(mapping, start);
  std::size_t done = 0;
  while (done < size) {
    std::size_t step = size - done;
    if (large) {
      step = std::min(step, kLargePage);
      // Older systems lack this; the read then makes the page itself.
      ::madvise(start + done, (step + 4095) / 4096 * 4096, MADV_POPULATE_WRITE);
    }
    const ssize_t n = ::read(fd, start + done, step);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      throw MovieError(kErrorOpen, "The movie file " + path + " cannot be read.");
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ReadAvi(std::move(bytes), size, cut);
}

MovieStore ReadAvi(const SharedBytes& file, AviCut* cut) {
  const std::uint8_t* start = file->data();
  return ReadAvi(SharedData(file, start), file->size(), cut);
}

}  // namespace mosaro::movie
