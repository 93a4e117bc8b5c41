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

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/undo_item.h"
#include "model/layer_edit_session.h"

namespace mosaro {

class IAviLayer;

class CPendingFrame final : public CComObject<IUnknown> {
 public:
  double GetTime() const { return time_; }
  bool IsEmpty() const { return !picture_; }
  // A new copy of the picture (the frame must hold one).
  ComPtr<IPict> CopyPicture() const;
  // Takes the picture (none allowed) and the time.
  void Set(ComPtr<IPict> picture, double time);
  // Keeps a copy of the picture: for the given time when the frame was empty,
  // else at the time it already holds. With a recorder, first records the
  // previous picture and time.
  void Store(IPict* picture, double time, IUndoStep* recorder);
  // Writes the picture into the layer's channels at its time in one edit of
  // the movie (abandoned when it fails), records with a recorder that the
  // frame held it, and empties the frame. An empty frame does nothing.
  void WriteBack(IAviLayer* layer, IUndoStep* recorder);
  // The binding that the next write-back fills.
  const std::shared_ptr<SnapshotBinding>& NextSnapshot() const { return next_snapshot_; }

 private:
  double time_ = -1.0;
  ComPtr<IPict> picture_;
  std::shared_ptr<SnapshotBinding> next_snapshot_ = std::make_shared<SnapshotBinding>();
};

class CPendingFrameUndo final : public CComObject<IUndoItem> {
 public:
  CPendingFrameUndo(CPendingFrame* frame, ComPtr<IPict> picture, double time);

  void Apply() override;
  // 42 bytes, plus the saved picture's pixels.
  std::uint32_t GetMemorySize(int flag) override;
  std::uint32_t GetDiskSize(int) override { return 0; }

 private:
  ComPtr<CPendingFrame> frame_;
  ComPtr<IPict> picture_;
  double time_;
};

}  // namespace mosaro
