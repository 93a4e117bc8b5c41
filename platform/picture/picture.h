#pragma once
// The picture library's pictures (interfaces in core/interfaces/pict.h): each
// holds an image-engine image, type 4 for the colour kind and type 2 for the
// one-byte kinds, so clones share pixels until one of them changes and run
// pointers address the image rows (stride DibRowBytes).

#include <cstdint>

#include "core/interfaces/pict.h"

namespace mosaro {

class VXIMG;

// A new picture of the kind, cleared to 0, one reference. E_INVALIDARG for an
// unknown kind or a negative size, E_OUTOFMEMORY when the pixels are refused.
HRESULT CreatePicture(const Guid& kind, std::int32_t width, std::int32_t height, IPict** out);
// The same with pixels not cleared, for a caller that writes every pixel
// before the picture is read.
HRESULT CreatePictureForOverwrite(const Guid& kind, std::int32_t width, std::int32_t height, IPict** out);
// A picture of the kind holding the image (type 4 for colour, 2 otherwise;
// other types E_INVALIDARG), sharing its pixels.
HRESULT CreatePictureFromImage(const Guid& kind, const VXIMG& image, IPict** out);

// Bytes a pixel of a kind: 4, 1, or 0 for an unknown kind.
std::int32_t PictKindBytes(const Guid& kind);

// Converts count pixels of one kind's layout to another's (rules in pict.h).
void ConvertPictPixels(const Guid& from, const std::uint8_t* src, const Guid& to, std::uint8_t* dst,
                       std::int32_t count);

}  // namespace mosaro
