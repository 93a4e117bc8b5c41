#pragma once
// CArchive: the byte stream that settings archives, macro files and
// clipboard data are written to and read from.
//
// Numbers are little-endian and unaligned: a WORD is 16 bits, a LONG 32 bits,
// a DOUBLE a 64-bit IEEE real. A text is written as its UTF-8 bytes after a
// length: one byte for 0 to 254 bytes, else the byte 255 and a WORD; no
// terminator. A text over 65535 bytes cannot be written and raises
// CArchiveException (kGeneric).
//
// A storing archive collects the bytes in memory (Data). A loading archive
// reads a borrowed byte range that must outlive it; a read past its end
// raises CArchiveException (kEndOfFile) and leaves the position unchanged.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mosaro {

class CArchive {
 public:
  // A storing archive, empty.
  CArchive() = default;
  // A loading archive over data.
  explicit CArchive(std::span<const std::uint8_t> data) : loading_(true), input_(data) {}

  bool IsStoring() const { return !loading_; }
  bool IsLoading() const { return loading_; }

  void WriteByte(std::uint8_t value);
  void WriteWord(std::uint16_t value);
  void WriteLong(std::int32_t value);
  void WriteDouble(double value);
  void WriteBytes(std::span<const std::uint8_t> bytes);
  void WriteString(std::string_view text);

  std::uint8_t ReadByte();
  std::uint16_t ReadWord();
  std::int32_t ReadLong();
  double ReadDouble();
  // The next count bytes, within the loaded data.
  std::span<const std::uint8_t> ReadBytes(std::size_t count);
  std::string ReadString();

  // Bytes not yet read (loading).
  std::size_t Remaining() const { return input_.size() - position_; }
  // What has been written (storing).
  const std::vector<std::uint8_t>& Data() const { return output_; }

 private:
  template <class T>
  void WriteLittleEndian(T value);
  template <class T>
  T ReadLittleEndian();

  bool loading_ = false;
  std::vector<std::uint8_t> output_;
  std::span<const std::uint8_t> input_;
  std::size_t position_ = 0;
};

}  // namespace mosaro
