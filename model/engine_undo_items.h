#pragma once
// Undo items of the editing engine's setters. Each keeps the engine and the
// state before the change; Apply calls the same setter again without a
// recorder, so applying records nothing. Each reports 1 byte of memory and
// none of disk, except the floating layer's item, which reports its layer.
//
// CCurrentTimeUndo holds the engine and one double; the segment and time-mode
// items reuse that double (the mode is kept as a double and truncated back to
// 16 bits), the scope and key-track items add their own value. The time,
// segment and time-mode items also keep the scope from before the change and
// set it again after their setter: the setters move the scope as a side
// effect, by rules that do not lead back to the scope the change began with. The mask-on,
// active-object and floating-layer items reach engine operations that the
// interface does not offer, so they hold the engine itself.

#include <cstdint>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/undo_item.h"

namespace mosaro {

class CEditEngine;
class IAviLayer;
class IKeyTrack;
class IObjectInstance;

class CCurrentTimeUndo : public CComObject<IUndoItem> {
 public:
  // scope: the scope to set again after the value, or -1 for none.
  CCurrentTimeUndo(IEditEngine* engine, double value, std::int16_t scope = -1)
      : engine_(ComPtr<IEditEngine>::Share(engine)), value_(value), scope_(scope) {}

  void Apply() override;
  std::uint32_t GetMemorySize(int) override { return 1; }
  std::uint32_t GetDiskSize(int) override { return 0; }

 protected:
  void RestoreScope();

  ComPtr<IEditEngine> engine_;
  double value_;
  std::int16_t scope_;
};

class CSegmentStartUndo : public CCurrentTimeUndo {
 public:
  using CCurrentTimeUndo::CCurrentTimeUndo;
  void Apply() override;
};

class CSegmentEndUndo : public CCurrentTimeUndo {
 public:
  using CCurrentTimeUndo::CCurrentTimeUndo;
  void Apply() override;
};

class CTimeModeUndo : public CCurrentTimeUndo {
 public:
  CTimeModeUndo(IEditEngine* engine, std::int16_t mode, std::int16_t scope) : CCurrentTimeUndo(engine, mode, scope) {}
  void Apply() override;
};

class CScopeUndo : public CCurrentTimeUndo {
 public:
  CScopeUndo(IEditEngine* engine, std::int16_t scope) : CCurrentTimeUndo(engine, 0.0, scope) {}
  void Apply() override;
};

// The selection-extent track (one reference, may be null).
class CKeyTrackUndo : public CCurrentTimeUndo {
 public:
  CKeyTrackUndo(IEditEngine* engine, IKeyTrack* track);
  ~CKeyTrackUndo() override;
  void Apply() override;

 private:
  ComPtr<IKeyTrack> track_;
};

class CMaskOnUndo : public CComObject<IUndoItem> {
 public:
  CMaskOnUndo(CEditEngine* engine, std::int16_t flag);
  ~CMaskOnUndo() override;
  void Apply() override;
  std::uint32_t GetMemorySize(int) override { return 1; }
  std::uint32_t GetDiskSize(int) override { return 0; }

 private:
  ComPtr<CEditEngine> engine_;
  std::int16_t flag_;
};

// The active object (one reference, may be null) and the engine's object
// counter as they were. Applied once: the object goes back to the engine and
// the item forgets it, so a second Apply changes nothing.
class CActiveObjectUndo : public CComObject<IUndoItem> {
 public:
  CActiveObjectUndo(CEditEngine* engine, IObjectInstance* object);
  ~CActiveObjectUndo() override;
  void Apply() override;
  std::uint32_t GetMemorySize(int) override { return 1; }
  std::uint32_t GetDiskSize(int) override { return 0; }

 private:
  ComPtr<CEditEngine> engine_;
  ComPtr<IObjectInstance> object_;
  std::int16_t counter_;
  bool applied_ = false;
};

// The floating layer (one reference, may be null): Apply puts it back in
// place of the engine's present one and forgets it. Size: nothing without a
// layer; a layer over a movie file that file's undo bytes (plus 24 in
// memory); otherwise width x height + 24 in memory, computed in 32 bits.
class CFloatingLayerUndo : public CComObject<IUndoItem> {
 public:
  CFloatingLayerUndo(CEditEngine* engine, IAviLayer* layer);
  ~CFloatingLayerUndo() override;
  void Apply() override;
  std::uint32_t GetMemorySize(int) override;
  std::uint32_t GetDiskSize(int) override;

 private:
  ComPtr<CEditEngine> engine_;
  ComPtr<IAviLayer> layer_;
  bool applied_ = false;
};

}  // namespace mosaro
