/*
 * Presents a plain video stream of 24 bits or more a pixel as uncompressed 8-bit frames that share
 * one palette. BuildPalette has to succeed first: it keeps the source's header, fills the
 * quantizer from a palette file or from a scan of all frames, and builds the format that
 * ReadFormat hands out. Read then fetches one source frame and maps it through the quantizer, with
 * sizes taken from the kept header. Info and FindSample go to the source, and Info replaces only
 * the handler and the buffer size.
 */
#include "files/movie_frame_avi_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/ui_services.h"
#include "platform/movie/file_handlers.h"
#include "platform/movie/movie_error.h"

namespace mosaro {

namespace {

// Always holds 256 entries, however many colours are in use, so that PlaceSystemColors can write
// up to entry 255.
constexpr std::size_t kOutputFormatSize = movie::kBitmapHeaderSize + 256 * 4;
constexpr int kFewestPaletteColors = 8;

void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The top byte is widened to unsigned before its shift, as shifting it into the sign bit of an int
// could go wrong.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}

// A bitmap file's colour table; false when the file is not a bitmap file.
bool ReadBitmapPalette(const std::vector<std::uint8_t>& file, PaletteFile* palette, std::string* why) {
  // The 14-byte file header and a 40-byte info header must both be there, since the fields below
  // are read without further checks.
  if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M') return false;
  const std::uint32_t header_size = U32(file.data() + 14);
  const int bit_count = file[14 + 14] | file[14 + 15] << 8;
  const std::uint32_t used = U32(file.data() + 14 + 32);
  palette->bit_count = bit_count;
  // Still a bitmap, but with no table to read: the colours stay empty, and the caller judges by
  // the bit count.
  if (bit_count > 8 || bit_count < 1) return true;
  // A count of 0 stands for the full table, and larger counts are capped: at 8 bits both 0 and 300
  // give 256.
  const std::size_t offered = std::min<std::size_t>(used != 0 ? used : 1u << bit_count, std::size_t{1} << bit_count);
  // The table follows the info header, whose size varies: 40 bytes put it at offset 54.
  const std::size_t at = 14 + static_cast<std::size_t>(std::max<std::uint32_t>(header_size, 40));
  // The first test keeps the unsigned subtraction from wrapping when the header claims to reach
  // past the file's end.
  if (at > file.size() || (file.size() - at) / 4 < offered) {
    *why = "its colour table is cut short";
    return true;
  }
  for (std::size_t i = 0; i < offered; ++i) {
    const std::uint8_t* q = file.data() + at + 4 * i;
    // Entries are stored blue, green, red and a spare byte; the palette holds red first.
    palette->colors.push_back({q[2], q[1], q[0]});
  }
  return true;
}

}  // namespace

const QuantizerRgb kDefaultSystemColors[20] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

bool ReadPaletteFromFile(const std::string& path, PaletteFile* palette, std::string* why) {
  *palette = {};
  why->clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = std::string("it cannot be opened (") + std::strerror(errno) + ")";
    return false;
  }
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *why = "it cannot be read";
    return false;
  }
  std::string extension = std::filesystem::path(path).extension().string();
  // The extension is passed on without its dot.
  if (!extension.empty()) extension.erase(0, 1);
  return ReadPaletteFromBytes(std::move(file), extension, palette, why);
}

bool ReadPaletteFromBytes(std::vector<std::uint8_t> file, const std::string& extension, PaletteFile* palette,
                          std::string* why) {
  *palette = {};
  why->clear();
  // Once the file is taken for a bitmap the result is final: a reason in why means failure, and no
  // other format is tried.
  if (ReadBitmapPalette(file, palette, why)) return why->empty();
  // Another picture or movie file: the palette of its 8-bit frames.
  try {
    const movie::MovieStore store = movie::ReadMovieBytes(std::make_shared<const movie::Bytes>(std::move(file)), extension);
    for (int i = 0; i < store.StreamCount(); ++i) {
      const auto header = movie::ParseBitmapHeader(*store.Stream(i).format);
      // The first video stream with a readable header decides; the ones after it are not looked
      // at.
      if (store.Stream(i).info.type != kStreamTypeVideo || !header) continue;
      palette->bit_count = header->bit_count;
      // Deeper frames give true with no colours, and BuildPalette refuses them by their bit count.
      if (header->bit_count <= 8) {
        for (std::uint32_t c : movie::PaletteOf(*store.Stream(i).format)) {
          palette->colors.push_back({static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
        }
      }
      return true;
    }
    *why = "it holds no pictures";
  } catch (const movie::MovieError& e) {
    *why = e.what();
  }
  return false;
}

CMovieFrameAviStream::CMovieFrameAviStream(IAVIStream* source, int first_index, int color_count, bool dither)
    : source_(ComPtr<IAVIStream>::Share(source)), quantizer_(first_index, color_count, dither) {}

// Asks for the frame's size with a null buffer, then reads it. An empty frame, or one shorter than
// the header's size calls for, gives false, so that the quantizer never reads past the end of
// bits.
bool CMovieFrameAviStream::ReadSourceFrame(std::int32_t position, std::vector<std::uint8_t>& bits) {
  std::int32_t bytes = 0, samples = 0;
  if (Failed(source_->Read(position, 1, nullptr, 0, &bytes, &samples)) || bytes <= 0) return false;
  bits.resize(static_cast<std::size_t>(bytes));
  if (Failed(source_->Read(position, 1, bits.data(), bytes, &bytes, &samples))) return false;
  // A negative height marks rows stored top down; the row count is its absolute value.
  const std::int32_t rows = source_header_.height < 0 ? -source_header_.height : source_header_.height;
  return bits.size() >= movie::DibImageSize(source_header_.width, rows, source_header_.bit_count);
}

HRESULT CMovieFrameAviStream::BuildPalette(const std::string& palette_file, std::string* why) {
  AviStreamInfo info;
  std::int32_t size = 0;
  if (Failed(source_->Info(&info)) || Failed(source_->ReadFormat(0, nullptr, &size)) || size <= 0) return kPaletteNoFrame;
  std::vector<std::uint8_t> source_format(static_cast<std::size_t>(size));
  if (Failed(source_->ReadFormat(0, source_format.data(), &size))) return kPaletteNoFrame;
  const auto header = movie::ParseBitmapHeader(source_format);
  if (!header || !movie::IsPlainFrameFormat(*header) || header->bit_count < 24) return kPaletteNoFrame;
  source_header_ = *header;
  const std::int32_t rows = header->height < 0 ? -header->height : header->height;
  const int pixel_bytes = header->bit_count / 8;
  const std::size_t stride = movie::DibStride(header->width, header->bit_count);

  // The output format: 8 bits, no compression, every colour cleared.
  format_.assign(kOutputFormatSize, 0);
  // Copying the source's header keeps the width and the sign of the height, so the rows stay the
  // same way up. The fields that differ at 8 bits are overwritten below.
  std::copy_n(source_format.begin(), movie::kBitmapHeaderSize, format_.begin());
  Put32(format_.data(), movie::kBitmapHeaderSize);
  format_[14] = 8;
  format_[15] = 0;
  Put32(format_.data() + 16, 0);
  // Rows are padded to 4 bytes: a width of 101 takes 104 bytes, so 50 rows take 5200.
  Put32(format_.data() + 20, movie::DibImageSize(header->width, rows, 8));
  Put32(format_.data() + 32, 0);

  const int first = quantizer_.FirstIndex();
  if (!palette_file.empty()) {
    PaletteFile file;
    if (!ReadPaletteFromFile(palette_file, &file, why)) return kPaletteNoFrame;
    if (file.bit_count > 8) {
      *why = "its pictures have more than 256 colours";
      return kPaletteTooDeep;
    }
    const int offered = static_cast<int>(file.colors.size());
    // Only the file's entries from first on are usable. With first at 10 and 236 colours wanted, a
    // file of 256 entries gives 236, while one of 16 gives 6 and is refused.
    const int count = first >= offered ? 0 : std::min(quantizer_.ColorCount(), offered - first);
    if (count < kFewestPaletteColors) {
      *why = "it offers " + std::to_string(std::max(count, 0)) + " colours from entry " + std::to_string(first) +
             " on; at least " + std::to_string(kFewestPaletteColors) + " are needed";
      return kPaletteTooFew;
    }
    // Colours keep their entry numbers: the file's entry first becomes the quantizer's first
    // colour and is written back to entry first below.
    quantizer_.SetPalette(std::span(file.colors).subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
  } else {
    std::unique_ptr<ProgressReporter> progress = Ui().CreateProgress();
    const std::string caption = "Computing Color Map...";
    const std::string line = "Scanning colors in each frame.";
    const auto total = static_cast<int>(std::min<std::uint32_t>(info.length, 0x7FFFFFFF));
    progress->Update(0, total, &caption, &line);
    progress->Show();
    std::vector<std::uint8_t> bits;
    for (int i = 0; i < total; ++i) {
      // Positions count from the stream's own start, which need not be 0. A single unreadable
      // frame ends the scan without a palette.
      if (!ReadSourceFrame(static_cast<std::int32_t>(info.start) + i, bits)) return kPaletteNoFrame;
      quantizer_.AddFrame(bits.data(), header->width, rows, stride, pixel_bytes);
      if (!progress->Update(i + 1, total)) return kPaletteCancelled;
    }
    // Only now have all frames been counted in, so the colours can be chosen.
    quantizer_.MakePalette();
  }
  const auto& colors = quantizer_.Colors();
  for (std::size_t i = 0; i < colors.size(); ++i) {
    std::uint8_t* entry = format_.data() + movie::kBitmapHeaderSize + 4 * (static_cast<std::size_t>(first) + i);
    entry[0] = colors[i][2];
    entry[1] = colors[i][1];
    entry[2] = colors[i][0];
  }
  // The count of used colours runs from entry 0 to the end of the quantizer's range, not just over
  // the range itself.
  Put32(format_.data() + 36, static_cast<std::uint32_t>(first + static_cast<int>(colors.size())));
  PlaceSystemColors();
  return S_OK;
}

void CMovieFrameAviStream::PlaceSystemColors() {
  // The first half below the range from entry 0, the last half from entry 255 down to its end.
  const int first = quantizer_.FirstIndex();
  const int end = first + quantizer_.ColorCount();
  auto put = [this](int index, const QuantizerRgb& c) {
    std::uint8_t* entry = format_.data() + movie::kBitmapHeaderSize + 4 * static_cast<std::size_t>(index);
    entry[0] = c[2];
    entry[1] = c[1];
    entry[2] = c[0];
  };
  if (first > 0) {
    for (int i = 0; i < 10 && i < first; ++i) put(i, kDefaultSystemColors[i]);
  }
  // Stops at the quantizer's range: first 10 with 236 colours ends at 246, which leaves entries
  // 246 to 255 for all ten, while a range reaching 256 leaves none.
  for (int i = 0; i < 10 && 255 - i >= end; ++i) put(255 - i, kDefaultSystemColors[19 - i]);
}

HRESULT CMovieFrameAviStream::Info(AviStreamInfo* info) {
  const HRESULT status = source_->Info(info);
  if (Succeeded(status)) {
    info->handler = kHandlerDib;
    const std::int32_t rows = source_header_.height < 0 ? -source_header_.height : source_header_.height;
    info->suggested_buffer_size = movie::DibImageSize(source_header_.width, rows, 8);
  }
  return status;
}

std::int32_t CMovieFrameAviStream::FindSample(std::int32_t position, std::int32_t flags) {
  return source_->FindSample(position, flags);
}

// The position is ignored, since one format holds for the whole stream. A null buffer asks for the
// size alone, and a buffer too small also gets the size it needs.
HRESULT CMovieFrameAviStream::ReadFormat(std::int32_t, void* buffer, std::int32_t* size) {
  const auto needed = static_cast<std::int32_t>(format_.size());
  if (buffer) {
    if (*size < needed) {
      *size = needed;
      return kAviErrBufferTooSmall;
    }
    std::memcpy(buffer, format_.data(), format_.size());
  }
  *size = needed;
  return S_OK;
}

// Gives one frame a call, whatever larger count is asked for, and reports 1 sample.
HRESULT CMovieFrameAviStream::Read(std::int32_t start, std::int32_t count, void* buffer, std::int32_t size,
                                   std::int32_t* bytes, std::int32_t* samples) {
  if (count <= 0) return kAviErrBadParam;
  const std::int32_t rows = source_header_.height < 0 ? -source_header_.height : source_header_.height;
  const auto image_size = static_cast<std::int32_t>(movie::DibImageSize(source_header_.width, rows, 8));
  // Set before the buffer is looked at, so a caller with no buffer or too small a one still learns
  // the size.
  if (bytes) *bytes = image_size;
  if (samples) *samples = 1;
  if (!buffer) return S_OK;
  if (size < image_size) return kAviErrBufferTooSmall;
  std::vector<std::uint8_t> bits;
  try {
    if (!ReadSourceFrame(start, bits)) return static_cast<HRESULT>(0x80000002u);
    const std::size_t stride = movie::DibStride(source_header_.width, source_header_.bit_count);
    // Clears the padding at the row ends too, which would otherwise keep whatever the caller's
    // buffer held.
    std::memset(buffer, 0, static_cast<std::size_t>(image_size));
    // Both are stored the same way up, so rows correspond one to one.
    quantizer_.MapFrame(bits.data(), source_header_.width, rows, stride, source_header_.bit_count / 8,
                        static_cast<std::uint8_t*>(buffer), movie::DibStride(source_header_.width, 8));
  } catch (const std::bad_alloc&) {
    // Running out of memory becomes a status here, because an exception must not cross the stream
    // interface.
    return static_cast<HRESULT>(0x80000002u);
  }
  return S_OK;
}

}  // namespace mosaro
