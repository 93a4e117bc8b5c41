#include "model/layer_edit_session.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "core/exceptions.h"
#include "core/interfaces/mask_buffer.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/time_edit.h"
#include "core/undo_sizes.h"

namespace mosaro {
namespace {

std::uint32_t ClampSize(std::int64_t bytes) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(bytes, 0, std::numeric_limits<std::uint32_t>::max()));
}

// The bindings of each movie that live items can still revert, by version.
using Held = std::multimap<std::int32_t, SnapshotBinding*>;
Held& HeldVersions(IMovieLayer* movie) {
  static std::map<IMovieLayer*, Held> held;
  return held[movie];
}

void Unhold(SnapshotBinding& binding) {
  auto& held = HeldVersions(binding.movie);
  auto [from, to] = held.equal_range(binding.version);
  for (auto it = from; it != to; ++it) {
    if (it->second == &binding) {
      held.erase(it);
      return;
    }
  }
}

// Drops the history that no live item can still revert to, reverting to
// version or older included.
void DropUnheldHistory(IMovieLayer* movie, std::int32_t version) {
  const auto& held = HeldVersions(movie);
  const std::int32_t limit = held.empty() ? version : std::min(version, held.begin()->first - 1);
  if (limit > 0) movie->DropHistoryBefore(limit);
}

}  // namespace

void NoteCommitted(IMovieLayer* movie, std::int32_t version) {
  // Snapshots of an undone version of that number, in older steps, count
  // the new one's bytes from now on.
  if (HeldVersions(movie).count(version) != 0) NoteUndoSizesChanged();
}

void BindSnapshot(SnapshotBinding& binding, IMovieLayer* movie, std::int32_t version) {
  binding.version = version;
  binding.made = true;
  binding.movie = movie;
  NoteCommitted(movie, version);
  if (binding.items > 0) {
    HeldVersions(movie).emplace(version, &binding);
    // Items recorded before the write-back count the version's bytes from now on.
    NoteUndoSizesChanged();
  }
}

void CLayerSnapshotUndo::Disown() {
  layer_.Reset();
  NoteUndoSizesChanged();
}

std::shared_ptr<SnapshotBinding> MadeSnapshot(IMovieLayer* movie, std::int32_t version) {
  auto binding = std::make_shared<SnapshotBinding>();
  BindSnapshot(*binding, movie, version);
  return binding;
}

ILayerEditSession* CLayerEditSession::Open() {
  if (state_ != kIdle) return nullptr;
  ThrowIfFailed(owner_->GetMovieLayer()->BeginEdit());
  state_ = kOpen;
  return this;
}

void CLayerEditSession::Commit(IUndoStep* recorder) {
  if (state_ == kOpen) {
    IMovieLayer* movie = owner_->GetMovieLayer();
    ThrowIfFailed(movie->EndEdit(&snapshot_));
    // An edit no recorder keeps can never be undone: the old frames it
    // replaced go at once, unless an earlier step can still revert past it.
    if (!recorder && movie->GetEditDepth() == 0) {
      NoteCommitted(movie, snapshot_);
      DropUnheldHistory(movie, snapshot_);
    }
    if (recorder) {
      state_ = kCommitting;
      ComPtr<CLayerSnapshotUndo> item(
          NewComObject<CLayerSnapshotUndo>(owner_, MadeSnapshot(movie, snapshot_)));
      try {
        recorder->AddItem(item);
      } catch (...) {
        // The close puts the movie back to this snapshot: its history stays.
        item->Disown();
        throw;
      }
    }
    state_ = kCommitted;
  }
  TrimMaskBufferCache(1);
}

RefCount CLayerEditSession::Release() {
  const State was = state_;
  state_ = kIdle;
  IMovieLayer* movie = owner_->GetMovieLayer();
  // Statuses are not looked at: closing runs while an exception passes.
  if (was == kOpen) movie->AbortEdit();
  if (was == kCommitting) movie->RevertToVersion(snapshot_);
  TrimMaskBufferCache(1);
  return 0;
}

CLayerSnapshotUndo::CLayerSnapshotUndo(IAviLayer* layer, std::shared_ptr<SnapshotBinding> binding)
    : layer_(ComPtr<IAviLayer>::Share(layer)),
      binding_(std::move(binding)),
      keep_(layer->GetMovieLayer()->GetEditDepth() != 0) {
  if (keep_) return;
  if (++binding_->items == 1 && binding_->made) HeldVersions(binding_->movie).emplace(binding_->version, binding_.get());
}

CLayerSnapshotUndo::~CLayerSnapshotUndo() {
  if (keep_) return;
  if (--binding_->items != 0 || !binding_->made || binding_->reverted) return;
  Unhold(*binding_);
  if (!layer_) return;
  DropUnheldHistory(layer_->GetMovieLayer(), binding_->version);
}

void CLayerSnapshotUndo::Apply() {
  if (keep_ || !layer_) return;
  bool others = binding_->items > 1;
  if (binding_->made && !binding_->reverted) {
    IMovieLayer* movie = layer_->GetMovieLayer();
    ThrowIfFailed(movie->RevertToVersion(binding_->version));
    binding_->reverted = true;
    Unhold(*binding_);
    // Other snapshots of the versions undone (a write-back inside an outer
    // edit makes two of one version) count nothing until their numbers are
    // committed again.
    const Held& held = HeldVersions(movie);
    others = others || held.upper_bound(movie->GetVersion()) != held.end();
    layer_->GetFrameReader()->KeysChanged(nullptr);
  }
  layer_.Reset();
  // Items of other steps that count what was reverted are measured again;
  // an item alone is counted only by the step being undone.
  if (others) NoteUndoSizesChanged();
}

// An item of a nested edit keeps no version of its own (the outer edit's
// item holds the history), so it counts only itself: it used to count the
// version its number happened to name, once for every nested write.
std::uint32_t CLayerSnapshotUndo::GetMemorySize(int flag) {
  const std::int64_t kept = Counts() ? layer_->GetMovieLayer()->GetVersionMemorySize(binding_->version, flag) : 0;
  return ClampSize(kept + 26);
}

std::uint32_t CLayerSnapshotUndo::GetDiskSize(int flag) {
  return Counts() ? ClampSize(layer_->GetMovieLayer()->GetVersionDiskSize(binding_->version, flag)) : 0;
}

}  // namespace mosaro
