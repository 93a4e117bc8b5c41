/*
 * Turns numbers and texts into bytes and back, with the numbers going through one pair of
 * templates that fix the byte order. Reads pass through ReadBytes, the one place that checks the
 * end of the data and moves the position.
 */
#include "core/archive.h"

#include <bit>
#include <cassert>

#include "core/exceptions.h"

namespace mosaro {

// Shifting the value, not copying its memory, makes the bytes the same on any processor: the word
// 0x1234 is stored as 34 12. Callers pass unsigned types, so negative numbers travel as their bit
// pattern.
template <class T>
void CArchive::WriteLittleEndian(T value) {
  assert(IsStoring());
  for (std::size_t i = 0; i < sizeof(T); ++i) output_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

template <class T>
T CArchive::ReadLittleEndian() {
  const auto bytes = ReadBytes(sizeof(T));
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value | (static_cast<T>(bytes[i]) << (8 * i)));
  return value;
}

void CArchive::WriteByte(std::uint8_t value) { WriteLittleEndian(value); }
void CArchive::WriteWord(std::uint16_t value) { WriteLittleEndian(value); }
void CArchive::WriteLong(std::int32_t value) { WriteLittleEndian(static_cast<std::uint32_t>(value)); }
void CArchive::WriteDouble(double value) { WriteLittleEndian(std::bit_cast<std::uint64_t>(value)); }

void CArchive::WriteBytes(std::span<const std::uint8_t> bytes) {
  assert(IsStoring());
  output_.insert(output_.end(), bytes.begin(), bytes.end());
}

void CArchive::WriteString(std::string_view text) {
  // Checked before anything is stored, so a refused text leaves the archive as it was.
  if (text.size() > 0xFFFF) {
    throw CArchiveException(CArchiveException::kGeneric,
                            "a text of " + std::to_string(text.size()) + " bytes is too long for an archive");
  }
  // 255 is kept as the marker for a long length, so 254 is the longest text with a one-byte
  // length. A text of 300 bytes starts with FF 2C 01.
  if (text.size() < 255) {
    WriteByte(static_cast<std::uint8_t>(text.size()));
  } else {
    WriteByte(255);
    WriteWord(static_cast<std::uint16_t>(text.size()));
  }
  WriteBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::uint8_t CArchive::ReadByte() { return ReadLittleEndian<std::uint8_t>(); }
std::uint16_t CArchive::ReadWord() { return ReadLittleEndian<std::uint16_t>(); }
std::int32_t CArchive::ReadLong() { return static_cast<std::int32_t>(ReadLittleEndian<std::uint32_t>()); }
double CArchive::ReadDouble() { return std::bit_cast<double>(ReadLittleEndian<std::uint64_t>()); }

std::span<const std::uint8_t> CArchive::ReadBytes(std::size_t count) {
  assert(IsLoading());
  // Comparing with what remains avoids adding count to the position, which could overflow for a
  // huge count. The throw comes before the position moves.
  if (count > Remaining()) {
    throw CArchiveException(CArchiveException::kEndOfFile, "the archive ends " + std::to_string(count - Remaining()) +
                                                               " bytes early");
  }
  const auto bytes = input_.subspan(position_, count);
  position_ += count;
  return bytes;
}

std::string CArchive::ReadString() {
  const std::size_t start = position_;
  try {
    std::size_t length = ReadByte();
    if (length == 255) length = ReadWord();
    const auto bytes = ReadBytes(length);
    return std::string(bytes.begin(), bytes.end());
  } catch (const CArchiveException&) {
    // The length may already have been read when the text itself proves too short, so the position
    // goes back to before the length.
    position_ = start;
    throw;
  }
}

}  // namespace mosaro
