#pragma once
// Pictures: the reference-counted pixel holders every frame, mask, tip and
// stroke travels in. Declared here so that every subsystem (and the inks)
// can use pictures without linking the picture library; the library
// (platform/picture) implements them over the image engine, whose filter and
// image types appear here only as forward declarations. The library needs no
// window, so tests use its real pictures rather than a double.
//
// Kinds and their byte layouts (rows top-down, a fixed stride between rows):
//   colour  kPictKindColor  4 bytes: red, green, blue, alpha; colour
//           premultiplied by alpha
//   matte   kPictKindMatte  1 byte (8-bit alpha, selection, mask); also the
//           id with which any one-byte picture is asked for byte access
//   grey    kPictKindGray   1 byte of grey
//   mask    kPictKindMask   1 byte (stamp pictures, tips, strokes, coverage)
// Converting between kinds: colour to matte or mask takes the alpha, colour
// to grey the luma of the colour bytes; matte and mask to colour give
// (v, v, v, v), grey to colour (v, v, v, 255); one-byte kinds copy.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/com_ptr.h"
#include "core/interfaces/unknown.h"

namespace mosaro {

class VXFILTER;
class VXIMG;
class DrawTarget;

inline constexpr Guid kPictKindColor = Guid::FromText("1be7d094-0ca2-101b-8e02-fdfdfdfdfdfd");
inline constexpr Guid kPictKindMatte = Guid::FromText("1be7d09c-0ca2-101b-8e02-fdfdfdfdfdfd");
inline constexpr Guid kPictKindGray = Guid::FromText("1be7d09b-0ca2-101b-8e02-fdfdfdfdfdfd");
inline constexpr Guid kPictKindMask = Guid::FromText("1be7d0a0-0ca2-101b-8e02-fdfdfdfdfdfd");
// The access id that reads red, green and blue from a picture of any kind.
inline constexpr Guid kPictAccessRgb = Guid::FromText("1be7d093-0ca2-101b-8e02-fdfdfdfdfdfd");

// Access modes: 0 to read, 1 to read and write.
inline constexpr std::int32_t kPictAccessRead = 0;
inline constexpr std::int32_t kPictAccessWrite = 1;

class IPict;

// Pixel access to one picture. Coordinates must lie inside the picture: a run
// outside gives null or E_INVALIDARG. A pixel value is the picture's own bytes
// (1 or 4). Run pointers address the picture's bytes directly; the distance
// between the run pointers of two consecutive rows is the stride.
class IPictAccess : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("1be7d081-0ca2-101b-8e02-fdfdfdfdfdfd");

  // The picture, one reference added.
  virtual IPict* GetPicture() = 0;
  // The kind id of the picture.
  virtual Guid GetKind() = 0;
  virtual HRESULT ReadRun(std::uint8_t* buffer, std::int32_t x, std::int32_t y, std::int32_t count) = 0;
  virtual const std::uint8_t* GetPixelPointer(std::int32_t x, std::int32_t y) = 0;
  virtual const std::uint8_t* GetRunPointer(std::int32_t x, std::int32_t y, std::int32_t count) = 0;
  // Null for a read access.
  virtual std::uint8_t* GetRunPointerForWrite(std::int32_t x, std::int32_t y, std::int32_t count) = 0;
  // After a run obtained by pointer was changed.
  virtual HRESULT EndRun() = 0;
  virtual HRESULT WritePixel(const std::uint8_t* value, std::int32_t x, std::int32_t y) = 0;
  virtual HRESULT WriteRun(const std::uint8_t* bytes, std::int32_t x, std::int32_t y, std::int32_t count) = 0;
  // The colour converted to the picture's kind; (0, 0, 0, 0) clears a mask.
  virtual HRESULT FillRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::uint8_t red,
                           std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) = 0;
  // Red, green and blue at a point (a one-byte picture answers its value three times).
  virtual HRESULT GetRgb(std::int32_t x, std::int32_t y, std::uint8_t* rgb) = 0;
};

class IPict : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("1be7d080-0ca2-101b-8e02-fdfdfdfdfdfd");

  virtual std::int32_t GetWidth() = 0;
  virtual std::int32_t GetHeight() = 0;
  virtual std::int32_t GetBytesPerPixel() = 0;
  // Non-zero when the picture carries alpha (the colour kind): it is then
  // shown over a pattern rather than drawn directly.
  virtual std::int32_t HasAlpha() = 0;
  virtual Guid GetKind() = 0;
  // Access for a kind id (the picture's own layout, or kPictAccessRgb) and a mode.
  virtual HRESULT OpenAccess(const Guid& id, std::int32_t mode, IPictAccess** out) = 0;
  // New size; the pixels that stay inside keep their place, new ones are 0.
  virtual HRESULT SetSize(std::int32_t width, std::int32_t height) = 0;
  // Copies the source's rectangle (sx, sy, width, height) to (x, y),
  // converting to this picture's kind; clipped to both pictures.
  virtual HRESULT CopyFrom(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, IPict* source,
                           std::int32_t sx, std::int32_t sy) = 0;
  // A new picture with the same pixels (shared until one of them changes).
  virtual HRESULT Clone(IPict** out) = 0;
  // A new picture of the rectangle (clipped to this picture).
  virtual HRESULT Crop(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, IPict** out) = 0;
  // Clips the rectangle to the picture; non-zero when something is left.
  virtual std::int32_t ClipRect(std::int32_t* x, std::int32_t* y, std::int32_t* width, std::int32_t* height) = 0;
  // The image-engine image of a rectangle: type 4 for the colour kind (with
  // grey set: type 2 holding alpha), type 2 for the one-byte kinds.
  virtual HRESULT GetImage(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t grey,
                           VXIMG* out) = 0;
  // A filter reading the rectangle (the picture's kind as type 4 or 2);
  // pixels outside the picture read as 0. The last-but-one argument is 0.
  virtual HRESULT CreateReadFilter(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t,
                                   std::unique_ptr<VXFILTER>* out) = 0;
  // Takes the filter over and writes its output at (x, y), clipped, converted
  // to this picture's kind. flag 1 treats a one-channel output as a matte
  // (into a colour picture as (v, v, v, v)), flag 0 as a grey.
  virtual HRESULT RenderFilter(std::unique_ptr<VXFILTER> filter, std::int32_t x, std::int32_t y, std::int32_t flag) = 0;
  // Draws the rectangle (sx, sy, sw, sh) of the picture scaled into (x, y, w, h)
  // of the target; one-byte pictures show as opaque grey.
  virtual HRESULT Draw(DrawTarget& target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh) = 0;
};

// The picture's image-engine image, by QueryInterface.
class IPictImage : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("1d935aa0-ade5-101b-8e02-04021c007002");
  // The whole picture's image (shared with the picture until either changes).
  virtual HRESULT GetPictureImage(VXIMG* out) = 0;
  // The bytes the picture's pixels take.
  virtual std::int64_t GetImageBytes() = 0;
};

using CPicturePtr = ComPtr<IPict>;
using CPictureRefPtr = ComPtr<IPict>;
using CPictureAccessPtr = ComPtr<IPictAccess>;
using CPictureImagePtr = ComPtr<IPictImage>;

}  // namespace mosaro
