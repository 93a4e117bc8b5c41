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

void WriteAvi(const MovieStore& store, std::span<const int> streams, ByteSink& sink) {
  if (streams.size() > 100) throw MovieError(kErrorUnsupported, "An AVI file holds at most 100 streams.");
  // Chunks of every stream, then merged by time (ties keep stream order).
  std::vector<std::vector<Chunk>> per_stream(streams.size());
  std::vector<std::vector<double>> per_times(streams.size());
  for (std::size_t i = 0; i < streams.size(); ++i) {
    StreamChunks(store.Stream(streams[i]), static_cast<int>(i), per_stream[i], per_times[i]);
  }
  std::vector<Chunk> chunks;
  std::vector<std::size_t> next(streams.size(), 0);
  while (true) {
    std::size_t best = streams.size();
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (next[i] < per_stream[i].size() && (best == streams.size() || per_times[i][next[i]] < per_times[best][next[best]])) {
        best = i;
      }
    }
    if (best == streams.size()) break;
    chunks.push_back(per_stream[best][next[best]++]);
  }

  // Sizes first: RIFF sizes come before what they measure.
  std::uint64_t hdrl = 4 + 8 + kMainHeaderSize;
  for (int index : streams) {
    const StoreStream& s = store.Stream(index);
    hdrl += 8 + 4 + 8 + kStreamHeaderSize + 8 + Padded(s.format->size());
    if (!s.info.name.empty()) hdrl += 8 + Padded(s.info.name.size() + 1);
  }
  std::uint64_t movi = 4;
  for (const Chunk& c : chunks) movi += 8 + Padded(c.size);
  const std::uint64_t idx1 = static_cast<std::uint64_t>(chunks.size()) * kIndexEntrySize;
  const std::uint64_t riff = 4 + 8 + hdrl + 8 + movi + 8 + idx1;
  if (riff > 0xFFFFFFF0u) throw MovieError(kErrorWrite, "The movie is too large for an AVI file.");

  const StoreStream* video = nullptr;
  std::uint32_t largest = 0;
  for (int index : streams) {
    const StoreStream& s = store.Stream(index);
    if (!video && s.info.type == kStreamTypeVideo) video = &s;
    largest = std::max(largest, s.info.suggested_buffer_size);
  }

  sink.Expect(8 + riff);
  Emitter e(sink);
  e.U32(Tag("RIFF"));
  e.U32(static_cast<std::uint32_t>(riff));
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
  e.U32(video ? video->info.length : 0);
  e.U32(0);
  e.U32(static_cast<std::uint32_t>(streams.size()));
  e.U32(largest);
  e.U32(video ? static_cast<std::uint32_t>(video->info.frame.right - video->info.frame.left) : 0);
  e.U32(video ? static_cast<std::uint32_t>(video->info.frame.bottom - video->info.frame.top) : 0);
  for (int i = 0; i < 4; ++i) e.U32(0);
  for (int index : streams) {
    const StoreStream& s = store.Stream(index);
    const AviStreamInfo& i = s.info;
    std::uint64_t strl = 4 + 8 + kStreamHeaderSize + 8 + Padded(s.format->size());
    if (!i.name.empty()) strl += 8 + Padded(i.name.size() + 1);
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
  }
  e.U32(Tag("LIST"));
  e.U32(static_cast<std::uint32_t>(movi));
  e.U32(Tag("movi"));
  for (const Chunk& c : chunks) {
    e.U32(c.id);
    e.U32(c.size);
    if (c.piece && c.size > 0) {
      const SharedData bytes = c.piece->Load();
      e.Bytes(bytes.get() + c.skip, c.size);
    } else {
      // An empty sample of a fixed size is written as silence.
      e.Zeros(c.size);
    }
  }
  e.U32(Tag("idx1"));
  e.U32(static_cast<std::uint32_t>(idx1));
  std::uint32_t offset = 4;  // from the 'movi' tag
  for (const Chunk& c : chunks) {
    e.U32(c.id);
    e.U32(c.key ? kKeyFrame : 0);
    e.U32(offset);
    e.U32(c.size);
    offset += 8 + Padded(c.size);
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
