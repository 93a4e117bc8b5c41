#include "files/frame_pictures.h"

#include <algorithm>

#include "core/exceptions.h"
#include "platform/movie/movie_error.h"
#include "platform/picture/picture.h"

namespace mosaro {

namespace {

struct Area {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

ComPtr<IPict> NewPicture(const Guid& kind, const MovieRect& rect) {
  IPict* made = nullptr;
  if (Failed(CreatePicture(kind, rect.right - rect.left, rect.bottom - rect.top, &made))) {
    throw movie::MovieError(movie::kErrorOutOfMemory, "Out of memory for a frame picture.");
  }
  return ComPtr<IPict>(made);
}

// Copies the part of top-down frame rows (bytes per pixel, frame size) that
// lies inside rect into the picture at rect's origin.
void CopyRows(IPict* picture, const Guid& kind, const std::uint8_t* rows, std::int32_t bytes, Area frame,
              const MovieRect& rect) {
  const std::int32_t left = std::max(rect.left, 0), right = std::min(rect.right, frame.width);
  const std::int32_t top = std::max(rect.top, 0), bottom = std::min(rect.bottom, frame.height);
  if (left >= right || top >= bottom) return;
  ComPtr<IPictAccess> access;
  if (Failed(picture->OpenAccess(kind, kPictAccessWrite, access.Out()))) {
    throw movie::MovieError(movie::kErrorOutOfMemory, "A frame picture cannot be written.");
  }
  for (std::int32_t y = top; y < bottom; ++y) {
    const std::uint8_t* run = rows + (static_cast<std::size_t>(y) * frame.width + left) * bytes;
    access->WriteRun(run, left - rect.left, y - rect.top, right - left);
  }
}

Area FrameArea(const movie::BitmapHeader& h) { return {h.width, h.height < 0 ? -h.height : h.height}; }

// The grey levels of a frame (0 where it has no bits).
std::vector<std::uint8_t> GreyLevels(const FrameView& frame, Area area) {
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(area.width) * area.height, 0);
  if (!frame.format || !frame.bits) return grey;
  auto header = movie::ParseBitmapHeader(*frame.format);
  if (!header || !movie::IsPlainFrameFormat(*header) || FrameArea(*header).width != area.width ||
      FrameArea(*header).height != area.height) {
    return grey;
  }
  movie::DibToGrey(*header, movie::PaletteOf(*frame.format), frame.bits, grey.data());
  return grey;
}

}  // namespace

ComPtr<IPict> ColorPictureFromFrames(const FrameView& image, const FrameView* alpha, const MovieRect& rect) {
  auto header = movie::ParseBitmapHeader(*image.format);
  if (!header || !movie::IsPlainFrameFormat(*header)) return nullptr;
  const Area area = FrameArea(*header);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(area.width) * area.height * 4, 0);
  if (image.bits) movie::DibToRgba(*header, movie::PaletteOf(*image.format), image.bits, rgba.data());
  if (alpha) {
    const std::vector<std::uint8_t> levels = GreyLevels(*alpha, area);
    for (std::size_t i = 0; i < levels.size(); ++i) rgba[4 * i + 3] = levels[i];
  } else if (!image.bits) {
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  }
  ComPtr<IPict> picture = NewPicture(kPictKindColor, rect);
  CopyRows(picture, kPictKindColor, rgba.data(), 4, area, rect);
  return picture;
}

ComPtr<IPict> MattePictureFromFrame(const FrameView& grey, std::int32_t width, std::int32_t height,
                                    const MovieRect& rect) {
  const Area area{width, height};
  ComPtr<IPict> picture = NewPicture(kPictKindMatte, rect);
  if (grey.bits) {
    const std::vector<std::uint8_t> levels = GreyLevels(grey, area);
    CopyRows(picture, kPictKindMatte, levels.data(), 1, area, rect);
  }
  return picture;
}

movie::Bytes FrameBitsFromPicture(IPict* picture, std::uint16_t bit_count, std::int32_t width, std::int32_t height) {
  const Guid kind = picture->GetKind();
  const std::int32_t bytes = picture->GetBytesPerPixel();
  ComPtr<IPictAccess> access;
  if (Failed(picture->OpenAccess(kind, kPictAccessRead, access.Out())) || (bytes != 1 && bytes != 4)) {
    throw movie::MovieError(movie::kErrorUnsupported, "The picture cannot be read.");
  }
  const std::int32_t columns = std::min(width, picture->GetWidth());
  const std::int32_t rows = std::min(height, picture->GetHeight());
  const std::size_t out_bytes = bit_count == 24 ? 4 : 1;
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * out_bytes, 0);
  std::vector<std::uint8_t> run(static_cast<std::size_t>(std::max(columns, 0)) * bytes);
  for (std::int32_t y = 0; y < rows; ++y) {
    if (columns <= 0 || Failed(access->ReadRun(run.data(), 0, y, columns))) break;
    std::uint8_t* out = frame.data() + static_cast<std::size_t>(y) * width * out_bytes;
    for (std::int32_t x = 0; x < columns; ++x) {
      const std::uint8_t* p = run.data() + static_cast<std::size_t>(x) * bytes;
      if (bit_count == 24) {
        // Colour bytes as they are; a one-byte picture is shown as grey.
        out[4 * x] = p[0];
        out[4 * x + 1] = bytes == 4 ? p[1] : p[0];
        out[4 * x + 2] = bytes == 4 ? p[2] : p[0];
      } else {
        out[x] = bytes == 4 ? p[3] : p[0];
      }
    }
  }
  return bit_count == 24 ? movie::RgbaToDib24(frame.data(), width, height, static_cast<std::size_t>(width) * 4)
                         : movie::GreyToDib8(frame.data(), width, height, static_cast<std::size_t>(width));
}

}  // namespace mosaro
