#include "files/frame_pictures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/movie/frame_memory.h"
#include "platform/movie/movie_error.h"
#include "platform/picture/picture.h"

namespace mosaro {

namespace {

struct Area {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

#if defined(__x86_64__)
// Whether the n bytes at p are all 0, 128 bytes a step in 256-bit lanes:
// one load per byte where the compare below reads each byte twice.
__attribute__((target("avx2"))) bool AllZeroWide(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 128 <= n; i += 128) {
    const auto* v = reinterpret_cast<const __m256i*>(p + i);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1)),
                                        _mm256_or_si256(_mm256_loadu_si256(v + 2), _mm256_loadu_si256(v + 3)));
    if (!_mm256_testz_si256(any, any)) return false;
  }
  std::uint8_t rest = 0;
  for (; i < n; ++i) rest |= p[i];
  return rest == 0;
}
#endif

// Whether the n bytes at p are all 0: the first is, and each equals the one
// before it (the library's compare reads a vector at a time).
bool AllZero(const std::uint8_t* p, std::size_t n) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return AllZeroWide(p, n);
#endif
  return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

Area FrameArea(const movie::BitmapHeader& h) { return {h.width, h.height < 0 ? -h.height : h.height}; }

// The header of a frame that can be converted and has the given size.
std::optional<movie::BitmapHeader> PlainHeader(const FrameView& frame, std::optional<Area> size) {
  if (!frame.format) return std::nullopt;
  auto header = movie::ParseBitmapHeader(*frame.format);
  if (!header || !movie::IsPlainFrameFormat(*header)) return std::nullopt;
  if (size && (FrameArea(*header).width != size->width || FrameArea(*header).height != size->height)) return std::nullopt;
  return header;
}

// Fills a new picture of rect's size row by row: fill(y, x, count, run)
// writes the frame's row y, columns [x, x + count), into the picture's run.
// What lies outside the frame stays 0.
template <class Fill>
ComPtr<IPict> FillPicture(const Guid& kind, Area frame, const MovieRect& rect, Fill&& fill) {
  const std::int32_t left = std::max(rect.left, 0), right = std::min(rect.right, frame.width);
  const std::int32_t top = std::max(rect.top, 0), bottom = std::min(rect.bottom, frame.height);
  // A colour rectangle inside the frame is written whole (its rows have no
  // padding): its picture need not be cleared first.
  const bool inside = kind == kPictKindColor && left == rect.left && top == rect.top && right == rect.right &&
                      bottom == rect.bottom;
  IPict* made = nullptr;
  const std::int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (Failed(inside ? CreatePictureForOverwrite(kind, width, height, &made) : CreatePicture(kind, width, height, &made))) {
    throw movie::MovieError(movie::kErrorOutOfMemory, "Out of memory for a frame picture.");
  }
  ComPtr<IPict> picture(made);
  if (left >= right || top >= bottom) return picture;
  ComPtr<IPictAccess> access;
  if (Failed(picture->OpenAccess(kind, kPictAccessWrite, access.Out()))) {
    throw movie::MovieError(movie::kErrorOutOfMemory, "A frame picture cannot be written.");
  }
  // Frames are stored bottom-up: the rows are filled from the bottom so that
  // the frame is read forwards, as the memory's prefetching expects.
  for (std::int32_t y = bottom - 1; y >= top; --y) {
    std::uint8_t* run = access->GetRunPointerForWrite(left - rect.left, y - rect.top, right - left);
    if (!run) throw movie::MovieError(movie::kErrorOutOfMemory, "A frame picture cannot be written.");
    fill(y, left, right - left, run);
    access->EndRun();
  }
  return picture;
}

}  // namespace

namespace {

// The colour rows of an image frame, with the alpha of a grey frame when
// one is given (else 255), as ColorPictureFromFrames gives them. Holds what
// it reads of the formats; the bits stay the frames' own.
class ColorFrameRows {
 public:
  // False (nothing to read) when the image frame's format cannot be read.
  bool Open(const FrameView& image, const FrameView* alpha) {
    const auto header = PlainHeader(image, std::nullopt);
    if (!header) return false;
    header_ = *header;
    area_ = FrameArea(header_);
    palette_ = movie::PaletteOf(*image.format);
    bits_ = image.bits;
    image_hold_ = image.hold;
    has_alpha_ = alpha != nullptr;
    const auto alpha_header = alpha && alpha->bits ? PlainHeader(*alpha, area_) : std::nullopt;
    if (alpha_header) {
      alpha_header_ = *alpha_header;
      alpha_palette_ = movie::PaletteOf(*alpha->format);
      alpha_bits_ = alpha->bits;
      alpha_hold_ = alpha->hold;
    }
    channel_frames_ = bits_ && alpha_bits_ && header_.bit_count == 24 && alpha_header_.bit_count == 8 &&
                      movie::IsGreyPalette(alpha_palette_);
    return true;
  }

  Area Size() const { return area_; }
  // Whether the image frame's rows are stored from the last (bottom-up).
  bool StoredLastFirst() const { return header_.height > 0; }

  // Frame row y, columns [x, x + count), into run.
  void Row(std::int32_t y, std::int32_t x, std::int32_t count, std::uint8_t* run) const {
    if (channel_frames_) {
      movie::DibRowsToRgbaWithGrey(header_, bits_, alpha_header_, alpha_bits_, y, x, count, run);
      return;
    }
    if (bits_ && alpha_bits_) {
      movie::DibRowsToRgbaWithAlpha(header_, palette_, bits_, alpha_header_, alpha_palette_, alpha_bits_, y, x, count,
                                    run);
      return;
    }
    if (bits_) {
      movie::DibRowToRgba(header_, palette_, bits_, y, x, count, run);
    } else {
      for (std::int32_t i = 0; i < count; ++i) std::memcpy(run + 4 * i, "\0\0\0\xff", 4);
    }
    if (!has_alpha_) return;
    if (!alpha_bits_) {
      // No readable alpha frame: transparent.
      for (std::int32_t i = 0; i < count; ++i) run[4 * i + 3] = 0;
      return;
    }
    // An empty image frame: black under the alpha frame's levels.
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(count));
    movie::DibRowToGrey(alpha_header_, alpha_palette_, alpha_bits_, y, x, count, levels.data());
    for (std::int32_t i = 0; i < count; ++i) run[4 * i + 3] = levels[static_cast<std::size_t>(i)];
  }

 private:
  movie::BitmapHeader header_, alpha_header_;
  Area area_;
  std::vector<std::uint32_t> palette_, alpha_palette_;
  const std::uint8_t* bits_ = nullptr;
  const std::uint8_t* alpha_bits_ = nullptr;
  movie::SharedData image_hold_, alpha_hold_;
  bool has_alpha_ = false;
  bool channel_frames_ = false;
};

// The rows of a ColorFrameRows as a band filter: each band is converted
// from the frames' bits when it is read, so a scaling reads the few source
// rows each band of its output needs instead of a whole converted copy.
class ColorFrameFilter final : public VXBANDFILTER {
 public:
  explicit ColorFrameFilter(ColorFrameRows rows) : VXBANDFILTER(0, 0), rows_(std::move(rows)) {
    INIT({rows_.Size().width, rows_.Size().height}, kVxRgba, CSRGB);
  }
  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    // From the last row: the frames are stored bottom-up, so they are read
    // forwards.
    for (std::int32_t j = count - 1; j >= 0; --j) rows_.Row(y + j, 0, SIZE().x, out + j * stride);
  }
  bool ConcurrentRows() const override { return true; }
  bool RowsStoredLastFirst() const override { return rows_.StoredLastFirst(); }

 private:
  const ColorFrameRows rows_;
};

}  // namespace

ComPtr<IPict> ColorPictureFromFrames(const FrameView& image, const FrameView* alpha, const MovieRect& rect) {
  ColorFrameRows rows;
  if (!rows.Open(image, alpha)) return nullptr;
  return FillPicture(kPictKindColor, rows.Size(), rect,
                     [&](std::int32_t y, std::int32_t x, std::int32_t count, std::uint8_t* run) { rows.Row(y, x, count, run); });
}

VXFilterPtr ColorFrameReadFilter(const FrameView& image, const FrameView* alpha) {
  ColorFrameRows rows;
  if (!rows.Open(image, alpha) || rows.Size().width <= 0 || rows.Size().height <= 0) return nullptr;
  return std::make_unique<ColorFrameFilter>(std::move(rows));
}

bool StoredColourRowsOf(const FrameView& image, StoredColourRows* rows) {
  *rows = {};
  const auto header = image.bits ? PlainHeader(image, std::nullopt) : std::nullopt;
  if (!header || header->bit_count != 24) return false;
  const Area area = FrameArea(*header);
  const auto stride = static_cast<std::ptrdiff_t>(movie::DibStride(area.width, 24));
  // Bottom-up rows (a positive height) start from the last.
  const bool bottom_up = header->height > 0;
  rows->top = image.bits + (bottom_up ? stride * (area.height - 1) : 0);
  rows->stride = bottom_up ? -stride : stride;
  rows->width = area.width;
  rows->height = area.height;
  rows->hold = image.hold;
  return true;
}

ComPtr<IPict> MattePictureFromFrame(const FrameView& grey, std::int32_t width, std::int32_t height,
                                    const MovieRect& rect) {
  const Area area{width, height};
  const auto header = grey.bits ? PlainHeader(grey, area) : std::nullopt;
  const auto palette = header ? movie::PaletteOf(*grey.format) : std::vector<std::uint32_t>{};
  return FillPicture(kPictKindMatte, area, rect, [&](std::int32_t y, std::int32_t x, std::int32_t count, std::uint8_t* run) {
    if (header) movie::DibRowToGrey(*header, palette, grey.bits, y, x, count, run);
  });
}

namespace {

// Writes the rows of one stored frame of width x height at 24 bits (colour)
// or 8 bits (grey) from a picture's rows, handed over from its last row to
// its first, so that the stored rows (bottom-up: picture row y is stored at
// row height - 1 - y) are written forwards: writing fresh memory backwards
// defeats the memory's prefetching.
//
// Grey frames (a selection, a mask) are often mostly 0: only their rows that
// are not all 0 are written, and rows the buffer may hold other bytes in are
// cleared. New memory comes all 0, so the pages of its other rows are never
// touched; a buffer reused after another such frame needs only that frame's
// rows written (cleared or overwritten, once). An image's rows are rarely all
// 0: all of them are written.
class FrameRowWriter {
 public:
  static constexpr std::size_t kStreamedFrameBytes = std::size_t{256} << 10;

  FrameRowWriter(bool colour, std::int32_t width, std::int32_t height, std::int32_t columns, std::int32_t bytes)
      : colour_(colour),
        height_(height),
        columns_(columns),
        bytes_(bytes),
        row_bytes_(movie::DibStride(width, colour ? 24 : 8)),
        used_(static_cast<std::size_t>(columns) * (colour ? 3 : 1)),
        size_(row_bytes_ * static_cast<std::size_t>(height)),
        streamed_(bytes == 4 && size_ >= kStreamedFrameBytes),
        first_(static_cast<std::size_t>(height)) {
    if (size_ == 0) return;
    movie::FrameBytesSpan dirty{0, size_};
    bits_ = movie::NewFrameBytes(size_, colour ? nullptr : &dirty);
    soiled_ = dirty.begin / row_bytes_;
    soiled_end_ = dirty.begin < dirty.end ? (dirty.end + row_bytes_ - 1) / row_bytes_ : 0;
  }

  // Picture row y (rows come from the last to the first) from its pixels at
  // p, or null where the row cannot be read: it and the rows after it are 0.
  void Row(std::int32_t y, const std::uint8_t* p) {
    if (size_ == 0) return;
    const std::size_t stored = static_cast<std::size_t>(height_ - 1 - y);
    const bool soiled_row = stored >= soiled_ && stored < soiled_end_;
    if (!p) {
      // The rows after this one in the picture are stored before it and may
      // be written already: they are cleared with it.
      if (written_ || soiled_row) std::memset(bits_.get() + zeroed_ * row_bytes_, 0, (stored + 1 - zeroed_) * row_bytes_);
      zeroed_ = stored + 1;
      written_ = false;
      return;
    }
    // Every conversion below turns a row of 0 into 0.
    if (!colour_ && AllZero(p, static_cast<std::size_t>(columns_) * static_cast<std::size_t>(bytes_))) {
      if (soiled_row) std::memset(bits_.get() + stored * row_bytes_, 0, row_bytes_);
      return;
    }
    std::uint8_t* d = RowToWrite(y);
    if (colour_ && bytes_ == 4) {
      (streamed_ ? movie::RgbaRowToBgrStreamed : movie::RgbaRowToBgr)(p, d, columns_);
    } else if (colour_) {
      // A one-byte picture is shown as grey.
      for (std::int32_t x = 0; x < columns_; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = p[x];
    } else if (bytes_ == 4) {
      (streamed_ ? movie::RgbaRowToAlphaStreamed : movie::RgbaRowToAlpha)(p, d, columns_);
    } else {
      std::memcpy(d, p, static_cast<std::size_t>(columns_));
    }
  }

  // Whether the rows are stored past the caches.
  bool Streamed() const { return streamed_ && size_ != 0; }
  // Where picture row y (a row that can be read) goes, counted as written;
  // the caller writes its columns.
  std::uint8_t* RowToWrite(std::int32_t y) {
    const std::size_t stored = static_cast<std::size_t>(height_ - 1 - y);
    std::uint8_t* d = bits_.get() + stored * row_bytes_;
    written_ = true;
    first_ = std::min(first_, stored);
    last_ = stored + 1;
    if (stored >= soiled_ && stored < soiled_end_) std::memset(d + used_, 0, row_bytes_ - used_);
    return d;
  }

  movie::Piece Finish() {
    movie::Piece piece;
    if (size_ == 0) return piece;
    if (streamed_) movie::EndStreamedRows();
    movie::SetFrameBytesWritten(bits_, first_ * row_bytes_, last_ * row_bytes_);
    piece.size = static_cast<std::uint32_t>(size_);
    piece.data = std::move(bits_);
    return piece;
  }

 private:
  const bool colour_;
  const std::int32_t height_, columns_, bytes_;
  const std::size_t row_bytes_, used_, size_;
  // A large frame's converted rows are stored past the caches: its new
  // buffer is not in them, and the frame is not read again soon (whoever
  // shows it has the picture it came from).
  const bool streamed_;
  std::shared_ptr<std::uint8_t> bits_;
  // Stored rows [soiled_, soiled_end_) may hold other bytes than 0.
  std::size_t soiled_ = 0, soiled_end_ = 0;
  // Stored rows before zeroed_ are 0; written_ says whether a row after them
  // was written since. Rows written are all within [first_, last_).
  std::size_t zeroed_ = 0;
  bool written_ = false;
  std::size_t first_, last_ = 0;
};

// Hands the rows of a picture, read into frames of width x height, to each
// writer from its last row to its first: one pass over the picture however
// many frames are made of it, each row read once while it is in the cache.
template <std::size_t N>
std::array<movie::Piece, N> PiecesFromPicture(IPict* picture, const std::array<bool, N>& colour, std::int32_t width,
                                              std::int32_t height) {
  const Guid kind = picture->GetKind();
  const std::int32_t bytes = picture->GetBytesPerPixel();
  ComPtr<IPictAccess> access;
  if (Failed(picture->OpenAccess(kind, kPictAccessRead, access.Out())) || (bytes != 1 && bytes != 4)) {
    throw movie::MovieError(movie::kErrorUnsupported, "The picture cannot be read.");
  }
  height = std::max(height, 0);
  const std::int32_t columns = std::clamp(picture->GetWidth(), 0, std::max(width, 0));
  const std::int32_t rows = std::clamp(picture->GetHeight(), 0, height);
  std::vector<FrameRowWriter> writers;
  writers.reserve(N);
  for (bool c : colour) writers.emplace_back(c, width, height, columns, bytes);
  std::vector<std::uint8_t> run;
  const std::size_t read_bytes = static_cast<std::size_t>(columns) * static_cast<std::size_t>(bytes);
  for (std::int32_t y = height - 1; y >= 0; --y) {
    const std::uint8_t* p = nullptr;
    if (columns > 0 && y < rows) {
      p = access->GetRunPointer(0, y, columns);
      if (!p) {
        run.resize(read_bytes);
        if (Succeeded(access->ReadRun(run.data(), 0, y, columns))) p = run.data();
      }
    }
    // An image frame and its alpha frame of one large picture: each row's
    // pixels are read once for both. A row of 0 is left to each writer,
    // so the alpha frame's pages under it stay untouched.
    if (p && N == 2 && colour[0] && !colour[1] && writers[0].Streamed() && writers[1].Streamed() &&
        !AllZero(p, read_bytes)) {
      movie::RgbaRowToBgrAndAlphaStreamed(p, writers[0].RowToWrite(y), writers[1].RowToWrite(y), columns);
      continue;
    }
    for (FrameRowWriter& writer : writers) writer.Row(y, p);
  }
  std::array<movie::Piece, N> pieces;
  for (std::size_t i = 0; i < N; ++i) pieces[i] = writers[i].Finish();
  return pieces;
}

}  // namespace

movie::Piece FramePieceFromPicture(IPict* picture, std::uint16_t bit_count, std::int32_t width,
                                   std::int32_t height) {
  return PiecesFromPicture<1>(picture, {bit_count == 24}, width, height)[0];
}

std::pair<movie::Piece, movie::Piece> ImageAndAlphaPiecesFromPicture(IPict* picture, std::int32_t width,
                                                                     std::int32_t height) {
  auto [image, alpha] = PiecesFromPicture<2>(picture, {true, false}, width, height);
  return {std::move(image), std::move(alpha)};
}

}  // namespace mosaro
