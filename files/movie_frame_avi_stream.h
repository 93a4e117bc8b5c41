#pragma once
// CMovieFrameAviStream: the colour-reducing stream that stands in for a movie's
// image stream while it is written to a format of at most 8 bits a pixel.
// Its frames are the source's frames mapped onto one palette of at most 256
// entries (CColorQuantizer), made from all the source's frames or taken from
// a palette file; its format is 8-bit with that palette, the Windows system
// colours filling the entries below and above the reduced range.

#include <cstdint>
#include <string>
#include <vector>

#include "core/com_ptr.h"
#include "files/color_quantizer.h"
#include "platform/movie/store_stream.h"

namespace mosaro {

// Statuses of building the palette.
inline constexpr HRESULT kPaletteTooDeep = static_cast<HRESULT>(0x80000001u);
inline constexpr HRESULT kPaletteNoFrame = static_cast<HRESULT>(0x80000002u);
inline constexpr HRESULT kPaletteCancelled = static_cast<HRESULT>(0x80000007u);
inline constexpr HRESULT kPaletteTooFew = static_cast<HRESULT>(0x80000008u);

// The 20 colours a display without a palette reserves: the first 10 go below
// the reduced range, the last 10 above it.
extern const QuantizerRgb kDefaultSystemColors[20];

// A picture file's palette: a bitmap file ("BM", at most 8 bits) read from
// its colour table, else any movie file of 8-bit frames.
struct PaletteFile {
  int bit_count = 0;
  std::vector<QuantizerRgb> colors;  // the colours it offers: used, or 2^bits; at most 256
};
// Reads the file opened for reading only; false with why (for the user)
// when it is missing, unreadable or damaged.
bool ReadPaletteFromFile(const std::string& path, PaletteFile* palette, std::string* why);
// The same from the file's bytes (extension: for files known only by it).
bool ReadPaletteFromBytes(std::vector<std::uint8_t> file, const std::string& extension, PaletteFile* palette,
                          std::string* why);

class CMovieFrameAviStream final : public movie::CReadOnlyAviStream {
 public:
  // Holds a reference to the source, a video stream of 24 or 32-bit frames.
  CMovieFrameAviStream(IAVIStream* source, int first_index, int color_count, bool dither);

  // Makes the output format and the palette. Without a palette file the
  // frames are scanned with a progress window ("Computing Color Map...",
  // one step a frame; Cancel gives kPaletteCancelled). With one: more than 8
  // bits kPaletteTooDeep, fewer than 8 colours in the range kPaletteTooFew,
  // with the reason in *why. A frame that cannot be read: kPaletteNoFrame.
  HRESULT BuildPalette(const std::string& palette_file, std::string* why);
  const CColorQuantizer& Quantizer() const { return quantizer_; }

  HRESULT Info(AviStreamInfo* info) override;
  std::int32_t FindSample(std::int32_t position, std::int32_t flags) override;
  // The 8-bit format with 256 colours (1,064 bytes).
  HRESULT ReadFormat(std::int32_t position, void* buffer, std::int32_t* size) override;
  // One reduced frame: count below 1 kAviErrBadParam, a buffer smaller than
  // the frame kAviErrBufferTooSmall (nothing written), a source frame that
  // cannot be read or is of another size 0x80000002.
  HRESULT Read(std::int32_t start, std::int32_t count, void* buffer, std::int32_t size, std::int32_t* bytes,
               std::int32_t* samples) override;

 private:
  bool ReadSourceFrame(std::int32_t position, std::vector<std::uint8_t>& bits);
  void PlaceSystemColors();

  ComPtr<IAVIStream> source_;
  CColorQuantizer quantizer_;
  movie::BitmapHeader source_header_;
  std::vector<std::uint8_t> format_;
  std::vector<std::uint8_t> frame_;
};

}  // namespace mosaro
