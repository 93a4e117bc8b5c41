#pragma once
// One stream of a movie as the file functions see it: its information, its
// format block and its samples by position. The movie store hands out its
// streams through this interface, the blank channel stream supplies constant
// content through it, and a stream handed to a movie is copied into it.
//
// Positions are sample numbers. A sample may be empty (0 bytes): a video
// reader then repeats the previous frame. Format blocks and samples are the
// bytes an AVI file holds: a video format is a 40-byte bitmap header
// (little-endian) with its palette, an audio format a wave format record.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/interfaces/unknown.h"

namespace mosaro {

using FourCC = std::uint32_t;

// The four characters as a file carries them, the first in the low byte.
constexpr FourCC MakeFourCC(std::string_view text) {
  FourCC code = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    code |= static_cast<FourCC>(static_cast<unsigned char>(c)) << (8 * i);
  }
  return code;
}

inline constexpr FourCC kStreamTypeVideo = MakeFourCC("vids");
inline constexpr FourCC kStreamTypeAudio = MakeFourCC("auds");
inline constexpr FourCC kStreamTypeText = MakeFourCC("txts");
inline constexpr FourCC kHandlerDib = MakeFourCC("DIB ");

// Stream information flags.
inline constexpr std::uint32_t kStreamDisabled = 0x00000001;

// Statuses of the stream operations.
inline constexpr HRESULT kAviErrUnsupported = static_cast<HRESULT>(0x80044065u);
inline constexpr HRESULT kAviErrBadFormat = static_cast<HRESULT>(0x80044066u);
inline constexpr HRESULT kAviErrBadParam = static_cast<HRESULT>(0x8004406Au);
inline constexpr HRESULT kAviErrNoData = static_cast<HRESULT>(0x8004406Fu);
inline constexpr HRESULT kAviErrBufferTooSmall = static_cast<HRESULT>(0x80044074u);

struct AviRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const AviRect&, const AviRect&) = default;
};

// What the stream header of a file says about a stream. A sample lasts
// scale / rate seconds; start and length count samples.
struct AviStreamInfo {
  FourCC type = 0;
  FourCC handler = 0;
  std::uint32_t flags = 0;
  std::uint32_t caps = 0;
  std::uint16_t priority = 0;
  std::uint16_t language = 0;
  std::uint32_t scale = 0;
  std::uint32_t rate = 0;
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  std::uint32_t initial_frames = 0;
  std::uint32_t suggested_buffer_size = 0;
  std::int32_t quality = -1;
  // Bytes per sample for fixed-size samples (audio blocks), 0 when samples vary.
  std::uint32_t sample_size = 0;
  AviRect frame;
  std::uint32_t edit_count = 0;
  std::uint32_t format_change_count = 0;
  // At most 63 bytes are kept in a file.
  std::string name;
};

// FindSample directions and kinds.
inline constexpr std::int32_t kFindPrev = 0x0004;
inline constexpr std::int32_t kFindNext = 0x0001;
inline constexpr std::int32_t kFindKey = 0x0010;

class IAVIStream : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("382632e4-1d7e-101b-8e02-fdfdfdfdfdfd");

  virtual HRESULT Info(AviStreamInfo* info) = 0;
  // The sample to use for position: the position itself or a key sample
  // before it; -1 when there is none in that direction.
  virtual std::int32_t FindSample(std::int32_t position, std::int32_t flags) = 0;
  // Copies the format in force at position. With a null buffer only *size is
  // set to the bytes needed; a buffer smaller than that gives
  // kAviErrBufferTooSmall with *size set to the need.
  virtual HRESULT ReadFormat(std::int32_t position, void* buffer, std::int32_t* size) = 0;
  virtual HRESULT SetFormat(std::int32_t position, const void* format, std::int32_t size) = 0;
  // Reads count samples from start. With a null buffer only the byte count is
  // reported. bytes and samples may be null.
  virtual HRESULT Read(std::int32_t start, std::int32_t count, void* buffer, std::int32_t size, std::int32_t* bytes,
                       std::int32_t* samples) = 0;
  virtual HRESULT Write(std::int32_t start, std::int32_t count, const void* buffer, std::int32_t size,
                        std::uint32_t flags, std::int32_t* samples_written, std::int32_t* bytes_written) = 0;
  virtual HRESULT Delete(std::int32_t start, std::int32_t count) = 0;

 protected:
  ~IAVIStream() = default;
};

}  // namespace mosaro
