#pragma once
// The edit session of a layer and the undo item of a committed edit.
//
// Session states: idle (after construction and after every close) -> open
// (the layer's GetEditSession began an edit of the movie) -> committed, by
// way of committing while its undo item is recorded. Closing from open
// abandons the edit, from committing (the undo item could not be recorded)
// puts the movie back, from committed only resets. Commit and close trim the
// mask-buffer cache with 1.
//
// A snapshot undo item puts the movie back as it was before the edit that
// made its version. Items of one write-back share a SnapshotBinding: the
// version is known once that write-back has committed, the first item applied
// reverts it for all of them, and the last one destroyed unapplied lets the
// movie drop the history kept for it. The movie's history is one line, so a
// pending write-back's version may be newer than that of a later step: the
// history dropped stops short of the oldest version still held by a live
// item. An item made while an edit of the movie is open (a nested edit,
// whose commit belongs to the outer one) keeps the movie's versions alone: it
// neither reverts nor drops anything.

#include <cstdint>
#include <memory>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/undo_item.h"

namespace mosaro {

class IMovieLayer;

struct SnapshotBinding {
  std::int32_t version = 0;
  // The edit has committed and version is its number.
  bool made = false;
  // An item has put the movie back before version.
  bool reverted = false;
  // Items alive that hold the binding and may revert it.
  int items = 0;
  IMovieLayer* movie = nullptr;
};

// Fills the binding once its edit of the movie has committed.
void BindSnapshot(SnapshotBinding& binding, IMovieLayer* movie, std::int32_t version);
// After an edit of the movie committed `version`: snapshots that an undo of
// an earlier version of that number left count it, and are measured again.
void NoteCommitted(IMovieLayer* movie, std::int32_t version);

class CLayerEditSession final : public ILayerEditSession {
 public:
  enum State : std::int16_t { kOpen = 0, kCommitting = 1, kCommitted = 2, kIdle = 3 };

  // owner: the layer the session is part of (not counted).
  explicit CLayerEditSession(IAviLayer* owner) : owner_(owner) {}
  ~CLayerEditSession() = default;
  CLayerEditSession(const CLayerEditSession&) = delete;
  CLayerEditSession& operator=(const CLayerEditSession&) = delete;

  HRESULT QueryInterface(const Guid&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  RefCount AddRef() override { return 1; }
  // Closes the session; never throws.
  RefCount Release() override;
  // Ends the open edit (a failure throws and leaves it open) and, with a
  // recorder, records its snapshot undo item.
  void Commit(IUndoStep* recorder) override;

  State GetState() const { return state_; }
  // From idle only: begins an edit of the owner's movie (a failure throws)
  // and answers the session; null in any other state.
  ILayerEditSession* Open();

 private:
  IAviLayer* owner_;
  std::int32_t snapshot_ = 0;
  State state_ = kIdle;
};

class CLayerSnapshotUndo final : public CComObject<IUndoItem> {
 public:
  // keep is read from the layer's movie: set while an edit of it is open.
  CLayerSnapshotUndo(IAviLayer* layer, std::shared_ptr<SnapshotBinding> binding);
  ~CLayerSnapshotUndo() override;

  void Apply() override;
  std::uint32_t GetMemorySize(int flag) override;
  std::uint32_t GetDiskSize(int flag) override;
  // Lets the layer go without touching the movie's history (an item that
  // could not be recorded).
  void Disown();

 private:
  // Whether the item counts its version's bytes: once the version was
  // reverted its number may name a later version, which is not this item's.
  bool Counts() const { return layer_ && binding_->made && !binding_->reverted && !keep_; }

  ComPtr<IAviLayer> layer_;
  std::shared_ptr<SnapshotBinding> binding_;
  bool keep_;
};

// A binding for a version of the movie already committed.
std::shared_ptr<SnapshotBinding> MadeSnapshot(IMovieLayer* movie, std::int32_t version);

}  // namespace mosaro
