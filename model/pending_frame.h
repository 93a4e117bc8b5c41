#pragma once
// The pending frame of the image layer: one edited picture held in memory
// with its time and written to the movie later (before the time or the mode
// changes, before saving, and at the start of every other write of the
// layer), with the undo item that gives it back its previous picture and
// time.
//
// The snapshot undo items recorded for stored pictures are bound to the
// snapshot that the next write-back makes (NextSnapshot): other layers of the
// same movie may commit edits in between, so the number is only known when
// the write-back commits.

#include <memory>
#include <unordered_set>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/undo_item.h"
#include "model/layer_edit_session.h"
#include "platform/movie/frame_delta.h"

namespace mosaro {

class IAviLayer;

class CPendingFrameUndo;

class CPendingFrame final : public CComObject<IUnknown> {
 public:
  ~CPendingFrame() override;
  double GetTime() const { return time_; }
  bool IsEmpty() const { return !picture_; }
  // A new copy of the picture (the frame must hold one).
  ComPtr<IPict> CopyPicture() const;
  // Takes the picture (none allowed) and the time.
  void Set(ComPtr<IPict> picture, double time);
  // Keeps a copy of the picture: for the given time when the frame was empty,
  // else at the time it already holds. With a recorder, first records the
  // previous picture and time: as the bytes in which it differs from the new
  // one when both have one shape (a stroke keeps what it changed, not the
  // frame).
  void Store(IPict* picture, double time, IUndoStep* recorder);
  // Writes the picture into the layer's channels at its time in one edit of
  // the movie (abandoned when it fails), records with a recorder that the
  // frame held it, and empties the frame. An empty frame does nothing.
  void WriteBack(IAviLayer* layer, IUndoStep* recorder);
  // The binding that the next write-back fills.
  const std::shared_ptr<SnapshotBinding>& NextSnapshot() const { return next_snapshot_; }

 private:
  friend class CPendingFrameUndo;
  // Before the picture changes with nothing recorded: the item whose kept
  // differences lead back from the picture held now keeps its picture whole.
  void KeepNewestWhole();

  // Names the picture held: an item of differences is applied only to the
  // picture it was made against.
  std::uint64_t revision_ = 0;
  // The living items that keep differences.
  std::unordered_set<CPendingFrameUndo*> deltas_;
  double time_ = -1.0;
  ComPtr<IPict> picture_;
  std::shared_ptr<SnapshotBinding> next_snapshot_ = std::make_shared<SnapshotBinding>();
};

class CPendingFrameUndo final : public CComObject<IUndoItem> {
 public:
  // Gives the frame the picture (none allowed) and time back.
  CPendingFrameUndo(CPendingFrame* frame, ComPtr<IPict> picture, double time);
  // Gives the frame back `older` (kept as where it differs from `newer`,
  // which the frame holds after this item) and time.
  CPendingFrameUndo(CPendingFrame* frame, IPict* older, IPict* newer, double time);
  ~CPendingFrameUndo() override;

  void Apply() override;
  // 42 bytes, plus the saved picture's pixels or the differences kept.
  std::uint32_t GetMemorySize(int flag) override;
  std::uint32_t GetDiskSize(int) override { return 0; }

 private:
  friend class CPendingFrame;
  // The older picture made whole from the picture the frame holds.
  void MakeWhole();

  ComPtr<CPendingFrame> frame_;
  ComPtr<IPict> picture_;
  // With differences: the older picture is the frame's picture with these
  // bytes written over it, while the frame holds revision `after_`.
  std::unique_ptr<movie::FrameDelta> delta_;
  std::uint64_t before_ = 0;
  std::uint64_t after_ = 0;
  double time_;
};

}  // namespace mosaro
