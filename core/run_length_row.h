#pragma once
// The implementation of IRunLengthRow. The runs are pairs of a count byte
// (0 to 255) and a value byte that spell out the row in order. Encoding
// writes a pair whenever the value changes or a count reaches 255, so no run
// is longer than 255 bytes, and a row ending right after a full run carries a
// last pair of count 0.

#include <vector>

#include "core/com_object.h"
#include "core/interfaces/run_length_row.h"

namespace mosaro {

// A new empty row with one reference owned by the caller.
IRunLengthRow* CreateRunLengthRow();

class CRunLengthRow final : public CComObject<IRunLengthRow> {
 public:
  std::int32_t GetLength() const override { return length_; }
  std::uint8_t GetAt(std::int32_t i) const override;
  bool ProbeBefore(std::int32_t i) const override;
  std::int32_t GetRunRemainder(std::int32_t i) const override;
  void SetAt(std::int32_t i, std::uint8_t value) override;
  void Insert(std::int32_t i, std::uint8_t value, std::int32_t n) override;
  void Delete(std::int32_t i, std::int32_t n) override;
  void Encode(std::span<const std::uint8_t> bytes) override;

  // The pairs in use: count, value, count, value ...
  const std::vector<std::uint8_t>& Runs() const { return runs_; }

 private:
  struct Found {
    std::size_t pair;     // index of the count byte
    std::int32_t offset;  // position inside the run
  };
  // The run holding position i; false at or past the end.
  bool FindRun(std::int32_t i, Found& found) const;
  // The row's bytes, in the shared scratch row (at least length bytes).
  std::vector<std::uint8_t>& Decode() const;

  std::int32_t length_ = 0;
  std::vector<std::uint8_t> runs_;
};

}  // namespace mosaro
