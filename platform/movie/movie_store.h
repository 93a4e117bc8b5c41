#pragma once
// The editable multi-stream movie: streams (video, audio, text) with their
// information and format, samples addressed by position, insert, overwrite
// and delete of sample spans, nested edit sessions that commit numbered
// versions, and the undo levels that put the movie back as it was before a
// committed session.
//
// Samples are shared immutable buffers: copying the state for a session or a
// level copies piece lists, never pixels, so an edit that changes one frame of
// a long movie adds one frame's bytes. A movie file's uncompressed frames are
// one shared table of offsets (FileFrames) until their stream is changed. A
// video stream never holds an empty sample after a non-empty one: an empty
// sample handed in (the "repeat the previous frame" sample of AVI files)
// becomes a second reference to the previous frame's buffer.
//
// A sample's bytes are in memory (a shared buffer) or in a source read on
// demand (the movie file, the spill file; sample_source.h): those are read
// through the frame cache when they are asked for, so a movie larger than
// memory opens and steps in bounded memory. Edited frames and undo levels
// beyond the history memory limit (SetHistoryMemoryLimit) are moved to the
// spill file when a session is committed, and while a session writes, each
// time it has added a share of the limit; they count as the levels' disk
// size instead of their memory size.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/interfaces/avi_stream.h"
#include "platform/movie/dib_format.h"
#include "platform/movie/sample_source.h"

namespace mosaro::movie {

using SharedBytes = std::shared_ptr<const Bytes>;

// Tells samples apart: equal for two pieces that hold the same bytes.
struct SampleKey {
  const void* base = nullptr;
  std::uint64_t offset = 0;
  bool operator==(const SampleKey&) const = default;
};

// `count` samples stored in bytes [offset, offset + size) of one shared
// buffer (data), or of a source read on demand (source; data is then null).
// Video and text samples are one piece each; fixed-size samples (audio
// blocks) are kept in runs. A piece with neither is an empty sample.
struct Piece {
  SharedData data;
  std::size_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t count = 1;
  std::shared_ptr<const SampleSource> source;

  bool Empty() const { return !data && !source; }
  SampleKey Key() const { return {data ? static_cast<const void*>(data.get()) : source.get(), offset}; }
  // The piece's bytes from its first one (read through the frame cache for a
  // source); null for an empty sample. MovieError when they cannot be read.
  SharedData Load() const;
};

// The bytes of one sample, kept alive while this is held.
class SampleBytes {
 public:
  SampleBytes() = default;
  SampleBytes(SharedData hold, const std::uint8_t* start, std::size_t size)
      : hold_(std::move(hold)), bytes_(start, size) {}
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  auto begin() const { return bytes_.begin(); }
  auto end() const { return bytes_.end(); }
  std::span<const std::uint8_t> Span() const { return bytes_; }
  // What keeps the bytes alive.
  const SharedData& Holder() const { return hold_; }

 private:
  SharedData hold_;
  std::span<const std::uint8_t> bytes_;
};

// Undo levels and edited frames beyond this many bytes of memory per store
// go to the spill file when a session is committed; 0 (the start) spills
// nothing.
void SetHistoryMemoryLimit(std::int64_t bytes);
std::int64_t HistoryMemoryLimit();

// A piece holding a whole buffer as one sample.
Piece WholePiece(SharedBytes data);
// The pieces of samples [start, start + count) of a piece list (clipped).
std::vector<Piece> SliceSamples(const std::vector<Piece>& pieces, std::uint32_t sample_size, std::uint32_t start,
                                std::uint32_t count);

// The frames of an uncompressed video stream of a file read on demand, as
// the file gives them: one offset per frame, every frame the same size (or,
// where each frame lies the same number of bytes after the one before, the
// first offset and that step). A long movie opens with only this table;
// pieces are made from it when they are asked for (the whole list once,
// shared by every copy of the stream).
class FileFrames {
 public:
  // The offset of a leading empty frame (no frame before it to repeat).
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  FileFrames(std::shared_ptr<const SampleSource> source, std::uint32_t size, std::vector<std::uint64_t> offsets)
      : source_(std::move(source)), size_(size), count_(offsets.size()), offsets_(std::move(offsets)) {}
  // count frames, the first at offset first, each step bytes after the one before.
  FileFrames(std::shared_ptr<const SampleSource> source, std::uint32_t size, std::uint64_t first, std::uint64_t step,
             std::size_t count)
      : source_(std::move(source)), size_(size), count_(count), first_(first), step_(step) {}
  std::size_t Count() const { return count_; }
  std::uint32_t Size() const { return size_; }
  Piece At(std::size_t frame) const;
  // Every frame as a piece, made on the first call.
  const std::vector<Piece>& Pieces() const;

 private:
  std::shared_ptr<const SampleSource> source_;
  std::uint32_t size_;
  std::size_t count_;
  std::uint64_t first_ = 0, step_ = 0;  // when offsets_ is empty
  std::vector<std::uint64_t> offsets_;
  mutable std::once_flag made_;
  mutable std::vector<Piece> pieces_;
};

class StoreStream {
 public:
  // Stable while the stream exists, through sessions and reverts.
  std::uint32_t id = 0;
  // info.length is kept equal to the number of samples.
  AviStreamInfo info;
  SharedBytes format;

  // One piece per video or text sample; runs for fixed-size samples.
  Piece PieceAt(std::size_t i) const { return frames_ ? frames_->At(i) : pieces_[i]; }
  const std::vector<Piece>& Pieces() const { return frames_ ? frames_->Pieces() : pieces_; }
  // The pieces of samples [start, start + count) (clipped).
  std::vector<Piece> Slice(std::uint32_t start, std::uint32_t count) const;
 private:
  friend class MovieStore;
  // The pieces to change: a frame table becomes a list of the stream's own.
  std::vector<Piece>& EditPieces();

  std::vector<Piece> pieces_;
  // When set, the samples are the table's and pieces_ is empty.
  std::shared_ptr<const FileFrames> frames_;
};

class MovieStore {
 public:
  int StreamCount() const { return static_cast<int>(streams_.size()); }
  const StoreStream& Stream(int index) const { return streams_.at(static_cast<std::size_t>(index)); }
  // The index of the stream with that id, -1 when it is gone.
  int IndexOf(std::uint32_t id) const;
  // Appends an empty stream; returns its id.
  std::uint32_t AddStream(const AviStreamInfo& info, Bytes format);
  void RemoveStream(int index);
  // Replaces the information but keeps the length.
  void SetInfo(int index, const AviStreamInfo& info);
  void SetFormat(int index, Bytes format);

  std::uint32_t SampleCount(int index) const { return Stream(index).info.length; }
  // The bytes of one sample (a leading empty video sample, or a position past
  // the end, gives no bytes). Read on demand for a sample of a source;
  // MovieError when it cannot be read.
  SampleBytes Sample(int index, std::uint32_t position) const;
  // Which bytes a video sample holds (null for an empty one): equal for two
  // frames that share one buffer. An identity, not an address to read.
  const void* SampleAddress(int index, std::uint32_t position) const;
  // The pieces of [start, start + count), clipped to the stream.
  std::vector<Piece> CopySamples(int index, std::uint32_t start, std::uint32_t count) const;
  // Gives an empty video stream the frames of a file's table.
  void SetFileFrames(int index, std::shared_ptr<const FileFrames> frames);
  // Inserts the pieces before position (a position past the end pads the
  // stream with empty samples, or zero bytes for fixed-size samples).
  void Insert(int index, std::uint32_t position, std::vector<Piece> pieces);
  // Overwrites as many samples from position as the pieces hold, lengthening
  // the stream when they reach past its end.
  void Overwrite(int index, std::uint32_t position, std::vector<Piece> pieces);
  void Delete(int index, std::uint32_t start, std::uint32_t count);

  // Sessions nest; the outermost end commits a version and keeps the state
  // before the session as the newest undo level; abort closes every level and
  // puts that state back. Changes outside a session are kept without a level.
  int EditDepth() const { return depth_; }
  void BeginEdit();
  void EndEdit();
  void AbortEdit();
  // Committed sessions so far, less those undone.
  std::int32_t Version() const { return version_; }
  std::int32_t HistoryLevels() const { return static_cast<std::int32_t>(levels_.size()); }
  // Undoes the newest `levels` sessions (at most the levels kept); an open
  // session is aborted first.
  void Undo(std::int32_t levels);
  // Keeps only the newest `levels` undo levels.
  void KeepHistoryLevels(std::int32_t levels);
  // Bytes that undo level `level` (1 = newest) alone keeps alive, in memory
  // and in the spill file; 0: all levels. Every change that can alter what a
  // level kept before keeps (a change of the state outside a session,
  // dropping levels, spilling) is noted with NoteUndoSizesChanged
  // (core/undo_sizes.h); committing a level or undoing one changes no other
  // level's size, so a history that measures the step of that level needs no
  // walk of the others.
  std::int64_t LevelMemorySize(std::int32_t level) const;
  std::int64_t LevelDiskSize(std::int32_t level) const;
  // Memory bytes of the samples the store holds in memory, in every state
  // (the movie and its undo levels), each buffer once.
  std::int64_t MemoryBytes() const;
  // Moves samples held in memory to the spill file, the oldest undo level's
  // first and the movie's own last, until MemoryBytes() is at most limit.
  // A spill file that cannot be written leaves the rest in memory. Answers
  // the bytes moved.
  std::int64_t SpillBeyond(std::int64_t limit);
  // Grows with every change, undo included.
  std::uint64_t ChangeCount() const { return changes_; }

 private:
  using State = std::vector<StoreStream>;
  StoreStream& Mutable(int index);
  // Counts a change of the state: the change count grows, and the sizes of
  // the undo levels (the newest one is measured against the state) may differ.
  void Changed();
  void Touched(StoreStream& s, std::span<const Piece> added);
  std::int64_t LevelSize(std::int32_t level, bool disk) const;
  // Within a session, spills once the samples written into memory since the
  // last look pass a share of the limit: an edit of every frame of a long
  // movie holds at most about the limit, not the whole movie.
  void SpillWhileWriting(std::span<const Piece> added);

  State streams_;
  std::uint32_t next_id_ = 1;
  int depth_ = 0;
  State session_start_;
  std::vector<State> levels_;
  // What LevelSize found for each level (-1: not measured yet), one per
  // level. A level is measured against the level after it, the newest
  // against the state (outside a session; against the state the session
  // started from inside one): neither changes until samples spill, that
  // level is undone or, for the newest, the state changes outside a session.
  struct KeptBytes {
    std::int64_t memory = -1;
    std::int64_t disk = -1;
  };
  mutable std::vector<KeptBytes> kept_bytes_;
  // Whether the size of all levels together was asked for: it changes with
  // every level committed or undone, which is then noted as well.
  mutable bool summed_ = false;
  std::int32_t version_ = 0;
  std::uint64_t changes_ = 0;
  // Bytes of samples in memory written in the open session since the last
  // spill (a sample written twice counts twice).
  std::int64_t written_since_spill_ = 0;
};

}  // namespace mosaro::movie
