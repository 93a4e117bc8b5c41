#pragma once
// Frame readers: the member of the document's time-edit chain that every
// layer and stream owns. A reader gives the picture of its owner's channels
// at a time and keeps the last one it read (or was handed) with its time; any
// notice that frames changed drops it. With a call list, a notice adds the
// undo call that repeats or inverts it and sets the list's flag; a
// FramesChanged notice with a key track is passed on to the next member's
// KeysChanged.
//
// Times within 1e-10 are one time. Every answered picture is a new copy with
// one reference for the caller; a frame the movie cannot give throws
// E_INVALIDARG (COleException), a failed copy its own status.

#include <cstdint>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/time_edit.h"

namespace mosaro {

class IAviLayer;

// A new copy of the picture; a failure throws.
ComPtr<IPict> CopyPicture(IPict* picture);

class CFrameReader : public CComObject<ITimeEdit> {
 public:
  // owner: the layer that owns the reader (not counted).
  explicit CFrameReader(IAviLayer* owner) : owner_(owner) {}

  void SetNext(ITimeEdit* next) override { next_ = next; }
  // The owner's pending picture for the time first, then the cached one,
  // else the movie's frame (which becomes the cached one).
  IPict* GetFrameAt(double time) override { return ReadFrame(time, nullptr).Detach(); }
  // Caches a copy of the picture (null: nothing) for the time.
  void SetCachedFrame(IPict* picture, double time) override;
  IPict* GetFrameInto(double time, IPict* target) override { return ReadFrame(time, target).Detach(); }
  void FramesRemoved(double from, double to, IInterfaceList* call_list) override;
  void FramesInserted(double at, double last, IInterfaceList* call_list, std::int16_t count) override;
  void FramesChanged(IKeyTrack* track, double t0, double t1, IInterfaceList* call_list) override;
  void KeysChanged(IKeyTrack*) override { DropCache(); }
  void DropCachedFrame(double, double) override { DropCache(); }
  void SetKeyTimes(const double*, std::int16_t) override {}

 protected:
  // The picture at time; the base reader ignores the target.
  virtual ComPtr<IPict> ReadFrame(double time, IPict* target);
  virtual void DropCache() { cached_.Reset(); }

  IAviLayer* owner_;
  ITimeEdit* next_ = nullptr;
  ComPtr<IPict> cached_;
  double cached_time_ = 0.0;
};

// The reader of a stream: its frames are the stream's rectangle of its
// movie's frames (or of a fixed still picture), with the selection applied
// when the stream clips to it. Drawn into a target, the whole source is
// centred on the target.
class CStreamFrameReader final : public CFrameReader {
 public:
  // channel_bits keeps its low 4 bits; source (may be null) is the still
  // picture the stream shows in place of its movie's frames.
  CStreamFrameReader(IAviLayer* owner, std::uint16_t channel_bits, bool clip_to_selection, const IntRect& rect,
                     IPict* source);

  bool HasSource() const { return static_cast<bool>(cached_); }
  // Hands the still picture over (the reader reads the movie from now on).
  ComPtr<IPict> TakeSource() { return std::move(cached_); }
  void GiveSource(ComPtr<IPict> source) { cached_ = std::move(source); }

  // The still picture is not a cache: it is never replaced by a handed-in
  // frame, and notices of changed frames keep it.
  void SetCachedFrame(IPict*, double) override {}

 protected:
  ComPtr<IPict> ReadFrame(double time, IPict* target) override;
  void DropCache() override {}

 private:
  std::uint16_t channel_bits_;
  bool clip_to_selection_;
  IntRect rect_;
};

}  // namespace mosaro
