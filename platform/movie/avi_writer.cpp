#include "platform/movie/avi_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/uio.h>

#include "platform/movie/clamped_cast.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/riff.h"
#include "platform/save/save_file.h"

namespace mosaro::movie {

namespace {

constexpr std::uint32_t kMainHeaderSize = 56;
constexpr std::uint32_t kStreamHeaderSize = 56;
constexpr std::uint32_t kIndexEntrySize = 16;
constexpr std::uint32_t kHasIndex = 0x10;
constexpr std::uint32_t kIsInterleaved = 0x100;
constexpr std::uint32_t kKeyFrame = 0x10;

// The bytes of a chunk are those of a piece from skip on; they are read
// only when the chunk is written, so a movie read on demand is saved
// without holding all its frames at once.
struct Chunk {
  std::uint32_t id = 0;
  const Piece* piece = nullptr;
  std::size_t skip = 0;
  std::uint32_t size = 0;
  bool key = true;
};

std::uint32_t Padded(std::uint64_t size) { return static_cast<std::uint32_t>(size + (size & 1)); }

std::uint32_t ChunkId(int stream, FourCC type) {
  const char kind[2] = {type == kStreamTypeAudio ? 'w' : type == kStreamTypeText ? 't' : 'd',
                        type == kStreamTypeAudio ? 'b' : type == kStreamTypeText ? 'x' : 'b'};
  return static_cast<std::uint32_t>('0' + stream / 10) | static_cast<std::uint32_t>('0' + stream % 10) << 8 |
         static_cast<std::uint32_t>(kind[0]) << 16 | static_cast<std::uint32_t>(kind[1]) << 24;
}

// The chunks of one stream in order, with the time (seconds) of each.
void StreamChunks(const StoreStream& s, int number, std::vector<Chunk>& chunks, std::vector<double>& times) {
  const std::uint32_t id = ChunkId(number, s.info.type);
  const double per_sample = static_cast<double>(s.info.scale) / s.info.rate;
  double position = s.info.start;
  const std::uint32_t ss = s.info.sample_size;
  const Piece* previous = nullptr;
  for (const Piece& p : s.Pieces()) {
    if (ss == 0) {
      Chunk c{id, p.Empty() ? nullptr : &p, 0, p.size, true};
      const bool repeat = s.info.type == kStreamTypeVideo && !p.Empty() && previous && previous->Key() == p.Key();
      if (repeat || p.Empty()) {
        c.size = 0;
        c.key = false;
      }
      previous = &p;
      chunks.push_back(c);
      times.push_back(position * per_sample);
      position += 1;
      continue;
    }
    // Runs of fixed-size samples: at most half a second per chunk.
    const std::uint32_t most = std::max<std::uint32_t>(1, ClampedCast<std::uint32_t>(0.5 / per_sample));
    for (std::uint32_t done = 0; done < p.count;) {
      const std::uint32_t n = std::min(most, p.count - done);
      chunks.push_back({id, p.Empty() ? nullptr : &p, static_cast<std::size_t>(done) * ss, n * ss, true});
      times.push_back(position * per_sample);
      position += n;
      done += n;
    }
  }
}

class Emitter {
 public:
  explicit Emitter(ByteSink& sink) : sink_(sink) {}
  void U32(std::uint32_t v) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    sink_.Write(b, 4);
  }
  void U16(std::uint16_t v) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    sink_.Write(b, 2);
  }
  void Zeros(std::size_t size) {
    static const std::uint8_t kZeros[4096] = {};
    for (std::size_t left = size; left > 0;) {
      const std::size_t n = std::min(left, sizeof kZeros);
      sink_.Write(kZeros, n);
      left -= n;
    }
    if ((size & 1) != 0) sink_.Write(kZeros, 1);
  }
  void Bytes(const void* data, std::size_t size) {
    if (size > 0) sink_.Write(data, size);
    if ((size & 1) != 0) {
      const std::uint8_t zero = 0;
      sink_.Write(&zero, 1);
    }
  }

 private:
  ByteSink& sink_;
};

class VectorSink : public ByteSink {
 public:
  explicit VectorSink(mosaro::movie::Bytes& out) : out_(out) {}
  // One allocation for the whole file: growing by doubling would copy it
  // over and over.
  void Expect(std::uint64_t bytes) override {
    if (bytes < out_.max_size() - out_.size()) out_.reserve(out_.size() + static_cast<std::size_t>(bytes));
  }
  void Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }

 private:
  mosaro::movie::Bytes& out_;
};

// Buffered writes to a descriptor; a large block (a frame) goes out in one
// call together with what is buffered before it (its chunk header).
class FileSink : public ByteSink {
 public:
  FileSink(int fd, const std::string& path) : fd_(fd), path_(path) { buffer_.reserve(kBuffer); }
  void Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (size >= kDirect) {
      Raw(p, size);
      return;
    }
    if (buffer_.size() + size > kBuffer) Flush();
    buffer_.insert(buffer_.end(), p, p + size);
  }
  void Flush() { Raw(nullptr, 0); }
  // The file's blocks in one go rather than page by page as they are
  // written out (the size stays what is written); a file system that cannot
  // is left to do it its way.
  void Expect(std::uint64_t bytes) override {
    if (bytes > kDirect) (void)::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
  }

 private:
  static constexpr std::size_t kBuffer = 1 << 20;
  static constexpr std::size_t kDirect = 1 << 16;
  // Writes the buffer, then size bytes from p.
  void Raw(const std::uint8_t* p, std::size_t size) {
    iovec parts[2] = {{buffer_.data(), buffer_.size()}, {const_cast<std::uint8_t*>(p), size}};
    const std::uint64_t total = buffer_.size() + size;
    int first = 0;
    while (first < 2) {
      const ssize_t n = ::writev(fd_, parts + first, 2 - first);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (n == 0 && parts[first].iov_len + parts[1].iov_len > 0)) {
        const int error = n < 0 ? errno : ENOSPC;
        throw MovieError(kErrorWrite, "The movie file " + path_ + " cannot be written: " + std::strerror(error) + ".");
      }
      // Skip what went out, part by part.
      auto left = static_cast<std::size_t>(n);
      while (first < 2 && left >= parts[first].iov_len) {
        left -= parts[first].iov_len;
        ++first;
      }
      if (first < 2) {
        parts[first].iov_base = static_cast<std::uint8_t*>(parts[first].iov_base) + left;
        parts[first].iov_len -= left;
      }
    }
    buffer_.clear();
    written_ += total;
    // What is written goes to the disk while the rest is written, so that
    // the save's closing sync has little left to wait for.
    if (written_ - started_ >= kWriteOut) {
      (void)::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                              SYNC_FILE_RANGE_WRITE);
      started_ = written_;
    }
  }
  static constexpr std::uint64_t kWriteOut = 8 << 20;
  int fd_;
  std::string path_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t written_ = 0;  // bytes of the file written
  std::uint64_t started_ = 0;  // bytes whose writing out has been started
};

}  // namespace

namespace {

AviRiffLimits g_limits;

// Where the chunks of a file go: one RIFF part, or (OpenDML) a first part
// and extension parts, each with the chunks [first, last) of the merged list.
struct Part {
  std::size_t first = 0, last = 0;
  std::uint64_t start = 0;  // file offset of the part's RIFF header
  std::uint64_t movi = 0;   // size of its 'movi' list (from the list type on)
  // Per stream: the chunks it has in the part and the file offset of its
  // standard index chunk (OpenDML).
  std::vector<std::uint32_t> counts;
  std::vector<std::uint64_t> index_at;
};

constexpr std::uint32_t kStdIndexHeader = 24;   // after the chunk header
constexpr std::uint32_t kSuperIndexHeader = 24;
constexpr std::uint32_t kStdIndexEntry = 8;
constexpr std::uint32_t kSuperIndexEntry = 16;
constexpr std::uint32_t kExtendedHeader = 248;  // 'dmlh'
constexpr std::uint32_t kNotKey = 0x80000000u;

std::uint32_t IndexChunkId(int stream) {
  return static_cast<std::uint32_t>('i') | static_cast<std::uint32_t>('x') << 8 |
         static_cast<std::uint32_t>('0' + stream / 10) << 16 | static_cast<std::uint32_t>('0' + stream % 10) << 24;
}

// The stream's ticks a chunk spans: its samples for fixed-size samples,
// else one.
std::uint32_t Duration(const Chunk& c, const StoreStream& s) {
  return s.info.sample_size > 0 ? c.size / s.info.sample_size : 1;
}

}  // namespace

AviRiffLimits SetAviRiffLimits(AviRiffLimits limits) {
  const AviRiffLimits previous = g_limits;
  g_limits = limits;
  return previous;
}

void WriteAvi(const MovieStore& store, std::span<const int> streams, ByteSink& sink) {
  if (streams.size() > 100) throw MovieError(kErrorUnsupported, "An AVI file holds at most 100 streams.");
  const std::size_t n_streams = streams.size();
  // Chunks of every stream, then merged by time (ties keep stream order).
  std::vector<std::vector<Chunk>> per_stream(n_streams);
  std::vector<std::vector<double>> per_times(n_streams);
  for (std::size_t i = 0; i < n_streams; ++i) {
    StreamChunks(store.Stream(streams[i]), static_cast<int>(i), per_stream[i], per_times[i]);
  }
  std::vector<Chunk> chunks;
  std::vector<int> owner;  // the stream (position in `streams`) of each chunk
  std::vector<std::size_t> next(n_streams, 0);
  while (true) {
    std::size_t best = n_streams;
    for (std::size_t i = 0; i < n_streams; ++i) {
      if (next[i] < per_stream[i].size() && (best == n_streams || per_times[i][next[i]] < per_times[best][next[best]])) {
        best = i;
      }
    }
    if (best == n_streams) break;
    chunks.push_back(per_stream[best][next[best]++]);
    owner.push_back(static_cast<int>(best));
  }

  const StoreStream* video = nullptr;
  int video_number = -1;
  std::uint32_t largest = 0;
  for (std::size_t i = 0; i < n_streams; ++i) {
    const StoreStream& s = store.Stream(streams[i]);
    if (!video && s.info.type == kStreamTypeVideo) video = &s, video_number = static_cast<int>(i);
    largest = std::max(largest, s.info.suggested_buffer_size);
  }

  // Sizes first: RIFF sizes come before what they measure. The header list
  // of an OpenDML file has room for a super index of `capacity` entries per
  // stream and the extended header.
  const auto header_list = [&](std::uint32_t capacity) {
    std::uint64_t hdrl = 4 + 8 + kMainHeaderSize;
    for (int index : streams) {
      const StoreStream& s = store.Stream(index);
      hdrl += 8 + 4 + 8 + kStreamHeaderSize + 8 + Padded(s.format->size());
      if (!s.info.name.empty()) hdrl += 8 + Padded(s.info.name.size() + 1);
      if (capacity > 0) hdrl += 8 + kSuperIndexHeader + std::uint64_t{kSuperIndexEntry} * capacity;
    }
    if (capacity > 0) hdrl += 8 + 4 + 8 + kExtendedHeader;
    return hdrl;
  };
  std::uint64_t whole_movi = 4;
  for (const Chunk& c : chunks) whole_movi += 8 + Padded(c.size);
  const std::uint64_t idx1_all = static_cast<std::uint64_t>(chunks.size()) * kIndexEntrySize;
  const std::uint64_t classic = 4 + 8 + header_list(0) + 8 + whole_movi + 8 + idx1_all;

  // The parts. A file that fits one RIFF part is written as always; a larger
  // one as OpenDML: parts of at most the part limit, each 'movi' list ending
  // in a standard index per stream, the first part keeping 'idx1' for its
  // own chunks.
  std::vector<Part> parts;
  std::uint32_t capacity = 0;
  std::uint64_t hdrl = header_list(0);
  if (classic <= g_limits.whole) {
    Part only;
    only.last = chunks.size();
    only.movi = whole_movi;
    parts.push_back(std::move(only));
  } else {
    for (capacity = 1;;) {
      hdrl = header_list(capacity);
      parts.clear();
      std::size_t i = 0;
      std::uint64_t at = 0;
      while (i < chunks.size() || parts.empty()) {
        Part part;
        part.first = i;
        part.start = at;
        part.counts.assign(n_streams, 0);
        const bool first = parts.empty();
        // What the part holds besides its chunks and their index entries.
        const std::uint64_t fixed = 8 + 4 + (first ? 8 + hdrl : 0) + 8 + 4 + (first ? 8 : 0) +
                                    n_streams * (8 + kStdIndexHeader);
        std::uint64_t size = fixed;
        for (; i < chunks.size(); ++i) {
          const std::uint64_t more = 8 + Padded(chunks[i].size) + kStdIndexEntry + (first ? kIndexEntrySize : 0);
          if (size + more > g_limits.part && i > part.first) break;
          size += more;
          ++part.counts[static_cast<std::size_t>(owner[i])];
        }
        if (size > g_limits.part) throw MovieError(kErrorWrite, "The movie is too large for an AVI file.");
        part.last = i;
        part.movi = 4;
        for (std::size_t k = part.first; k < part.last; ++k) part.movi += 8 + Padded(chunks[k].size);
        part.index_at.assign(n_streams, 0);
        std::uint64_t index_at = part.start + 8 + 4 + (first ? 8 + hdrl : 0) + 8 + part.movi;
        for (std::size_t s = 0; s < n_streams; ++s) {
          if (part.counts[s] == 0) continue;
          part.index_at[s] = index_at;
          const std::uint64_t index_bytes = 8 + kStdIndexHeader + std::uint64_t{kStdIndexEntry} * part.counts[s];
          part.movi += index_bytes;
          index_at += index_bytes;
        }
        at = part.start + 8 + 4 + (first ? 8 + hdrl : 0) + 8 + part.movi;
        if (first) at += 8 + std::uint64_t{kIndexEntrySize} * (part.last - part.first);
        parts.push_back(std::move(part));
      }
      if (parts.size() <= capacity) break;
      capacity = static_cast<std::uint32_t>(parts.size());
    }
  }
  const bool odml = capacity > 0;
  const auto riff_size = [&](const Part& part, bool first) {
    std::uint64_t size = 4 + 8 + part.movi;
    if (first) size += 8 + hdrl + 8 + std::uint64_t{kIndexEntrySize} * (part.last - part.first);
    return size;
  };
  if (!odml && riff_size(parts[0], true) > 0xFFFFFFF0u) throw MovieError(kErrorWrite, "The movie is too large for an AVI file.");
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < parts.size(); ++k) total += 8 + riff_size(parts[k], k == 0);
  // Frames (and samples) of each stream in the first part, for the main
  // header and for old readers.
  std::uint32_t first_part_frames = video ? video->info.length : 0;
  if (odml && video_number >= 0) first_part_frames = parts[0].counts[static_cast<std::size_t>(video_number)];

  sink.Expect(total);
  Emitter e(sink);
  e.U32(Tag("RIFF"));
  e.U32(static_cast<std::uint32_t>(riff_size(parts[0], true)));
  e.U32(Tag("AVI "));
  e.U32(Tag("LIST"));
  e.U32(static_cast<std::uint32_t>(hdrl));
  e.U32(Tag("hdrl"));
  e.U32(Tag("avih"));
  e.U32(kMainHeaderSize);
  e.U32(video ? ClampedCast<std::uint32_t>(1e6 * video->info.scale / video->info.rate + 0.5) : 0);
  e.U32(0);
  e.U32(0);
  e.U32(kHasIndex | kIsInterleaved);
  e.U32(first_part_frames);
  e.U32(0);
  e.U32(static_cast<std::uint32_t>(n_streams));
  e.U32(largest);
  e.U32(video ? static_cast<std::uint32_t>(video->info.frame.right - video->info.frame.left) : 0);
  e.U32(video ? static_cast<std::uint32_t>(video->info.frame.bottom - video->info.frame.top) : 0);
  for (int i = 0; i < 4; ++i) e.U32(0);
  for (std::size_t number = 0; number < n_streams; ++number) {
    const StoreStream& s = store.Stream(streams[number]);
    const AviStreamInfo& i = s.info;
    std::uint64_t strl = 4 + 8 + kStreamHeaderSize + 8 + Padded(s.format->size());
    if (!i.name.empty()) strl += 8 + Padded(i.name.size() + 1);
    if (odml) strl += 8 + kSuperIndexHeader + std::uint64_t{kSuperIndexEntry} * capacity;
    e.U32(Tag("LIST"));
    e.U32(static_cast<std::uint32_t>(strl));
    e.U32(Tag("strl"));
    e.U32(Tag("strh"));
    e.U32(kStreamHeaderSize);
    e.U32(i.type);
    e.U32(i.handler);
    e.U32(i.flags);
    e.U16(i.priority);
    e.U16(i.language);
    e.U32(i.initial_frames);
    e.U32(i.scale);
    e.U32(i.rate);
    e.U32(i.start);
    e.U32(i.length);
    e.U32(i.suggested_buffer_size);
    e.U32(static_cast<std::uint32_t>(i.quality));
    e.U32(i.sample_size);
    e.U16(static_cast<std::uint16_t>(i.frame.left));
    e.U16(static_cast<std::uint16_t>(i.frame.top));
    e.U16(static_cast<std::uint16_t>(i.frame.right));
    e.U16(static_cast<std::uint16_t>(i.frame.bottom));
    e.U32(Tag("strf"));
    e.U32(static_cast<std::uint32_t>(s.format->size()));
    e.Bytes(s.format->data(), s.format->size());
    if (!i.name.empty()) {
      e.U32(Tag("strn"));
      e.U32(static_cast<std::uint32_t>(i.name.size() + 1));
      e.Bytes(i.name.c_str(), i.name.size() + 1);
    }
    if (odml) {
      // The super index: one entry per part the stream has chunks in, the
      // rest of its room left empty.
      e.U32(Tag("indx"));
      e.U32(kSuperIndexHeader + kSuperIndexEntry * capacity);
      e.U16(4);  // longs per entry
      e.U16(0);  // sub-type 0, type 0: an index of indexes
      std::uint32_t used = 0;
      for (const Part& part : parts) used += part.counts[number] > 0 ? 1 : 0;
      e.U32(used);
      e.U32(ChunkId(static_cast<int>(number), i.type));
      for (int k = 0; k < 3; ++k) e.U32(0);
      for (const Part& part : parts) {
        if (part.counts[number] == 0) continue;
        std::uint32_t duration = 0;
        for (std::size_t c = part.first; c < part.last; ++c) {
          if (owner[c] == static_cast<int>(number)) duration += Duration(chunks[c], s);
        }
        const std::uint64_t at = part.index_at[number];
        e.U32(static_cast<std::uint32_t>(at));
        e.U32(static_cast<std::uint32_t>(at >> 32));
        e.U32(8 + kStdIndexHeader + kStdIndexEntry * part.counts[number]);
        e.U32(duration);
      }
      e.Zeros(std::size_t{kSuperIndexEntry} * (capacity - used));
    }
  }
  if (odml) {
    e.U32(Tag("LIST"));
    e.U32(4 + 8 + kExtendedHeader);
    e.U32(Tag("odml"));
    e.U32(Tag("dmlh"));
    e.U32(kExtendedHeader);
    e.U32(video ? video->info.length : 0);
    e.Zeros(kExtendedHeader - 4);
  }
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const Part& part = parts[k];
    if (k > 0) {
      e.U32(Tag("RIFF"));
      e.U32(static_cast<std::uint32_t>(riff_size(part, false)));
      e.U32(Tag("AVIX"));
    }
    e.U32(Tag("LIST"));
    e.U32(static_cast<std::uint32_t>(part.movi));
    e.U32(Tag("movi"));
    // The 'movi' tag's offset: the base of the part's standard indexes.
    const std::uint64_t base = part.start + 8 + 4 + (k == 0 ? 8 + hdrl : 0) + 8;
    for (std::size_t c = part.first; c < part.last; ++c) {
      const Chunk& chunk = chunks[c];
      e.U32(chunk.id);
      e.U32(chunk.size);
      if (chunk.piece && chunk.size > 0) {
        const SharedData bytes = chunk.piece->Load();
        e.Bytes(bytes.get() + chunk.skip, chunk.size);
      } else {
        // An empty sample of a fixed size is written as silence.
        e.Zeros(chunk.size);
      }
    }
    if (odml) {
      for (std::size_t number = 0; number < n_streams; ++number) {
        if (part.counts[number] == 0) continue;
        const StoreStream& s = store.Stream(streams[number]);
        e.U32(IndexChunkId(static_cast<int>(number)));
        e.U32(kStdIndexHeader + kStdIndexEntry * part.counts[number]);
        e.U16(2);  // longs per entry
        e.U16(0x0100);  // sub-type 0, type 1: an index of chunks
        e.U32(part.counts[number]);
        e.U32(ChunkId(static_cast<int>(number), s.info.type));
        e.U32(static_cast<std::uint32_t>(base));
        e.U32(static_cast<std::uint32_t>(base >> 32));
        e.U32(0);
        std::uint64_t offset = 4;  // from the 'movi' tag
        for (std::size_t c = part.first; c < part.last; ++c) {
          if (owner[c] == static_cast<int>(number)) {
            e.U32(static_cast<std::uint32_t>(offset + 8));  // the chunk's data
            e.U32(chunks[c].size | (chunks[c].key ? 0 : kNotKey));
          }
          offset += 8 + Padded(chunks[c].size);
        }
      }
    }
    if (k == 0) {
      e.U32(Tag("idx1"));
      e.U32(static_cast<std::uint32_t>(std::uint64_t{kIndexEntrySize} * (part.last - part.first)));
      std::uint32_t offset = 4;  // from the 'movi' tag
      for (std::size_t c = part.first; c < part.last; ++c) {
        e.U32(chunks[c].id);
        e.U32(chunks[c].key ? kKeyFrame : 0);
        e.U32(offset);
        e.U32(chunks[c].size);
        offset += 8 + Padded(chunks[c].size);
      }
    }
  }
}

Bytes WriteAviBytes(const MovieStore& store, std::span<const int> streams) {
  Bytes out;
  VectorSink sink(out);
  WriteAvi(store, streams, sink);
  return out;
}

void WriteAviFile(const MovieStore& store, std::span<const int> streams, const std::string& path) {
  std::optional<FileSave> save;
  try {
    save.emplace(path);
  } catch (const SaveError& error) {
    throw MovieError(kErrorWrite, "The movie file " + path + " cannot be created: " + std::strerror(error.Errno()) + ".");
  }
  try {
    FileSink sink(save->Descriptor(), path);
    WriteAvi(store, streams, sink);
    sink.Flush();
    save->Commit();
  } catch (const SaveError& error) {
    throw MovieError(kErrorWrite, "The movie file " + path + " cannot be written: " + std::strerror(error.Errno()) + ".");
  }
}

}  // namespace mosaro::movie
