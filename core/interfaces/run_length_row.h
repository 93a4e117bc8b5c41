#pragma once
// IRunLengthRow: one row of bytes (typically a line of an 8-bit mask) kept as
// runs of equal bytes. Reads work on the runs directly; edits decode the row
// into one scratch row shared by all rows, change the bytes there and encode
// the result again, so that no row keeps a decoded copy of its own.
//
// Reads at a position outside the row give 0; an edit outside it raises
// COleException(E_INVALIDARG) and changes nothing.

#include <cstdint>
#include <span>

#include "core/com_ptr.h"

namespace mosaro {

class IRunLengthRow : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("22d88940-9cce-101b-98a9-04021c007002");

  // The decoded length in bytes.
  virtual std::int32_t GetLength() const = 0;
  virtual std::uint8_t GetAt(std::int32_t i) const = 0;
  // For a row of selection-outline edge flags (1 top, 2 right, 4 bottom,
  // 8 left side of a selected pixel next to an unselected one, 0 elsewhere):
  // whether position i lies in the selected area. A flagged byte is selected;
  // an unflagged one is inside when the nearest byte before it that bounds a
  // span opens one (flag 8 without flag 2) rather than closes one (flag 2).
  virtual bool ProbeBefore(std::int32_t i) const = 0;
  // The number of bytes from i to the end of the run holding it, i included.
  virtual std::int32_t GetRunRemainder(std::int32_t i) const = 0;
  virtual void SetAt(std::int32_t i, std::uint8_t value) = 0;
  // Inserts n copies of value at i (0 <= i <= length); later bytes move up.
  virtual void Insert(std::int32_t i, std::uint8_t value, std::int32_t n) = 0;
  // Removes n bytes at i; later bytes move down.
  virtual void Delete(std::int32_t i, std::int32_t n) = 0;
  // Replaces the row by the runs of the given bytes.
  virtual void Encode(std::span<const std::uint8_t> bytes) = 0;

 protected:
  ~IRunLengthRow() = default;
};

using CRunLengthRowPtr = ComPtr<IRunLengthRow>;

}  // namespace mosaro
