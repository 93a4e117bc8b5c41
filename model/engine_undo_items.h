#pragma once
// Undo items of the editing engine's time setters. Each keeps the engine and
// the value before the change; Apply calls the same setter again without a
// recorder, so applying records nothing. Each reports 1 byte of memory and
// none of disk.
//
// CCurrentTimeUndo holds the engine and one double; the segment and time-mode
// items reuse that double (the mode is kept as a double and truncated back to
// 16 bits), the scope item adds its own 16-bit value.

#include <cstdint>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/undo_item.h"

namespace mosaro {

class CCurrentTimeUndo : public CComObject<IUndoItem> {
 public:
  CCurrentTimeUndo(IEditEngine* engine, double value) : engine_(ComPtr<IEditEngine>::Share(engine)), value_(value) {}

  void Apply() override;
  std::uint32_t GetMemorySize(int) override { return 1; }
  std::uint32_t GetDiskSize(int) override { return 0; }

 protected:
  ComPtr<IEditEngine> engine_;
  double value_;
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
  CTimeModeUndo(IEditEngine* engine, std::int16_t mode) : CCurrentTimeUndo(engine, mode) {}
  void Apply() override;
};

class CScopeUndo : public CCurrentTimeUndo {
 public:
  CScopeUndo(IEditEngine* engine, std::int16_t scope) : CCurrentTimeUndo(engine, 0.0), scope_(scope) {}
  void Apply() override;

 private:
  std::int16_t scope_;
};

}  // namespace mosaro
