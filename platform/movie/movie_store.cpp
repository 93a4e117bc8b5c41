#include "platform/movie/movie_store.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "core/undo_sizes.h"
#include "platform/movie/frame_cache.h"
#include "platform/movie/movie_error.h"

namespace mosaro::movie {

namespace {

std::atomic<std::int64_t> g_history_memory_limit{0};

struct KeyHash {
  std::size_t operator()(const SampleKey& k) const {
    return std::hash<const void*>()(k.base) ^ static_cast<std::size_t>(k.offset * 0x9E3779B97F4A7C15ull);
  }
};

std::uint32_t SamplesIn(const std::vector<Piece>& pieces) {
  std::uint64_t n = 0;
  for (const Piece& p : pieces) n += p.count;
  if (n > 0x7FFFFFFF) throw MovieError(kErrorBadRange, "A stream cannot hold that many samples.");
  return static_cast<std::uint32_t>(n);
}

// The two halves of a run of fixed-size samples cut after `first` samples.
std::pair<Piece, Piece> Cut(const Piece& p, std::uint32_t first, std::uint32_t sample_size) {
  Piece a = p, b = p;
  a.count = first;
  a.size = first * sample_size;
  b.count = p.count - first;
  b.offset = p.offset + a.size;
  b.size = p.size - a.size;
  return {a, b};
}

// Makes sure a piece starts at sample `position` (at most the sample count)
// and returns its index.
std::size_t SplitAt(std::vector<Piece>& pieces, std::uint32_t sample_size, std::uint32_t position) {
  if (sample_size == 0) return position;
  std::uint32_t at = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (at == position) return i;
    if (position < at + pieces[i].count) {
      auto [a, b] = Cut(pieces[i], position - at, sample_size);
      pieces[i] = a;
      pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1, b);
      return i + 1;
    }
    at += pieces[i].count;
  }
  return pieces.size();
}

bool IsVideo(const StoreStream& s) { return s.info.type == kStreamTypeVideo; }

// Empty video samples become references to the frame before them.
void FillRepeats(const StoreStream& s, std::vector<Piece>& pieces, std::size_t first, std::size_t end) {
  if (!IsVideo(s)) return;
  for (std::size_t i = first; i < end && i < pieces.size(); ++i) {
    if (pieces[i].Empty() && i > 0) pieces[i] = pieces[i - 1];
  }
}

}  // namespace

std::vector<Piece> SliceSamples(const std::vector<Piece>& pieces, std::uint32_t sample_size, std::uint32_t start,
                                std::uint32_t count) {
  // Only the pieces of the slice are copied: a slice of a long stream costs
  // what the slice holds (a video piece is one sample).
  if (sample_size == 0) {
    if (start >= pieces.size()) return {};
    const std::size_t end = start + std::min<std::size_t>(count, pieces.size() - start);
    return {pieces.begin() + start, pieces.begin() + static_cast<std::ptrdiff_t>(end)};
  }
  const std::uint32_t total = SamplesIn(pieces);
  if (start >= total) return {};
  const std::uint32_t end = start + std::min(count, total - start);
  std::vector<Piece> slice;
  std::uint32_t at = 0;
  for (const Piece& p : pieces) {
    if (at >= end) break;
    const std::uint32_t from = std::max(at, start);
    const std::uint32_t to = std::min(at + p.count, end);
    if (from < to) {
      Piece part = p;
      part.offset = p.offset + static_cast<std::size_t>(from - at) * sample_size;
      part.count = to - from;
      part.size = part.count * sample_size;
      slice.push_back(std::move(part));
    }
    at += p.count;
  }
  return slice;
}

void SetHistoryMemoryLimit(std::int64_t bytes) { g_history_memory_limit = std::max<std::int64_t>(bytes, 0); }
std::int64_t HistoryMemoryLimit() { return g_history_memory_limit; }

SharedData Piece::Load() const {
  if (data) return SharedData(data, data.get() + offset);
  if (source) return LoadSample(*source, offset, size);
  return nullptr;
}

Piece FileFrames::At(std::size_t frame) const {
  Piece p;
  const std::uint64_t offset = offsets_.empty() ? first_ + frame * step_ : offsets_[frame];
  if (offset == kEmpty) return p;
  p.offset = static_cast<std::size_t>(offset);
  p.size = size_;
  p.source = source_;
  return p;
}

const std::vector<Piece>& FileFrames::Pieces() const {
  std::call_once(made_, [&] {
    pieces_.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) pieces_.push_back(At(i));
  });
  return pieces_;
}

std::vector<Piece> StoreStream::Slice(std::uint32_t start, std::uint32_t count) const {
  if (!frames_) return SliceSamples(pieces_, info.sample_size, start, count);
  std::vector<Piece> slice;
  for (std::size_t i = start; i < frames_->Count() && i - start < count; ++i) slice.push_back(frames_->At(i));
  return slice;
}

std::vector<Piece>& StoreStream::EditPieces() {
  if (frames_) {
    pieces_ = frames_->Pieces();
    frames_.reset();
  }
  return pieces_;
}

Piece WholePiece(SharedBytes bytes) {
  Piece p;
  if (!bytes) return p;
  p.size = static_cast<std::uint32_t>(bytes->size());
  const std::uint8_t* start = bytes->data();
  p.data = SharedData(std::move(bytes), start);
  return p;
}

int MovieStore::IndexOf(std::uint32_t id) const {
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (streams_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

std::uint32_t MovieStore::AddStream(const AviStreamInfo& info, Bytes format) {
  if (info.rate == 0 || info.scale == 0) throw MovieError(kErrorBadRange, "A stream needs a rate and a scale.");
  StoreStream s;
  s.id = next_id_++;
  s.info = info;
  s.info.length = 0;
  s.format = std::make_shared<const Bytes>(std::move(format));
  streams_.push_back(std::move(s));
  Changed();
  return streams_.back().id;
}

void MovieStore::RemoveStream(int index) {
  Mutable(index);
  streams_.erase(streams_.begin() + index);
  Changed();
}

void MovieStore::SetInfo(int index, const AviStreamInfo& info) {
  if (info.rate == 0 || info.scale == 0) throw MovieError(kErrorBadRange, "A stream needs a rate and a scale.");
  StoreStream& s = Mutable(index);
  const std::uint32_t length = s.info.length;
  s.info = info;
  s.info.length = length;
  Changed();
}

void MovieStore::SetFormat(int index, Bytes format) {
  Mutable(index).format = std::make_shared<const Bytes>(std::move(format));
  Changed();
}

SampleBytes MovieStore::Sample(int index, std::uint32_t position) const {
  const StoreStream& s = Stream(index);
  if (position >= s.info.length) return {};
  const std::uint32_t ss = s.info.sample_size;
  if (ss == 0) {
    const Piece p = s.PieceAt(position);
    if (p.Empty()) return {};
    SharedData bytes = p.Load();
    const std::uint8_t* start = bytes.get();
    return {std::move(bytes), start, p.size};
  }
  std::uint32_t at = 0;
  for (const Piece& p : s.Pieces()) {
    if (position < at + p.count) {
      if (p.Empty()) return {};
      SharedData bytes = p.Load();
      const std::uint8_t* start = bytes.get() + static_cast<std::size_t>(position - at) * ss;
      return {std::move(bytes), start, ss};
    }
    at += p.count;
  }
  return {};
}

const void* MovieStore::SampleAddress(int index, std::uint32_t position) const {
  const StoreStream& s = Stream(index);
  if (position >= s.info.length || s.info.sample_size != 0) return nullptr;
  const Piece p = s.PieceAt(position);
  if (p.Empty()) return nullptr;
  if (p.data) return p.data.get() + p.offset;
  // Samples of a source: one identity per source and offset, never read.
  return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p.source.get()) ^ (p.offset << 1 | 1));
}

std::vector<Piece> MovieStore::CopySamples(int index, std::uint32_t start, std::uint32_t count) const {
  return Stream(index).Slice(start, count);
}

void MovieStore::SetFileFrames(int index, std::shared_ptr<const FileFrames> frames) {
  StoreStream& s = Mutable(index);
  if (!IsVideo(s) || s.info.sample_size != 0 || s.info.length != 0) {
    throw MovieError(kErrorBadRange, "A frame table goes into an empty video stream only.");
  }
  if (frames->Count() > 0x7FFFFFFF) throw MovieError(kErrorBadRange, "A stream cannot hold that many samples.");
  s.info.length = static_cast<std::uint32_t>(frames->Count());
  s.info.suggested_buffer_size = std::max(s.info.suggested_buffer_size, frames->Size());
  s.pieces_.clear();
  s.frames_ = std::move(frames);
  Changed();
}

void MovieStore::Insert(int index, std::uint32_t position, std::vector<Piece> pieces) {
  StoreStream& s = Mutable(index);
  std::vector<Piece>& list = s.EditPieces();
  const std::uint32_t ss = s.info.sample_size;
  const std::uint64_t added = SamplesIn(pieces);
  const std::uint64_t pad = position > s.info.length ? position - s.info.length : 0;
  if (s.info.length + pad + added > 0x7FFFFFFF) throw MovieError(kErrorBadRange, "The movie would be too long.");
  if (pad > 0) {
    if (ss == 0) {
      list.resize(list.size() + pad);
    } else {
      Piece silence = WholePiece(std::make_shared<const Bytes>(static_cast<std::size_t>(pad * ss), 0));
      silence.count = static_cast<std::uint32_t>(pad);
      list.push_back(std::move(silence));
    }
    FillRepeats(s, list, list.size() - pad, list.size());
    s.info.length += static_cast<std::uint32_t>(pad);
  }
  const std::size_t at = SplitAt(list, ss, position);
  const std::size_t inserted = pieces.size();
  if (list.empty()) {
    list = std::move(pieces);
  } else {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(pieces.begin()),
                std::make_move_iterator(pieces.end()));
  }
  s.info.length += static_cast<std::uint32_t>(added);
  FillRepeats(s, list, at, at + inserted);
  Touched(s, {list.data() + at, inserted});
  SpillWhileWriting({list.data() + at, inserted});
}

void MovieStore::Overwrite(int index, std::uint32_t position, std::vector<Piece> pieces) {
  const std::uint32_t length = SampleCount(index);
  const std::uint32_t n = SamplesIn(pieces);
  if (position < length) Delete(index, position, std::min(n, length - position));
  Insert(index, position, std::move(pieces));
}

void MovieStore::Delete(int index, std::uint32_t start, std::uint32_t count) {
  StoreStream& s = Mutable(index);
  if (start >= s.info.length || count == 0) return;
  count = std::min(count, s.info.length - start);
  const std::uint32_t ss = s.info.sample_size;
  std::vector<Piece>& list = s.EditPieces();
  const std::size_t a = SplitAt(list, ss, start);
  const std::size_t b = SplitAt(list, ss, start + count);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(a), list.begin() + static_cast<std::ptrdiff_t>(b));
  s.info.length -= count;
  Touched(s, {});
}

void MovieStore::BeginEdit() {
  if (depth_++ == 0) {
    session_start_ = streams_;
    written_since_spill_ = 0;
  }
}

void MovieStore::SpillWhileWriting(std::span<const Piece> added) {
  if (depth_ == 0) return;
  const std::int64_t limit = HistoryMemoryLimit();
  if (limit <= 0) return;
  for (const Piece& p : added) {
    if (p.data) written_since_spill_ += p.size;
  }
  // A share small beside the limit, so that what is held stays near it, and
  // large beside a frame, so that the store is measured once in many writes.
  constexpr std::int64_t kMostBetweenLooks = std::int64_t{32} << 20;
  if (written_since_spill_ < std::min(std::max<std::int64_t>(limit / 8, 1), kMostBetweenLooks)) return;
  written_since_spill_ = 0;
  SpillBeyond(limit);
}

void MovieStore::EndEdit() {
  if (depth_ == 0) return;
  if (--depth_ == 0) {
    levels_.push_back(std::move(session_start_));
    kept_bytes_.emplace_back();
    session_start_.clear();
    ++version_;
    // The levels kept before are measured against the new one, which is the
    // state they were measured against while the session ran: what they keep
    // is unchanged, and the new level is measured by whoever recorded it.
    // Only the size of all levels together moved.
    if (summed_) NoteUndoSizesChanged();
    if (const std::int64_t limit = HistoryMemoryLimit(); limit > 0) SpillBeyond(limit);
  }
}

void MovieStore::AbortEdit() {
  if (depth_ == 0) return;
  depth_ = 0;
  // The state the levels were measured against while the session ran.
  streams_ = std::move(session_start_);
  session_start_.clear();
  ++changes_;
}

void MovieStore::Undo(std::int32_t levels) {
  AbortEdit();
  // Undoing past the newest level takes levels whose items may be held by
  // other steps than the one undoing.
  if ((levels > 1 && levels_.size() > 1) || (summed_ && !levels_.empty())) NoteUndoSizesChanged();
  for (std::int32_t i = 0; i < levels && !levels_.empty(); ++i) {
    streams_ = std::move(levels_.back());
    levels_.pop_back();
    kept_bytes_.pop_back();
    // The level below is the newest now: measured against the state, which
    // is the level it was measured against, so what it keeps is unchanged.
    if (!kept_bytes_.empty()) kept_bytes_.back() = {};
    --version_;
    ++changes_;
  }
}

void MovieStore::KeepHistoryLevels(std::int32_t levels) {
  const std::size_t keep = static_cast<std::size_t>(std::max(levels, 0));
  if (levels_.size() <= keep) return;
  levels_.erase(levels_.begin(), levels_.end() - static_cast<std::ptrdiff_t>(keep));
  kept_bytes_.erase(kept_bytes_.begin(), kept_bytes_.end() - static_cast<std::ptrdiff_t>(keep));
  NoteUndoSizesChanged();
}

std::int64_t MovieStore::LevelMemorySize(std::int32_t level) const { return LevelSize(level, false); }

std::int64_t MovieStore::LevelDiskSize(std::int32_t level) const { return LevelSize(level, true); }

std::int64_t MovieStore::LevelSize(std::int32_t level, bool disk) const {
  const auto n = static_cast<std::int32_t>(levels_.size());
  if (level == 0) {
    summed_ = true;
    std::int64_t total = 0;
    for (std::int32_t i = 1; i <= n; ++i) total += LevelSize(i, disk);
    return total;
  }
  if (level < 0 || level > n) return 0;
  const auto index = static_cast<std::size_t>(n - level);
  KeptBytes& known = kept_bytes_[index];
  if (known.memory >= 0) return disk ? known.disk : known.memory;
  const State& kept = levels_[index];
  // While a session runs the newest level is measured against the state the
  // session started from: what the session changes is kept by that state
  // until the session ends, so the level's size does not move with each edit.
  const State& now = depth_ > 0 ? session_start_ : streams_;
  const State& newer = level == 1 ? now : levels_[static_cast<std::size_t>(n - level + 1)];
  const auto before = [](const SampleKey& a, const SampleKey& b) {
    return a.base != b.base ? std::less<const void*>()(a.base, b.base) : a.offset < b.offset;
  };
  struct Held {
    SampleKey key;
    std::int64_t size;
    bool disk;
  };
  // The samples of the level in memory or on disk (samples of the movie file
  // belong to neither size) that the newer state does not hold where the
  // level holds them: a step mostly changes a few samples, so the rest are
  // alive without a search.
  std::vector<Held> held;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // A file's frame table holds samples of the movie file only, which belong
    // to neither size and are never the same samples as those counted.
    const std::vector<Piece>* same = i < newer.size() && !newer[i].frames_ ? &newer[i].pieces_ : nullptr;
    const std::vector<Piece>& pieces = kept[i].pieces_;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const Piece& p = pieces[k];
      const bool in_memory = p.data != nullptr, on_disk = p.source && p.source->Spilled();
      if (!in_memory && !on_disk) continue;
      if (same && k < same->size() && (*same)[k].Key() == p.Key()) continue;
      held.push_back({p.Key(), p.size, on_disk});
    }
  }
  // Those the newer state holds elsewhere are alive too: looked for one by
  // one when they are few, else in the sorted keys of the newer state.
  const auto newer_holds = [&](const SampleKey& key) {
    for (const StoreStream& s : newer) {
      if (s.frames_) continue;
      for (const Piece& p : s.pieces_) {
        if (p.Key() == key) return true;
      }
    }
    return false;
  };
  constexpr std::size_t kFewHeld = 8;
  if (held.size() <= kFewHeld) {
    std::erase_if(held, [&](const Held& h) { return newer_holds(h.key); });
  } else {
    std::vector<SampleKey> alive;
    for (const StoreStream& s : newer) {
      if (s.frames_) continue;
      for (const Piece& p : s.pieces_) alive.push_back(p.Key());
    }
    std::sort(alive.begin(), alive.end(), before);
    std::erase_if(held, [&](const Held& h) { return std::binary_search(alive.begin(), alive.end(), h.key, before); });
  }
  std::sort(held.begin(), held.end(), [&](const Held& a, const Held& b) { return before(a.key, b.key); });
  known = {0, 0};
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (i > 0 && held[i].key == held[i - 1].key) continue;
    (held[i].disk ? known.disk : known.memory) += held[i].size;
  }
  return disk ? known.disk : known.memory;
}

std::int64_t MovieStore::MemoryBytes() const {
  std::unordered_set<SampleKey, KeyHash> counted;
  std::int64_t bytes = 0;
  const auto count = [&](const State& state) {
    for (const StoreStream& s : state) {
      for (const Piece& p : s.pieces_) {
        if (p.data && counted.insert(p.Key()).second) bytes += p.size;
      }
    }
  };
  for (const State& level : levels_) count(level);
  count(session_start_);
  count(streams_);
  return bytes;
}

std::int64_t MovieStore::SpillBeyond(std::int64_t limit) {
  std::int64_t memory = MemoryBytes();
  if (memory <= limit) return 0;
  // Every state that holds a spilled sample gets the same new piece, so the
  // buffer goes once the last of them has let it go.
  std::vector<State*> states;
  for (State& level : levels_) states.push_back(&level);
  states.push_back(&session_start_);
  states.push_back(&streams_);
  struct Moved {
    Piece piece;
    SharedData bytes;  // the buffer in memory, from the sample's first byte
  };
  std::unordered_map<SampleKey, Moved, KeyHash> moved;
  std::int64_t spilled = 0;
  try {
    for (State* state : states) {
      for (StoreStream& s : *state) {
        // Frames and text samples; runs of audio blocks stay in memory.
        if (s.info.sample_size != 0) continue;
        for (Piece& p : s.pieces_) {
          if (memory <= limit) break;
          if (!p.data || p.size == 0 || moved.count(p.Key())) continue;
          Piece out;
          out.size = p.size;
          out.count = p.count;
          out.source = std::make_shared<const SpilledSample>(std::span<const std::uint8_t>(p.data.get() + p.offset, p.size));
          moved.emplace(p.Key(), Moved{std::move(out), p.Load()});
          memory -= p.size;
          spilled += p.size;
        }
      }
    }
  } catch (const MovieError&) {
    // The disk refused: what could not be written stays in memory.
  }
  if (moved.empty()) return 0;
  // The moved samples count as disk bytes from now on.
  std::fill(kept_bytes_.begin(), kept_bytes_.end(), KeptBytes{});
  NoteUndoSizesChanged();
  for (State* state : states) {
    for (StoreStream& s : *state) {
      for (Piece& p : s.pieces_) {
        if (!p.data) continue;
        auto it = moved.find(p.Key());
        if (it != moved.end()) p = it->second.piece;
      }
    }
  }
  // The bytes stay at hand in the frame cache while it has room for them.
  for (auto& [key, m] : moved) CacheSample(*m.piece.source, 0, m.piece.size, std::move(m.bytes));
  return spilled;
}

StoreStream& MovieStore::Mutable(int index) {
  if (index < 0 || index >= StreamCount()) throw MovieError(kErrorNoStream, "The movie has no such stream.");
  return streams_[static_cast<std::size_t>(index)];
}

void MovieStore::Changed() {
  ++changes_;
  // Only the newest level is measured against the state, and only outside a
  // session (see LevelSize).
  if (depth_ == 0 && !levels_.empty()) {
    kept_bytes_.back() = {};
    NoteUndoSizesChanged();
  }
}

void MovieStore::Touched(StoreStream& s, std::span<const Piece> added) {
  // The suggested buffer only grows: a reader's buffer of that size always fits.
  for (const Piece& p : added) {
    const std::uint32_t bytes = s.info.sample_size ? s.info.sample_size : p.size;
    s.info.suggested_buffer_size = std::max(s.info.suggested_buffer_size, bytes);
  }
  Changed();
}

}  // namespace mosaro::movie
