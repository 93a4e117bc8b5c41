#include "platform/movie/avi_reader.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>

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
  std::vector<bool> keys;  // per piece: a key frame by the file's index
  // Plain video of a file read on demand: the frames' offsets in place of
  // pieces (FileFrames), so that a long movie opens without a piece per frame.
  // While each frame lies step bytes after the one before, offsets stays
  // empty and only their count (steps) is kept.
  bool table = false;
  std::vector<std::uint64_t> offsets;
  std::size_t steps = 0;
  std::uint64_t first = 0, step = 0;

  std::size_t Frames() const { return offsets.empty() ? steps : offsets.size(); }
  // The offset of the last frame (kEmpty when there is none).
  std::uint64_t Last() const {
    if (!offsets.empty()) return offsets.back();
    return steps == 0 ? FileFrames::kEmpty : first + (steps - 1) * step;
  }
  // The frames at the offsets of [from, to), in order.
  void AddFrames(const std::uint64_t* from, const std::uint64_t* to) {
    if (offsets.empty()) {
      if (steps == 0 && from < to && *from != FileFrames::kEmpty) {
        first = *from++;
        steps = 1;
      }
      if (steps == 1 && from < to && *from > first) {
        step = *from++ - first;
        steps = 2;
      }
      if (steps >= 2) {
        std::uint64_t next = first + steps * step;
        const std::uint64_t* const begin = from;
        for (; from < to && *from == next; ++from) next += step;
        steps += static_cast<std::size_t>(from - begin);
      }
      if (from == to) return;
      // The first frame out of step: every offset is kept from here on.
      offsets.reserve(steps + static_cast<std::size_t>(to - from));
      for (std::size_t k = 0; k < steps; ++k) offsets.push_back(first + k * step);
      steps = 0;
    }
    offsets.insert(offsets.end(), from, to);
  }
  // Keeps the first n frames.
  void KeepFrames(std::size_t n) {
    if (offsets.empty()) steps = std::min(steps, n);
    else offsets.resize(std::min(offsets.size(), n));
  }
  std::shared_ptr<const FileFrames> Table(std::shared_ptr<const SampleSource> source) {
    if (offsets.empty()) return std::make_shared<const FileFrames>(std::move(source), frame_bytes, first, step, steps);
    return std::make_shared<const FileFrames>(std::move(source), frame_bytes, std::move(offsets));
  }
};

// Where the parser reads: a buffer in memory, or a file read with pread
// (its samples then stay in the file, read on demand).
class Input {
 public:
  virtual ~Input() = default;
  virtual std::uint64_t Size() const = 0;
  // n bytes at offset (within the input): a view of the buffer, or read
  // into scratch.
  virtual std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t n, Bytes& scratch) const = 0;
  // The same for a large run read once (an index): a file's bytes go into
  // memory that is not cleared first.
  virtual const std::uint8_t* ViewLarge(std::uint64_t offset, std::size_t n,
                                        std::unique_ptr<std::uint8_t[]>& scratch) const = 0;
  // The piece of a sample at offset.
  virtual Piece PieceAt(std::uint64_t offset, std::uint32_t size) const = 0;
  // The file read on demand; null for a buffer.
  virtual std::shared_ptr<const SampleSource> Source() const { return nullptr; }
  // Whether samples are read on demand: the file's index is then used (the
  // file opens without a walk over every chunk) and foreign video is decoded
  // when it is shown.
  virtual bool OnDemand() const = 0;
};

class MemoryInput final : public Input {
 public:
  MemoryInput(SharedData file, std::size_t size) : file_(std::move(file)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t n, Bytes&) const override {
    return {file_.get() + offset, n};
  }
  const std::uint8_t* ViewLarge(std::uint64_t offset, std::size_t, std::unique_ptr<std::uint8_t[]>&) const override {
    return file_.get() + offset;
  }
  Piece PieceAt(std::uint64_t offset, std::uint32_t size) const override {
    Piece p;
    p.offset = static_cast<std::size_t>(offset);
    p.size = size;
    if (size > 0) p.data = file_;
    return p;
  }
  bool OnDemand() const override { return false; }

 private:
  SharedData file_;
  std::size_t size_;
};

class FileInput final : public Input {
 public:
  explicit FileInput(std::shared_ptr<const FileSource> source) : source_(std::move(source)) {}
  std::uint64_t Size() const override { return source_->Size(); }
  std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t n, Bytes& scratch) const override {
    scratch.resize(n);
    if (n > 0) source_->ReadInto(offset, static_cast<std::uint32_t>(n), scratch.data());
    return scratch;
  }
  const std::uint8_t* ViewLarge(std::uint64_t offset, std::size_t n,
                                std::unique_ptr<std::uint8_t[]>& scratch) const override {
    scratch = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    if (n > 0) source_->ReadInto(offset, static_cast<std::uint32_t>(n), scratch.get());
    return scratch.get();
  }
  Piece PieceAt(std::uint64_t offset, std::uint32_t size) const override {
    Piece p;
    p.offset = static_cast<std::size_t>(offset);
    p.size = size;
    if (size > 0) p.source = source_;
    return p;
  }
  std::shared_ptr<const SampleSource> Source() const override { return source_; }
  bool OnDemand() const override { return true; }

 private:
  std::shared_ptr<const FileSource> source_;
};

// Header lists are read whole; no real file has one this large.
constexpr std::uint64_t kMaxHeaderList = std::uint64_t{64} << 20;
// An index larger than this is not read: the chunks are walked instead.
constexpr std::uint64_t kMaxIndex = std::uint64_t{256} << 20;
constexpr std::uint32_t kIndexEntry = 16;
constexpr std::uint32_t kIndexKeyFrame = 0x10;

std::uint32_t U32At(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// One entry of an 'idx1' index.
struct IndexEntry {
  std::uint32_t id, flags, offset, size;
};

// The entry at p, which has kIndexEntry bytes. Inlined: every entry of a
// long index is gone through at open.
[[gnu::always_inline]] inline IndexEntry EntryAt(const std::uint8_t* p) {
  const auto u32 = [p](int at) {
    return static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
           static_cast<std::uint32_t>(p[at + 2]) << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
  };
  return {u32(0), u32(4), u32(8), u32(12)};
}

// The checks every entry of an index must pass: each chunk inside 'movi',
// after the one before.
struct IndexCheck {
  std::uint64_t base;  // what offsets count from
  std::uint64_t movi_end;
  std::uint64_t end;  // where the chunk before ends
  std::size_t last;  // the last entry taken
  bool whole = true;  // no frame shorter than its format
  bool refused = false;

  // Whether entry number i is in place (else the index is refused).
  bool Take(const IndexEntry& e, std::size_t i) {
    const std::uint64_t at = base + e.offset;
    if (at < end || at + 8 + e.size > movi_end) {
      refused = true;
      return false;
    }
    end = at + 8 + e.size;
    last = i;
    return true;
  }
};

// A frame of a table: an empty chunk repeats the frame before it. Answers
// false for a frame shorter than its format (taken all the same).
bool AddFrame(ParsedStream& s, std::uint64_t offset, std::uint32_t size) {
  if (size == 0) offset = s.Last();
  s.AddFrames(&offset, &offset + 1);
  return size == 0 || size >= s.frame_bytes;
}

// The run of entries from number i that are frames of table stream s (chunk
// id) or lists, checked and taken; answers the entry after the run. Kept
// out of line, apart from the general pass, so that its loop keeps what it
// needs in registers: frames in step with the ones before are counted, any
// others go to a block of offsets on the stack that joins the table a block
// at a time, and a long run of frames costs a few instructions an entry.
[[gnu::noinline]] std::size_t TakeFrames(const std::uint8_t* entries, std::size_t i, std::size_t n, std::uint32_t id,
                                         IndexCheck& check, ParsedStream& s) {
  constexpr std::size_t kBlock = 512;
  std::uint64_t block[kBlock];
  const std::uint64_t base = check.base, movi_end = check.movi_end;
  std::uint64_t end = check.end;
  const std::uint8_t* const start = entries + i * kIndexEntry;
  const std::uint8_t* const stop = entries + n * kIndexEntry;
  const std::uint8_t* p = start;
  // The smallest size less one (an empty chunk wraps to the largest).
  std::uint32_t least = ~std::uint32_t{0};
  // What an empty chunk repeats: the frame before it.
  std::uint64_t before = s.Last();
  bool more = true;
  while (more && p < stop) {
    if (s.offsets.empty() && s.steps >= 2) {
      // Frames in step with the ones before are only counted.
      const std::uint64_t step = s.step;
      std::uint64_t next = s.first + s.steps * step;  // where the next frame's bytes would start
      const std::uint8_t* const run = p;
      for (; p < stop; p += kIndexEntry) {
        const IndexEntry e = EntryAt(p);
        const std::uint64_t at = base + e.offset;
        const std::uint64_t after = at + 8 + e.size;
        if (e.id != id || at + 8 != next || e.size == 0 || at < end || after > movi_end) break;
        end = after;
        next += step;
        least = std::min(least, e.size - 1);
      }
      s.steps += static_cast<std::size_t>(p - run) / kIndexEntry;
      if (p == stop) break;
      before = s.Last();
    }
    // Anything else (lists, a frame out of step, the end of the run) goes
    // through the offsets a block at a time.
    std::uint64_t* out = block;
    const std::uint8_t* const block_stop = std::min(stop, p + kBlock * kIndexEntry);
    for (; p < block_stop; p += kIndexEntry) {
      const IndexEntry e = EntryAt(p);
      if (e.id != id) [[unlikely]] {
        if (e.id == kList) continue;
        more = false;
        break;
      }
      const std::uint64_t at = base + e.offset;
      const std::uint64_t next = at + 8 + e.size;
      if (at < end || next > movi_end) [[unlikely]] {
        check.refused = true;
        more = false;
        break;
      }
      end = next;
      before = e.size != 0 ? at + 8 : before;
      *out++ = before;
      least = std::min(least, e.size - 1);
    }
    s.AddFrames(block, out);
  }
  check.end = end;
  // Every entry before p that is not a list was taken.
  for (const std::uint8_t* q = p; q > start;) {
    q -= kIndexEntry;
    if (EntryAt(q).id != kList) {
      check.last = static_cast<std::size_t>(q - entries) / kIndexEntry;
      break;
    }
  }
  if (s.frame_bytes > 0 && least < s.frame_bytes - 1) check.whole = false;
  return static_cast<std::size_t>(p - entries) / kIndexEntry;
}

class Parser {
 public:
  Parser(const Input& input, bool take_cut) : in_(input), size_(input.Size()), take_cut_(take_cut) {}

  // Whether a list or chunk ran past the end of the file and was read up to
  // the last whole sample.
  bool Cut() const { return cut_; }

  std::vector<ParsedStream> Run() {
    std::uint64_t pos = 0;
    bool first = true;
    while (size_ - pos >= 8) {
      const auto [id, chunk_size] = Header(pos);
      std::uint32_t size = chunk_size;
      const std::uint64_t body = pos + 8;
      if (!TakeCut(size_ - body, id == kRiff, size)) break;
      pos = body + size;
      if ((size & 1) != 0 && pos < size_) ++pos;
      if (id != kRiff) {
        if (first) ThrowBadFile("it does not start with a RIFF header");
        continue;
      }
      if (size < 4) ThrowBadFile("a chunk runs past the end of its list");
      const std::uint32_t form = U32(body);
      if (first && form != Tag("AVI ")) ThrowBadFile("it is not an AVI file");
      if (!first && form != Tag("AVIX")) continue;
      movis_.clear();
      index_.reset();
      ReadBody(body + 4, body + size, 0, first ? kAviBody : kExtensionBody);
      const bool indexed = in_.OnDemand() && movis_.size() == 1 && index_ && !cut_ && ReadIndex(movis_[0], *index_);
      if (!indexed) {
        for (const Range& movi : movis_) ReadBody(movi.first, movi.second, 1, kMovie);
      }
      first = false;
    }
    if (first) ThrowBadFile("it is empty");
    if (!seen_header_) ThrowBadFile("it has no stream headers");
    return std::move(streams_);
  }

 private:
  enum Context { kAviBody, kExtensionBody, kHeader, kStreamHeader, kMovie };
  using Range = std::pair<std::uint64_t, std::uint64_t>;

  std::pair<std::uint32_t, std::uint32_t> Header(std::uint64_t pos) {
    const auto b = in_.View(pos, 8, scratch_);
    return {U32At(b, 0), U32At(b, 4)};
  }
  std::uint32_t U32(std::uint64_t pos) { return U32At(in_.View(pos, 4, scratch_), 0); }

  // A chunk that claims more bytes than its list has left (`left`), outside
  // the headers (which must be whole): a list keeps what it holds (size
  // shrinks to what is left), any other chunk ends the reading of its list
  // (false). Without take_cut_, or for a list too short for its type, the
  // file is refused as before.
  bool TakeCut(std::uint64_t left, bool list, std::uint32_t& size) {
    if (size <= left) return true;
    if (!take_cut_ || (list && left < 4)) ThrowBadFile("a chunk runs past the end of its list");
    cut_ = true;
    if (!list) return false;
    size = static_cast<std::uint32_t>(left);
    return true;
  }

  // The lists and chunks of [begin, end) of the file, outside the headers.
  void ReadBody(std::uint64_t begin, std::uint64_t end, int depth, Context context) {
    if (depth > kMaxListDepth) ThrowBadFile("its lists nest too deeply");
    std::uint64_t pos = begin;
    while (end - pos >= 8) {
      const auto [id, chunk_size] = Header(pos);
      std::uint32_t size = chunk_size;
      const std::uint64_t start = pos + 8;
      if (!TakeCut(end - start, id == kList, size)) break;
      pos = start + size;
      if ((size & 1) != 0 && pos < end) ++pos;
      if (id == kList) {
        if (size < 4) ThrowBadFile("a chunk runs past the end of its list");
        const std::uint32_t type = U32(start);
        if (type == Tag("hdrl") && context == kAviBody) {
          if (seen_header_) ThrowBadFile("it has two header lists");
          seen_header_ = true;
          if (size > kMaxHeaderList) ThrowBadFile("its header list is too large");
          Bytes header;
          RiffCursor body(in_.View(start + 4, size - 4, header));
          ReadHeader(body, depth + 1, kHeader);
        } else if (type == Tag("movi") && (context == kAviBody || context == kExtensionBody)) {
          if (!seen_header_) ThrowBadFile("its samples come before its headers");
          // Read once the part's index is known.
          movis_.emplace_back(start + 4, start + size);
        } else if (type == Tag("rec ") && context == kMovie) {
          ReadBody(start + 4, start + size, depth + 1, kMovie);
        }
        continue;
      }
      if (context == kMovie) {
        ReadSample(id, start, size);
      } else if (id == Tag("idx1") && context == kAviBody && !index_) {
        index_.emplace(start, start + size);
      }
    }
  }

  // The samples of a 'movi' list from its 'idx1' index: offsets from the
  // 'movi' tag (or from the file's start), every entry inside the list, in
  // file order, and the first and last entries matching the chunk headers
  // there. Anything else answers false and the list is walked instead.
  bool ReadIndex(const Range& movi, const Range& index) {
    const std::uint64_t bytes = index.second - index.first;
    if (bytes < kIndexEntry || bytes > kMaxIndex) return false;
    std::unique_ptr<std::uint8_t[]> read;
    const std::size_t n = static_cast<std::size_t>(bytes / kIndexEntry);
    const std::uint8_t* const entries = in_.ViewLarge(index.first, n * kIndexEntry, read);
    const auto entry = [entries](std::size_t i) { return EntryAt(entries + i * kIndexEntry); };
    // The first chunk's entry tells where offsets count from.
    std::size_t first = 0;
    while (first < n && entry(first).id == kList) ++first;
    if (first == n) return false;
    const IndexEntry head = entry(first);
    std::uint64_t base = 0;
    bool found = false;
    for (const std::uint64_t b : {movi.first - 4, std::uint64_t{0}}) {
      if (b + head.offset + 8 <= movi.second && Header(b + head.offset) == std::pair{head.id, head.size}) {
        base = b;
        found = true;
        break;
      }
    }
    if (!found) return false;
    // One pass checks the entries and takes their samples; a refused index
    // takes back what it added, and the chunks are walked instead.
    std::vector<std::size_t> had;
    for (ParsedStream& s : streams_) {
      had.push_back(s.table ? s.Frames() : s.pieces.size());
      if (!s.table) s.pieces.reserve(s.pieces.size() + n);
    }
    IndexCheck check{base, movi.second, movi.first, first};
    for (std::size_t i = first; i < n && !check.refused;) {
      const IndexEntry e = entry(i);
      ParsedStream* s = e.id == kList ? nullptr : StreamOf(e.id);
      if (s && s->table) {
        i = TakeFrames(entries, i, n, e.id, check, *s);
        continue;
      }
      if (e.id != kList && check.Take(e, i)) {
        ReadSample(e.id, base + e.offset + 8, e.size, (e.flags & kIndexKeyFrame) != 0);
      }
      ++i;
    }
    const IndexEntry tail = entry(check.last);
    if (check.refused || Header(base + tail.offset) != std::pair{tail.id, tail.size}) {
      for (std::size_t i = 0; i < streams_.size(); ++i) {
        ParsedStream& s = streams_[i];
        if (s.table) s.KeepFrames(had[i]);
        if (s.pieces.size() > had[i]) s.pieces.resize(had[i]);
        if (s.keys.size() > had[i]) s.keys.resize(had[i]);
      }
      return false;
    }
    if (!check.whole) ThrowBadFile("a frame is shorter than its format");
    return true;
  }

  // The header list and the stream lists in it, read whole into memory.
  void ReadHeader(RiffCursor& c, int depth, Context context) {
    if (depth > kMaxListDepth) ThrowBadFile("its lists nest too deeply");
    while (c.Remaining() >= 8) {
      const std::uint32_t id = c.U32();
      const std::uint32_t size = c.U32();
      RiffCursor body(c.Take(size));
      c.SkipPad(size);
      if (id == kList) {
        const std::uint32_t type = body.U32();
        if (type == Tag("strl") && context == kHeader) {
          if (static_cast<int>(streams_.size()) >= kMaxStreams) ThrowBadFile("it has too many streams");
          streams_.emplace_back();
          ReadHeader(body, depth + 1, kStreamHeader);
          FinishStreamHeader(streams_.back());
        }
        continue;
      }
      if (context == kStreamHeader) ReadStreamChunk(streams_.back(), id, body);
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
      s.table = s.plain && in_.OnDemand();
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

  // The stream a sample chunk belongs to: two decimal digits of the stream
  // number, then two letters; null for a chunk that is not kept.
  ParsedStream* StreamOf(std::uint32_t id) {
    const auto d0 = static_cast<char>(id & 0xFF), d1 = static_cast<char>(id >> 8 & 0xFF);
    if (d0 < '0' || d0 > '9' || d1 < '0' || d1 > '9') return nullptr;
    const std::size_t index = static_cast<std::size_t>((d0 - '0') * 10 + (d1 - '0'));
    if (index >= streams_.size()) return nullptr;
    const auto k0 = static_cast<char>(id >> 16 & 0xFF), k1 = static_cast<char>(id >> 24 & 0xFF);
    if (k0 == 'p' && k1 == 'c') return nullptr;  // palette changes are not kept
    return &streams_[index];
  }

  void ReadSample(std::uint32_t id, std::uint64_t offset, std::uint32_t size, bool key = false) {
    ParsedStream* stream = StreamOf(id);
    if (!stream) return;
    ParsedStream& s = *stream;
    if (s.table) {
      if (s.Frames() >= 0x7FFFFFFF) ThrowBadFile("a stream has too many samples");
      if (!AddFrame(s, offset, size)) ThrowBadFile("a frame is shorter than its format");
      return;
    }
    Piece p = in_.PieceAt(offset, size);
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
    if (key) {
      s.keys.resize(s.pieces.size());
      s.keys.back() = true;
    }
  }

  const Input& in_;
  std::uint64_t size_;
  bool take_cut_;
  Bytes scratch_;
  std::vector<Range> movis_;
  std::optional<Range> index_;
  bool cut_ = false;
  std::vector<ParsedStream> streams_;
  bool seen_header_ = false;
};

MovieStore StoreOf(const Input& input, AviCut* cut) {
  Parser parser(input, cut != nullptr);
  std::vector<ParsedStream> streams = parser.Run();
  MovieStore store;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> frames;  // read, claimed
  for (ParsedStream& s : streams) {
    if (!s.plain) {
      if (s.info.type == kStreamTypeVideo && input.OnDemand()) {
        // A file's frames are decoded when they are shown.
        DecodeForeignVideoOnDemand(s.info, s.format, s.pieces, s.keys);
      } else if (s.info.type == kStreamTypeVideo) {
        DecodeForeignVideo(s.info, s.format, s.pieces);
      } else {
        DecodeForeignAudio(s.info, s.format, s.pieces);
      }
    }
    if (s.info.type == kStreamTypeVideo && !frames) {
      const auto read = static_cast<std::uint32_t>(s.table ? s.Frames() : s.pieces.size());
      frames.emplace(read, std::max(read, s.claimed_length));
    }
    store.AddStream(s.info, std::move(s.format));
    if (s.table) {
      store.SetFileFrames(store.StreamCount() - 1, s.Table(input.Source()));
    } else {
      store.Insert(store.StreamCount() - 1, 0, std::move(s.pieces));
    }
  }
  if (cut) {
    *cut = {};
    cut->cut = parser.Cut();
    if (frames) std::tie(cut->frames_read, cut->frames_claimed) = *frames;
  }
  return store;
}

}  // namespace

MovieStore ReadAvi(SharedData file, std::size_t size, AviCut* cut) { return StoreOf(MemoryInput(std::move(file), size), cut); }

MovieStore ReadAviFile(const std::string& path, AviCut* cut, std::shared_ptr<const FileSource>* source) {
  auto file = std::make_shared<const FileSource>(path);
  MovieStore store = StoreOf(FileInput(file), cut);
  if (source) *source = std::move(file);
  return store;
}

MovieStore ReadAvi(const SharedBytes& file, AviCut* cut) {
  const std::uint8_t* start = file->data();
  return ReadAvi(SharedData(file, start), file->size(), cut);
}

}  // namespace mosaro::movie
